#include "webview/talvo_ui.h"

#include <cwchar>

#include "foundation/log.h"
#include "webview/talvo_threads.h"
#include "webview/web_views.h"

namespace kesto::webview {

DuiLib::CControlUI* CTalvoWebKitDialogBuilderCallback::CreateControl(DuiLib::LPCTSTR pstrClass) {
    if (!pstrClass || std::wcscmp(pstrClass, L"TalvoWebKit") != 0) return nullptr;
    return new CTalvoWebViewUI();
}

void TalvoUI::Init() {
    KLOG_DEBUG("enter TalvoUI::Init()");
    BasicPanel::Init();
    if (GetCount() > 0) return;
    CTalvoWebKitDialogBuilderCallback callback;
    DuiLib::CDialogBuilder builder;
    DuiLib::CControlUI* root = builder.Create(L"BusinessOffice.xml", L"xml", &callback, m_pManager, nullptr);
    if (!root) {
        RemoveAll();
        return;
    }
    Add(root);
    SetWebView(DuiLib::ControlAs<CWebViewUI>(FindSubControl(L"TalvoWebView"), L"TalvoWebView"));
}

void TalvoUI::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.sType != DuiLib::DUI_MSGTYPE_SELECTCHANGED || !msg.pSender ||
        msg.pSender->GetName() != L"OptionBusinessOffice")
        return;
    auto* option = DuiLib::ControlAs<DuiLib::COptionUI>(msg.pSender, L"OptionBusinessOffice");
    if (!option || !option->IsSelected()) return;
    KLOG_DEBUG("talvo tab has been clicked!");
    // Before the view has its browser there is nothing to show the page in.
    if (CWebViewUI* view = GetWebView()) StartTalvoUserPageThread(view->GetBrowser());
}

void RegisterTalvoPage() {
    DuiLib::CControlFactory::Instance().Register<TalvoUI>(L"BusinessOffice");
}

}  // namespace kesto::webview
