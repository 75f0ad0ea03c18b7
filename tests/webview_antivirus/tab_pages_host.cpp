/*
 * Holds the real web tab pages in a test window and controls how that window and its browsers
 * begin and end. The constructor registers the page classes and sets the skin folder before it
 * creates the window, whose skin needs both. Browsers appear later, so callers wait for them by
 * view name, and Close waits for them to go.
 */
#include "tab_pages_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "support/main_loop_pump.h"
#include "support/temp_dirs.h"
#include "webview/web_tab_page.h"

namespace kesto::test {
namespace {

constexpr const wchar_t* kViews[] = {L"AppCenterWebView", L"AntiVirusWebView", L"RecommandWebView"};

// A file that cannot be opened gives an empty skin text here, without an error of its own.
std::wstring HostSkinText() {
    std::ifstream in(std::string(KESTO_AV_TEST_SKINS) + "/tab_pages_host.xml", std::ios::binary);
    return DuiLib::Utf8ToWide(std::string(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace

TabPagesHost::TabPagesHost() {
    kesto::webview::RegisterWebTabPages();
    // The pages build their skins from the program's skin folder.
    DuiLib::CPaintManagerUI::SetResourcePath(
        DuiLib::Utf8ToWide((StagedProgramDir() / "skins" / "green").string()).c_str());
    window_ = std::make_unique<TabsHostWindow>(HostSkinText(), L"KestoPhoneHelperWnd");
    EXPECT_NE(window_->Create(0, L"Kesto手机助手", DuiLib::WS_POPUP | DuiLib::WS_VISIBLE, 0, 0, 0, 962, 632), 0u);
    window_->pm().LayoutIfNeeded();
}

TabPagesHost::~TabPagesHost() { Close(); }

void TabPagesHost::Select(const wchar_t* option) {
    window_->Find<DuiLib::COptionUI>(option)->Selected(true);
    window_->pm().LayoutIfNeeded();
}

kesto::webview::CWebViewUI& TabPagesHost::View(const wchar_t* name) {
    return *window_->Find<kesto::webview::CWebViewUI>(name);
}

CefRefPtr<CefBrowser> TabPagesHost::WaitForBrowser(const wchar_t* name) {
    CefRefPtr<CefBrowser> browser;
    // The view is asked anew on each round; if the wait times out, the last answer, null, is
    // returned.
    PumpUntil([&] {
        browser = View(name).GetBrowser();
        return bool(browser);
    });
    return browser;
}

void TabPagesHost::Notify(const wchar_t* type) {
    window_->pm().SendNotify(window_->pm().GetRoot(), type);
}

void TabPagesHost::Close() {
    if (!window_) return;
    // The clients are collected while the views still exist. These references outlive the window,
    // so the wait below can ask each client whether its browser is gone; it gives up after five
    // seconds.
    std::vector<CefRefPtr<kesto::webview::CCefWebClient>> clients;
    for (const wchar_t* name : kViews) {
        if (auto* view = window_->Find<kesto::webview::CWebViewUI>(name)) clients.push_back(view->GetClient());
    }
    window_.reset();
    PumpUntil([&] {
        for (const auto& client : clients)
            if (client && client->GetBrowser()) return false;
        return true;
    }, std::chrono::seconds(5));
    PumpFor(std::chrono::milliseconds(50));
}

}  // namespace kesto::test
