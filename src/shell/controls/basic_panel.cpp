/*
 * Ties a panel to its window's notifications and raw messages from its first Init with a manager
 * until its destruction.
 */
#include "shell/controls/basic_panel.h"

namespace kesto::shell {

using namespace DuiLib;

BasicPanel::~BasicPanel() {
    if (m_pManager) {
        m_pManager->RemoveNotifier(this);
        m_pManager->RemoveMessageFilter(this);
    }
}

void BasicPanel::Init() {
    CControlUI::Init();
    // Init can run again; the flag keeps the panel from being registered twice.
    if (!m_pManager || m_registered) return;
    m_pManager->AddNotifier(this);
    m_pManager->AddMessageFilter(this);
    m_registered = true;
}

LRESULT BasicPanel::MessageHandler(UINT, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

}  // namespace kesto::shell
