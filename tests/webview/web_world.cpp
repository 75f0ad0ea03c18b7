/*
 * Builds the surroundings the web-view tests run in and the helpers they use to look into a page.
 * A global GoogleTest environment starts the display, the fake servers, the UI kit and the browser
 * layer before the first test and takes them down after the last. The page helpers run script in a
 * page and read its result as JSON; the waiting ones repeat that while pumping the main loop, so
 * that loading can go on meanwhile. The remaining classes hold back a browser's arrival, close a
 * modal dialog and own the window under test.
 */
#include "web_world.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "cloud/settings/cloud_settings.h"
#include "foundation/json/reader.h"
#include "platform/web/runtime.h"
#include "platform/web/web_session.h"
#include "shell/app/ui_poster.h"
#include "shell/app/web_origins.h"
#include "shell/controls/shell_controls.h"
#include "support/fake_cloud/fake_passport.h"
#include "support/main_loop_pump.h"
#include "support/private_session.h"
#include "support/temp_dirs.h"
#include "tab_page_standin.h"

namespace kesto::test {
namespace {

// A file that cannot be opened gives an empty string, so a missing page would be served as an
// empty body with status 200.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

FakeResponse Html(const std::string& file) {
    return {200,
            {{"Content-Type", "text/html; charset=utf-8"}},
            ReadFile(TestsSourceDir() / "support/web" / file)};
}

// Borrowed from the environment, and set only between its SetUp and TearDown. The WebWorld
// functions use it unchecked, so they must not be called from static initialisers.
FakeHttpServer* g_store = nullptr;

class WebViewEnvironment : public ::testing::Environment {
public:
    // The order matters: the private display must run before GTK opens it, and the store server
    // must exist before its origin, which contains its port, can be allowed. A failed ASSERT
    // leaves the function at once, skipping the later steps.
    void SetUp() override {
        session_ = std::make_unique<PrivateSession>();
        ASSERT_TRUE(session_->ok()) << "Xvfb did not start";
        home_ = std::make_unique<TempHome>();
        // The passport is set before anything asks for the process-wide sign-in.
        passport_ = std::make_unique<FakePassport>("im.test");
        passport_->addUser("13800001234", {"pw", "U1", "ID1", "P1001", "13800001234", "", "李"});
        kesto::cloud::CloudSettings cloud;
        cloud.assistantServer = passport_->base();
        cloud.passportWebHost = "https://passport.test";
        cloud.passportCheckKey = "0123456789abcdef";
        cloud.imDomain = "im.test";
        cloud.savedLoginKey = "k3y-f0r-the-saved-login-0123456789";
        kesto::cloud::SetCloudSettings(cloud);
        store_ = std::make_unique<FakeHttpServer>();
        g_store = store_.get();
        store_->route("/www/appstore", Html("appstore.html"));
        store_->route("/www/plain", Html("plain.html"));
        store_->route("/www/halves", Html("halves.html"));
        ASSERT_TRUE(DuiLib::UseGtkBackend()) << "no GTK display";
        DuiLib::CPaintManagerUI::SetInstancePath(DuiLib::Utf8ToWide(StagedProgramDir().string()).c_str());
        DuiLib::CPaintManagerUI::SetResourcePath(DuiLib::Utf8ToWide(KESTO_WEBVIEW_TEST_SKINS).c_str());
        kesto::shell::RegisterShellControls();
        RegisterTabPageStandIns();
        kesto::shell::SetWebOrigins({{store_->url("")}, {}, {}});
        kesto::shell::SetWindowPoster(&poster_);  // dialogs report to their owners through it
        CefSettings settings;
        settings.single_process = true;
        settings.web_folder = StagedProgramDir() / "web";
        settings.bridge_origins = {store_->url("")};
        ASSERT_TRUE(CefInitialize({}, settings, nullptr));
    }
    // The browser layer ends first, while the server and the display it uses still exist. The
    // global pointers are cleared before the objects behind them go, and the display session goes
    // last.
    void TearDown() override {
        CefShutdown();
        kesto::shell::SetWindowPoster(nullptr);
        kesto::shell::SetWebOrigins({});
        g_store = nullptr;
        store_.reset();
        passport_.reset();
        DuiLib::UseHeadlessBackend();
        home_.reset();
        session_.reset();
    }

private:
    std::unique_ptr<PrivateSession> session_;
    std::unique_ptr<TempHome> home_;
    std::unique_ptr<FakePassport> passport_;
    std::unique_ptr<FakeHttpServer> store_;
    kesto::shell::UiWindowPoster poster_;
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment and deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new WebViewEnvironment);

}  // namespace

FakeHttpServer& WebWorld::Store() { return *g_store; }
std::string WebWorld::StoreUrl(const std::string& path) { return g_store->url(path); }
// Reaches the same server as StoreUrl, but the different host name makes it another origin.
std::string WebWorld::ForeignUrl(const std::string& path) {
    return "http://localhost:" + std::to_string(g_store->port()) + path;
}

WebKitWebView* ViewOf(const CefRefPtr<CefBrowser>& browser) {
    return browser ? kesto::test::web::ViewIn(browser->GetHost()->GetWindowHandle()) : nullptr;
}

// Without a browser or view the result is "", which never equals "true", so a polling caller
// simply keeps waiting.
std::string Evaluate(const CefRefPtr<CefBrowser>& browser, const std::string& script) {
    WebKitWebView* view = ViewOf(browser);
    return view ? kesto::test::web::EvaluateJson(view, script) : std::string();
}

// The comparison is by prefix: a wait for "/www/appstore" also accepts "/www/appstore?from=test".
// A new document starts without storeReady, so the flag of the page before cannot satisfy the
// wait.
bool WaitForPage(const CefRefPtr<CefBrowser>& browser, const std::string& url,
                 std::chrono::milliseconds limit) {
    return PumpUntil(
        [&] {
            return browser && Evaluate(browser, "location.href.indexOf(" + JsString(url) +
                                                    ") === 0 && window.storeReady === true") == "true";
        },
        limit);
}

// For pages that do not set storeReady, such as the error page. Being a prefix, `url` may leave
// out the query.
bool WaitForShown(const CefRefPtr<CefBrowser>& browser, const std::string& url,
                  std::chrono::milliseconds limit) {
    return PumpUntil(
        [&] {
            return browser &&
                   Evaluate(browser, "location.href.indexOf(" + JsString(url) +
                                         ") === 0 && document.readyState === 'complete'") == "true";
        },
        limit);
}

// The script turns each entry of window.received into a row such as ["open","x",2], or
// ["done",null,0] when there was no text. A result that fails to parse counts as no messages, so a
// caller can poll again.
std::vector<PageMessage> Received(const CefRefPtr<CefBrowser>& browser) {
    const std::string json = Evaluate(browser,
                                      "(window.received || []).map(function (r) { return [r.name, r.text === "
                                      "undefined ? null : r.text, r.count]; })");
    std::vector<PageMessage> messages;
    json::Array array;
    std::istringstream in(json);
    try {
        json::Reader::Read(array, in);
    } catch (const json::Exception&) {
        return messages;
    }
    for (auto item = array.Begin(); item != array.End(); ++item) {
        json::Array& row = item->AsArray();
        PageMessage message;
        message.name = row.Begin()[0].AsString().Value();
        const json::UnknownElement& text = row.Begin()[1];
        // A null cell is not a string: the exception is dropped, `text` stays without a value, and
        // the message is kept with its count.
        try {
            message.text = text.AsConstString().Value();
        } catch (const json::Exception&) {
        }
        message.count = static_cast<int>(row.Begin()[2].AsNumber().Value());
        messages.push_back(std::move(message));
    }
    return messages;
}

std::vector<PageMessage> ReceivedNamed(const CefRefPtr<CefBrowser>& browser, const std::string& name) {
    std::vector<PageMessage> named;
    for (PageMessage& message : Received(browser)) {
        if (message.name == name) named.push_back(std::move(message));
    }
    return named;
}

// On a timeout this returns what the last poll saw, which may be fewer than `count`, so callers
// must check the size before indexing.
std::vector<PageMessage> WaitForReceived(const CefRefPtr<CefBrowser>& browser, const std::string& name,
                                         size_t count, std::chrono::milliseconds limit) {
    std::vector<PageMessage> named;
    PumpUntil(
        [&] {
            named = ReceivedNamed(browser, name);
            return named.size() >= count;
        },
        limit);
    return named;
}

std::string JsString(const std::string& text) {
    std::string literal = "\"";
    for (const char c : text) {
        // A plain char may be signed; without the cast, UTF-8 bytes from 0x80 up could be negative
        // and be escaped as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            literal += escape;
        } else {
            literal += c;
        }
    }
    return literal + "\"";
}

// An empty text is sent as the argument "", a null one leaves the argument out. The closing "true"
// gives the script a plain result whatever send() returns.
void SendFromPage(const CefRefPtr<CefBrowser>& browser, const std::string& name,
                  const std::optional<std::string>& text) {
    Evaluate(browser, "send(" + JsString(name) + (text ? ", " + JsString(*text) : std::string()) + "); true");
}

// Shared by the hold and its posted task, so the task can still use it after the hold is
// destroyed.
struct DelegateThreadHold::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
};

// The predicate also covers a release that comes before the task starts waiting. After 30 seconds
// the thread goes on by itself, so a forgotten release cannot block it for good.
DelegateThreadHold::DelegateThreadHold() : state_(std::make_shared<State>()) {
    EXPECT_TRUE(CefPostTask(TID_UI, kesto::web::NewClosureTask([state = state_] {
        std::unique_lock lock(state->mutex);
        state->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state->released; });
    })));
}

void DelegateThreadHold::Release() {
    {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
    }
    state_->changed.notify_all();
}

// The timer keeps a bare pointer to this object, which must therefore stay alive until Tick ends
// the timer or the destructor removes it.
LoginDialogCloser::LoginDialogCloser() : source_(g_timeout_add(20, &Tick, this)) {}

// Once closed_ is set, Tick has already ended its own source, and the id must not be removed
// again.
LoginDialogCloser::~LoginDialogCloser() {
    if (!closed_) g_source_remove(source_);
}

int LoginDialogCloser::Tick(void* self) {
    auto* closer = static_cast<LoginDialogCloser*>(self);
    const DuiLib::HWND dialog = DuiLib::FindWindow(L"LoginDialog", nullptr);
    auto* window = dialog ? DuiLib::CWindowWnd::FromHandle(dialog) : nullptr;
    DuiLib::CControlUI* close =
        window && window->GetPaintManager() ? window->GetPaintManager()->FindControl(L"closebtn") : nullptr;
    if (!close) return G_SOURCE_CONTINUE;
    // Read before the click, since the click may destroy the dialog and its handle with it.
    closer->owner_ = DuiLib::GetParent(dialog);
    window->GetPaintManager()->SendNotify(close, DuiLib::DUI_MSGTYPE_CLICK);
    closer->closed_ = true;
    return G_SOURCE_REMOVE;
}

bool LoginDialogCloser::WaitUntilClosed(std::chrono::milliseconds limit) {
    return PumpUntil([this] { return closed_; }, limit);
}

MainWindowStandIn::MainWindowStandIn()
    : window_(std::make_unique<TabsHostWindow>(L"tabs_host.xml", L"KestoPhoneHelperWnd")) {
    // Windows of the program's own skins (the login dialog) move the resource path.
    DuiLib::CPaintManagerUI::SetResourcePath(DuiLib::Utf8ToWide(KESTO_WEBVIEW_TEST_SKINS).c_str());
    EXPECT_NE(window_->Create(0, L"Kesto手机助手", DuiLib::WS_POPUP | DuiLib::WS_VISIBLE, 0, 0, 0, 640, 420),
              0u);
    window_->pm().LayoutIfNeeded();
}

MainWindowStandIn::~MainWindowStandIn() { Close(); }

// The client reference outlives the window, so the browser's end can still be observed. A second
// call, such as the destructor's after an explicit Close, returns at once.
void MainWindowStandIn::Close() {
    if (!window_) return;
    if (!client_) client_ = view().GetClient();
    window_.reset();
    PumpUntil([&] { return !client_ || !client_->GetBrowser(); }, std::chrono::seconds(5));
    PumpFor(std::chrono::milliseconds(50));
}

// Must not be called after Close(): the window pointer is null then.
kesto::webview::CWebViewUI& MainWindowStandIn::view() {
    return *window_->Find<kesto::webview::CWebViewUI>(L"AppCenterWebKit");
}

// Returns null if no browser arrives in time, so callers must check. The client is kept here for
// Close() to watch.
CefRefPtr<CefBrowser> MainWindowStandIn::ShowAppCenter() {
    window_->Find<DuiLib::COptionUI>(L"OptionAppCenter")->Selected(true);
    window_->pm().LayoutIfNeeded();
    client_ = view().GetClient();
    CefRefPtr<CefBrowser> browser;
    PumpUntil([&] {
        browser = view().GetBrowser();
        return bool(browser);
    });
    return browser;
}

}  // namespace kesto::test
