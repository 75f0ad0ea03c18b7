#pragma once
// The main window's paint manager as the web pages' bridges know it: empty until the anti-virus
// tab is first selected, which sets it on the UI thread; readable from any thread. Whoever uses it
// does so on the UI thread.

namespace DuiLib {
class CPaintManagerUI;
}

namespace kesto::webview {

void SetMainWindowPaintManager(DuiLib::CPaintManagerUI* manager);
DuiLib::CPaintManagerUI* MainWindowPaintManager();

}  // namespace kesto::webview
