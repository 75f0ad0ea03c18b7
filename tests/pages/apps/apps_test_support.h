#pragma once
// What the apps page tests share: a stand-in main window holding the apps manager page, and an
// apps controller of its own (its download manager in a temporary folder, no phone) installed as
// the pages' controller. The controller's own posts are recorded; the tests post the controller's
// messages to the window themselves and fill its list with records made here.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pages/apps/apps_manager.h"
#include "pages_controller_fixture.h"
#include "platform/ui/UIlib.h"
#include "support/fake_desktop_services.h"

namespace kesto::test {

class AppsHostWindow : public DuiLib::WindowImplBase {
public:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    DuiLib::CDuiString GetSkinFolder() override { return L"skins/green/"; }
    DuiLib::CDuiString GetSkinFile() override;
    DuiLib::CPaintManagerUI& pm() { return m_PaintManager; }
};

struct AppRecord {
    std::string package;
    std::wstring title;
    bool system = false;
    int versionCode = 1;
    int offerCode = 0;
    std::string versionName = "1.0";
    std::string offerName;
    int64_t size = 2048;
    std::string phonePath = "/data/app/x.apk";
    double installedMs = 0;
    std::wstring icon;
};

// A user app, a system app, and an app with a newer version offered.
AppRecord UserApp(const std::string& package, const std::wstring& title = {});
AppRecord SystemApp(const std::string& package, const std::wstring& title = {});
AppRecord UpgradableApp(const std::string& package, const std::wstring& title, const std::string& offerName);
std::unique_ptr<DownloadTaskInfo> MakeRecord(const AppRecord& app);
// Twelve records: the companion, three system apps and two upgradable ones among the others.
std::vector<AppRecord> TwelveApps();

class AppsPageTest : public PagesControllerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void Fill(const std::vector<AppRecord>& apps, bool loaded = true);
    // Posts a controller message to the window (with an owned package when given) and pumps.
    void Post(DuiLib::UINT message, const std::string& package = {});
    void Pump();
    void ShowMode(int mode);
    kesto::shell::MultiSelectListUI* List(const wchar_t* name);
    std::vector<std::string> Rows(const wchar_t* list = L"CommonApplicationList");
    std::wstring Text(const wchar_t* control);
    bool Visible(const wchar_t* control);
    bool Enabled(const wchar_t* control);
    void Click(const wchar_t* control);
    void Check(int index, bool checked, const wchar_t* list = L"CommonApplicationList");

    FakeDesktopServices desktop;
    std::unique_ptr<AppsHostWindow> host;
    kesto::pages::AppsManager* page = nullptr;
};

}  // namespace kesto::test
