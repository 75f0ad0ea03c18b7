#pragma once
// One cloud SMS backup or restore run: the service login, uploads of 10 cached messages at a time,
// reads of 200 stored messages at a time and restore batches of 50 to the phone.
//
// The phone's cache and the phone link are reached through the two functions of `CloudSmsPhone`,
// so the run can be driven by the dialogs' wiring and by tests alike. A cancelled run and a backup
// with messages the service refused report false.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "cloud/messagebackup/cloud_sms_mapping.h"
#include "cloud/messagebackup/nimbra_client.h"

namespace kesto::cloud {

class CloudSmsBackupCallback {
public:
    virtual void OnBackupProgress(int total, int count) = 0;

protected:
    ~CloudSmsBackupCallback() = default;
};

class CloudSmsRestoreCallback {
public:
    virtual void OnRestoreProgress(int total, int count) = 0;

protected:
    ~CloudSmsRestoreCallback() = default;
};

class CloudSms;

struct CloudSmsPhone {
    // Every cached SMS of the connected phone, newest first.
    std::function<std::vector<phonedata::SmsInfo>()> readCache;
    // Sends one SMS restore command (meta, JSON array content); the phone's progress replies are
    // handed to run.UpdateProgress. Returns the processor's error code (0 accepted).
    std::function<int(const std::string& meta, const std::string& content, CloudSms& run)> restore;
};

class CloudSms : public CloudSmsMapping {
public:
    static constexpr int kUploadBatch = 10;
    static constexpr int kReadPage = 200;
    static constexpr int kRestoreBatch = 50;

    CloudSms(std::string passId, std::string artifact, std::string phoneNumber, CloudSmsPhone phone);

    bool Login();
    bool Backup(CloudSmsBackupCallback* callback);
    bool Restore(CloudSmsRestoreCallback* callback);
    void Cancel() { stop = true; }
    // A restore-progress reply of the phone.
    void UpdateProgress(int start, int total, int count);
    // 0 all batches accepted, -1 phone link error, else the number of records taken before a stop.
    int RestoreToPhone(const std::vector<phonedata::SmsInfo>& list);

    // The JSON array of one restore batch.
    static std::string RestoreBatchJson(const std::vector<phonedata::SmsInfo>& list, std::size_t begin,
                                        std::size_t end);

private:
    bool Upload(addMultiMsg& batch, bool last, bool& refused);
    // Sends built restore batches of `total` records; returns as RestoreToPhone.
    int SendBatches(const std::vector<std::string>& batches, std::size_t total);

    std::string passId;
    std::string artifact;
    std::string phoneNumber;
    CloudSmsPhone phone;
    NimbraClient client;
    std::string authToken;
    std::string account;
    std::atomic<bool> stop{false};
    int restoreTotal = 0;
    CloudSmsRestoreCallback* restoreCallback = nullptr;
};

}  // namespace kesto::cloud
