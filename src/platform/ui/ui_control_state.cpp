/*
 * Keeps a control's UISTATE_* bits in one word and repaints the owner when Set alters them. A
 * mouse gesture runs through Press, Drag and Release: the captured bit that Press sets by default
 * lets Drag act, and Release clears it.
 */
#include "platform/ui/ui_control_state.h"

namespace DuiLib {

void CControlStateUI::Set(UINT bits, bool on) {
    UINT next = on ? (m_bits | bits) : (m_bits & ~bits);
    // Without this return, repeated calls such as Drag with the mouse still inside would repaint
    // the owner each time.
    if (next == m_bits) return;
    m_bits = next;
    m_owner.Invalidate();
}

void CControlStateUI::Sync() {
    m_bits = m_owner.IsFocused() ? (m_bits | UISTATE_FOCUSED) : (m_bits & ~UISTATE_FOCUSED);
    m_bits = m_owner.IsEnabled() ? (m_bits & ~UISTATE_DISABLED) : (m_bits | UISTATE_DISABLED);
}

bool CControlStateUI::TrackHover(const TEventUI& event) {
    if (event.Type == UIEVENT_MOUSEENTER) {
        if (m_owner.IsEnabled()) Set(UISTATE_HOT);
        return true;
    }
    if (event.Type == UIEVENT_MOUSELEAVE) {
        // Does not ask IsEnabled, so an owner disabled under the mouse still loses the hot bit.
        Set(UISTATE_HOT, false);
        return true;
    }
    return false;
}

bool CControlStateUI::Press(UINT bits) {
    if (!m_owner.IsEnabled()) return false;
    Set(bits);
    return true;
}

bool CControlStateUI::Drag(bool inside) {
    if (!Has(UISTATE_CAPTURED)) return false;
    Set(UISTATE_PUSHED, inside);
    return true;
}

bool CControlStateUI::Release(UINT bits) {
    if (!Has(bits)) return false;
    Set(bits, false);
    return true;
}

CDuiString& CControlStateUI::Image(std::initializer_list<std::pair<UINT, CDuiString*>> chain, CDuiString& normal) const {
    for (const auto& [bit, image] : chain)
        if (Has(bit) && !image->empty()) return *image;
    return normal;
}

}  // namespace DuiLib
