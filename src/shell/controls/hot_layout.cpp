/*
 * Makes a layout act as a button by filtering its events and painting by state. DoEvent hands
 * presses, moves and releases to DoPointerEvent, which updates m_state and calls Activate on a
 * release inside; hover is tracked separately and still reaches the layout. Painting syncs m_state
 * first, then PaintStateImage draws the background and answers whether the ordinary fore image
 * goes on top.
 */
#include "shell/controls/hot_layout.h"

#include <string_view>

namespace kesto::shell {

using namespace DuiLib;

namespace {
// Both markers are exclusive bounds, so they do not count as mouse events themselves.
bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }
}  // namespace

template <class Layout>
UINT CHotLayoutUI<Layout>::GetControlFlags() const {
    return (this->IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (this->IsEnabled() ? UIFLAG_SETCURSOR : 0);
}

template <class Layout>
bool CHotLayoutUI<Layout>::Activate() {
    if (!CControlUI::Activate()) return false;
    if (this->m_pManager) this->m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
    return true;
}

template <class Layout>
void CHotLayoutUI<Layout>::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    if (!this->IsEnabled()) m_state.Reset();
}

template <class Layout>
bool CHotLayoutUI<Layout>::DoPointerEvent(TEventUI& event) {
    const bool inside = PtInRect(this->m_rcItem, event.ptMouse);
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (inside) m_state.Press();
        // A press outside the rectangle changes no state but is still used up here.
        return true;
    case UIEVENT_MOUSEMOVE:
        m_state.Drag(inside);
        return true;
    case UIEVENT_BUTTONUP:
        // Only a release that ends a captured press can click, so a button let go here after being
        // pressed elsewhere does nothing. Dragging out before letting go cancels the click but
        // still releases the state.
        if (m_state.Has(UISTATE_CAPTURED)) {
            if (inside) Activate();
            m_state.Release();
        }
        return true;
    default:
        return false;
    }
}

template <class Layout>
void CHotLayoutUI<Layout>::DoEvent(TEventUI& event) {
    if (!this->IsMouseEnabled() && IsMouseEvent(event.Type)) {
        if (this->m_pParent) this->m_pParent->DoEvent(event);
        else Layout::DoEvent(event);
        return;
    }
    // The focused image depends on the focus, so a repaint is asked for; the event itself goes on.
    if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) this->Invalidate();
    if (event.Type == UIEVENT_KEYDOWN && this->IsKeyboardEnabled() &&
        (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
        Activate();
        return;
    }
    // Presses, moves and releases end here; the layout's own handler never sees them.
    if (DoPointerEvent(event)) return;
    if (event.Type == UIEVENT_CONTEXTMENU) {
        if (this->IsContextMenuUsed() && this->m_pManager)
            this->m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
        return;
    }
    if (this->IsEnabled()) m_state.TrackHover(event);  // enter and leave go on to the layout
    if (event.Type == UIEVENT_SETCURSOR) {
        if (this->m_pManager) SetWindowCursor(this->m_pManager->GetPaintWindow(), UICURSOR_HAND);
        return;
    }
    Layout::DoEvent(event);
}

template <class Layout>
void CHotLayoutUI<Layout>::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view name(pstrName ? pstrName : L"");
    CDuiString value = pstrValue ? pstrValue : L"";
    if (name == L"hotbkcolor") {
        m_dwHotBkColor = ParseColor(value.c_str());
        return;
    }
    // Unlike the colour, an image name is stored here and still passed to the layout below.
    CDuiString* image = name == L"normalimage"     ? &m_sNormalImage
                        : name == L"hotimage"      ? &m_sHotImage
                        : name == L"pushedimage"   ? &m_sPushedImage
                        : name == L"focusedimage"  ? &m_sFocusedImage
                        : name == L"disabledimage" ? &m_sDisabledImage
                        : name == L"hotforeimage"  ? &m_sHotForeImage
                                                   : nullptr;
    if (image) *image = value;
    if (image || name == L"foreimage") this->Invalidate();
    Layout::SetAttribute(pstrName, pstrValue);  // the fore image lives in the base control's field
}

template <class Layout>
bool CHotLayoutUI<Layout>::DrawOrForget(HDC hDC, CDuiString& image) {
    if (image.empty()) return false;
    if (this->DrawImage(hDC, image.c_str())) return true;
    image.clear();
    return false;
}

template <class Layout>
bool CHotLayoutUI<Layout>::PaintHot(HDC hDC, bool& stop) {
    stop = false;
    if (!m_sHotImage.empty()) {
        DrawOrForget(hDC, m_sHotImage);
        // Decided before drawing, because DrawOrForget may clear the string. With both a hot image
        // and a hot fore image, stop is true and the ordinary fore image is left out; with the hot
        // image alone it is still drawn.
        stop = !m_sHotForeImage.empty();
        DrawOrForget(hDC, m_sHotForeImage);
        return true;
    }
    if (m_dwHotBkColor != 0) {
        CRenderEngine::DrawColor(hDC, this->m_rcItem, this->GetAdjustColor(m_dwHotBkColor));
        // The colour fills the whole rectangle and, unlike a hot image alone, goes without the
        // fore image. Zero means that no colour is set.
        stop = true;
        return true;
    }
    return false;
}

template <class Layout>
bool CHotLayoutUI<Layout>::PaintStateImage(HDC hDC) {
    // The first state that holds decides, and one without an image falls to the normal image, not
    // to the next state. A layout both pushed and hot but without a pushed image therefore shows
    // the normal image, not the hot one.
    if (m_state.Has(UISTATE_DISABLED)) {
        if (DrawOrForget(hDC, m_sDisabledImage)) return true;
    } else if (m_state.Has(UISTATE_PUSHED)) {
        if (!m_sPushedImage.empty()) {
            DrawOrForget(hDC, m_sPushedImage);
            return true;
        }
    } else if (m_state.Has(UISTATE_HOT)) {
        bool stop = false;
        if (PaintHot(hDC, stop)) return !stop;
    } else if (m_state.Has(UISTATE_FOCUSED)) {
        if (DrawOrForget(hDC, m_sFocusedImage)) return true;
    }
    DrawOrForget(hDC, m_sNormalImage);
    return true;
}

template <class Layout>
void CHotLayoutUI<Layout>::PaintStatusImage(HDC hDC) {
    m_state.Sync();
    if (!PaintStateImage(hDC)) return;
    CDuiString fore = this->GetForeImage();
    if (!fore.empty() && !this->DrawImage(hDC, fore.c_str())) this->SetForeImage(L"");
}

// The template bodies are in this source file, so other files can link only against the layouts
// instantiated here; a further layout type needs its own line.
template class CHotLayoutUI<CHorizontalLayoutUI>;
template class CHotLayoutUI<CVerticalLayoutUI>;

}  // namespace kesto::shell
