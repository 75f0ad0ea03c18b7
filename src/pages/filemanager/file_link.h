#pragma once
// Where the file manager's requests go: the phone link (DeviceConnectionManager), or what a test
// installs to record them.

#include <functional>
#include <string>

#include "connection/socket/request_command.h"

namespace kesto::pages {

struct FileLink {
    std::function<bool()> connected;
    std::function<void(const connection::CRequestCommand&, const std::string& channel)> send;
};

// The installed link, else the phone link.
const FileLink& CurrentFileLink();
// Installs a link (an empty one puts the phone link back).
void SetFileLink(FileLink link);

inline constexpr const char* kFileChannel = "file_channel";
inline constexpr const char* kFileTransmissionChannel = "file_transmission_channel";

}  // namespace kesto::pages
