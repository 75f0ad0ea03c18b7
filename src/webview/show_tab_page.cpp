#include "webview/show_tab_page.h"

#include <cwchar>

#include "webview/web_locator.h"

namespace kesto::webview {
namespace {

// The IM tab's option is "OptionBusinessOffice" in the main window's skin.
constexpr TabPageEntry kTabPages[] = {
    {"app_center", L"OptionAppCenter", L"AppCenterPanel", L"AppCenterUI"},
    {"music", L"OptionMusicCenter", L"MusicCenterPanel", L"MusicUI"},
    {"talvo", L"OptionBusinessOffice", L"TalvoPanel", L"TalvoUI"},
    {"antivirus", L"OptionAntiVirus", L"AntiVirusPanel", L"AntiVirusUI"},
};

// The page of the entry when the panel exists and is of the listed class.
IWebLocator* FindLocator(DuiLib::CPaintManagerUI& manager, const TabPageEntry& entry) {
    DuiLib::CControlUI* panel = manager.FindControl(entry.panel);
    if (!panel || std::wcscmp(panel->GetClass(), entry.pageClass) != 0) return nullptr;
    return static_cast<IWebLocator*>(panel->GetInterface(IWebLocator::kInterfaceName));
}

// Selecting the option makes the page load its pending address; an option selected already
// sends no notification, so the page is asked directly.
void SelectTab(DuiLib::CPaintManagerUI& manager, const TabPageEntry& entry, IWebLocator& locator) {
    auto* option = manager.FindControlAs<DuiLib::COptionUI>(entry.option);
    if (option && option->IsVisible()) {
        if (option->IsSelected()) {
            locator.Locate();
        } else {
            option->Selected(true);
        }
    }
    locator.SetLocateUrl("");  // the user's own later clicks on the tab do not load it again
}

}  // namespace

const TabPageEntry* FindTabPage(std::string_view key) {
    if (key == "software" || key == "game") key = "app_center";
    for (const TabPageEntry& entry : kTabPages) {
        if (entry.key == key) return &entry;
    }
    return nullptr;
}

void ShowTabPage(DuiLib::CPaintManagerUI* manager, const std::string& key, const std::string& url, bool force,
                 bool select) {
    if (!manager || url.empty()) return;
    const TabPageEntry* entry = FindTabPage(key);
    if (!entry) return;
    IWebLocator* locator = FindLocator(*manager, *entry);
    if (!locator) return;
    locator->SetForceLocate(force ? 1 : 0);
    locator->SetLocateUrl(url);
    if (select) {
        SelectTab(*manager, *entry, *locator);
    } else {
        locator->Locate();
    }
}

}  // namespace kesto::webview
