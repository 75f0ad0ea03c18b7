#pragma once

namespace kesto::pages {

// The download manager's panel ("DownLoadManager") and its dialog, which the main window opens.
void RegisterDownloadPages();

}  // namespace kesto::pages
