#pragma once
// The IM tab's page ("BusinessOffice" in the main window's skin): the IM web view of
// "BusinessOffice.xml". Each selection of the tab shows the IM user page on a thread of its own;
// the page never loads an address of its own (its locator address stays empty). UI thread only.

#include "platform/ui/UIlib.h"
#include "shell/controls/basic_panel.h"
#include "webview/web_locator.h"
#include "webview/web_tab_page.h"
#include "webview/web_views.h"

namespace kesto::webview {

// Makes the IM web view for the skin's "TalvoWebKit"; nothing for any other tag.
class CTalvoWebKitDialogBuilderCallback : public WebKitDialogBuilderCallback<CTalvoWebViewUI> {
public:
    CTalvoWebKitDialogBuilderCallback() : WebKitDialogBuilderCallback(L"TalvoWebKit") {}
};

class TalvoUI : public kesto::shell::BasicPanel, public IWebLocator {
    DUI_DECLARE_CONTROL(TalvoUI, kesto::shell::BasicPanel, L"TalvoUI", L"BusinessOffice", IWebLocator)

public:
    // Builds the page from its skin; a skin that cannot be built leaves the page empty.
    void Init() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
};

// Enters "BusinessOffice" in the kit's control registry.
void RegisterTalvoPage();

}  // namespace kesto::webview
