#include "platform/ui/ui_edit.h"

#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_render.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>

namespace DuiLib {

namespace {
using kit::Is;
using kit::ToLong;

// Common key handling of the edit controls; answers whether the text changed.
bool EditKey(TextEditState& e, const TEventUI& event, bool multiLine, bool* handled) {
    *handled = true;
    int len = static_cast<int>(e.text.size());
    bool ctrl = (event.wKeyState & MK_CONTROL) != 0;
    if (event.Type == UIEVENT_CHAR) {
        wchar_t ch = event.chKey;
        if (ch == '\r' || ch == '\n') {
            if (!multiLine) return false;
            return e.Replace(L"\n");
        }
        if (ch < 0x20 || ch == 0x7F) return false;
        wchar_t s[2] = {ch, 0};
        return e.Replace(s);
    }
    switch (event.chKey) {
    case VK_BACK: return e.Backspace();
    case VK_DELETE: return e.Delete();
    case VK_LEFT: e.caret = e.selStart = e.selEnd = std::max(0, e.caret - 1); return false;
    case VK_RIGHT: e.caret = e.selStart = e.selEnd = std::min(len, e.caret + 1); return false;
    case VK_HOME: e.caret = e.selStart = e.selEnd = 0; return false;
    case VK_END: e.caret = e.selStart = e.selEnd = len; return false;
    default:
        if (ctrl && (event.chKey == 'A')) {
            e.selStart = 0;
            e.selEnd = e.caret = len;
            return false;
        }
        *handled = false;
        return false;
    }
}
}  // namespace

// ---------------------------------------------------------------- editing model

bool TextEditState::Replace(std::wstring_view s) {
    if (readOnly) return false;
    int a = std::clamp(std::min(selStart, selEnd), 0, static_cast<int>(text.size()));
    int b = std::clamp(std::max(selStart, selEnd), 0, static_cast<int>(text.size()));
    std::wstring insert(s);
    if (limit > 0) {
        int room = limit - (Utf16Length(text) - Utf16Length(std::wstring_view(text).substr(a, b - a)));
        while (!insert.empty() && Utf16Length(insert) > room) insert.pop_back();
    }
    if (insert.empty() && a == b) return false;
    text.replace(a, b - a, insert);
    caret = selStart = selEnd = a + static_cast<int>(insert.size());
    return true;
}

bool TextEditState::Backspace() {
    if (readOnly) return false;
    if (selStart != selEnd) return Replace(L"");
    if (caret <= 0) return false;
    text.erase(caret - 1, 1);
    caret = selStart = selEnd = caret - 1;
    return true;
}

bool TextEditState::Delete() {
    if (readOnly) return false;
    if (selStart != selEnd) return Replace(L"");
    if (caret >= static_cast<int>(text.size())) return false;
    text.erase(caret, 1);
    return true;
}

// ---------------------------------------------------------------- edit

CEditUI::CEditUI() {
    m_rcTextPadding = RECT{4, 3, 4, 3};
    m_bKeyboardEnabled = true;
    m_edit.limit = 255;
}
LPCTSTR CEditUI::GetClass() const { return L"EditUI"; }
void* CEditUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Edit")) return this;
    return CLabelUI::GetInterface(pstrName);
}
UINT CEditUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR | UIFLAG_TABSTOP : 0; }

void CEditUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    if (!IsEnabled()) m_uButtonState = 0;
}

void CEditUI::SetText(LPCTSTR pstrText) {
    m_edit.text = pstrText ? pstrText : L"";
    if (m_edit.limit > 0)
        while (Utf16Length(m_edit.text) > m_edit.limit) m_edit.text.pop_back();
    m_edit.caret = m_edit.selStart = m_edit.selEnd = static_cast<int>(m_edit.text.size());
    m_sText = m_edit.text;
    Invalidate();
}

void CEditUI::SetMaxChar(UINT uMax) {
    m_edit.limit = static_cast<int>(uMax);
    if (m_edit.limit > 0 && Utf16Length(m_edit.text) > m_edit.limit) SetText(m_edit.text.c_str());
}
void CEditUI::SetReadOnly(bool b) {
    m_edit.readOnly = b;
    Invalidate();
}
void CEditUI::SetPasswordMode(bool b) {
    m_bPasswordMode = b;
    Invalidate();
}
void CEditUI::SetPasswordChar(TCHAR c) {
    m_cPasswordChar = c;
    Invalidate();
}
void CEditUI::SetSel(long a, long b) {
    int len = static_cast<int>(m_edit.text.size());
    if (b < 0) b = len;
    m_edit.selStart = std::clamp(static_cast<int>(a), 0, len);
    m_edit.selEnd = m_edit.caret = std::clamp(static_cast<int>(b), 0, len);
    Invalidate();
}
void CEditUI::SetSelAll() { SetSel(0, -1); }
void CEditUI::SetReplaceSel(LPCTSTR s) {
    if (m_edit.Replace(s ? s : L"")) Changed();
}

void CEditUI::Changed() {
    m_sText = m_edit.text;
    Invalidate();
    if (m_pManager) m_pManager->SendNotify(this, L"textchanged");
}

void CEditUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [&] { CLabelUI::DoEvent(event); })) return;
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
        m_bFocused = true;
        Invalidate();
        return;
    case UIEVENT_KILLFOCUS:
        m_bFocused = false;
        Invalidate();
        return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (IsEnabled()) {
            m_edit.caret = m_edit.selStart = m_edit.selEnd = static_cast<int>(m_edit.text.size());
            Invalidate();
        }
        return;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONUP:
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) { m_uButtonState |= UISTATE_HOT; Invalidate(); }
        return;
    case UIEVENT_MOUSELEAVE:
        if (IsEnabled()) { m_uButtonState &= ~UISTATE_HOT; Invalidate(); }
        return;
    case UIEVENT_KEYDOWN:
        if (event.chKey == VK_RETURN) {
            if (m_pManager) m_pManager->SendNotify(this, L"return");
            return;
        }
        [[fallthrough]];
    case UIEVENT_CHAR: {
        if (!IsEnabled()) return;
        bool handled = false;
        if (EditKey(m_edit, event, false, &handled)) Changed();
        else if (handled) Invalidate();
        if (handled) return;
        break;
    }
    default:
        break;
    }
    CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"readonly") SetReadOnly(ParseBool(pstrValue));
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
    auto draw = [&](CDuiString& img) {
        if (img.empty()) return false;
        if (DrawImage(hDC, img.c_str())) return true;
        img.clear();
        return false;
    };
    if (!IsEnabled() && draw(m_sDisabledImage)) return;
    if (IsFocused() && draw(m_sFocusedImage)) return;
    if ((m_uButtonState & UISTATE_HOT) && draw(m_sHotImage)) return;
    draw(m_sNormalImage);
}

void CEditUI::PaintText(HDC hDC) {
    std::wstring shown = m_bPasswordMode ? std::wstring(m_edit.text.size(), m_cPasswordChar) : m_edit.text;
    DWORD text = m_dwTextColor ? m_dwTextColor : (m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF000000);
    DWORD disabled = m_dwDisabledTextColor ? m_dwDisabledTextColor : (m_pManager ? m_pManager->GetDefaultDisabledColor() : 0xFFA7A6AA);
    RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
            m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    UINT style = (m_uTextStyle & ~DT_END_ELLIPSIS) | DT_SINGLELINE;
    if (!shown.empty())
        CRenderEngine::DrawText(hDC, m_pManager, rc, shown.c_str(), GetAdjustColor(IsEnabled() ? text : disabled), m_iFont, style);
    if (IsFocused() && !m_edit.readOnly) {
        std::wstring before = shown.substr(0, std::min<size_t>(shown.size(), m_edit.caret));
        SIZE sz = CRenderEngine::GetTextSize(hDC, m_pManager, before.c_str(), m_iFont, style);
        TFontInfo* f = m_pManager ? m_pManager->GetFontInfo(m_iFont) : nullptr;
        int h = f ? f->tmHeight : 14;
        int x = std::min(rc.left + sz.cx, rc.right - 1);
        int top = (rc.top + rc.bottom - h) / 2;
        CRenderEngine::DrawColor(hDC, RECT{x, top, x + 1, top + h}, GetAdjustColor(text));
    }
}

// ---------------------------------------------------------------- rich edit

CRichEditUI::CRichEditUI() {
    m_rcTextPadding = RECT{2, 2, 2, 2};
    m_bKeyboardEnabled = true;
}
LPCTSTR CRichEditUI::GetClass() const { return L"RichEditUI"; }
void* CRichEditUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"RichEdit")) return this;
    return CContainerUI::GetInterface(pstrName);
}
UINT CRichEditUI::GetControlFlags() const {
    if (!IsEnabled()) return 0;
    return UIFLAG_SETCURSOR | UIFLAG_TABSTOP | (m_bWantReturn ? UIFLAG_WANTRETURN : 0);
}
void CRichEditUI::SetWordWrap(bool b) {
    m_bWordWrap = b;
    Invalidate();
}
void CRichEditUI::SetFont(int index) {
    m_iFont = index;
    Invalidate();
}
void CRichEditUI::SetTextColor(DWORD c) {
    m_dwTextColor = c;
    Invalidate();
}
void CRichEditUI::SetLimitText(int iChars) {
    m_edit.limit = std::max(0, iChars);
    if (m_edit.limit > 0)
        while (Utf16Length(m_edit.text) > m_edit.limit) m_edit.text.pop_back();
    m_edit.caret = std::min(m_edit.caret, static_cast<int>(m_edit.text.size()));
    m_edit.selStart = m_edit.selEnd = m_edit.caret;
}
long CRichEditUI::GetTextLength() const { return Utf16Length(m_edit.text); }
CDuiString CRichEditUI::GetText() const { return CDuiString(m_edit.text); }

void CRichEditUI::SetText(LPCTSTR pstrText) {
    m_edit.text = pstrText ? pstrText : L"";
    if (m_edit.limit > 0)
        while (Utf16Length(m_edit.text) > m_edit.limit) m_edit.text.pop_back();
    m_edit.caret = m_edit.selStart = m_edit.selEnd = static_cast<int>(m_edit.text.size());
    m_sText = m_edit.text;
    Invalidate();
}

void CRichEditUI::GetSel(long& a, long& b) const {
    a = std::min(m_edit.selStart, m_edit.selEnd);
    b = std::max(m_edit.selStart, m_edit.selEnd);
}

int CRichEditUI::SetSel(long a, long b) {
    int len = static_cast<int>(m_edit.text.size());
    if (a == -1) {  // no selection: caret at the end of the current selection
        m_edit.selStart = m_edit.selEnd = m_edit.caret;
    } else {
        if (b < 0 || b > len) b = len;
        m_edit.selStart = std::clamp(static_cast<int>(a), 0, len);
        m_edit.selEnd = m_edit.caret = std::clamp(static_cast<int>(b), 0, len);
    }
    Invalidate();
    return m_edit.selEnd;
}

void CRichEditUI::ReplaceSel(LPCTSTR s, bool) {
    bool ro = m_edit.readOnly;
    m_edit.readOnly = false;  // programmatic replacement works on read-only boxes too
    bool changed = m_edit.Replace(s ? s : L"");
    m_edit.readOnly = ro;
    if (changed) Changed();
}

CDuiString CRichEditUI::GetSelText() const {
    long a, b;
    GetSel(a, b);
    return CDuiString(m_edit.text.substr(a, b - a));
}

int CRichEditUI::GetLineCount() const {
    int hard = 1 + static_cast<int>(std::count(m_edit.text.begin(), m_edit.text.end(), L'\n'));
    if (!m_bWordWrap || !m_pManager || GetWidth() <= 0) return hard;
    RECT rc{0, 0, GetWidth() - m_rcTextPadding.left - m_rcTextPadding.right, 99999};
    if (rc.right <= 0) return hard;
    std::string utf8 = WideToUtf8(m_edit.text);
    PangoLayout* layout = pango_cairo_create_layout(m_pManager->GetPaintDC());
    TFontInfo* f = m_pManager->GetFontInfo(m_iFont);
    if (f && f->desc) pango_layout_set_font_description(layout, f->desc);
    pango_layout_set_width(layout, rc.right * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    int lines = pango_layout_get_line_count(layout);
    g_object_unref(layout);
    return std::max(lines, hard);
}

void CRichEditUI::Changed() {
    m_sText = m_edit.text;
    Invalidate();
    if (m_pManager) m_pManager->SendNotify(this, L"textchanged");
}

void CRichEditUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [&] { CContainerUI::DoEvent(event); })) return;
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
        m_bFocused = true;
        Invalidate();
        return;
    case UIEVENT_KILLFOCUS:
        m_bFocused = false;
        Invalidate();
        return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
    case UIEVENT_BUTTONUP:
    case UIEVENT_MOUSEMOVE:
        return;
    case UIEVENT_KEYDOWN:
    case UIEVENT_CHAR: {
        if (!IsEnabled()) return;
        if (event.Type == UIEVENT_KEYDOWN && event.chKey == VK_RETURN) {
            bool ctrl = (event.wKeyState & MK_CONTROL) != 0;
            if ((ctrl && !m_bWantCtrlReturn) || (!ctrl && !m_bWantReturn)) break;
            if (m_edit.Replace(L"\n")) Changed();
            return;
        }
        if (event.Type == UIEVENT_CHAR && (event.chKey == '\r' || event.chKey == '\n')) return;  // handled on key down
        bool handled = false;
        if (EditKey(m_edit, event, true, &handled)) Changed();
        else if (handled) Invalidate();
        if (handled) return;
        break;
    }
    default:
        break;
    }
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
    if (!IntersectRect(&clip, &rcPaint, &m_rcItem)) return;
    CContainerUI::DoPaint(hDC, rcPaint);
    RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
            m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    DWORD color = m_dwTextColor ? m_dwTextColor : (m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF000000);
    cairo_save(hDC);
    cairo_rectangle(hDC, clip.left, clip.top, RectWidth(clip), RectHeight(clip));
    cairo_clip(hDC);
    std::wstring shown = m_edit.text;
    if (IsFocused() && !m_edit.readOnly) shown.insert(std::min<size_t>(shown.size(), m_edit.caret), 1, L'|');
    if (!shown.empty())
        CRenderEngine::DrawText(hDC, m_pManager, rc, shown.c_str(), GetAdjustColor(color), m_iFont,
                                m_bWordWrap ? DT_WORDBREAK : 0);
    cairo_restore(hDC);
}

}  // namespace DuiLib
