#pragma once

namespace kesto::pages {

// The apps manager page ("Panel_apps_manager") and the app rows' buttons ("FriendButton").
void RegisterAppsPages();

}  // namespace kesto::pages
