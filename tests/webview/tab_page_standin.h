#pragma once
// A stand-in for a web tab page of the main window: a container answering IWebLocator under the
// page class it is built for, which locates when its own tab option is selected (as the app-centre
// and music pages do) and records every Locate as "url|force".

#include <string>
#include <vector>

#include "platform/ui/UIlib.h"
#include "webview/web_locator.h"

namespace kesto::test {

class TabPageStandIn : public DuiLib::CContainerUI,
                       public DuiLib::INotifyUI,
                       public kesto::webview::IWebLocator {
public:
    TabPageStandIn(DuiLib::LPCTSTR pageClass, DuiLib::LPCTSTR option)
        : pageClass_(pageClass), option_(option) {}
    ~TabPageStandIn() override;

    DuiLib::LPCTSTR GetClass() const override { return pageClass_; }
    void* GetInterface(DuiLib::LPCTSTR name) override;
    void DoInit() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void Locate() override;

    std::vector<std::string> located;

private:
    DuiLib::LPCTSTR pageClass_;
    DuiLib::LPCTSTR option_;
    bool registered_ = false;
};

// Registers "AppCenterStandIn", "MusicStandIn", "TalvoStandIn" and "AntiVirusStandIn" (each with
// the page class and option of its tab), and the five web view tags.
void RegisterTabPageStandIns();

// The test skins of tests/webview/skins (headless backend).
void UseWebviewTestSkins();

}  // namespace kesto::test
