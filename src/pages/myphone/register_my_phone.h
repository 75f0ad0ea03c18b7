#pragma once

namespace kesto::pages {

// "MyPhone" (the my-phone tab) and its advertisement views. The tab's pages are registered by
// their own parts of RegisterPages.
void RegisterMyPhonePages();

}  // namespace kesto::pages
