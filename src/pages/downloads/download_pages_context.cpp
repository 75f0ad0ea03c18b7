/*
 * Gives the download pages their manager and the answer to whether a phone is ready, from
 * replaceable globals that fall back to the program's own objects. Both globals are read at each
 * call, so a replacement counts from the next call, while a reference obtained earlier still names
 * the old manager.
 */
#include "pages/downloads/download_pages_context.h"

#include "connection/adb/adb_device.h"
#include "connection/socket/device_connection_manager.h"
#include "services/download/download_manager.h"

namespace kesto::pages {

namespace {

kesto::services::DownloadManager* g_manager = nullptr;
std::function<bool()> g_phoneReady;

bool ProgramPhoneReady() {
    auto device = kesto::connection::AdbDeviceList::getInstance().getFirstDevice();
    // An adb device in another status does not settle the matter: the socket link is still asked.
    if (device && device->GetStatus() == 6) return true;
    return kesto::connection::DeviceConnectionManager::getInstance().IsConnected();
}

}  // namespace

kesto::services::DownloadManager& PagesDownloadManager() {
    return g_manager ? *g_manager : *kesto::services::DownloadManager::GetInstance();
}

void SetPagesDownloadManager(kesto::services::DownloadManager* manager) { g_manager = manager; }

bool IsPhoneReady() { return g_phoneReady ? g_phoneReady() : ProgramPhoneReady(); }

void SetPhoneReadyProbe(std::function<bool()> probe) { g_phoneReady = std::move(probe); }

}  // namespace kesto::pages
