#pragma once
// What the recommendation tests of the summary page share: the main window with the my-phone tab
// (its summary page builds and starts its fetch workers when the window opens), pointed at a fake
// operation server on loopback, with an apps controller and a download manager of its own whose
// app list the tests fill. Tests prepare the server and the per-user files first, then Open().

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../services/apps/controller/controller_fixture.h"
#include "../myphone/myphone_test_support.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "pages/myphone/upgrade_app_grid_element.h"
#include "platform/ui/ui_test_support.h"
#include "support/fake_http/fake_recommend.h"
#include "support/gui_support.h"

namespace kesto::test {

// One app of the phone's list: upgradable when `offerCode` is above its version, with an icon file
// when `icon` is set.
struct PhoneApp {
    std::string package;
    std::wstring title;
    int offerCode = 0;
    std::wstring icon;
    std::string contentId;
};

class RecommendPageTest : public MyPhoneTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Changes the download manager's settings before it is made.
    virtual void AdjustDownloads(services::DownloadManagerSettings&) {}
    // Opens the window; true once both fetch workers have reported (or, `settle` false, at once).
    void Open(bool settle = true);

    pages::MyPhoneSumUI& Page() { return *Find<pages::MyPhoneSumUI>(L"PhoneContentPanelHome"); }
    std::vector<pages::UpgradeAppGridElementUI*> Cells(const wchar_t* grid);
    std::wstring Text(const wchar_t* name);
    bool Visible(const wchar_t* name);
    void Click(const wchar_t* name);
    void SetPhoneApps(const std::vector<PhoneApp>& apps);
    // Waits until the UI thread has handled the messages that match `done`.
    bool WaitFor(const std::function<bool()>& done, int ms = 5000);
    std::filesystem::path DataRoot() const;
    // A small PNG icon's bytes, and the same written to a file of the temporary folder.
    static std::string IconBytes(int shade);
    std::wstring IconFile(const std::string& name, int shade);

    FakeHttpServer server_;
    FakeRecommendService recommend_{server_};
    std::deque<std::string> channelNames_;  // the link keeps a reference
    std::unique_ptr<connection::DeviceConnectionManager> link_;
    std::unique_ptr<ControllerHarness> harness_;
    RecordingBus unusedBus_;
    std::vector<std::string> openedLinks_;  // "key url force select" of every ShowTabPage
    bool serverUp_ = true;
    TempDir icons_;
};

}  // namespace kesto::test
