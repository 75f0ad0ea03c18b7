/*
 * Takes the place of the tab's pages under their six tags and copies each notification that names
 * the panel itself as sender.
 */
#include "page_stand_in.h"

namespace kesto::test {

void PageStandIn::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == this) m_told.push_back(Told{msg.sType, msg.wParam, msg.lParam});
}

void RegisterPageStandIns() {
    auto& factory = DuiLib::CControlFactory::Instance();
    for (const wchar_t* tag : {L"SmsTab", L"ContactsTab", L"Panel_apps_manager", L"PictureTab", L"MusicTab", L"VideoTab"})
        factory.Register<PageStandIn>(tag);
}

}  // namespace kesto::test
