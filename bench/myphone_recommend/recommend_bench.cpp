// The summary page's recommendations from a cold start: the two fetch workers get the recommended
// apps (30) and the highlighted app from a fake operation server, download the 31 icons into the
// per-user "thumbnail/" folder and write both caches, and the UI thread shows the grid and the
// highlighted app; against one curl process fetching the same two replies and 31 icons over
// keep-alive from the same server into files, alternated in the same run. Both sides check every
// file they wrote. Then the warm start (no server: both caches and the icons on disk) is reported
// against the cold one.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/pages/myphone/myphone_test_support.h"
#include "harness/compare.h"
#include "harness/process_run.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "platform/os/encoding.h"
#include "platform/ui/ui_test_support.h"
#include "foundation/folders/app_folders.h"
#include "shell/app/post_helpers.h"
#include "shell/app/ui_poster.h"
#include "connection/bus/window_messages.h"
#include "support/fake_http/fake_recommend.h"
#include "support/temp_dirs.h"

namespace {

using namespace DuiLib;
using kesto::bench::Require;
namespace fs = std::filesystem;

constexpr int kApps = 30;
constexpr size_t kIconBytes = 6000;

std::string IconContent(int i) {
    std::string bytes(kIconBytes, '\0');
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((k * 31 + static_cast<size_t>(i) * 7) & 0xFF);
    return bytes;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Content {
    std::vector<std::string> urls;   // the two replies, then the 31 icons
    std::vector<std::string> bodies;
};

Content Serve(kesto::test::FakeHttpServer& server, kesto::test::FakeRecommendService& service) {
    Content content;
    std::vector<kesto::test::RecommendedAppEntry> apps;
    for (int i = 0; i < kApps; ++i) {
        const std::string id = "bench" + std::to_string(i);
        apps.push_back({id, "应用" + std::to_string(i), "com.bench." + id, service.addIcon(id + ".png", IconContent(i)), "d"});
    }
    kesto::test::TheOneEntry one{"bench-one", "精选", "com.bench.one", service.addIcon("one.png", IconContent(kApps)), "u", "好"};
    const std::string list = kesto::test::RecommendListReply(apps);
    const std::string theOne = kesto::test::TheOneReply(one);
    service.setList(list);
    service.setTheOne(theOne);
    content.urls = {server.url(kesto::test::FakeRecommendService::kListPath), server.url(kesto::test::FakeRecommendService::kTheOnePath)};
    content.bodies = {list, theOne};
    for (int i = 0; i <= kApps; ++i) {
        content.urls.push_back(i < kApps ? apps[i].iconUrl : one.iconUrl);
        content.bodies.push_back(IconContent(i));
    }
    return content;
}

class PageContent {
public:
    explicit PageContent(kesto::test::TestMainWindow& window) : window_(window) {}

    kesto::pages::MyPhoneSumUI& Page() {
        return *ControlAs<kesto::pages::MyPhoneSumUI>(window_.pm().FindControl(L"PhoneContentPanelHome"), L"PhoneContentPanelHome");
    }
    // Runs both workers as the page starts them and waits until the UI thread has shown both.
    double Run(const std::string& server) {
        auto* grid = dynamic_cast<CContainerUI*>(Page().FindSubControl(L"recommand_list"));
        CControlUI* name = Page().FindSubControl(L"app_name");
        grid->RemoveAll();
        name->SetText(L"");
        return kesto::bench::Seconds([&] {
            std::thread one([server] { kesto::pages::MyPhoneSumUI::FetchOneApplicationInfo(server, ""); });
            std::thread list([server] { kesto::pages::MyPhoneSumUI::FetchRecommendApplicationInfo(server); });
            one.join();
            list.join();
            while (grid->GetCount() < kApps || name->GetText()[0] == L'\0') {
                if (!bus::PumpPendingMessages()) std::this_thread::yield();
            }
        });
    }

private:
    kesto::test::TestMainWindow& window_;
};

fs::path DataRoot() { return kesto::platform::FsPath(kesto::GetDataRootFolder()); }

void ClearData() {
    fs::remove_all(DataRoot() / "thumbnail");
    fs::remove(DataRoot() / "TheRecommendAppList.txt");
    fs::remove(DataRoot() / "TheOneAppInfo.txt");
}

// The page's files: 31 icons as served and both caches.
bool PageFilesOk(const Content& content) {
    for (int i = 0; i <= kApps; ++i) {
        const std::string id = i < kApps ? "bench" + std::to_string(i) : "bench-one";
        if (ReadAll(DataRoot() / "thumbnail" / (id + ".jpg")) != content.bodies[2 + i]) return false;
    }
    return ReadAll(DataRoot() / "TheRecommendAppList.txt") == content.bodies[0] &&
           ReadAll(DataRoot() / "TheOneAppInfo.txt") == content.bodies[1] + "\n";
}

}  // namespace

int main() {
    kesto::test::TempHome home;
    kesto::test::TempDir curlOut("kesto-bench-curl");
    kesto::test::FakeHttpServer server;
    kesto::test::FakeRecommendService service(server);
    const Content content = Serve(server, service);

    UseHeadlessBackend();
    kesto::test::UseMyPhoneSkins();
    kesto::shell::UiWindowPoster poster;
    kesto::connection::SetMainWindowPoster(&poster);
    kesto::shell::SetWindowPoster(&poster);
    kesto::test::TestMainWindow window;  // the page starts with no server: no request, no cache
    Require(window.Open() != 0, "main window");
    PageContent page(window);
    const std::string address = server.url("");

    std::vector<std::string> curl{"curl", "-s", "-f"};
    for (size_t i = 0; i < content.urls.size(); ++i)
        curl.insert(curl.end(), {"-o", (curlOut / ("f" + std::to_string(i))).string(), content.urls[i]});

    const auto comparison = kesto::bench::Alternate(
        [&] {
            ClearData();
            const double seconds = page.Run(address);
            return PageFilesOk(content) ? seconds : -1;
        },
        [&] {
            fs::remove_all(curlOut.path());
            fs::create_directories(curlOut.path());
            const double seconds = kesto::bench::SecondsIfOk(kesto::bench::RunProcess(curl));
            for (size_t i = 0; i < content.bodies.size(); ++i)
                if (ReadAll(curlOut / ("f" + std::to_string(i))) != content.bodies[i]) return -1.0;
            return seconds;
        });
    const bool cold = kesto::bench::Report("myphone recommendations cold start (2 replies, 31 icons) vs one curl run", comparison);

    std::vector<double> warm;
    for (int i = 0; i < 6; ++i) {
        warm.push_back(page.Run(""));
        Require(PageFilesOk(content), "the caches and icons stay as they were");
    }
    warm.erase(warm.begin());
    char figure[64];
    std::snprintf(figure, sizeof figure, "%.2f ms", kesto::bench::Median(warm) * 1000);
    char coldFigure[64];
    std::snprintf(coldFigure, sizeof coldFigure, "%.2f ms cold", kesto::bench::Median(comparison.ours) * 1000);
    kesto::bench::ReportFigure("myphone recommendations warm start from the caches", figure, coldFigure);

    if (IsWindow(window.GetHWND())) DestroyWindow(window.GetHWND());
    while (bus::PumpPendingMessages()) {
    }
    kesto::connection::SetMainWindowPoster(nullptr);
    kesto::shell::SetWindowPoster(nullptr);
    return cold ? 0 : 1;
}
