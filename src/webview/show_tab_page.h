#pragma once
// Opens an address in one of the main window's web tabs, chosen by a short key: the key names the
// tab's option (the tab button) and its page (a control answering IWebLocator). With `select` the
// tab is selected and its page loads the address as it comes to the front; without, the page
// loads it in the background. Installed for the shell as its TabPageSwitch (shell/app/tab_pages.h).
// UI thread only.

#include <string>
#include <string_view>

#include "platform/ui/UIlib.h"

namespace kesto::webview {

struct TabPageEntry {
    std::string_view key;
    DuiLib::LPCTSTR option;     // the tab's option control
    DuiLib::LPCTSTR panel;      // the page's control name
    DuiLib::LPCTSTR pageClass;  // what the page's GetClass answers
};

// The entry of a key ("software" and "game" are the app centre's); null for any other key.
const TabPageEntry* FindTabPage(std::string_view key);

void ShowTabPage(DuiLib::CPaintManagerUI* manager, const std::string& key, const std::string& url, bool force,
                 bool select);

}  // namespace kesto::webview
