#pragma once
// The SMS page's skin tag: "SmsTab" in "MyPhone.xml" becomes a MyPhoneSmsUI over the program's
// own managers.

namespace kesto::pages {

void RegisterSmsPage();

}  // namespace kesto::pages
