/*
 * Puts a one-line and a multi-line text control on top of the shared editor. Setters and
 * attributes write into the editor or its model, which holds the text; m_sText is a copy that
 * EditTextChanged refreshes. An event passes down a chain, from the mouse hand-over through the
 * control's own keys to the editor and at last the base class, and stops at the first that takes
 * it. The rich edit also recomputes its scroll range when its text or box changes.
 */
#include "platform/ui/ui_edit.h"

#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager.h"

#include <algorithm>

namespace DuiLib {

using kit::ToLong;

namespace {
RECT Deflate(RECT rc, const RECT& by) {
    return RECT{rc.left + by.left, rc.top + by.top, rc.right - by.right, rc.bottom - by.bottom};
}

// A selection end as the controls take it: negative or past the end means the end.
int SelectionEnd(long end, int length) { return end < 0 || end > length ? length : static_cast<int>(end); }
}  // namespace

// ---------------------------------------------------------------- edit

CEditUI::CEditUI() {
    m_rcTextPadding = RECT{4, 3, 4, 3};
    m_bKeyboardEnabled = true;
    // The limit counts UTF-16 units, so 255 admits 255 plain characters but 127 of those above
    // U+FFFF. SetMaxChar(0) lifts it.
    m_editor.Model().SetLimit(255);
}
UINT CEditUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR | UIFLAG_TABSTOP : 0; }

void CEditUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    if (!IsEnabled()) m_uButtonState.Reset();
}

void CEditUI::SetText(LPCTSTR pstrText) { m_editor.SetText(pstrText ? pstrText : L""); }

// Lowering the limit can cut the text inside the model, which tells nobody, so EditTextChanged is
// called by hand. Without it m_sText would still hold the longer text.
void CEditUI::SetMaxChar(UINT uMax) {
    m_editor.Model().SetLimit(static_cast<int>(uMax));
    EditTextChanged();
    Invalidate();
}
void CEditUI::SetReadOnly(bool b) {
    m_editor.Model().SetReadOnly(b);
    Invalidate();
}
void CEditUI::SetNumberOnly(bool b) { m_editor.Model().SetNumberOnly(b); }
void CEditUI::SetPasswordMode(bool b) { m_editor.SetPassword(b, m_cPasswordChar); }
// The current mode is passed along with the new character, and SetPasswordMode passes the stored
// character with the new mode, so the two can be set in either order.
void CEditUI::SetPasswordChar(TCHAR c) {
    m_cPasswordChar = c;
    m_editor.SetPassword(m_editor.IsPassword(), c);
}
// With ten characters, SetSel(2, -1) and SetSel(2, 50) both end at 10.
void CEditUI::SetSel(long a, long b) {
    m_editor.Select(static_cast<int>(a), SelectionEnd(b, m_editor.Model().Length()));
}
void CEditUI::SetSelAll() { SetSel(0, -1); }
void CEditUI::SetReplaceSel(LPCTSTR s) { m_editor.ReplaceSelection(s ? s : L"", false); }

RECT CEditUI::EditTextRect() const { return Deflate(m_rcItem, m_rcTextPadding); }

void CEditUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // The old width has to be read before the base call stores the new box. A pure move or a new
    // height does not reach BoxChanged.
    const int oldWidth = RectWidth(m_rcItem);
    CLabelUI::SetPos(rc, bNeedInvalidate);
    if (RectWidth(m_rcItem) != oldWidth) m_editor.BoxChanged();
}

void CEditUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [&] { CLabelUI::DoEvent(event); })) return;
    if (m_uButtonState.TrackHover(event)) return;
    // Return is caught before the editor sees it and becomes a notification. It counts as handled
    // even without a manager.
    if (event.Type == UIEVENT_KEYDOWN && event.chKey == VK_RETURN) {
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
        return;
    }
    if (m_editor.HandleEvent(event)) return;
    CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"readonly") SetReadOnly(ParseBool(pstrValue));
    else if (n == L"numberonly") SetNumberOnly(ParseBool(pstrValue));
    else if (n == L"password") SetPasswordMode(ParseBool(pstrValue));
    else if (n == L"passwordchar") SetPasswordChar(pstrValue[0]);
    else if (n == L"maxchar") SetMaxChar(static_cast<UINT>(ToLong(pstrValue)));
    else if (n == L"normalimage") m_sNormalImage = pstrValue;
    else if (n == L"hotimage") m_sHotImage = pstrValue;
    else if (n == L"focusedimage") m_sFocusedImage = pstrValue;
    else if (n == L"disabledimage") m_sDisabledImage = pstrValue;
    else if (n == L"nativebkcolor") SetNativeEditBkColor(ParseColor(pstrValue));
    else if (n == L"text") SetText(pstrValue);
    else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CEditUI::PaintStatusImage(HDC hDC) {
    m_uButtonState.Sync();
    CDuiString& img = m_uButtonState.Image(
        {{UISTATE_DISABLED, &m_sDisabledImage}, {UISTATE_FOCUSED, &m_sFocusedImage}, {UISTATE_HOT, &m_sHotImage}},
        m_sNormalImage);
    // A name that fails to draw is emptied in the member itself, through the reference, so later
    // paints do not try it again until an attribute sets it anew.
    if (!img.empty() && !DrawImage(hDC, img.c_str())) img.clear();
}

void CEditUI::PaintText(HDC hDC) {
    m_editor.Paint(hDC, PaintedTextColor());
}

// ---------------------------------------------------------------- rich edit

CRichEditUI::CRichEditUI() {
    m_rcTextPadding = RECT{2, 2, 2, 2};
    m_bKeyboardEnabled = true;
    // Without this the model's filter would end input at the first line break and drop tabs. The
    // limit stays at the model's default of 0, which means none.
    m_editor.Model().SetMultiLine(true);
    EnableScrollBar(true, false);
}
UINT CRichEditUI::GetControlFlags() const {
    if (!IsEnabled()) return 0;
    return UIFLAG_SETCURSOR | UIFLAG_TABSTOP | (m_bWantReturn ? UIFLAG_WANTRETURN : 0);
}
void CRichEditUI::SetReadOnly(bool b) {
    m_editor.Model().SetReadOnly(b);
    Invalidate();
}
void CRichEditUI::SetWordWrap(bool b) {
    m_bWordWrap = b;
    m_editor.SetWordWrap(b);
    NeedUpdate();
}
void CRichEditUI::SetFont(int index) {
    m_iFont = index;
    NeedUpdate();
}
void CRichEditUI::SetTextColor(DWORD c) {
    m_dwTextColor = c;
    Invalidate();
}
void CRichEditUI::SetTextPadding(RECT rc) {
    m_rcTextPadding = rc;
    NeedUpdate();
}
void CRichEditUI::SetLimitText(int iChars) {
    m_editor.Model().SetLimit(iChars);
    EditTextChanged();
}
// Counts UTF-16 units while selections count characters: one letter plus one character above
// U+FFFF is 3 here, but SetSelAll ends at 2.
long CRichEditUI::GetTextLength() const { return Utf16Length(m_editor.Model().Text()); }
CDuiString CRichEditUI::GetText() const { return CDuiString(m_editor.Model().Text()); }
void CRichEditUI::SetText(LPCTSTR pstrText) { m_editor.SetText(pstrText ? pstrText : L""); }

void CRichEditUI::GetSel(long& a, long& b) const {
    a = m_editor.Model().SelStart();
    b = m_editor.Model().SelEnd();
}

// m refers to the live model, so the end returned is the one after the new selection was made.
// With a start of -1, b is not looked at.
int CRichEditUI::SetSel(long a, long b) {
    const TextEditModel& m = m_editor.Model();
    if (a == -1) m_editor.Select(m.Caret(), m.Caret());  // no selection, the caret stays
    else m_editor.Select(static_cast<int>(a), SelectionEnd(b, m.Length()));
    return m.SelEnd();
}

void CRichEditUI::ReplaceSel(LPCTSTR s, bool bCanUndo) { m_editor.ReplaceSelection(s ? s : L"", bCanUndo); }
CDuiString CRichEditUI::GetSelText() const { return CDuiString(m_editor.Model().SelectedText()); }
int CRichEditUI::GetLineCount() { return m_editor.LineCount(); }

RECT CRichEditUI::EditTextRect() const { return Deflate(InnerRect(m_rcItem), m_rcTextPadding); }

void CRichEditUI::EditTextChanged() {
    m_sText = m_editor.Model().Text();
    UpdateScrollRange();
}

// ContentHeight covers the text alone, while EditTextRect takes the padding off the box, so the
// padding is added back: 200 of text with 2 above and below scrolls as 204.
void CRichEditUI::UpdateScrollRange() {
    LayoutScrolled(true, [this](RECT) {
        return m_editor.ContentHeight() + m_rcTextPadding.top + m_rcTextPadding.bottom;
    });
}

void CRichEditUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    // Comes after the base call, because the box just stored decides where lines wrap and so how
    // high the text is.
    UpdateScrollRange();
}

bool CRichEditUI::OnLineKey(const TEventUI& event) {
    // These characters are swallowed even when the key itself was not wanted; otherwise a break or
    // tab already typed at the key press could arrive a second time.
    if (event.Type == UIEVENT_CHAR)  // Return and Tab come as keys
        return event.chKey == L'\r' || event.chKey == L'\n' || event.chKey == L'\t';
    if (event.Type != UIEVENT_KEYDOWN) return false;
    if (event.chKey == VK_TAB && m_bWantTab) {
        m_editor.TypeText(L"\t");
        return true;
    }
    if (event.chKey != VK_RETURN) return false;
    bool ctrl = (event.wKeyState & MK_CONTROL) != 0;
    // With Ctrl held only m_bWantCtrlReturn decides, without it only m_bWantReturn. With the first
    // on and the second off, Ctrl+Return breaks the line and plain Return is left to the handlers
    // after this one.
    if (ctrl ? !m_bWantCtrlReturn : !m_bWantReturn) return false;
    m_editor.TypeText(L"\n");
    return true;
}

void CRichEditUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [&] { CContainerUI::DoEvent(event); })) return;
    if (IsEnabled() && OnLineKey(event)) return;
    if (m_editor.HandleEvent(event)) return;
    CContainerUI::DoEvent(event);
}

void CRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"multiline") { /* always multi-line */ }
    else if (n == L"readonly") SetReadOnly(ParseBool(pstrValue));
    else if (n == L"wordwrap") SetWordWrap(ParseBool(pstrValue));
    else if (n == L"font") SetFont(static_cast<int>(ToLong(pstrValue)));
    else if (n == L"textcolor") SetTextColor(ParseColor(pstrValue));
    else if (n == L"maxchar") SetLimitText(static_cast<int>(ToLong(pstrValue)));
    else if (n == L"want_return" || n == L"wantreturn") SetWantReturn(ParseBool(pstrValue));
    else if (n == L"want_ctrl_return" || n == L"wantctrlreturn") SetWantCtrlReturn(ParseBool(pstrValue));
    else if (n == L"want_tab" || n == L"wanttab") SetWantTab(ParseBool(pstrValue));
    else if (n == L"textpadding") SetTextPadding(ParseRect(pstrValue));
    else if (n == L"text") SetText(pstrValue);
    else CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CRichEditUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT clip;
    // clip serves just for the overlap test; the container gets the full rcPaint. The text is
    // painted after the container so that the background does not cover it.
    if (!IntersectRect(&clip, &rcPaint, &m_rcItem)) return;
    CContainerUI::DoPaint(hDC, rcPaint);
    m_editor.Paint(hDC, GetAdjustColor(DefaultedTextColor(m_dwTextColor)));
}

}  // namespace DuiLib
