/*
 * Ties three control classes to their skin tags in the control factory; this must run before a
 * skin using them is built.
 */
#include "pages/myphone/register_my_phone.h"

#include "pages/myphone/my_phone_ui.h"
#include "pages/myphone/web_adv.h"

namespace kesto::pages {

void RegisterMyPhonePages() {
    DuiLib::CControlFactory::Instance().Register<MyPhoneUI>(L"MyPhone");
    DuiLib::CControlFactory::Instance().Register<UIWebAdvV>(L"UIWebAdvV");
    DuiLib::CControlFactory::Instance().Register<UIWebAdvH>(L"UIWebAdvH");
}

}  // namespace kesto::pages
