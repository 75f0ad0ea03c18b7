#pragma once
// The embedded browser's start for the program: single process, multi-threaded message loop,
// pages in Chinese ("zh-CN"), errors only in its log, local pages from the program folder's "web",
// the page bridge for the operator's origins of services.ini's [Web] section (web_origins.h).

#include "platform/web/runtime.h"

#include <filesystem>

namespace kesto::shell {

CefSettings ProgramCefSettings(const std::filesystem::path& programFolder);

// Creates the per-user data folder when missing and initialises the browser with `application`
// (the render-side application of the web pages). A failure is logged; start-up goes on.
void InitializeCef(int argc, char** argv, CefRefPtr<CefApp> application);

}  // namespace kesto::shell
