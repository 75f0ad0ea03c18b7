#pragma once
// The main window's web tabs by key ("app_center", "software", "game", "music", "talvo",
// "antivirus"): the shell and the pages open an address in one of them through ShowTabPage. The
// web pages live above the shell, so the program's entry point installs the implementation at
// start-up; until then (and in tests that install none) nothing happens. UI thread only.

#include <functional>
#include <string>

namespace DuiLib {
class CPaintManagerUI;
}

namespace kesto::shell {

// (main window's paint manager, tab key, address, force the load, select the tab)
using TabPageSwitch =
    std::function<void(DuiLib::CPaintManagerUI*, const std::string&, const std::string&, bool, bool)>;

void SetTabPageSwitch(TabPageSwitch tabPageSwitch);
void ShowTabPage(DuiLib::CPaintManagerUI* manager, const std::string& key, const std::string& url, bool force,
                 bool select);

}  // namespace kesto::shell
