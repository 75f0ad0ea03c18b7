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
    // Before its view is placed, the clip rectangle follows the hosting window's size.
    void SetPos(DuiLib::RECT rc, bool bNeedInvalidate = true) override;

    // In the hosting window's coordinates: below the title band (top 93) and above the status bar
    // (30 pixels from the window's bottom), with its right edge 18 pixels beyond the window's, so
    // in effect only the top and bottom edges clip. At the first size, 962 x 632, it is
    // 0,93,980,602; a fixed rectangle would hide a maximised window's strip, which sits lower.
    const DuiLib::RECT& ClipRect() const { return clip_; }

private:
    DuiLib::RECT clip_{0, 93, 980, 602};
};

}  // namespace kesto::webview
