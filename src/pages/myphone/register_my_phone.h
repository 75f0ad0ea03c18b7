#pragma once

namespace kesto::pages {

// "MyPhone" (the my-phone tab) and empty stand-ins for the tab's pages that are not built yet:
// "SmsTab", "ContactsTab", "Panel_apps_manager", "PictureTab", "MusicTab", "VideoTab". Called first
// by RegisterPages, so a real page registered after it replaces its stand-in.
void RegisterMyPhonePages();

// Puts the stand-ins back over whatever pages were registered (tests of the tab alone).
void RegisterPageStandIns();

}  // namespace kesto::pages
