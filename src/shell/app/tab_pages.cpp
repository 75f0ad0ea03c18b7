/*
 * Keeps one process-wide callback in a function-local static, built on first use, so setting or
 * calling it does not depend on initialisation order between source files.
 */
#include "shell/app/tab_pages.h"

#include <utility>

namespace kesto::shell {
namespace {

TabPageSwitch& Installed() {
    static TabPageSwitch installed;
    return installed;
}

}  // namespace

void SetTabPageSwitch(TabPageSwitch tabPageSwitch) { Installed() = std::move(tabPageSwitch); }

void ShowTabPage(DuiLib::CPaintManagerUI* manager, const std::string& key, const std::string& url, bool force,
                 bool select) {
    if (Installed()) Installed()(manager, key, url, force, select);
}

}  // namespace kesto::shell
