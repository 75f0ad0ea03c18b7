/*
 * Finds a page's web view by name in its freshly built tree, recognises the selection of a tab
 * option and registers the page tags.
 */
#include "webview/web_tab_page.h"

#include "connection/driver/cloud_driver_manager.h"

#include "webview/anti_virus_ui.h"
#include "webview/app_center_ui.h"
#include "webview/recommand_ui.h"
#include "webview/web_view_ui.h"

namespace kesto::webview {
namespace {

// Returning null lets FindControl go on to the next control; `name` is the view name that
// FindWebView passes through the untyped argument.
DuiLib::CControlUI* NamedControl(DuiLib::CControlUI* control, void* name) {
    return control->GetName() == static_cast<DuiLib::LPCTSTR>(name) ? control : nullptr;
}

}  // namespace

CWebViewUI* FindWebView(DuiLib::CControlUI& root, DuiLib::LPCTSTR viewName) {
    DuiLib::CControlUI* found =
        root.FindControl(&NamedControl, const_cast<wchar_t*>(viewName), DuiLib::UIFIND_ALL);
    // The cast rests on the "WebView" interface, not on the name, which any control could carry.
    return found ? static_cast<CWebViewUI*>(found->GetInterface(L"WebView")) : nullptr;
}

std::string StorePageUrl() { return kesto::connection::AssistantServerAddress() + "/www/appstore"; }

bool IsTabSelected(const DuiLib::TNotifyUI& msg, DuiLib::LPCTSTR optionName) {
    if (!msg.pSender || !DuiLib::EqualsNoCase(msg.sType, DuiLib::DUI_MSGTYPE_SELECTCHANGED) ||
        !DuiLib::EqualsNoCase(msg.pSender->GetName(), optionName))
        return false;
    // Selection is read from the option itself, since the message type alone does not tell
    // selected from deselected.
    auto* option = static_cast<DuiLib::COptionUI*>(msg.pSender->GetInterface(DuiLib::COptionUI::kInterfaceName));
    return option && option->IsSelected();
}

void RegisterWebTabPages() {
    DuiLib::CControlFactory& factory = DuiLib::CControlFactory::Instance();
    factory.Register<AppCenterUI>(L"AppCenter");
    factory.Register<AntiVirusUI>(L"AntiVirsus");
    factory.Register<RecommandUI>(L"Recommand");
}

}  // namespace kesto::webview
