#pragma once
// What the download manager's pages work with: the download manager and whether a phone is ready
// (the first adb phone is ready, or the Wi-Fi link is up). The program's own unless a test
// installed others.

#include <functional>

namespace kesto::services {
class DownloadManager;
}

namespace kesto::pages {

kesto::services::DownloadManager& PagesDownloadManager();
// Null puts the program's manager back. Not owned; install before the pages are built.
void SetPagesDownloadManager(kesto::services::DownloadManager* manager);

bool IsPhoneReady();
// An empty probe puts the program's check back.
void SetPhoneReadyProbe(std::function<bool()> probe);

}  // namespace kesto::pages
