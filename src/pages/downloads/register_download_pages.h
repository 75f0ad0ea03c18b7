#pragma once

namespace kesto::pages {

// The download manager's panel ("DownLoadManager").
void RegisterDownloadPages();

}  // namespace kesto::pages
