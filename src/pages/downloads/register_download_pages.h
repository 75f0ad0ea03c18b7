#pragma once

namespace kesto::pages {

// The download manager's panel ("DownLoadManager"), its downloading and downloaded software and
// games tabs, and its dialog, which the main window opens.
void RegisterDownloadPages();

}  // namespace kesto::pages
