#pragma once
// Text input through input methods. An edit with the focus tells its window where its caret is and
// what it takes; the backend's input method (GtkIMContext) follows it. The input method's
// composition text (preedit) reaches the window as the kit's own message kit::kMsgImePreedit with
// an owned ImePreedit (taken by the focused edit), and its committed text as WM_CHAR messages.

#include "platform/ui/ui_types.h"

#include <string>

namespace DuiLib {

enum class TextInputPurpose { Free, Digits, Password };

struct TextInputState {
    bool active = false;  // an edit of the window has the focus
    RECT caret;           // client coordinates
    TextInputPurpose purpose = TextInputPurpose::Free;
};

void SetTextInputState(HWND hWnd, const TextInputState& state);
TextInputState GetTextInputState(HWND hWnd);
// Drops the input method's open composition (the user clicked elsewhere in the text).
void ResetTextInput(HWND hWnd);

struct ImePreedit {
    std::wstring text;  // empty: the composition ended
    int cursor = 0;     // the input method's cursor inside the text
};

// Input from a backend's input method (or a test): posted like all input.
void InjectImePreedit(HWND hWnd, std::wstring text, int cursor);
void InjectImeCommit(HWND hWnd, const std::wstring& text);

}  // namespace DuiLib
