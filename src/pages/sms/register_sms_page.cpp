/*
 * Registers the page's class in DuiLib's control factory, keyed by its tag name.
 */
#include "pages/sms/register_sms_page.h"

#include "pages/sms/my_phone_sms_ui.h"
#include "platform/ui/ui_factory.h"

namespace kesto::pages {

void RegisterSmsPage() { DuiLib::CControlFactory::Instance().Register<MyPhoneSmsUI>(L"SmsTab"); }

}  // namespace kesto::pages
