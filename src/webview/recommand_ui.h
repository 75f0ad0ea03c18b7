#pragma once
// The recommendation panel of the phone summary page: the app-store page in a web view that opens
// there at once and is shown only inside the panel's clip rectangle. The panel reacts to nothing;
// the user navigates inside it. UI thread only.

#include "shell/controls/basic_panel.h"
#include "webview/web_locator.h"

namespace kesto::webview {

class RecommandUI : public kesto::shell::BasicPanel, public IWebLocator {
    DUI_DECLARE_CONTROL(RecommandUI, kesto::shell::BasicPanel, L"RecommandUI", L"Recommand", IWebLocator)

public:
    // The locator starts at the assistant server's store page.
    RecommandUI();

    void Init() override;
    void Notify(DuiLib::TNotifyUI&) override {}

    // In the hosting window's coordinates. Its right edge, 980, lies beyond the 962-pixel main
    // window, so in effect only the top and bottom edges clip.
    const DuiLib::RECT& ClipRect() const { return clip_; }

private:
    DuiLib::RECT clip_{0, 93, 980, 602};
};

}  // namespace kesto::webview
