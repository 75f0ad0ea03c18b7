/*
 * Turns mouse and key events into button state, activates the control on a click, Space or Return,
 * and paints it by that state. DoEvent feeds m_uButtonState, Activate notifies the manager, and
 * the button's paint methods call Sync before they read the state bits. The option builds a
 * selection on top: its Activate runs the button's first, then changes the selection, which in a
 * named group unselects the other members found through the manager. Registering in a group needs
 * both a name and a manager.
 */
#include "platform/ui/ui_button.h"

#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_window.h"
#include "platform/ui/ui_render.h"

namespace DuiLib {

// ---------------------------------------------------------------- button

CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }
UINT CButtonUI::GetControlFlags() const {
    return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0);
}

bool CButtonUI::Activate() {
    if (!CControlUI::Activate()) return false;
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
    return true;
}

void CButtonUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    // Asks IsEnabled() instead of reading bEnable, so the reset follows the state the control
    // ended up in.
    if (!IsEnabled()) m_uButtonState.Reset();
}

void CButtonUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [&] { CLabelUI::DoEvent(event); })) return;
    // An event taken by either helper doesn't reach the switch, and one taken as a focus event
    // isn't offered to TrackHover.
    if (TakeFocusEvent(event) || m_uButtonState.TrackHover(event)) return;
    switch (event.Type) {
    case UIEVENT_KEYDOWN:
        if (IsKeyboardEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
            Activate();
            return;
        }
        break;
    case UIEVENT_BUTTONDOWN:
    // A double click counts as a press too, so its release can activate the button a second time.
    case UIEVENT_DBLCLICK:
        if (PtInRect(m_rcItem, event.ptMouse)) m_uButtonState.Press();
        return;
    case UIEVENT_MOUSEMOVE:
        m_uButtonState.Drag(PtInRect(m_rcItem, event.ptMouse));
        return;
    case UIEVENT_BUTTONUP:
        // Release stands first in the && so that it runs even when the pointer has left the
        // button. Activate needs the pointer inside m_rcItem as well, so pressing, dragging out
        // and letting go clicks nothing.
        if (m_uButtonState.Release(UISTATE_CAPTURED | UISTATE_PUSHED) && PtInRect(m_rcItem, event.ptMouse)) Activate();
        return;
    case UIEVENT_CONTEXTMENU:
        if (IsContextMenuUsed() && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
        return;
    case UIEVENT_SETCURSOR:
        if (m_pManager && IsEnabled()) SetWindowCursor(m_pManager->GetPaintWindow(), UICURSOR_HAND);
        return;
    default:
        break;
    }
    CLabelUI::DoEvent(event);
}

void CButtonUI::SetNormalImage(LPCTSTR p) { SetPainted(m_sNormalImage, CDuiString(p)); }
void CButtonUI::SetHotImage(LPCTSTR p) { SetPainted(m_sHotImage, CDuiString(p)); }
void CButtonUI::SetPushedImage(LPCTSTR p) { SetPainted(m_sPushedImage, CDuiString(p)); }
void CButtonUI::SetFocusedImage(LPCTSTR p) { SetPainted(m_sFocusedImage, CDuiString(p)); }
void CButtonUI::SetDisabledImage(LPCTSTR p) { SetPainted(m_sDisabledImage, CDuiString(p)); }
void CButtonUI::SetHotForeImage(LPCTSTR p) { SetPainted(m_sHotForeImage, CDuiString(p)); }

SIZE CButtonUI::EstimateSize(SIZE szAvailable) {
    // Without a fixed height the font decides: a tmHeight of 14 gives 14 + 8 = 22, and no font
    // gives 16 + 8 = 24. The width stays m_cxyFixed.cx, even when that is 0.
    if (m_cxyFixed.cy == 0 && m_pManager) {
        TFontInfo* f = m_pManager->GetFontInfo(m_iFont);
        return SIZE{m_cxyFixed.cx, (f ? f->tmHeight : 16) + 8};
    }
    return CControlUI::EstimateSize(szAvailable);
}

void CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // pstrName must not be null, since the view measures it at once. Names match exactly, case
    // included.
    std::wstring_view n(pstrName);
    if (n == L"normalimage") SetNormalImage(pstrValue);
    else if (n == L"hotimage") SetHotImage(pstrValue);
    else if (n == L"pushedimage") SetPushedImage(pstrValue);
    else if (n == L"focusedimage") SetFocusedImage(pstrValue);
    else if (n == L"disabledimage") SetDisabledImage(pstrValue);
    else if (n == L"hotforeimage") SetHotForeImage(pstrValue);
    else if (n == L"pushedforeimage") m_sPushedForeImage = pstrValue;
    else if (n == L"hotbkcolor") SetHotBkColor(ParseColor(pstrValue));
    else if (n == L"disabledbkcolor") SetDisabledBkColor(ParseColor(pstrValue));
    else if (n == L"hottextcolor") SetHotTextColor(ParseColor(pstrValue));
    else if (n == L"pushedtextcolor") SetPushedTextColor(ParseColor(pstrValue));
    else if (n == L"focusedtextcolor") SetFocusedTextColor(ParseColor(pstrValue));
    else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CButtonUI::PaintText(HDC hDC) {
    m_uButtonState.Sync();
    if (m_sText.empty()) return;
    DWORD saved = m_dwTextColor;
    // A state counts only if its colour is non-zero: a button both pushed and hot, with just a hot
    // colour set, gets the hot one. The choice is lent to CLabelUI through m_dwTextColor and put
    // back afterwards.
    if (m_uButtonState.Has(UISTATE_PUSHED) && m_dwPushedTextColor) m_dwTextColor = m_dwPushedTextColor;
    else if (m_uButtonState.Has(UISTATE_HOT) && m_dwHotTextColor) m_dwTextColor = m_dwHotTextColor;
    else if (m_uButtonState.Has(UISTATE_FOCUSED) && m_dwFocusedTextColor) m_dwTextColor = m_dwFocusedTextColor;
    CLabelUI::PaintText(hDC);
    m_dwTextColor = saved;
}

void CButtonUI::PaintStatusImage(HDC hDC) {
    m_uButtonState.Sync();
    // Answers whether the image was painted. A name that fails to draw is cleared, so later paints
    // skip it until it is set again.
    auto draw = [&](CDuiString& img) {
        if (img.empty()) return false;
        if (DrawImage(hDC, img.c_str())) return true;
        img.clear();
        return false;
    };
    bool drawn = false;
    // One state is chosen here, unlike in PaintText: a pushed button without a pushed image goes
    // on to the normal image and doesn't try the hot one.
    if (m_uButtonState & UISTATE_DISABLED) {
        drawn = draw(m_sDisabledImage);
        if (!drawn && m_dwDisabledBkColor) {
            CRenderEngine::DrawColor(hDC, m_rcPaint, GetAdjustColor(m_dwDisabledBkColor));
            // Counts as drawn, otherwise the normal image would be painted over the colour.
            drawn = true;
        }
    }
    else if (m_uButtonState & UISTATE_PUSHED) {
        drawn = draw(m_sPushedImage);
        // A pushed fore image that draws ends the paint, so neither the normal image nor
        // m_sForeImage follows.
        if (!m_sPushedForeImage.empty() && draw(m_sPushedForeImage)) return;
    } else if (m_uButtonState & UISTATE_HOT) {
        drawn = draw(m_sHotImage);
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
    if (!m_sGroupName.empty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
}
void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    // Has to run before the base call, while m_pManager is still the old manager that lists this
    // option.
    if (m_pManager && m_pManager != pManager && !m_sGroupName.empty()) m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
    CButtonUI::SetManager(pManager, pParent, bInit);
    if (bInit && pManager && !m_sGroupName.empty()) pManager->AddOptionGroup(m_sGroupName.c_str(), this);
}

void COptionUI::SetGroup(LPCTSTR pStrGroupName) {
    std::wstring name = pStrGroupName ? pStrGroupName : L"";
    if (name == m_sGroupName) return;
    // Leaves under the old name before m_sGroupName is overwritten. Without a manager just the
    // name is kept, and SetManager registers it later.
    if (!m_sGroupName.empty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
    m_sGroupName = name;
    if (!m_sGroupName.empty() && m_pManager) m_pManager->AddOptionGroup(m_sGroupName.c_str(), this);
}

void COptionUI::Selected(bool bSelected) {
    CheckUIThread();
    if (m_bSelected == bSelected) return;
    // Set before anything is sent, so handlers see the new state and a repeated call with the same
    // value returns above.
    m_bSelected = bSelected;
    m_uButtonState.Set(UISTATE_SELECTED, m_bSelected);
    if (m_pManager) {
        if (!m_sGroupName.empty() && m_bSelected) {
            if (auto* group = m_pManager->GetOptionGroup(m_sGroupName.c_str())) {
                // Loops over a copy because each Selected(false) sends a notification, whose
                // handler may change the manager's own list.
                std::vector<CControlUI*> members = *group;
                for (CControlUI* c : members) {
                    auto* o = static_cast<COptionUI*>(c->GetInterface(L"Option"));
                    // With A selected, selecting B makes A send its selectchanged first and B
                    // last. The nested call passes false, so it doesn't walk the group again.
                    if (o && o != this) o->Selected(false);
                }
            }
        }
        m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
    }
    Invalidate();
}

bool COptionUI::Activate() {
    if (!CButtonUI::Activate()) return false;
    // A click can only switch a grouped option on, so clicking the selected one changes nothing;
    // without a group each click toggles.
    if (!m_sGroupName.empty()) Selected(true);
    else Selected(!m_bSelected);
    return true;
}

void COptionUI::SetEnabled(bool bEnable) {
    // Bypasses CButtonUI::SetEnabled, which would call Reset without UISTATE_SELECTED. m_bSelected
    // keeps its value.
    CControlUI::SetEnabled(bEnable);
    if (!IsEnabled()) m_uButtonState.Reset(UISTATE_SELECTED);
}

void COptionUI::SetSelectedImage(LPCTSTR p) { SetPainted(m_sSelectedImage, CDuiString(p)); }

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

void COptionUI::PaintStatusImage(HDC hDC) {
    if (m_bSelected) {
        // Filled first so that images land on top, including those of CButtonUI when no selected
        // image draws.
        if (m_dwSelectedBkColor) CRenderEngine::DrawColor(hDC, m_rcPaint, GetAdjustColor(m_dwSelectedBkColor));
        CDuiString& img = (m_uButtonState.Has(UISTATE_HOT) && !m_sSelectedHotImage.empty()) ? m_sSelectedHotImage : m_sSelectedImage;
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
    if (m_bSelected && m_dwSelectedTextColor) {
        DWORD saved = m_dwTextColor;
        m_dwTextColor = m_dwSelectedTextColor;
        // Skips CButtonUI::PaintText, which could replace the selected colour with the pushed, hot
        // or focused one.
        CLabelUI::PaintText(hDC);
        m_dwTextColor = saved;
        return;
    }
    CButtonUI::PaintText(hDC);
}

}  // namespace DuiLib
