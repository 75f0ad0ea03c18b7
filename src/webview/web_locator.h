#pragma once
// What every page hosting a web view mixes in: the address to open there and whether to load it
// even when the view already shows it. A page answers GetInterface(IWebLocator::kInterfaceName)
// with this part of itself (list IWebLocator among its interfaces in DUI_DECLARE_CONTROL), which
// is how ShowTabPage reaches it. UI thread only.

#include <string>

#include "platform/ui/UIlib.h"

namespace kesto::webview {

class CWebViewUI;

class IWebLocator {
public:
    static constexpr DuiLib::LPCTSTR kInterfaceName = L"WebLocator";

    virtual ~IWebLocator() = default;
    virtual void SetForceLocate(int force) { force_ = force; }
    virtual void SetLocateUrl(const std::string& url) { url_ = url; }
    // Loads the stored address in the view (when there are both), then clears the force flag;
    // the address stays stored.
    virtual void Locate();

    int GetForceLocate() const { return force_; }
    const std::string& GetLocateUrl() const { return url_; }
    // The page's view, once the page found it in its skin.
    void SetWebView(CWebViewUI* view) { view_ = view; }
    CWebViewUI* GetWebView() const { return view_; }

private:
    int force_ = 0;
    std::string url_;  // UTF-8
    CWebViewUI* view_ = nullptr;
};

}  // namespace kesto::webview
