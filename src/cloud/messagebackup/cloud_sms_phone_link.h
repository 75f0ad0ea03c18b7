#pragma once
// The phone side of a cloud SMS run over the phone link: the SMS cache of the connected phone and
// the SMS restore command with its progress replies.

#include "cloud/messagebackup/cloud_sms.h"

namespace kesto::connection {
class DeviceConnectionManager;
}

namespace kesto::cloud {

CloudSmsPhone PhoneLinkCloudSmsPhone(connection::DeviceConnectionManager& link);

}  // namespace kesto::cloud
