// The contacts page's busy state and the detail panel's slide on timer 11.
#include "pages/contacts/contacts_page.h"

#include "shell/controls/multi_select_list.h"

#include <algorithm>
#include <cstdlib>

namespace kesto::pages {

using namespace DuiLib;

namespace {
// Side of the square waiting control, used for its size and for centring it.
constexpr int kWaitingSide = 48;
// ShowLoading disables these and HideLoading enables them again. The delete button is left out
// because its state follows the selection.
constexpr const wchar_t* kBusyDisabled[] = {L"search_contact_btn", L"contacts_menu_export", L"contacts_menu_import",
                                            L"contacts_menu_refresh", L"Allcontact"};
}  // namespace

void MyPhoneContactsUI::ShowLoading() {
    m_loading = true;
    if (m_waiting && m_list) {
        // A float control keeps its place relative to its parent through every layout.
        const RECT list = m_list->GetPos();
        const RECT parent = m_waiting->GetParent() ? m_waiting->GetParent()->GetPos() : RECT{};
        m_waiting->SetFixedWidth(kWaitingSide);
        m_waiting->SetFixedHeight(kWaitingSide);
        // Centres the control on the list in the parent's coordinates. For a list from 200 to 800
        // in a parent starting at 100, x is (200 + 800 - 48) / 2 - 100 = 376.
        m_waiting->SetFixedXY(SIZE{(list.left + list.right - kWaitingSide) / 2 - parent.left,
                                   (list.top + list.bottom - kWaitingSide) / 2 - parent.top});
        m_waiting->SetVisible(true);
    }
    if (m_emptyState) m_emptyState->SetVisible(false);
    if (m_list) {
        // Blocks clicks on the list itself and on its rows, which have a switch of their own;
        // HideLoading must undo both.
        m_list->SetMouseEnabled(false);
        m_list->SetMouseChildEnabled(false);
    }
    for (const wchar_t* name : kBusyDisabled)
        if (CControlUI* control = PageControl(name)) control->SetEnabled(false);
    if (CControlUI* remove = PageControl(L"contacts_menu_delete"))
        remove->SetEnabled(m_list && m_list->GetSelectedCount() > 0);
}

void MyPhoneContactsUI::HideLoading() {
    if (m_waiting) m_waiting->SetVisible(false);
    if (m_list) {
        m_list->SetMouseEnabled(true);
        m_list->SetMouseChildEnabled(true);
        // ShowLoading hid the empty state, so it comes back here if the list still has no rows.
        if (m_emptyState && m_list->GetCount() == 0) m_emptyState->SetVisible(true);
    }
    m_loading = false;
    for (const wchar_t* name : kBusyDisabled)
        if (CControlUI* control = PageControl(name)) control->SetEnabled(true);
}

// The right padding places the panel: -kPanelWidth is the slid-out position, 0 the slid-in one. An
// unchanged value returns early and saves a layout.
void MyPhoneContactsUI::SetPanelRight(int right) {
    if (!m_detailPanel) return;
    RECT padding = m_detailPanel->GetPadding();
    if (padding.right == right) return;
    padding.right = right;
    m_detailPanel->SetPadding(padding);
    m_detailPanel->Invalidate();
}

void MyPhoneContactsUI::StartSlide(bool in) {
    if (!m_detailPanel || !m_pManager) return;
    // A slide starts from its full opposite position, even if an earlier one was stopped halfway.
    const RECT start{0, -1, in ? -kPanelWidth : 0, 0};
    if (m_detailPanel->GetPadding() != start) {
        m_detailPanel->SetPadding(start);
        m_detailPanel->Invalidate();
    }
    m_pManager->KillTimer(this, kSlideTimer);
    // Set at the start of the slide, so callers that test it see where the panel is heading and do
    // not start the same slide twice.
    m_panelShown = in;
    if (Activate()) {
        m_panelRemaining = kPanelWidth;
        m_pManager->SetTimer(this, kSlideTimer, kSlidePeriodMs);
    } else {
        // When the page cannot be activated there is no animation, and the panel jumps to its end
        // position.
        SetPanelRight(in ? 0 : -kPanelWidth);
    }
}

void MyPhoneContactsUI::SlideIn() { StartSlide(true); }
void MyPhoneContactsUI::SlideOut() { StartSlide(false); }

// One timer step. With a width of 300 and a step of 40, seven ticks move the panel 280 and the
// eighth only the last 20, as both directions cap the step at what is left.
void MyPhoneContactsUI::SlideTick() {
    if (m_panelRemaining > 0 && m_detailPanel) {
        const int right = m_detailPanel->GetPadding().right;
        if (m_panelShown) SetPanelRight(right + std::min(std::abs(right), kSlideStep));
        else SetPanelRight(right - std::min(m_panelRemaining, kSlideStep));
        m_panelRemaining -= kSlideStep;
    }
    if (m_panelRemaining <= 0) {
        // The last step can take the count below zero, from 20 to -20 in that example, so it is
        // set back.
        m_panelRemaining = 0;
        if (m_pManager) m_pManager->KillTimer(this, kSlideTimer);
    }
}

}  // namespace kesto::pages
