#pragma once
// The phone link and the export worker the media pages use: the process-wide ones, unless a test
// installed its own before the pages were built.

#include <string>

namespace kesto::connection {
class DeviceConnectionManager;
}
namespace kesto::phonedata {
class BackupThread;
}

namespace kesto::pages {

struct MediaLink {
    kesto::connection::DeviceConnectionManager* link = nullptr;  // null: the process-wide manager
    kesto::phonedata::BackupThread* backup = nullptr;            // null: the process-wide worker
};

// Installs the link the media pages built from now on use (a default MediaLink puts the
// process-wide ones back). UI thread.
void SetMediaLink(const MediaLink& link);
kesto::connection::DeviceConnectionManager& MediaConnection();
kesto::phonedata::BackupThread& MediaBackup();

// Copies one phone file into the current phone's file folder on the PC on a detached worker,
// which opens the copy when it is a picture, video or song (by name and content) and shows it in
// its folder otherwise.
void OpenPhoneFileOnPc(const std::string& ansiPhonePath, double size);

}  // namespace kesto::pages
