#pragma once
// What the main window's web tab pages share: each builds itself from a skin of its own, finds the
// web view that the skin holds and hands it to its locator. The view tags are in the kit's
// registry (RegisterWebViews), so a page's builder callback only makes its view where the
// registry does not.

#include <string>

#include "platform/ui/UIlib.h"
#include "webview/web_locator.h"

namespace kesto::webview {

class CWebViewUI;

// Answers exactly one tag with a new view of its kind, every other tag with nothing.
template <typename View>
class WebKitDialogBuilderCallback : public DuiLib::IDialogBuilderCallback {
public:
    explicit WebKitDialogBuilderCallback(DuiLib::LPCTSTR tag) : tag_(tag) {}
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override {
        return pstrClass && DuiLib::CDuiString(pstrClass) == tag_ ? new View() : nullptr;
    }

private:
    DuiLib::LPCTSTR tag_;
};

// The view of that name in a control tree not yet attached to a window; null when there is none.
CWebViewUI* FindWebView(DuiLib::CControlUI& root, DuiLib::LPCTSTR viewName);

// Builds `skin` into the empty page on the page's paint manager (views of the tag `viewTag` made
// as `View` where the registry does not know the tag), and hands the view named `viewName` to the
// page's locator, after `prepare` saw it and before it was attached to the window (so the view has
// not asked for its browser yet). A skin that cannot be built leaves the page empty, without view.
template <typename View, typename Page, typename Prepare>
void BuildWebTabPage(Page& page, DuiLib::LPCTSTR skin, DuiLib::LPCTSTR viewTag, DuiLib::LPCTSTR viewName,
                     Prepare prepare) {
    if (!page.GetManager() || page.GetCount() > 0) return;
    WebKitDialogBuilderCallback<View> callback(viewTag);
    DuiLib::CDialogBuilder builder;
    DuiLib::CControlUI* root = builder.Create(skin, L"xml", &callback, page.GetManager(), nullptr);
    if (!root) {
        page.RemoveAll();
        return;
    }
    CWebViewUI* view = FindWebView(*root, viewName);
    if (view) prepare(*view);
    page.Add(root);
    if (view) page.SetWebView(view);
}

template <typename View, typename Page>
void BuildWebTabPage(Page& page, DuiLib::LPCTSTR skin, DuiLib::LPCTSTR viewTag, DuiLib::LPCTSTR viewName) {
    BuildWebTabPage<View>(page, skin, viewTag, viewName, [](CWebViewUI&) {});
}

// The assistant server's app-store page, where the app centre and the recommendation panel start.
std::string StorePageUrl();

// Whether the notification is the named tab option becoming selected (names and types compared
// without regard to case; the option's deselection does not count).
bool IsTabSelected(const DuiLib::TNotifyUI& msg, DuiLib::LPCTSTR optionName);

// Enters the page tags "AppCenter", "AntiVirsus" and "Recommand" in the kit's control registry.
// The program calls it with RegisterWebViews, before the main window is built.
void RegisterWebTabPages();

}  // namespace kesto::webview
