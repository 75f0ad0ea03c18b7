#include "pages/myphone/register_my_phone.h"

#include "pages/myphone/my_phone_ui.h"
#include "pages/myphone/page_stand_in.h"
#include "pages/myphone/web_adv.h"

namespace kesto::pages {

void RegisterMyPhonePages() {
    DuiLib::CControlFactory::Instance().Register<MyPhoneUI>(L"MyPhone");
    DuiLib::CControlFactory::Instance().Register<UIWebAdvV>(L"UIWebAdvV");
    DuiLib::CControlFactory::Instance().Register<UIWebAdvH>(L"UIWebAdvH");
    RegisterPageStandIns();
}

void RegisterPageStandIns() {
    auto& factory = DuiLib::CControlFactory::Instance();
    for (const wchar_t* tag : {L"SmsTab", L"ContactsTab", L"Panel_apps_manager", L"PictureTab", L"MusicTab", L"VideoTab"})
        factory.Register<PageStandIn>(tag);
}

}  // namespace kesto::pages
