/*
 * Runs a paged guide in one window, where turning a page only swaps the root's background image.
 * The constructor binds the clicks and InitWindow looks up the controls. A page click then passes
 * its sender to ShowPage, which compares that pointer with the stored buttons. No page number is
 * kept, so the disabled button is the only record of the current page.
 */
#include "shell/dialogs/wizard_dialog.h"

namespace kesto::shell {

using namespace DuiLib;

const NotifyEntry<WizardDialog> WizardDialog::kHandlers[5] = {
    {DUI_MSGTYPE_CLICK, L"closebtn", &WizardDialog::OnCloseClick},
    {DUI_MSGTYPE_CLICK, L"i_know_button", &WizardDialog::OnCloseClick},
    {DUI_MSGTYPE_CLICK, L"button_3_2", &WizardDialog::OnPageClick},
    {DUI_MSGTYPE_CLICK, L"button_4_0", &WizardDialog::OnPageClick},
    {DUI_MSGTYPE_CLICK, L"button_4_2", &WizardDialog::OnPageClick},
};

WizardDialog::WizardDialog() {
    SetStandardCaptionButtons(false);
    DeclareHandlers<WizardDialog>(this, kHandlers);
}

void WizardDialog::InitWindow() {
    m_root = m_PaintManager.FindControl(L"wizard_dialog_root");
    m_closeButton = m_PaintManager.FindControlAs<CButtonUI>(L"close_button");
    m_iKnowButton = m_PaintManager.FindControlAs<CButtonUI>(L"i_know_button");
    m_button32 = m_PaintManager.FindControlAs<CButtonUI>(L"button_3_2");
    m_button40 = m_PaintManager.FindControlAs<CButtonUI>(L"button_4_0");
    m_button42 = m_PaintManager.FindControlAs<CButtonUI>(L"button_4_2");
    // No image is set here, so the first page is the background the skin itself brings; its button
    // is disabled to match.
    if (m_button32) m_button32->SetEnabled(false);
}

void WizardDialog::OnCloseClick(TNotifyUI&) { Close(1); }

void WizardDialog::OnPageClick(TNotifyUI& msg) { ShowPage(msg.pSender); }

// The guide needs its root and its three page buttons; a skin without them shows no other page.
void WizardDialog::ShowPage(CControlUI* pageButton) {
    struct Page {
        CButtonUI* button;
        const wchar_t* image;
    };
    const Page pages[] = {{m_button32, L"wizard_background_3_2.png"},
                          {m_button40, L"wizard_background_4_0.png"},
                          {m_button42, L"wizard_background_4_2.png"}};
    // Checked before anything changes, so the picture and the buttons cannot disagree.
    if (!m_root || !m_button32 || !m_button40 || !m_button42) return;
    for (const Page& page : pages) {
        if (page.button == pageButton) m_root->SetBkImage(page.image);
    }
    // Clicking button_4_0 sets wizard_background_4_0.png, disables m_button40 and enables the
    // other two, which lets the user go back to either.
    for (const Page& page : pages) page.button->SetEnabled(page.button != pageButton);
}

}  // namespace kesto::shell
