/*
 * Turns skin attributes and mouse, key and timer events into the state and the drawing of labels,
 * link texts, buttons, options, progress bars, sliders, edit boxes and animated GIFs. Event
 * handlers change a few fields and call Invalidate; the paint methods read those fields later, and
 * user actions are reported through the manager's SendNotify. A class handles its own attribute
 * and interface names and passes the others to its base class. Both edit controls keep their text
 * in a TextEditState, share EditKey for the editing rules and copy the result to m_sText. The code
 * allows for a null m_pManager.
 */
#include "platform/ui/ui_controls.h"

#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_window.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>

namespace DuiLib {

namespace {
using kit::Is;
// Null and text without a leading number both give 0; wcstol stops at the first character that is
// no digit, so "12px" gives 12.
long ToLong(LPCTSTR v) { return v ? std::wcstol(v, nullptr, 10) : 0; }

// Shared text-style attributes of labels and friends.
bool TextStyleAttribute(UINT& style, std::wstring_view n, LPCTSTR v) {
    // A true result means that the name was recognised, whatever the value was, so the caller
    // repaints and looks no further. Each branch clears its whole group of bits first, because the
    // alignments exclude each other. "left" needs no test of its own: it simply leaves the group
    // cleared.
    if (n == L"align") {
        style &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
        if (std::wcsstr(v, L"center")) style |= DT_CENTER;
        else if (std::wcsstr(v, L"right")) style |= DT_RIGHT;
        return true;
    }
    if (n == L"valign") {
        style &= ~(DT_TOP | DT_VCENTER | DT_BOTTOM);
        if (std::wcsstr(v, L"vcenter") || std::wcsstr(v, L"center")) style |= DT_VCENTER;
        else if (std::wcsstr(v, L"bottom")) style |= DT_BOTTOM;
        return true;
    }
    if (n == L"endellipsis") {
        if (ParseBool(v)) style |= DT_END_ELLIPSIS;
        else style &= ~DT_END_ELLIPSIS;
        return true;
    }
    // Both names drive the same pair of bits, which are kept opposite: wrapping on removes
    // DT_SINGLELINE, wrapping off puts it back.
    if (n == L"wordbreak" || n == L"multiline") {
        if (ParseBool(v)) {
            style &= ~DT_SINGLELINE;
            style |= DT_WORDBREAK;
        } else {
            style &= ~DT_WORDBREAK;
            style |= DT_SINGLELINE;
        }
        return true;
    }
    return false;
}
}  // namespace

// Counts the UTF-16 units the text would take: a character above 0xFFFF needs a surrogate pair and
// counts as 2. With a 32-bit wchar_t, "a" followed by U+1F600 has a size() of 2 but a length of 3
// here. The limits of the edit controls are in these units, while caret and selection are indexes
// into the wstring, so the two must not be mixed.
int Utf16Length(std::wstring_view s) {
    int n = 0;
    for (wchar_t c : s) n += static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
    return n;
}

// ---------------------------------------------------------------- label

CLabelUI::CLabelUI() = default;
LPCTSTR CLabelUI::GetClass() const { return L"LabelUI"; }
// Answers to its own name and otherwise asks the base class, so a button is found under "Button"
// as well as "Label". The result is an untyped pointer: the caller has to cast it to the class it
// asked for, as COptionUI::Selected does with "Option".
void* CLabelUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Label")) return this;
    return CControlUI::GetInterface(pstrName);
}
void CLabelUI::SetTextStyle(UINT uStyle) {
    m_uTextStyle = uStyle;
    Invalidate();
}
void CLabelUI::SetTextColor(DWORD c) {
    m_dwTextColor = c;
    Invalidate();
}
void CLabelUI::SetDisabledTextColor(DWORD c) {
    m_dwDisabledTextColor = c;
    Invalidate();
}
void CLabelUI::SetFont(int index) {
    m_iFont = index;
    Invalidate();
}
void CLabelUI::SetTextPadding(RECT rc) {
    m_rcTextPadding = rc;
    Invalidate();
}
void CLabelUI::SetShowHtml(bool b) {
    if (m_bShowHtml == b) return;
    m_bShowHtml = b;
    Invalidate();
}

// Estimates the height only when none is fixed: one line of the font plus 4 pixels, or 16 + 4 = 20
// when the font is not found. The text itself is not measured, and the width is handed back as it
// was set.
SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
    (void)szAvailable;
    if (m_cxyFixed.cy == 0 && m_pManager) {
        TFontInfo* f = m_pManager->GetFontInfo(m_iFont);
        return SIZE{m_cxyFixed.cx, (f ? f->tmHeight : 16) + 4};
    }
    return CControlUI::EstimateSize(szAvailable);
}

// Only records the focus and asks for no repaint, since a label looks the same either way.
// CButtonUI and CEditUI do look different, so they handle these two events themselves.
void CLabelUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SETFOCUS) {
        m_bFocused = true;
        return;
    }
    if (event.Type == UIEVENT_KILLFOCUS) {
        m_bFocused = false;
        return;
    }
    CControlUI::DoEvent(event);
}

void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    // The helper edits m_uTextStyle in place, so the repaint has to be asked for here; the setters
    // below see to it themselves.
    if (TextStyleAttribute(m_uTextStyle, n, pstrValue)) Invalidate();
    else if (n == L"font") SetFont(static_cast<int>(ToLong(pstrValue)));
    else if (n == L"textcolor") SetTextColor(ParseColor(pstrValue));
    else if (n == L"disabledtextcolor") SetDisabledTextColor(ParseColor(pstrValue));
    else if (n == L"textpadding") SetTextPadding(ParseRect(pstrValue));
    else if (n == L"showhtml") SetShowHtml(ParseBool(pstrValue));
    else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CLabelUI::PaintText(HDC hDC) {
    if (m_sText.empty()) return;
    // A colour of 0 means "not set" and falls back to the manager's default, or to a fixed colour
    // when there is no manager.
    DWORD text = m_dwTextColor ? m_dwTextColor : (m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF000000);
    DWORD disabled = m_dwDisabledTextColor ? m_dwDisabledTextColor : (m_pManager ? m_pManager->GetDefaultDisabledColor() : 0xFFA7A6AA);
    RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
            m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    DWORD color = GetAdjustColor(IsEnabled() ? text : disabled);
    if (m_bShowHtml) {
        // A label passes no link arrays and a capacity of 0, as it does not track links;
        // CTextUI::PaintText passes its own arrays instead.
        int n = 0;
        CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText.c_str(), color, nullptr, nullptr, n, m_uTextStyle);
    } else {
        CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText.c_str(), color, m_iFont, m_uTextStyle);
    }
}

// ---------------------------------------------------------------- text

CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }
LPCTSTR CTextUI::GetClass() const { return L"TextUI"; }
void* CTextUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Text")) return this;
    return CLabelUI::GetInterface(pstrName);
}
// The flag depends on m_nLinks, which PaintText fills, so links are unknown until the text has
// been painted.
UINT CTextUI::GetControlFlags() const { return IsEnabled() && m_nLinks > 0 ? UIFLAG_SETCURSOR : 0; }
// The pointer leads into the member array, whose strings a later paint can rewrite, so it should
// not be kept.
CDuiString* CTextUI::GetLinkContent(int iIndex) {
    return iIndex >= 0 && iIndex < m_nLinks ? &m_sLinks[iIndex] : nullptr;
}

// Works with the link rectangles that the last PaintText recorded. Releasing the button on a link
// sends "link" with the index of that link; a release elsewhere goes on to the label.
void CTextUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [&] { CLabelUI::DoEvent(event); })) return;
    if (event.Type == UIEVENT_BUTTONUP && IsEnabled()) {
        for (int i = 0; i < m_nLinks; ++i) {
            if (PtInRect(m_rcLinks[i], event.ptMouse)) {
                if (m_pManager) m_pManager->SendNotify(this, L"link", i);
                return;
            }
        }
    }
    if (m_nLinks > 0 && event.Type == UIEVENT_MOUSEMOVE) {
        // -1 stands for no link. The repaint is asked for only when the hovered link changes, so
        // moving the mouse within one link costs nothing.
        int hover = -1;
        for (int i = 0; i < m_nLinks; ++i)
            if (PtInRect(m_rcLinks[i], event.ptMouse)) hover = i;
        if (hover != m_nHoverLink) {
            m_nHoverLink = hover;
            Invalidate();
        }
        return;
    }
    CLabelUI::DoEvent(event);
}

SIZE CTextUI::EstimateSize(SIZE szAvailable) {
    if (m_cxyFixed.cy != 0 || !m_pManager) return CControlUI::EstimateSize(szAvailable);
    // Leaves room for the padding and uses 9999 as a height that is practically without limit.
    // DT_CALCRECT makes the calls below write the needed size to rc instead of drawing.
    RECT rc{0, 0, std::max(m_cxyFixed.cx, szAvailable.cx) - m_rcTextPadding.left - m_rcTextPadding.right, 9999};
    if (m_bShowHtml) {
        int n = 0;
        CRenderEngine::DrawHtmlText(m_pManager->GetPaintDC(), m_pManager, rc, m_sText.c_str(), 0, nullptr, nullptr, n,
                                    m_uTextStyle | DT_CALCRECT);
    } else {
        CRenderEngine::DrawText(m_pManager->GetPaintDC(), m_pManager, rc, m_sText.c_str(), 0, m_iFont, m_uTextStyle | DT_CALCRECT);
    }
    // Text that measures 48 high with a padding of 3 above and below gives 54. The measured width
    // is not used; the fixed one is returned.
    return SIZE{m_cxyFixed.cx, RectHeight(rc) + m_rcTextPadding.top + m_rcTextPadding.bottom};
}

void CTextUI::PaintText(HDC hDC) {
    if (m_sText.empty()) {
        // The links of the earlier text have to go as well, or their old rectangles would still
        // react to the mouse.
        m_nLinks = 0;
        return;
    }
    DWORD text = m_dwTextColor ? m_dwTextColor : (m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF000000);
    DWORD disabled = m_dwDisabledTextColor ? m_dwDisabledTextColor : (m_pManager ? m_pManager->GetDefaultDisabledColor() : 0xFFA7A6AA);
    RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
            m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    DWORD color = GetAdjustColor(IsEnabled() ? text : disabled);
    // Goes in as the capacity of the link arrays and comes back as the number of links found,
    // because DrawHtmlText takes it by reference. Plain text has no links, hence the 0 in the
    // other branch.
    m_nLinks = kMaxLinks;
    if (m_bShowHtml)
        CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText.c_str(), color, m_rcLinks, m_sLinks, m_nLinks, m_uTextStyle);
    else {
        m_nLinks = 0;
        CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText.c_str(), color, m_iFont, m_uTextStyle);
    }
}

// ---------------------------------------------------------------- button

CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }
LPCTSTR CButtonUI::GetClass() const { return L"ButtonUI"; }
void* CButtonUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Button")) return this;
    return CLabelUI::GetInterface(pstrName);
}
UINT CButtonUI::GetControlFlags() const {
    return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0);
}

// The common end of a mouse click and of the space and return keys. The base class decides whether
// activation is possible at all, and "click" is sent only if it agrees. COptionUI builds its
// selection change on the result.
bool CButtonUI::Activate() {
    if (!CControlUI::Activate()) return false;
    if (m_pManager) m_pManager->SendNotify(this, L"click");
    return true;
}

// Dropping the bits ends a press in progress: the release that follows finds no captured bit and
// sends no click, and the button does not come back hot or pushed when it is enabled again.
void CButtonUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    if (!IsEnabled()) m_uButtonState = 0;
}

// A click takes a press and a release inside the button. The press sets the pushed and captured
// bits, moves while captured show the button pushed only with the mouse inside, and the release
// activates it only there. Sliding out before letting go therefore cancels the click, and sliding
// back in restores it.
void CButtonUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [&] { CLabelUI::DoEvent(event); })) return;
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
        m_bFocused = event.Type == UIEVENT_SETFOCUS;
        Invalidate();
        return;
    case UIEVENT_KEYDOWN:
        if (IsKeyboardEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
            Activate();
            return;
        }
        break;
    case UIEVENT_BUTTONDOWN:
    // The second of two quick presses arrives as a double click. Without this case it would set no
    // captured bit, and its release would be ignored.
    case UIEVENT_DBLCLICK:
        if (PtInRect(m_rcItem, event.ptMouse) && IsEnabled()) {
            m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
            Invalidate();
        }
        return;
    case UIEVENT_MOUSEMOVE:
        if (m_uButtonState & UISTATE_CAPTURED) {
            if (PtInRect(m_rcItem, event.ptMouse)) m_uButtonState |= UISTATE_PUSHED;
            else m_uButtonState &= ~UISTATE_PUSHED;
            Invalidate();
        }
        return;
    case UIEVENT_BUTTONUP:
        if (m_uButtonState & UISTATE_CAPTURED) {
            // The bits are cleared before Activate, so whatever the click sets off finds the
            // button already released.
            m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
            Invalidate();
            if (PtInRect(m_rcItem, event.ptMouse)) Activate();
        }
        return;
    case UIEVENT_CONTEXTMENU:
        if (IsContextMenuUsed() && m_pManager) m_pManager->SendNotify(this, L"menu", event.wParam, event.lParam);
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) {
            m_uButtonState |= UISTATE_HOT;
            Invalidate();
        }
        return;
    case UIEVENT_MOUSELEAVE:
        if (IsEnabled()) {
            m_uButtonState &= ~UISTATE_HOT;
            Invalidate();
        }
        return;
    case UIEVENT_SETCURSOR:
        if (m_pManager && IsEnabled()) SetWindowCursor(m_pManager->GetPaintWindow(), UICURSOR_HAND);
        return;
    default:
        break;
    }
    CLabelUI::DoEvent(event);
}

// The image setters take null as an empty name, which the painting treats as no image for that
// state.
void CButtonUI::SetNormalImage(LPCTSTR p) { m_sNormalImage = p ? p : L""; Invalidate(); }
void CButtonUI::SetHotImage(LPCTSTR p) { m_sHotImage = p ? p : L""; Invalidate(); }
void CButtonUI::SetPushedImage(LPCTSTR p) { m_sPushedImage = p ? p : L""; Invalidate(); }
void CButtonUI::SetFocusedImage(LPCTSTR p) { m_sFocusedImage = p ? p : L""; Invalidate(); }
void CButtonUI::SetDisabledImage(LPCTSTR p) { m_sDisabledImage = p ? p : L""; Invalidate(); }
void CButtonUI::SetHotForeImage(LPCTSTR p) { m_sHotForeImage = p ? p : L""; Invalidate(); }

SIZE CButtonUI::EstimateSize(SIZE szAvailable) {
    // Like the label's estimate, but with 8 pixels added: a font 16 pixels high gives 24.
    if (m_cxyFixed.cy == 0 && m_pManager) {
        TFontInfo* f = m_pManager->GetFontInfo(m_iFont);
        return SIZE{m_cxyFixed.cx, (f ? f->tmHeight : 16) + 8};
    }
    return CControlUI::EstimateSize(szAvailable);
}

void CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"normalimage") SetNormalImage(pstrValue);
    else if (n == L"hotimage") SetHotImage(pstrValue);
    else if (n == L"pushedimage") SetPushedImage(pstrValue);
    else if (n == L"focusedimage") SetFocusedImage(pstrValue);
    else if (n == L"disabledimage") SetDisabledImage(pstrValue);
    else if (n == L"hotforeimage") SetHotForeImage(pstrValue);
    else if (n == L"pushedforeimage") m_sPushedForeImage = pstrValue;
    else if (n == L"hotbkcolor") SetHotBkColor(ParseColor(pstrValue));
    else if (n == L"hottextcolor") SetHotTextColor(ParseColor(pstrValue));
    else if (n == L"pushedtextcolor") SetPushedTextColor(ParseColor(pstrValue));
    else if (n == L"focusedtextcolor") SetFocusedTextColor(ParseColor(pstrValue));
    else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CButtonUI::PaintText(HDC hDC) {
    // Focus and enabled state are read afresh at each paint, as the event handler above does not
    // set these two bits.
    if (IsFocused()) m_uButtonState |= UISTATE_FOCUSED;
    else m_uButtonState &= ~UISTATE_FOCUSED;
    if (!IsEnabled()) m_uButtonState |= UISTATE_DISABLED;
    else m_uButtonState &= ~UISTATE_DISABLED;
    if (m_sText.empty()) return;
    // Lends the state colour to m_dwTextColor so that the label can do the drawing, then puts the
    // button's own colour back. Pushed comes before hot and hot before focused. A colour of 0 is
    // passed over: a button that is pushed and hot but has only a hot colour is drawn in the hot
    // colour.
    DWORD saved = m_dwTextColor;
    if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor) m_dwTextColor = m_dwPushedTextColor;
    else if ((m_uButtonState & UISTATE_HOT) && m_dwHotTextColor) m_dwTextColor = m_dwHotTextColor;
    else if ((m_uButtonState & UISTATE_FOCUSED) && m_dwFocusedTextColor) m_dwTextColor = m_dwFocusedTextColor;
    CLabelUI::PaintText(hDC);
    m_dwTextColor = saved;
}

// Picks one state in the order disabled, pushed, hot, focused, draws its image and puts
// m_sForeImage on top. When the chosen state draws nothing, the normal image is used and not that
// of the next state: a focused button under the mouse without a hot image shows the normal image,
// even if it has a focused one.
void CButtonUI::PaintStatusImage(HDC hDC) {
    if (IsFocused()) m_uButtonState |= UISTATE_FOCUSED;
    else m_uButtonState &= ~UISTATE_FOCUSED;
    if (!IsEnabled()) m_uButtonState |= UISTATE_DISABLED;
    else m_uButtonState &= ~UISTATE_DISABLED;
    // An image that cannot be drawn loses its name, so it is not tried again at each paint until a
    // new name is set. This needs the reference parameter, which lets the lambda clear the member
    // itself.
    auto draw = [&](CDuiString& img) {
        if (img.empty()) return false;
        if (DrawImage(hDC, img.c_str())) return true;
        img.clear();
        return false;
    };
    bool drawn = false;
    if (m_uButtonState & UISTATE_DISABLED) drawn = draw(m_sDisabledImage);
    else if (m_uButtonState & UISTATE_PUSHED) {
        drawn = draw(m_sPushedImage);
        // A state's own fore image that draws ends the painting here, so neither the normal image
        // nor m_sForeImage can cover it.
        if (!m_sPushedForeImage.empty() && draw(m_sPushedForeImage)) return;
    } else if (m_uButtonState & UISTATE_HOT) {
        drawn = draw(m_sHotImage);
        // The colour stands in for a missing hot image. It counts as drawn, because the normal
        // image would otherwise be painted over it.
        if (!drawn && m_dwHotBkColor) {
            CRenderEngine::DrawColor(hDC, m_rcPaint, GetAdjustColor(m_dwHotBkColor));
            drawn = true;
        }
        if (!m_sHotForeImage.empty() && draw(m_sHotForeImage)) return;
    } else if (m_uButtonState & UISTATE_FOCUSED) {
        drawn = draw(m_sFocusedImage);
    }
    if (!drawn) draw(m_sNormalImage);
    if (!m_sForeImage.empty() && !DrawImage(hDC, m_sForeImage.c_str())) m_sForeImage.clear();
}

// ---------------------------------------------------------------- option

COptionUI::~COptionUI() {
    // The group list holds plain pointers, so the option has to leave it before it goes away.
    if (!m_sGroupName.empty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
}
LPCTSTR COptionUI::GetClass() const { return L"OptionUI"; }
void* COptionUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Option")) return this;
    return CButtonUI::GetInterface(pstrName);
}

// Takes the group membership along to another manager. Leaving comes before the base call, while
// m_pManager is still the old manager, and joining comes after it. Without bInit the option is not
// entered in the new manager's group.
void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    if (m_pManager && m_pManager != pManager && !m_sGroupName.empty()) m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
    CButtonUI::SetManager(pManager, pParent, bInit);
    if (bInit && pManager && !m_sGroupName.empty()) pManager->AddOptionGroup(m_sGroupName.c_str(), this);
}

// Without a manager only the name is stored, and SetManager joins the group later. The early
// return for an unchanged name keeps the option from leaving and joining the same group again.
void COptionUI::SetGroup(LPCTSTR pStrGroupName) {
    std::wstring name = pStrGroupName ? pStrGroupName : L"";
    if (name == m_sGroupName) return;
    if (!m_sGroupName.empty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
    m_sGroupName = name;
    if (!m_sGroupName.empty() && m_pManager) m_pManager->AddOptionGroup(m_sGroupName.c_str(), this);
}

// Keeps m_bSelected and the selected bit in step and makes a named group exclusive. The other
// members are cleared through this same method, but with false it skips the group branch, so the
// calls go only one level deep. Each option that changes sends its own "selectchanged": with A
// selected, selecting B reports A first and B after it.
void COptionUI::Selected(bool bSelected) {
    CheckUIThread();
    if (m_bSelected == bSelected) return;
    m_bSelected = bSelected;
    if (m_bSelected) m_uButtonState |= UISTATE_SELECTED;
    else m_uButtonState &= ~UISTATE_SELECTED;
    if (m_pManager) {
        if (!m_sGroupName.empty() && m_bSelected) {
            if (auto* group = m_pManager->GetOptionGroup(m_sGroupName.c_str())) {
                // Walks a copy, because the calls in the loop send notifications whose handlers
                // could change the group meanwhile.
                std::vector<CControlUI*> members = *group;
                for (CControlUI* c : members) {
                    auto* o = static_cast<COptionUI*>(c->GetInterface(L"Option"));
                    if (o && o != this) o->Selected(false);
                }
            }
        }
        m_pManager->SendNotify(this, L"selectchanged");
    }
    Invalidate();
}

// The button part has sent "click" before the selection changes, so a handler of "click" can still
// see the old state. In a group a click only ever selects, so clicking the selected option again
// leaves it on; without a group each click toggles.
bool COptionUI::Activate() {
    if (!CButtonUI::Activate()) return false;
    if (!m_sGroupName.empty()) Selected(true);
    else Selected(!m_bSelected);
    return true;
}

// Differs from the button's version in keeping the selected bit, which has to go on matching
// m_bSelected while the option is disabled.
void COptionUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    if (!IsEnabled()) m_uButtonState = m_bSelected ? UISTATE_SELECTED : 0;
}

void COptionUI::SetSelectedImage(LPCTSTR p) {
    m_sSelectedImage = p ? p : L"";
    Invalidate();
}

void COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"group") SetGroup(pstrValue);
    else if (n == L"selected") Selected(ParseBool(pstrValue));
    else if (n == L"selectedimage") SetSelectedImage(pstrValue);
    else if (n == L"selectedhotimage") m_sSelectedHotImage = pstrValue;
    else if (n == L"selectedforeimage") m_sSelectedForeImage = pstrValue;
    else if (n == L"selectedbkcolor") SetSelectedBkColor(ParseColor(pstrValue));
    else if (n == L"selectedtextcolor") SetSelectedTextColor(ParseColor(pstrValue));
    else CButtonUI::SetAttribute(pstrName, pstrValue);
}

// A selected option gets its background colour first and then the selected image, or the selected
// hot image while hot. If neither draws, the button's painting runs on top of the colour, so an
// option without selected images still shows its ordinary ones.
void COptionUI::PaintStatusImage(HDC hDC) {
    if (m_bSelected) {
        if (m_dwSelectedBkColor) CRenderEngine::DrawColor(hDC, m_rcPaint, GetAdjustColor(m_dwSelectedBkColor));
        CDuiString& img = ((m_uButtonState & UISTATE_HOT) && !m_sSelectedHotImage.empty()) ? m_sSelectedHotImage : m_sSelectedImage;
        if (!img.empty()) {
            if (DrawImage(hDC, img.c_str())) {
                if (!m_sSelectedForeImage.empty() && !DrawImage(hDC, m_sSelectedForeImage.c_str())) m_sSelectedForeImage.clear();
                return;
            }
            img.clear();
        }
    }
    CButtonUI::PaintStatusImage(hDC);
}

void COptionUI::PaintText(HDC hDC) {
    // The selected colour takes precedence over the pushed, hot and focused ones, so the button's
    // colour choice is bypassed and the label draws directly.
    if (m_bSelected && m_dwSelectedTextColor) {
        DWORD saved = m_dwTextColor;
        m_dwTextColor = m_dwSelectedTextColor;
        CLabelUI::PaintText(hDC);
        m_dwTextColor = saved;
        return;
    }
    CButtonUI::PaintText(hDC);
}

LPCTSTR CCheckBoxUI::GetClass() const { return L"CheckBoxUI"; }
void* CCheckBoxUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"CheckBox")) return this;
    return COptionUI::GetInterface(pstrName);
}

// ---------------------------------------------------------------- progress

CProgressUI::CProgressUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER | DT_VCENTER; }
LPCTSTR CProgressUI::GetClass() const { return L"ProgressUI"; }
void* CProgressUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Progress")) return this;
    return CLabelUI::GetInterface(pstrName);
}
void CProgressUI::SetHorizontal(bool b) {
    m_bHorizontal = b;
    Invalidate();
}
void CProgressUI::SetStretchForeImage(bool b) {
    m_bStretchForeImage = b;
    Invalidate();
}
void CProgressUI::SetMinValue(int v) {
    m_nMin = v;
    Invalidate();
}
void CProgressUI::SetMaxValue(int v) {
    m_nMax = v;
    Invalidate();
}
// Holds the value to the current range, so the range has to be set before the value: with 0 to
// 100, a value of 150 is stored as 100, and raising the maximum later does not bring the 150 back.
// No notification is sent; CSliderUI sends its own.
void CProgressUI::SetValue(int v) {
    v = std::max(m_nMin, std::min(v, m_nMax));
    if (v == m_nValue) return;
    m_nValue = v;
    Invalidate();
}
UINT CProgressUI::GetControlFlags() const { return m_bClickable && IsEnabled() ? UIFLAG_SETCURSOR : 0; }

void CProgressUI::DoEvent(TEventUI& event) {
    if (m_bClickable && IsEnabled()) {
        if (event.Type == UIEVENT_BUTTONDOWN) {
            m_bPressed = true;
            return;
        }
        if (event.Type == UIEVENT_BUTTONUP) {
            // A click needs the press as well as the release inside, so letting go here after a
            // press elsewhere sends nothing. The flag has to be read before the next line clears
            // it.
            bool inside = m_bPressed && PtInRect(m_rcItem, event.ptMouse);
            m_bPressed = false;
            if (inside && m_pManager) m_pManager->SendNotify(this, L"click", 0, 0);
            return;
        }
    }
    CLabelUI::DoEvent(event);
}

void CProgressUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"hor") SetHorizontal(ParseBool(pstrValue));
    else if (n == L"min") SetMinValue(static_cast<int>(ToLong(pstrValue)));
    else if (n == L"max") SetMaxValue(static_cast<int>(ToLong(pstrValue)));
    else if (n == L"value") SetValue(static_cast<int>(ToLong(pstrValue)));
    else if (n == L"isstretchfore") SetStretchForeImage(ParseBool(pstrValue));
    else if (n == L"clickable") m_bClickable = ParseBool(pstrValue);
    else if (n == L"forecolor") m_dwForeColor = ParseColor(pstrValue);
    else CLabelUI::SetAttribute(pstrName, pstrValue);
}

// Fills the share of the control that lies between m_nMin and m_nValue, from the left or, when
// vertical, from the bottom up. With a width of 200, a range of 0 to 50 and a value of 20, the
// share is 0.4 and the part runs from 0 to 80. A vertical bar 100 high at 0.25 has its part from
// 75 to 100.
void CProgressUI::PaintStatusImage(HDC hDC) {
    // An empty range has no share to show and would make the division below one by zero.
    if (m_nMax <= m_nMin) return;
    double frac = static_cast<double>(m_nValue - m_nMin) / (m_nMax - m_nMin);
    int w = GetWidth(), h = GetHeight();
    RECT part = m_bHorizontal ? RECT{0, 0, static_cast<int>(w * frac), h}
                              : RECT{0, h - static_cast<int>(h * frac), w, h};
    if (IsRectEmpty(part)) return;
    if (m_dwForeColor) {
        // part is relative to the control's corner, which suits the 'dest' text further down,
        // while DrawColor needs window coordinates.
        RECT abs{m_rcItem.left + part.left, m_rcItem.top + part.top, m_rcItem.left + part.right, m_rcItem.top + part.bottom};
        CRenderEngine::DrawColor(hDC, abs, GetAdjustColor(m_dwForeColor));
    }
    if (m_sForeImage.empty()) return;
    wchar_t modify[128];
    // Stretching fits the whole image into the filled part. Otherwise source and dest are the same
    // rectangle, so the image keeps its scale and is uncovered bit by bit as the value grows.
    if (m_bStretchForeImage)
        std::swprintf(modify, 128, L"dest='%d,%d,%d,%d'", part.left, part.top, part.right, part.bottom);
    else
        std::swprintf(modify, 128, L"dest='%d,%d,%d,%d' source='%d,%d,%d,%d'", part.left, part.top, part.right, part.bottom,
                      part.left, part.top, part.right, part.bottom);
    if (!DrawImage(hDC, m_sForeImage.c_str(), modify)) m_sForeImage.clear();
}

// ---------------------------------------------------------------- slider

CSliderUI::CSliderUI() {
    m_uTextStyle = DT_SINGLELINE | DT_CENTER;
    m_szThumb = SIZE{10, 10};
}
LPCTSTR CSliderUI::GetClass() const { return L"SliderUI"; }
void* CSliderUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Slider")) return this;
    return CProgressUI::GetInterface(pstrName);
}
UINT CSliderUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }
// Also ends a drag in progress, so later moves no longer change the value and the release sends no
// "valuechanged".
void CSliderUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    if (!IsEnabled()) m_uButtonState = 0;
}

// The thumb travels over the length of the control less its own length, which keeps it inside at
// both ends. With a width of 110, a thumb of 10, a range of 0 to 100 and a value of 25, it lies
// 100 * 25 / 100 = 25 from the left. A vertical slider has its minimum at the bottom. A range of
// at least 1 avoids a division by zero.
RECT CSliderUI::GetThumbRect() const {
    int range = std::max(1, m_nMax - m_nMin);
    if (m_bHorizontal) {
        int left = m_rcItem.left + (GetWidth() - m_szThumb.cx) * (m_nValue - m_nMin) / range;
        int top = (m_rcItem.bottom + m_rcItem.top - m_szThumb.cy) / 2;
        return RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
    }
    int top = m_rcItem.bottom - m_szThumb.cy - (GetHeight() - m_szThumb.cy) * (m_nValue - m_nMin) / range;
    int left = (m_rcItem.right + m_rcItem.left - m_szThumb.cx) / 2;
    return RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
}

// The inverse of GetThumbRect, taking the mouse as the middle of the thumb. With a width of 110, a
// thumb of 10 and a range of 0 to 100, a point 30 from the left gives 30 - 5 = 25. The product is
// formed in long long so that a large range does not overflow, and points beyond the track end up
// at the nearest limit. std::clamp requires m_nMin not to exceed m_nMax.
int CSliderUI::ValueAt(POINT pt) const {
    int range = m_nMax - m_nMin;
    if (m_bHorizontal) {
        int span = std::max(1, GetWidth() - m_szThumb.cx);
        int off = pt.x - m_rcItem.left - m_szThumb.cx / 2;
        return std::clamp(m_nMin + static_cast<int>(static_cast<long long>(off) * range / span), m_nMin, m_nMax);
    }
    int span = std::max(1, GetHeight() - m_szThumb.cy);
    int off = m_rcItem.bottom - pt.y - m_szThumb.cy / 2;
    return std::clamp(m_nMin + static_cast<int>(static_cast<long long>(off) * range / span), m_nMin, m_nMax);
}

// A press moves the thumb to the mouse at once and captures it, and moves count only while it is
// captured. "valuechanged" is sent when the button comes up and not during the drag, so listeners
// get the final value only.
void CSliderUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [&] { CProgressUI::DoEvent(event); })) return;
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (IsEnabled()) {
            m_uButtonState |= UISTATE_CAPTURED;
            SetValue(ValueAt(event.ptMouse));
        }
        return;
    case UIEVENT_MOUSEMOVE:
        if (m_uButtonState & UISTATE_CAPTURED) SetValue(ValueAt(event.ptMouse));
        return;
    case UIEVENT_BUTTONUP:
        if (m_uButtonState & UISTATE_CAPTURED) {
            m_uButtonState &= ~UISTATE_CAPTURED;
            SetValue(ValueAt(event.ptMouse));
            if (m_pManager) m_pManager->SendNotify(this, L"valuechanged");
        }
        return;
    case UIEVENT_SCROLLWHEEL:
        if (!IsEnabled()) return;
        // A low word of 0 steps up and any other value steps down; SetValue stops at the ends of
        // the range.
        SetValue(m_nValue + (LOWORD(event.wParam) == 0 ? m_nStep : -m_nStep));
        if (m_pManager) m_pManager->SendNotify(this, L"valuechanged");
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) m_uButtonState |= UISTATE_HOT;
        Invalidate();
        return;
    case UIEVENT_MOUSELEAVE:
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
        return;
    default:
        break;
    }
    CProgressUI::DoEvent(event);
}

void CSliderUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"thumbimage") m_sThumbImage = pstrValue;
    else if (n == L"thumbhotimage") m_sThumbHotImage = pstrValue;
    else if (n == L"thumbpushedimage") m_sThumbPushedImage = pstrValue;
    else if (n == L"thumbsize") SetThumbSize(ParseSize(pstrValue));
    else if (n == L"step") SetChangeStep(static_cast<int>(ToLong(pstrValue)));
    else CProgressUI::SetAttribute(pstrName, pstrValue);
}

// Draws the bar first and the thumb over it. The image is placed with rel, which is measured from
// the control's corner, while the plain block that replaces a missing image uses the window
// coordinates in thumb. A captured thumb takes the pushed image before the hot one, and an empty
// name falls back to the next choice.
void CSliderUI::PaintStatusImage(HDC hDC) {
    CProgressUI::PaintStatusImage(hDC);
    RECT thumb = GetThumbRect();
    RECT rel{thumb.left - m_rcItem.left, thumb.top - m_rcItem.top, thumb.right - m_rcItem.left, thumb.bottom - m_rcItem.top};
    wchar_t modify[64];
    std::swprintf(modify, 64, L"dest='%d,%d,%d,%d'", rel.left, rel.top, rel.right, rel.bottom);
    CDuiString& img = (m_uButtonState & UISTATE_CAPTURED) && !m_sThumbPushedImage.empty() ? m_sThumbPushedImage
                      : (m_uButtonState & UISTATE_HOT) && !m_sThumbHotImage.empty()       ? m_sThumbHotImage
                                                                                          : m_sThumbImage;
    if (!img.empty() && DrawImage(hDC, img.c_str(), modify)) return;
    CRenderEngine::DrawColor(hDC, thumb, GetAdjustColor(0xFF7F8C99));
}

// ---------------------------------------------------------------- editing model

bool TextEditState::Replace(std::wstring_view s) {
    // Puts the text in place of the selection, or at the caret when nothing is selected, as both
    // ends then lie there. A false result means that the text is unchanged, which the callers rely
    // on to send no "textchanged".
    if (readOnly) return false;
    // The selection may run backwards, so its ends are put in order, and they are held inside the
    // text.
    int a = std::clamp(std::min(selStart, selEnd), 0, static_cast<int>(text.size()));
    int b = std::clamp(std::max(selStart, selEnd), 0, static_cast<int>(text.size()));
    std::wstring insert(s);
    if (limit > 0) {
        // room is the limit less the text that remains once the selection is gone. With a limit of
        // 10 and 8 units of text, 3 of them selected, room is 10 - (8 - 3) = 5, so an insert of 7
        // plain characters loses its last 2. With no room at all, a selection is still deleted. A
        // limit of 0 means no limit.
        int room = limit - (Utf16Length(text) - Utf16Length(std::wstring_view(text).substr(a, b - a)));
        while (!insert.empty() && Utf16Length(insert) > room) insert.pop_back();
    }
    if (insert.empty() && a == b) return false;
    text.replace(a, b - a, insert);
    caret = selStart = selEnd = a + static_cast<int>(insert.size());
    return true;
}

// A selection is removed as a whole through Replace. Without one the character before the caret
// goes, and the caret steps back so that it stays at the same place in the text.
bool TextEditState::Backspace() {
    if (readOnly) return false;
    if (selStart != selEnd) return Replace(L"");
    if (caret <= 0) return false;
    text.erase(caret - 1, 1);
    caret = selStart = selEnd = caret - 1;
    return true;
}

// The caret needs no change when a single character goes, because the text behind it moves up to
// it.
bool TextEditState::Delete() {
    if (readOnly) return false;
    if (selStart != selEnd) return Replace(L"");
    if (caret >= static_cast<int>(text.size())) return false;
    text.erase(caret, 1);
    return true;
}

namespace {
// Common key handling of the edit controls; answers whether the text changed.
bool EditKey(TextEditState& e, const TEventUI& event, bool multiLine, bool* handled) {
    *handled = true;
    // The result tells whether the text changed and *handled whether the event was used up. False
    // with *handled true covers caret moves, for which the callers only repaint, and input that is
    // dropped on purpose. Only an unknown key resets *handled and goes on to the base class.
    int len = static_cast<int>(e.text.size());
    bool ctrl = (event.wKeyState & MK_CONTROL) != 0;
    if (event.Type == UIEVENT_CHAR) {
        wchar_t ch = event.chKey;
        // Both characters are stored as a single line feed, and a single-line edit swallows them.
        if (ch == '\r' || ch == '\n') {
            if (!multiLine) return false;
            return e.Replace(L"\n");
        }
        // Backspace and Delete act as keys further down, so their control characters, 8 and 0x7F,
        // must not enter the text.
        if (ch < 0x20 || ch == 0x7F) return false;
        wchar_t s[2] = {ch, 0};
        return e.Replace(s);
    }
    switch (event.chKey) {
    case VK_BACK: return e.Backspace();
    case VK_DELETE: return e.Delete();
    // The movement keys set both ends of the selection to the caret, so any selection is dropped.
    // The step starts from the caret, not from the edge of the selection.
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

// ---------------------------------------------------------------- edit

CEditUI::CEditUI() {
    m_rcTextPadding = RECT{4, 3, 4, 3};
    m_bKeyboardEnabled = true;
    // Applies until SetMaxChar sets another limit; 0 would lift it.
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

// Cuts the text at its end to fit the limit and puts the caret behind it. Unlike typing and
// SetReplaceSel it does not go through Changed, so setting the text from code sends no
// "textchanged".
void CEditUI::SetText(LPCTSTR pstrText) {
    m_edit.text = pstrText ? pstrText : L"";
    if (m_edit.limit > 0)
        while (Utf16Length(m_edit.text) > m_edit.limit) m_edit.text.pop_back();
    m_edit.caret = m_edit.selStart = m_edit.selEnd = static_cast<int>(m_edit.text.size());
    m_sText = m_edit.text;
    Invalidate();
}

// A lower limit takes effect at once, by sending the present text through SetText, which also
// moves the caret to the end.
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
// A negative end means the end of the text, so SetSel(0, -1) selects everything. The caret follows
// the second position, and the first may lie behind it, as Replace puts them in order.
void CEditUI::SetSel(long a, long b) {
    int len = static_cast<int>(m_edit.text.size());
    if (b < 0) b = len;
    m_edit.selStart = std::clamp(static_cast<int>(a), 0, len);
    m_edit.selEnd = m_edit.caret = std::clamp(static_cast<int>(b), 0, len);
    Invalidate();
}
void CEditUI::SetSelAll() { SetSel(0, -1); }
// Has no effect on a read-only edit, because Replace refuses it; CRichEditUI::ReplaceSel lifts the
// flag for this purpose.
void CEditUI::SetReplaceSel(LPCTSTR s) {
    if (m_edit.Replace(s ? s : L"")) Changed();
}

// Has to run after each edit of m_edit.text, since m_sText is a separate copy. The copy is made
// before the notification, so a handler that reads the control finds the new text.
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
            // A click puts the caret at the end of the text wherever the mouse is.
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
        // Return is reported to the listeners and never reaches the text. Other keys share the
        // code for characters, where EditKey tells the two apart by the event type.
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
    // In contrast to the button, a state without a usable image passes on to the next one: a
    // focused edit with no focused image tries the hot image if the mouse is over it, and then the
    // normal one.
    if (!IsEnabled() && draw(m_sDisabledImage)) return;
    if (IsFocused() && draw(m_sFocusedImage)) return;
    if ((m_uButtonState & UISTATE_HOT) && draw(m_sHotImage)) return;
    draw(m_sNormalImage);
}

void CEditUI::PaintText(HDC hDC) {
    // The mask has one character for each stored wchar_t, so the caret index fits both strings.
    std::wstring shown = m_bPasswordMode ? std::wstring(m_edit.text.size(), m_cPasswordChar) : m_edit.text;
    DWORD text = m_dwTextColor ? m_dwTextColor : (m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF000000);
    DWORD disabled = m_dwDisabledTextColor ? m_dwDisabledTextColor : (m_pManager ? m_pManager->GetDefaultDisabledColor() : 0xFFA7A6AA);
    RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
            m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    // A single line without an ellipsis keeps the drawn text in step with the piece measured for
    // the caret below.
    UINT style = (m_uTextStyle & ~DT_END_ELLIPSIS) | DT_SINGLELINE;
    if (!shown.empty())
        CRenderEngine::DrawText(hDC, m_pManager, rc, shown.c_str(), GetAdjustColor(IsEnabled() ? text : disabled), m_iFont, style);
    if (IsFocused() && !m_edit.readOnly) {
        std::wstring before = shown.substr(0, std::min<size_t>(shown.size(), m_edit.caret));
        SIZE sz = CRenderEngine::GetTextSize(hDC, m_pManager, before.c_str(), m_iFont, style);
        TFontInfo* f = m_pManager ? m_pManager->GetFontInfo(m_iFont) : nullptr;
        int h = f ? f->tmHeight : 14;
        // Places the caret behind the measured text, but never past the last pixel of the text
        // area. From a left edge of 4 and a right edge of 100, text 30 wide puts it at 34 and text
        // 200 wide at 99.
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
// Negative limits become 0, which means no limit. After the cut the caret is brought back inside
// the text and the selection is dropped, since its ends could lie beyond the new end.
void CRichEditUI::SetLimitText(int iChars) {
    m_edit.limit = std::max(0, iChars);
    if (m_edit.limit > 0)
        while (Utf16Length(m_edit.text) > m_edit.limit) m_edit.text.pop_back();
    m_edit.caret = std::min(m_edit.caret, static_cast<int>(m_edit.text.size()));
    m_edit.selStart = m_edit.selEnd = m_edit.caret;
}
// Counts UTF-16 units, so it can exceed the largest position that GetSel reports, which is an
// index into the string.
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

// Returns the ends in ascending order, which GetSelText needs to use b - a as a length.
void CRichEditUI::GetSel(long& a, long& b) const {
    a = std::min(m_edit.selStart, m_edit.selEnd);
    b = std::max(m_edit.selStart, m_edit.selEnd);
}

// Returns where the caret ends up: for a text of 5 characters, SetSel(0, -1) selects all of it and
// returns 5.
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
    // Restored before Changed runs, so a handler of "textchanged" sees the real flag.
    m_edit.readOnly = ro;
    if (changed) Changed();
}

CDuiString CRichEditUI::GetSelText() const {
    long a, b;
    GetSel(a, b);
    return CDuiString(m_edit.text.substr(a, b - a));
}

// Counts the line breaks first, so "a\nb" has 1 + 1 = 2 lines. With wrapping on and a usable
// width, Pango lays out the text at the inner width with the control's font, and its count
// includes the wrapped lines. Otherwise the count of hard lines is the answer.
int CRichEditUI::GetLineCount() const {
    int hard = 1 + static_cast<int>(std::count(m_edit.text.begin(), m_edit.text.end(), L'\n'));
    if (!m_bWordWrap || !m_pManager || GetWidth() <= 0) return hard;
    RECT rc{0, 0, GetWidth() - m_rcTextPadding.left - m_rcTextPadding.right, 99999};
    if (rc.right <= 0) return hard;
    std::string utf8 = WideToUtf8(m_edit.text);
    PangoLayout* layout = pango_cairo_create_layout(m_pManager->GetPaintDC());
    TFontInfo* f = m_pManager->GetFontInfo(m_iFont);
    if (f && f->desc) pango_layout_set_font_description(layout, f->desc);
    // Pango measures in units of 1/PANGO_SCALE of a pixel, hence the factor.
    pango_layout_set_width(layout, rc.right * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    int lines = pango_layout_get_line_count(layout);
    // The layout belongs to this method, so a return added after its creation has to release it
    // too.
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
            // Return with and without Ctrl is wanted or refused separately. A refused one leaves
            // the switch and goes to the container, so it can still serve another purpose there.
            if ((ctrl && !m_bWantCtrlReturn) || (!ctrl && !m_bWantReturn)) break;
            if (m_edit.Replace(L"\n")) Changed();
            return;
        }
        // Without this, EditKey would add a second line break for the character that follows the
        // key.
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

// The container paints first and the text goes on top, clipped to the part of the control that
// needs repainting. The save and restore pair keeps that clip from affecting whatever is drawn
// next on the same context.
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
    // The caret is a bar inserted into the copy that is drawn, so the stored text stays untouched
    // while the characters after the caret move over a little.
    if (IsFocused() && !m_edit.readOnly) shown.insert(std::min<size_t>(shown.size(), m_edit.caret), 1, L'|');
    if (!shown.empty())
        CRenderEngine::DrawText(hDC, m_pManager, rc, shown.c_str(), GetAdjustColor(color), m_iFont,
                                m_bWordWrap ? DT_WORDBREAK : 0);
    cairo_restore(hDC);
}

// ---------------------------------------------------------------- GIF

CGifAnimUI::CGifAnimUI() = default;
// The timer has to go first, so that it cannot fire for a control that no longer exists. m_frames
// owns its surfaces, and Cairo does not free them by itself.
CGifAnimUI::~CGifAnimUI() {
    if (m_pManager) m_pManager->KillTimer(this, kTimerId);
    for (Frame& f : m_frames) cairo_surface_destroy(f.surface);
}
LPCTSTR CGifAnimUI::GetClass() const { return L"GifAnimUI"; }
void* CGifAnimUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"GifAnim")) return this;
    return CControlUI::GetInterface(pstrName);
}

// Loads an image that was named before there was a manager. LoadFrames does nothing when the
// frames are already there.
void CGifAnimUI::DoInit() {
    LoadFrames();
    if (m_bIsAutoPlay && IsVisible()) PlayGif();
}

// Hiding stops the timer and goes back to the first frame, so an automatic animation starts from
// the beginning when it is shown again.
void CGifAnimUI::SetVisible(bool bVisible) {
    CControlUI::SetVisible(bVisible);
    if (!bVisible) StopGif();
    else if (m_bIsAutoPlay) PlayGif();
}

void CGifAnimUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"bkimage") SetBkImage(pstrValue);
    else if (n == L"autoplay") SetAutoPlay(ParseBool(pstrValue));
    else if (n == L"autosize") m_bIsAutoSize = ParseBool(pstrValue);
    else if (n == L"loop") SetLoop(ParseBool(pstrValue));
    else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CGifAnimUI::SetBkImage(LPCTSTR pStrImage) {
    std::wstring v = pStrImage ? pStrImage : L"";
    if (v == m_sGifImage) return;
    // Stopping comes before the frames are freed, so no timer runs on and the position is back at
    // 0 for the new image. Without a manager, loading is left to DoInit.
    StopGif();
    for (Frame& f : m_frames) cairo_surface_destroy(f.surface);
    m_frames.clear();
    m_sGifImage = v;
    if (m_pManager) LoadFrames();
    Invalidate();
}

namespace {
// Number of images in a GIF file (walks the blocks; 0 when the file is not a GIF).
int CountGifFrames(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::string d;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && d.size() < (64u << 20)) d.append(buf, n);
    std::fclose(f);
    // Positions past the end read as 0, so a truncated file ends the walk instead of reading
    // outside the buffer.
    auto u8 = [&](size_t i) { return i < d.size() ? static_cast<unsigned char>(d[i]) : 0u; };
    if (d.size() < 13 || d.compare(0, 3, "GIF") != 0) return 0;
    size_t pos = 13;
    // The blocks start after the 13 bytes of header and screen descriptor and an optional global
    // colour table. Bit 7 of byte 10 announces the table and its low three bits give the size:
    // 0xF7 means 3 * 2^(7+1) = 768 bytes, so the first block is at 781.
    if (u8(10) & 0x80) pos += 3u * (1u << ((u8(10) & 7) + 1));
    // Sub-blocks consist of a length byte and that many bytes of data, and a length of 0 ends
    // them. The result is the position after that 0: for 02 AA BB 00 at p it is p + 4.
    auto skipSubBlocks = [&](size_t p) {
        while (p < d.size() && u8(p) != 0) p += u8(p) + 1;
        return p + 1;
    };
    int frames = 0;
    while (pos < d.size()) {
        unsigned char b = u8(pos);
        if (b == 0x3B) break;
        // 0x21 starts an extension, whose data follows its two leading bytes. Extensions are
        // skipped, as only image blocks, marked 0x2C, count as frames.
        if (b == 0x21) {
            pos = skipSubBlocks(pos + 2);
        } else if (b == 0x2C) {
            if (pos + 10 > d.size()) break;
            // The image descriptor is 10 bytes long and ends with the flags, which use the same
            // coding as above for a local colour table. The extra byte skipped after the table is
            // the LZW code size.
            unsigned char packed = u8(pos + 9);
            pos += 10;
            if (packed & 0x80) pos += 3u * (1u << ((packed & 7) + 1));
            pos = skipSubBlocks(pos + 1);
            ++frames;
        } else {
            break;
        }
    }
    return frames;
}
}  // namespace

void CGifAnimUI::LoadFrames() {
    if (!m_frames.empty() || m_sGifImage.empty()) return;
    std::string path = CPaintManagerUI::ResolvePath(m_sGifImage.c_str());
    // The pixbuf iterator moves by time and does not say how many frames there are, so the loop
    // needs this count. At least 1 lets a file that is not a GIF still give one picture, and at
    // most 500 bounds the memory used.
    const int frameCount = std::max(1, std::min(CountGifFrames(path), 500));
    GError* err = nullptr;
    GdkPixbufAnimation* anim = gdk_pixbuf_animation_new_from_file(path.c_str(), &err);
    if (!anim) {
        if (err) g_error_free(err);
        return;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal start{0, 0};
    // The iterator runs on an invented clock that starts at 0, so the frames can be fetched one
    // after another without waiting for their real delays.
    GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(anim, &start);
    for (int i = 0; i < frameCount; ++i) {
        GdkPixbuf* pb = gdk_pixbuf_animation_iter_get_pixbuf(it);
        if (!pb) break;
        int delay = gdk_pixbuf_animation_iter_get_delay_time(it);
        int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
        int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
        const guchar* px = gdk_pixbuf_read_pixels(pb);
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        // Cairo asks for a flush before its pixels are accessed directly and for the mark_dirty
        // call after they were changed.
        cairo_surface_flush(s);
        unsigned char* dst = cairo_image_surface_get_data(s);
        int ds = cairo_image_surface_get_stride(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const guchar* p = px + y * stride + x * n;
                // Cairo's ARGB32 format wants colours already multiplied by alpha. Red 255, green
                // 128, blue 0 with an alpha of 128 become 128, 64 and 0, stored as 0x80804000.
                // Pixels without an alpha channel count as opaque.
                unsigned a = n == 4 ? p[3] : 255;
                reinterpret_cast<uint32_t*>(dst + y * ds)[x] =
                    (a << 24) | ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
            }
        cairo_surface_mark_dirty(s);
        // A frame without a positive delay gets 100 ms, so the timer is never set to zero or a
        // negative time.
        m_frames.push_back(Frame{s, delay > 0 ? delay : 100});
        m_szImage = SIZE{w, h};
        if (delay < 0) break;  // a still image
        // Moves the clock on by the delay and carries full seconds over: 950000 plus 100 ms makes
        // 1050000 microseconds, which becomes one second and 50000.
        start.tv_usec += static_cast<long>(delay) * 1000;
        start.tv_sec += start.tv_usec / 1000000;
        start.tv_usec %= 1000000;
        gdk_pixbuf_animation_iter_advance(it, &start);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(it);
    g_object_unref(anim);
    if (m_bIsAutoSize && !m_frames.empty()) {
        SetFixedWidth(m_szImage.cx);
        SetFixedHeight(m_szImage.cy);
    }
}

// Needs more than one frame, since a single picture has nothing to animate. It starts at
// m_nFramePosition, so it goes on from where PauseGif stopped, or from the first frame after
// StopGif.
void CGifAnimUI::PlayGif() {
    if (m_bIsPlaying || m_frames.size() <= 1 || !m_pManager) return;
    m_bIsPlaying = true;
    m_pManager->SetTimer(this, kTimerId, m_frames[m_nFramePosition].delayMs);
}

void CGifAnimUI::PauseGif() {
    if (!m_bIsPlaying) return;
    m_bIsPlaying = false;
    if (m_pManager) m_pManager->KillTimer(this, kTimerId);
}

void CGifAnimUI::StopGif() {
    PauseGif();
    m_nFramePosition = 0;
    Invalidate();
}

// Each tick moves to the next frame and sets the timer again with that frame's own delay, as
// delays can differ. Without looping, the last frame stays on screen, the timer is stopped and
// "gifbtn_event" reports the end.
void CGifAnimUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_TIMER && event.wParam == kTimerId) {
        if (m_frames.empty()) return;
        int next = m_nFramePosition + 1;
        if (next >= static_cast<int>(m_frames.size())) {
            if (!m_bLoop) {
                PauseGif();
                Invalidate();
                if (m_pManager) m_pManager->SendNotify(this, L"gifbtn_event", 1, 0);
                return;
            }
            next = 0;
        }
        m_nFramePosition = next;
        if (m_pManager) m_pManager->SetTimer(this, kTimerId, m_frames[m_nFramePosition].delayMs);
        Invalidate();
        return;
    }
    CControlUI::DoEvent(event);
}

void CGifAnimUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    CControlUI::DoPaint(hDC, rcPaint);
    if (m_frames.empty()) return;
    // Holds the index to the last frame, so the position can never reach outside the list.
    const Frame& f = m_frames[std::min<size_t>(m_nFramePosition, m_frames.size() - 1)];
    CRenderEngine::DrawImage(hDC, f.surface, m_rcItem, m_rcPaint, RECT{0, 0, m_szImage.cx, m_szImage.cy}, RECT{}, true);
}

}  // namespace DuiLib
