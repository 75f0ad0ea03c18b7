/*
 * Hands out the installed download manager, or the DownloadManager singleton while none is
 * installed.
 */
#include "webview/store_services.h"

#include <atomic>

#include "services/download/download_manager.h"

namespace kesto::webview {
namespace {

std::atomic<kesto::services::DownloadManager*> g_manager{nullptr};

}  // namespace

void SetStoreDownloadManager(kesto::services::DownloadManager* manager) { g_manager = manager; }

kesto::services::DownloadManager& StoreDownloadManager() {
    // Read once, so the null check and the dereference use the same pointer even if another thread
    // sets it in between.
    kesto::services::DownloadManager* manager = g_manager;
    return manager ? *manager : *kesto::services::DownloadManager::GetInstance();
}

}  // namespace kesto::webview
