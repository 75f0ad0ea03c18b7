#pragma once
// The editing behaviour shared by the edit and the rich edit: it takes the owner control's focus,
// key, character, mouse and timer events, works them on the editing core (ui_edit_core.h) and its
// picture (ui_edit_view.h), blinks the caret, talks to the clipboard and the input method, and
// sends "textchanged". The owner supplies the text box, its font and, when multi-line, the
// vertical scrolling.

#include "platform/ui/ui_control.h"
#include "platform/ui/ui_edit_core.h"
#include "platform/ui/ui_edit_view.h"

#include <memory>
#include <string_view>

namespace DuiLib {

class ITextEditHost {
public:
    virtual ~ITextEditHost() = default;
    // The visible text box (window coordinates) and the font of the text.
    virtual RECT EditTextRect() const = 0;
    virtual int EditFont() const = 0;
    // One-line boxes place text that fits by DT_CENTER or DT_RIGHT.
    virtual UINT EditTextStyle() const { return 0; }
    // Multi-line boxes scroll vertically through their own scroll bar.
    virtual int EditScrollTop() const { return 0; }
    virtual void EditScrollTo(int /*top*/) {}
    // Called after every change of the text, before "textchanged" goes out.
    virtual void EditTextChanged() {}
};

class CTextEditor : public IMessageFilterUI {
public:
    static constexpr UINT kBlinkTimerId = 0x4544;  // the owner's control timer for the caret
    static constexpr UINT kBlinkMs = 530;

    CTextEditor(CControlUI& owner, ITextEditHost& host);
    ~CTextEditor() override;
    CTextEditor(const CTextEditor&) = delete;
    CTextEditor& operator=(const CTextEditor&) = delete;

    TextEditModel& Model() { return m_model; }
    const TextEditModel& Model() const { return m_model; }
    // Passwords are masked, never copied or cut, and typed without composition.
    void SetPassword(bool on, wchar_t mask);
    bool IsPassword() const { return m_password; }
    void SetWordWrap(bool on) { m_wordWrap = on; }

    // Programmatic changes (no "textchanged" for SetText, as for a skin's text).
    void SetText(std::wstring_view text);
    void Select(int anchor, int caret);
    bool ReplaceSelection(std::wstring_view s, bool canUndo);
    // Text the user typed by other means than characters (a rich edit's Return).
    void TypeText(std::wstring_view s) { Edited(m_model.Type(s)); }
    // Lines as laid out in the text box.
    int LineCount();

    // The owner's events; true when the editor took the event.
    bool HandleEvent(TEventUI& event);
    // Draws the text, the selection, the composition and the caret inside the text box.
    void Paint(HDC hDC, DWORD textColor);
    // The height of the text laid out in the text box (a multi-line owner's scroll range).
    int ContentHeight();
    // The owner's text box moved or changed its size: the caret is kept in view again (a text
    // set before the first layout would otherwise stay scrolled as for a box without width).
    void BoxChanged() { EnsureCaretVisible(); }
    bool IsCaretShown() const { return m_focused && m_caretOn && !m_model.ReadOnly(); }
    // The composition text of the input method reaches the focused editor here.
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    bool OnKeyDown(const TEventUI& event);
    bool OnShortcut(TCHAR key, bool shift);
    bool OnChar(const TEventUI& event);
    bool OnMouse(const TEventUI& event);
    void OnFocus(bool focused);
    void Copy() const;
    bool Cut();
    void Paste();
    int VerticalTarget(bool down);
    int IndexAt(POINT windowPt);
    // After an edit: the owner is told when the text changed; the caret is shown either way.
    bool Edited(bool changed);
    void Moved();
    void Relayout();
    POINT Origin(const RECT& box) const;
    void EnsureCaretVisible();
    void UpdateTextInput();
    CPaintManagerUI* Manager() const { return m_owner.GetManager(); }

    CControlUI& m_owner;
    ITextEditHost& m_host;
    TextEditModel m_model;
    TextEditView m_view;
    EditLook m_look;
    bool m_password = false;
    wchar_t m_mask = L'*';
    bool m_wordWrap = true;
    bool m_focused = false;
    bool m_caretOn = false;
    bool m_dragging = false;
    wchar_t m_highSurrogate = 0;  // the first half of a character typed as two UTF-16 units
    CPaintManagerUI* m_filterManager = nullptr;  // where the editor listens while focused
    int m_scrollX = 0;  // one-line boxes scroll sideways to keep the caret in view
    std::shared_ptr<CTextEditor*> m_self;  // pastes that arrive later check it is still alive
};

}  // namespace DuiLib
