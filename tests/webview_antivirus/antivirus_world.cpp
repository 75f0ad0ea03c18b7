/*
 * Builds and takes down the surroundings of a page test, and reads back what the page was told.
 * SetUp points process-wide addresses at the loopback servers and registers a scan manager;
 * TearDown undoes this in an order that keeps each object alive for its users. OpenPage wraps the
 * page's message handlers with a recorder, and Pushes later evaluates a summarising function in
 * the page and parses the JSON array it returns. The recording lives in the page, so a reload
 * loses it.
 */
#include "antivirus_world.h"

#include <sstream>

#include "connection/adb/adb_server_port.h"
#include "connection/driver/cloud_driver_manager.h"
#include "foundation/json/reader.h"
#include "shell/app/web_origins.h"
#include "support/main_loop_pump.h"
#include "web_world.h"
#include "webview/anti_virus_ui.h"
#include "webview/antivirus_delegates.h"
#include "webview/main_window_manager.h"
#include "webview/page_threads.h"

namespace kesto::test {
namespace {

// Wraps the page's handlers so that every push is kept, then handled as before.
constexpr const char* kRecorder = R"(
window.pushes = [];
Object.keys(antivirus.on).forEach(function (name) {
  kestopc.setMessageCallback(name, function (n, args) {
    window.pushes.push({ name: n, text: args[0] });
    return antivirus.on[n](n, args);
  });
});
true)";

// A function expression that Pushes completes with "(name)". Rounding to three decimals keeps
// float tails out of the comparisons: 1/3 reads 0.333. "virus" has two shapes, one object while
// apps are handled and an array in the end push, hence the Array.isArray tests.
constexpr const char* kSummaries = R"(
(function (name) {
  function round(x) { return Math.round(x * 1000) / 1000; }
  return window.pushes.filter(function (p) { return p.name === name; }).map(function (p) {
    if (!p.text) return "empty";
    var o = JSON.parse(p.text), d = o.data;
    if (!d) return "status=" + o.status;
    var line = o.status + " p=" + round(d.progress);
    if (d.app) line += " app=" + d.app.package + " r=" + d.app.result;
    if (d.virus && !Array.isArray(d.virus)) line += " virus=" + d.virus.package + " r=" + d.virus.result;
    if (d.total !== undefined) line += " total=" + d.total;
    if (Array.isArray(d.virus)) line += " virus=[" + d.virus.map(function (v) { return v.package + "/" + v.name; }).join(",") + "]";
    if (d.kill !== undefined) line += " kill=" + d.kill;
    return line;
  });
}))";

// Text the reader rejects, such as the result of a failed evaluation, gives an empty list, so a
// polling caller simply tries again.
std::vector<std::string> Strings(const std::string& jsonText) {
    std::vector<std::string> strings;
    json::Array array;
    std::istringstream in(jsonText);
    try {
        json::Reader::Read(array, in);
        for (auto it = array.Begin(); it != array.End(); ++it) strings.push_back(it->AsConstString().Value());
    } catch (const json::Exception&) {
    }
    return strings;
}

}  // namespace

// The base fixture goes first because the server and manager used below belong to it. The scan
// manager gets a raw pointer to that connection manager and is itself registered for the page as a
// raw pointer.
void AntiVirusWorld::SetUp() {
    LinkTest::SetUp();
    server->SetRequestHook(apps.Hook());
    kesto::connection::SetAdbServerPort(adb.port());
    const std::string store = WebWorld::StoreUrl("");
    kesto::connection::SetAssistantServerAddress(store);
    kesto::shell::SetWebOrigins({{store}, {store}, {}});
    virus = std::make_unique<kesto::services::AntiVirusMrg>(kesto::services::AntiVirusSettings{
        {service.address(), kScanKey}, manager.get(), [] { return std::wstring(L"SIM1"); }});
    kesto::webview::SetAntiVirusManager(virus.get());
}

// The order matters: the window closes first, then the page threads are joined while the scan
// manager still exists, then it is unregistered and destroyed. The base comes last, as the scan
// manager points into it.
void AntiVirusWorld::TearDown() {
    browser = nullptr;
    host.reset();
    kesto::webview::SetMainWindowPaintManager(nullptr);
    kesto::webview::JoinPageThreads();
    kesto::webview::SetAntiVirusManager(nullptr);
    virus.reset();
    kesto::shell::SetWebOrigins({{WebWorld::StoreUrl("")}, {}, {}});
    kesto::connection::SetAssistantServerAddress("");
    kesto::connection::SetAdbServerPort(kesto::connection::kDefaultAdbServerPort);
    LinkTest::TearDown();
}

void AntiVirusWorld::InstallApps(int count) {
    for (int n = 1; n <= count; ++n) {
        kesto::phonesim::SimApp app;
        app.package = Package(n);
        app.label = "应用" + std::to_string(n);
        app.md5 = "md5-" + app.package;
        apps.Install(app);
    }
}

void AntiVirusWorld::ConnectAndLoad() {
    // A failed ASSERT leaves only this function; the app list is then not loaded, but the calling
    // test goes on.
    ASSERT_TRUE(ConnectAll());
    virus->LoadAppList();
}

CefRefPtr<CefBrowser> AntiVirusWorld::OpenPage() {
    host = std::make_unique<TabPagesHost>();
    browser = host->WaitForBrowser(L"AntiVirusWebView");
    if (!browser) return nullptr;
    host->Select(L"OptionAntiVirus");
    // The page asks for the connection as it loads; its answer is handled before recording starts.
    // Under a heavy load the freshly loaded page was seen replaced once more right after loading,
    // so the recorder counts only once it survived a moment.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const bool answered = WaitForShown(browser, kScanPage) && PumpUntil([&] {
            return Evaluate(browser, "document.getElementById('detail').textContent") ==
                   "\"点击“开始扫描”，检查手机中的应用是否含有病毒\"" ||
                   Evaluate(browser, "document.getElementById('title').textContent") == "\"未连接手机\"";
        });
        if (!answered) return nullptr;
        // Only names present in antivirus.on are wrapped, so a push without a page handler is not
        // recorded. If the page is replaced during the pause, window.pushes is gone and the next
        // attempt waits for the new page and installs the recorder again.
        if (Run(kRecorder)) {
            PumpFor(std::chrono::milliseconds(300));
            if (Run("Array.isArray(window.pushes)")) return browser;
        }
    }
    return nullptr;
}

std::vector<std::string> AntiVirusWorld::Pushes(const std::string& name) {
    return Strings(Evaluate(browser, std::string(kSummaries) + "(" + JsString(name) + ")"));
}

std::vector<std::string> AntiVirusWorld::WaitForPushes(const std::string& name, size_t count) {
    // A timeout is not reported here; the shorter list is returned and the caller's comparison
    // shows what is lacking.
    PumpUntil([&] { return Pushes(name).size() >= count; });
    PumpFor(std::chrono::milliseconds(300));
    return Pushes(name);
}

// Scripts run for their effect end in "; true", since any other value counts as failure.
bool AntiVirusWorld::Run(const std::string& script) { return Evaluate(browser, script) == "true"; }

std::vector<std::string> AntiVirusWorld::ShellRequests() const {
    std::vector<std::string> shell;
    for (const std::string& request : adb.Requests())
        if (request.rfind("shell:", 0) == 0) shell.push_back(request);
    return shell;
}

}  // namespace kesto::test
