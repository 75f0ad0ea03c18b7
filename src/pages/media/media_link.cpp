/*
 * Gives the media pages one place to get their phone link and export worker: the pointers in
 * g_link win, and a null one falls back to the process-wide object. Opening a phone file runs as a
 * one-file job on a detached thread.
 */
#include "pages/media/media_link.h"

#include "connection/adb/adb_device.h"
#include "connection/socket/device_connection_manager.h"
#include "foundation/folders/app_folders.h"
#include "phonedata/export/backup_thread.h"
#include "platform/os/threads.h"

#include <cmath>

namespace kesto::pages {

namespace {
MediaLink g_link;
}

// Copies bare pointers, so the installed objects must outlive their use by the pages.
void SetMediaLink(const MediaLink& link) { g_link = link; }

kesto::connection::DeviceConnectionManager& MediaConnection() {
    return g_link.link ? *g_link.link : kesto::connection::DeviceConnectionManager::getInstance();
}

kesto::phonedata::BackupThread& MediaBackup() {
    return g_link.backup ? *g_link.backup : *kesto::phonedata::BackupThread::GetInstance();
}

void OpenPhoneFileOnPc(const std::string& ansiPhonePath, double size) {
    kesto::phonedata::FileTransferJob job;
    job.files.push_back(ansiPhonePath);
    job.target = GetDeviceFileFolder(kesto::connection::AdbDeviceList::getInstance().getCurrentSerial());
    job.total = static_cast<uint64_t>(std::llround(size));
    job.openMediaOnly = true;
    // Looked up before the thread starts, so a later SetMediaLink cannot switch this job to
    // another worker.
    kesto::phonedata::BackupThread* worker = &MediaBackup();
    kesto::platform::StartLooseThread([worker, job = std::move(job)]() mutable { worker->Run(std::move(job)); });
}

}  // namespace kesto::pages
