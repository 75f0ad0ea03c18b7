/*
 * Supplies the two functions through which a cloud SMS run reaches the phone. One copies the
 * cached messages into a list of values; the other sends one restore batch over the link and
 * passes the phone's progress replies on to the run. The connection manager is captured by
 * reference, so it must outlive the returned object.
 */
#include "cloud/messagebackup/cloud_sms_phone_link.h"

#include <memory>

#include "connection/socket/device_connection_manager.h"
#include "phonedata/cache/sms_db_operator.h"
#include "phonedata/sms/sms_protocol.h"

namespace kesto::cloud {
namespace {

class RestoreProgress : public phonedata::IRestoreUpdater {
public:
    explicit RestoreProgress(CloudSms& run) : run_(run) {}
    void updateProgress(phonedata::MessageRestoreResponse* response) override {
        if (response) run_.UpdateProgress(response->GetStart(), response->GetTotal(), response->GetCount());
    }

private:
    CloudSms& run_;
};

}  // namespace

CloudSmsPhone PhoneLinkCloudSmsPhone(connection::DeviceConnectionManager& link) {
    CloudSmsPhone phone;
    phone.readCache = [] {
        std::vector<std::unique_ptr<phonedata::SmsInfo>> rows;
        // Without a cache instance the list stays empty, just as for a cache without messages.
        if (auto* cache = phonedata::SmsDBOperator::GetInstance()) cache->queryAll(rows);
        std::vector<phonedata::SmsInfo> list;
        list.reserve(rows.size());
        for (const auto& row : rows) {
            if (row) list.push_back(*row);
        }
        return list;
    };
    phone.restore = [&link](const std::string& meta, const std::string& content, CloudSms& run) {
        // The processor gets this object's address, so it must be declared before it.
        RestoreProgress progress(run);
        // The restore request is the one request whose texts travel in the PC's narrow text
        // (GB18030), exactly as the batch was built.
        phonedata::CSmsRestoreCommand command(meta, content);
        phonedata::SmsRestoreProcessor processor(&progress);
        link.DoRequest(&command, &processor);
        return static_cast<int>(processor.GetErrorCode());
    };
    return phone;
}

}  // namespace kesto::cloud
