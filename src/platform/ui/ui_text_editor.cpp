/*
 * Turns the owner's events into changes of m_model and then shows the result. Key, character and
 * mouse handlers change the text, selection or caret and finish in Edited or Moved; Edited sends
 * the change notices and then calls Moved itself. Moved turns the caret on, scrolls it into view,
 * reports its place to the input method and asks for a repaint. The measurements in m_view go
 * stale with the text, font or box, so Relayout has to run before they are read. While focused,
 * the editor is also a message filter and receives composition text in MessageHandler.
 */
#include "platform/ui/ui_text_editor.h"

#include "platform/ui/ui_clipboard.h"
#include "platform/ui/ui_manager_internal.h"
#include "platform/ui/ui_text_input.h"
#include "platform/ui/ui_window.h"

#include <algorithm>

namespace DuiLib {

// m_self holds the editor's own address; weak pointers taken from it expire when the editor is
// destroyed, which is how a late paste finds out.
CTextEditor::CTextEditor(CControlUI& owner, ITextEditHost& host)
    : m_owner(owner), m_host(host), m_self(std::make_shared<CTextEditor*>(this)) {}

CTextEditor::~CTextEditor() {
    // Set only between gaining and losing the focus, so an unfocused editor has nothing to undo
    // here.
    if (!m_filterManager) return;
    // Destroyed while focused: stop listening, and the input method has no edit to follow.
    m_filterManager->RemoveMessageFilter(this);
    SetTextInputState(m_filterManager->GetPaintWindow(), TextInputState{});
}

void CTextEditor::SetPassword(bool on, wchar_t mask) {
    m_password = on;
    // A zero mask must not be stored: Relayout passes 0 to the view for text that is not a
    // password.
    m_mask = mask ? mask : L'*';
    m_owner.Invalidate();
}

void CTextEditor::SetText(std::wstring_view text) {
    m_model.SetText(text);
    m_host.EditTextChanged();
    Moved();
}

void CTextEditor::Select(int anchor, int caret) {
    m_model.Select(anchor, caret);
    Moved();
}

bool CTextEditor::ReplaceSelection(std::wstring_view s, bool canUndo) {
    // The result is kept apart because Edited returns true even when nothing changed.
    bool changed = m_model.ReplaceSelection(s, canUndo);
    Edited(changed);
    return changed;
}

bool CTextEditor::HandleEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
        OnFocus(event.Type == UIEVENT_SETFOCUS);
        return false;  // the owner keeps its own focus state too
    case UIEVENT_TIMER:
        // Other timers of the owner are left to the owner.
        if (event.wParam != kBlinkTimerId) return false;
        m_caretOn = !m_caretOn;
        m_owner.Invalidate();
        return true;
    case UIEVENT_KEYDOWN:
        return m_owner.IsEnabled() && OnKeyDown(event);
    case UIEVENT_CHAR:
        return m_owner.IsEnabled() && OnChar(event);
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONUP:
        return OnMouse(event);
    default:
        return false;
    }
}

bool CTextEditor::OnKeyDown(const TEventUI& event) {
    bool shift = (event.wKeyState & MK_SHIFT) != 0;
    // Control is tested first, so Ctrl+Home and Ctrl+End reach OnShortcut and go to the ends of
    // the text, not of the line.
    if (event.wKeyState & MK_CONTROL) return OnShortcut(event.chKey, shift);
    switch (event.chKey) {
    case VK_LEFT: m_model.MoveLeft(shift); break;
    case VK_RIGHT: m_model.MoveRight(shift); break;
    // Home and End work on lines as laid out, so the layout must match the current text and box
    // width first.
    case VK_HOME: Relayout(); m_model.MoveTo(m_view.LineStart(m_model.Caret()), shift); break;
    case VK_END: Relayout(); m_model.MoveTo(m_view.LineEnd(m_model.Caret()), shift); break;
    case VK_UP:
    case VK_DOWN:
        // A one-line box leaves Up and Down unhandled, free for the owner to use.
        if (!m_model.MultiLine()) return false;
        m_model.MoveTo(VerticalTarget(event.chKey == VK_DOWN), shift);
        break;
    case VK_BACK: return Edited(m_model.Backspace());
    case VK_DELETE: return Edited(m_model.Delete());
    default: return false;
    }
    Moved();
    return true;
}

bool CTextEditor::OnShortcut(TCHAR key, bool shift) {
    // Letters arrive as key codes, which equal the upper-case letters with or without Shift.
    switch (key) {
    case 'A': m_model.SelectAll(); break;
    case 'C': Copy(); break;
    case 'X': return Edited(Cut());
    // Returns without Edited, because the text comes through Paste's callback, which calls Edited
    // itself.
    case 'V': Paste(); return true;
    case 'Z': return Edited(shift ? m_model.Redo() : m_model.Undo());
    case 'Y': return Edited(m_model.Redo());
    case VK_HOME: m_model.MoveTo(0, shift); break;
    case VK_END: m_model.MoveTo(m_model.Length(), shift); break;
    default: return false;
    }
    Moved();
    return true;
}

bool CTextEditor::OnChar(const TEventUI& event) {
    if (event.wKeyState & MK_CONTROL) return false;
    wchar_t ch = event.chKey;
    if (ch >= 0xD800 && ch <= 0xDBFF) {  // a character sent as two UTF-16 units: wait for the second
        m_highSurrogate = ch;
        return true;
    }
    // Joins the two halves into one wide character: 0xD83D then 0xDE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600. This needs a wchar_t of 32 bits.
    if (ch >= 0xDC00 && ch <= 0xDFFF && m_highSurrogate)
        ch = static_cast<wchar_t>(0x10000 + ((m_highSurrogate - 0xD800) << 10) + (ch - 0xDC00));
    // Cleared whatever came, so a first half left without its second cannot join a later
    // character.
    m_highSurrogate = 0;
    if (ch < 0x20 && ch != L'\t') return true;  // Return, Backspace and the like come as keys
    return Edited(m_model.Type(std::wstring_view(&ch, 1)));
}

// A press places the caret and starts a drag, moves extend the selection until the button is
// released, and a double click acts like a single one.
bool CTextEditor::OnMouse(const TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (!m_owner.IsEnabled()) return true;
        if (!m_model.Preedit().empty() && Manager()) {  // a click ends the composition, as in GTK's own entries
            // The composition leaves the model before IndexAt lays the text out, so the click is
            // measured on the text without it.
            m_model.SetPreedit({}, 0);
            ResetTextInput(Manager()->GetPaintWindow());
        }
        m_model.MoveTo(IndexAt(event.ptMouse), (event.wKeyState & MK_SHIFT) != 0);
        m_dragging = true;
        break;
    case UIEVENT_MOUSEMOVE:
        if (!m_dragging) return true;
        m_model.MoveTo(IndexAt(event.ptMouse), true);
        break;
    default:
        m_dragging = false;
        return true;
    }
    Moved();
    return true;
}

void CTextEditor::OnFocus(bool focused) {
    m_focused = focused;
    m_dragging = false;
    // Removed from the remembered manager before a new one is taken, so a repeated focus event
    // does not register the editor twice, and a changed owner manager does not leave the old
    // registration behind.
    if (m_filterManager) m_filterManager->RemoveMessageFilter(this);
    m_filterManager = focused ? Manager() : nullptr;
    if (focused) {
        if (m_filterManager) m_filterManager->AddMessageFilter(this);
        Moved();
        return;
    }
    if (CPaintManagerUI* pm = Manager()) {
        pm->KillTimer(&m_owner, kBlinkTimerId);
        SetTextInputState(pm->GetPaintWindow(), TextInputState{});
    }
    m_model.SetPreedit({}, 0);
    m_caretOn = false;
    m_owner.Invalidate();
}

void CTextEditor::Copy() const {
    if (!m_password && m_model.HasSelection()) Clipboard().SetText(m_model.SelectedText());
}

bool CTextEditor::Cut() {
    // Checked before the clipboard is written, so a refused cut leaves its contents alone. Copy,
    // in contrast, works on read-only text.
    if (m_password || m_model.ReadOnly() || !m_model.HasSelection()) return false;
    Clipboard().SetText(m_model.SelectedText());
    return m_model.DeleteSelection();
}

void CTextEditor::Paste() {
    if (m_model.ReadOnly()) return;
    // The callback may run after the editor is gone; it holds a weak pointer, and when lock fails
    // the text is dropped.
    std::weak_ptr<CTextEditor*> alive = m_self;
    Clipboard().RequestText([alive](std::wstring text) {
        if (auto self = alive.lock()) (*self)->Edited((*self)->m_model.Paste(text));
    });
}

// Finds the neighbouring line by probing one pixel beyond the caret: a caret from 20 to 40 probes
// y = 41 going down and y = 19 going up. Above the first line the caret stays put. The x is that
// of the present caret; no earlier column is remembered.
int CTextEditor::VerticalTarget(bool down) {
    Relayout();
    RECT caret = m_view.CaretRect();
    int y = down ? caret.bottom + 1 : caret.top - 1;
    if (y < 0) return m_model.Caret();
    return m_view.IndexAt(POINT{caret.left, y});
}

int CTextEditor::IndexAt(POINT windowPt) {
    Relayout();
    POINT o = Origin(m_host.EditTextRect());
    // From window to text coordinates: with the box at x = 10 and scrolled by 30, the origin is
    // -20, so a click at 50 lands at 70 in the text.
    return m_view.IndexAt(POINT{windowPt.x - o.x, windowPt.y - o.y});
}

bool CTextEditor::Edited(bool changed) {
    if (changed) {
        m_host.EditTextChanged();
        if (CPaintManagerUI* pm = Manager()) pm->SendNotify(&m_owner, DUI_MSGTYPE_TEXTCHANGED);
    }
    Moved();
    return true;
}

void CTextEditor::Moved() {
    if (m_focused) {
        // Turned on at once, so the caret is visible right after a key or click instead of waiting
        // for the next blink.
        m_caretOn = true;
        if (CPaintManagerUI* pm = Manager()) pm->SetTimer(&m_owner, kBlinkTimerId, kBlinkMs);
    }
    EnsureCaretVisible();
    m_owner.Invalidate();
}

// Gathers the look afresh from the host and the editor's flags and brings m_view up to date.
// Setters such as SetPassword can therefore just store their flag.
void CTextEditor::Relayout() {
    m_look.font = m_host.EditFont();
    m_look.mask = m_password ? m_mask : 0;
    m_look.showSelection = m_focused;
    m_look.wrapWidth = m_model.MultiLine() && m_wordWrap;
    m_view.Update(Manager(), m_model, m_look, RectWidth(m_host.EditTextRect()));
}

int CTextEditor::LineCount() {
    Relayout();
    return m_view.LineCount();
}

int CTextEditor::ContentHeight() {
    Relayout();
    return m_view.ContentSize().cy;
}

// The window position of the text's top left corner. It reads the content size without laying out,
// so callers run Relayout first. In a box 200 wide, text 99 wide leaves a slack of 100: centred it
// starts 50 in, right-aligned 100 in. Without slack only m_scrollX counts.
POINT CTextEditor::Origin(const RECT& box) const {
    if (m_model.MultiLine()) return POINT{box.left, box.top - m_host.EditScrollTop()};
    SIZE content = m_view.ContentSize();
    int x = box.left - m_scrollX, slack = RectWidth(box) - content.cx - 1;  // a pixel for the caret
    if (slack > 0 && (m_host.EditTextStyle() & DT_CENTER)) x = box.left + slack / 2;
    else if (slack > 0 && (m_host.EditTextStyle() & DT_RIGHT)) x = box.left + slack;
    return POINT{x, box.top + (RectHeight(box) - content.cy) / 2};
}

void CTextEditor::EnsureCaretVisible() {
    RECT box = m_host.EditTextRect();
    Relayout();
    RECT caret = m_view.CaretRect();
    if (m_model.MultiLine()) {
        int top = m_host.EditScrollTop(), height = RectHeight(box);
        // Scrolls no further than needed: with a height of 100 and top 0, a caret ending at 130
        // scrolls to 30.
        if (caret.top < top) m_host.EditScrollTo(caret.top);
        else if (caret.bottom > top + height) m_host.EditScrollTo(caret.bottom - height);
    } else {
        int width = std::max(1, RectWidth(box));
        // With a width of 100, a caret at 150 gives a scroll of 51, which puts it on the box's
        // last pixel column, 99.
        if (caret.left - m_scrollX >= width) m_scrollX = caret.left - width + 1;
        if (caret.left < m_scrollX) m_scrollX = caret.left;
        // After text was deleted or the box grew, this pulls the scroll back so that no needless
        // gap stays at the right.
        m_scrollX = std::clamp(m_scrollX, 0, std::max(0, m_view.ContentSize().cx + 1 - width));
    }
    // Comes after the scrolling, since the reported caret position depends on it.
    UpdateTextInput();
}

void CTextEditor::UpdateTextInput() {
    CPaintManagerUI* pm = Manager();
    if (!m_focused || !pm) return;
    RECT box = m_host.EditTextRect();
    POINT o = Origin(box);
    RECT caret = m_view.CaretRect();
    TextInputState state;
    // A read-only edit reports itself inactive even with the focus, so it asks for no text input.
    state.active = !m_model.ReadOnly();
    state.caret = RECT{caret.left + o.x, caret.top + o.y, caret.right + o.x, caret.bottom + o.y};
    state.purpose = m_password ? TextInputPurpose::Password
                    : m_model.NumberOnly() ? TextInputPurpose::Digits
                                           : TextInputPurpose::Free;
    SetTextInputState(pm->GetPaintWindow(), state);
}

void CTextEditor::Paint(HDC hDC, DWORD textColor) {
    RECT box = m_host.EditTextRect();
    if (RectWidth(box) <= 0 || RectHeight(box) <= 0) return;
    Relayout();
    POINT o = Origin(box);
    // The clip to the text box must not outlast this call, hence the save and the restore around
    // it.
    cairo_save(hDC);
    cairo_rectangle(hDC, box.left, box.top, RectWidth(box), RectHeight(box));
    cairo_clip(hDC);
    m_view.Paint(hDC, o, textColor);
    if (IsCaretShown()) {
        RECT c = m_view.CaretRect();
        CRenderEngine::DrawColor(hDC, RECT{c.left + o.x, c.top + o.y, c.right + o.x, c.bottom + o.y}, textColor);
    }
    cairo_restore(hDC);
}

LRESULT CTextEditor::MessageHandler(UINT uMsg, WPARAM, LPARAM lParam, bool& bHandled) {
    if (uMsg != kit::kMsgImePreedit || !m_focused) return 0;
    bHandled = true;
    // Taken before the read-only test, so the payload is owned and freed even when its text is
    // ignored.
    std::unique_ptr<ImePreedit> preedit = TakePayload<ImePreedit>(lParam);
    if (!preedit || m_model.ReadOnly()) return 0;
    m_model.SetPreedit(preedit->text, preedit->cursor);
    // Moved, not Edited: a composition is not yet a change of the text; the committed characters
    // arrive later through OnChar.
    Moved();
    return 0;
}

}  // namespace DuiLib
