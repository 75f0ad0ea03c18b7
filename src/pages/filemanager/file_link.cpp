/*
 * Holds the one link through which file requests are sent, starting as the phone link and
 * replaceable at run time.
 */
#include "pages/filemanager/file_link.h"

#include "connection/socket/device_connection_manager.h"

namespace kesto::pages {

namespace {

FileLink PhoneLink() {
    return FileLink{[] { return connection::DeviceConnectionManager::getInstance().IsConnected(); },
                    [](const connection::CRequestCommand& request, const std::string& channel) {
                        connection::DeviceConnectionManager::getInstance().ExecuteCommand(&request, channel);
                    }};
}

FileLink& Installed() {
    static FileLink link = PhoneLink();
    return link;
}

}  // namespace

const FileLink& CurrentFileLink() { return Installed(); }

// A link counts as empty when it has no send, even if connected is set. References from
// CurrentFileLink see the replacement.
void SetFileLink(FileLink link) { Installed() = link.send ? std::move(link) : PhoneLink(); }

}  // namespace kesto::pages
