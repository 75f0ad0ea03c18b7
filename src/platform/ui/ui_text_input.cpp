/*
 * Records the focused edit's caret and purpose in the window's data and forwards them to the
 * native backend if there is one, so the state can be read back without a backend; input method
 * text travels the other way, as posted messages.
 */
#include "platform/ui/ui_text_input.h"

#include "platform/ui/ui_manager_internal.h"
#include "platform/ui/ui_native.h"

namespace DuiLib {

void SetTextInputState(HWND hWnd, const TextInputState& state) {
    WindowData* d = FindWindowData(hWnd);
    if (!d) return;
    d->textInput = state;
    if (d->native) d->native->SetTextInput(state);
}

TextInputState GetTextInputState(HWND hWnd) {
    const WindowData* d = FindWindowData(hWnd);
    return d ? d->textInput : TextInputState{};
}

void ResetTextInput(HWND hWnd) {
    WindowData* d = FindWindowData(hWnd);
    if (d && d->native) d->native->ResetTextInput();
}

void InjectImePreedit(HWND hWnd, std::wstring text, int cursor) {
    PostMessageOwned(hWnd, kit::kMsgImePreedit, 0, std::make_unique<ImePreedit>(ImePreedit{std::move(text), cursor}));
}

void InjectImeCommit(HWND hWnd, const std::wstring& text) {
    // One message for each wide character; empty text posts nothing.
    for (wchar_t c : text) InjectInput(hWnd, WM_CHAR, static_cast<WPARAM>(c), 0);
}

}  // namespace DuiLib
