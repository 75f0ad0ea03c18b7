/*
 * Shares one pointer between threads through an atomic, which protects the pointer's value but not
 * the object behind it.
 */
#include "webview/main_window_manager.h"

#include <atomic>

namespace kesto::webview {
namespace {

std::atomic<DuiLib::CPaintManagerUI*> g_mainWindowManager{nullptr};

}  // namespace

void SetMainWindowPaintManager(DuiLib::CPaintManagerUI* manager) { g_mainWindowManager = manager; }

DuiLib::CPaintManagerUI* MainWindowPaintManager() { return g_mainWindowManager; }

}  // namespace kesto::webview
