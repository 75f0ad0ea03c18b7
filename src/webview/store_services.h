#pragma once
// The download manager the app-store bridge works with: the process-wide one, unless a test
// installs its own (set before any view exists, cleared after the last one is gone).

namespace kesto::services {
class DownloadManager;
}

namespace kesto::webview {

void SetStoreDownloadManager(kesto::services::DownloadManager* manager);
kesto::services::DownloadManager& StoreDownloadManager();

}  // namespace kesto::webview
