#pragma once
// Phone information: the counts-and-properties reply and the storage reply to
// CCapGetPhoneInfoCommand, decoded into a PhoneInfoResponse for the phone summary page.

#include <string>

#include "connection/socket/command_processor.h"

namespace kesto::connection {

struct StorageFigures {
    int blockCount = 0;
    int blockSize = 0;
    int availableBlocks = 0;
    bool operator==(const StorageFigures&) const = default;
};

struct PhoneProperties {
    std::string phoneModel;
    std::string serialNo;
    std::string cpu;
    int ram = 0;
    int resolutionX = 0;
    int resolutionY = 0;
    std::string osVersion;
    std::string kernelVersion;
    std::string networkOperator;
    std::string networkType;
    std::string imei;
    std::string deviceIp;
};

struct PhoneItemCounts {
    int contacts = 0;
    int messages = 0;
    int apps = 0;
    int videos = 0;
    int music = 0;
    int unused = 0;
    int pictures = 0;
    int books = 0;
    bool operator==(const PhoneItemCounts&) const = default;
};

// Texts are in the narrow "ANSI" code page, as the rest of the program keeps them.
class PhoneInfoResponse : public IResponseDecoder {
public:
    StorageFigures internalStorage;
    StorageFigures externalStorage;
    StorageFigures sdStorage;
    PhoneProperties properties;
    PhoneItemCounts counts;

    // The storage reply (meta empty): figures, SD paths and the phone's address; posts 19156.
    void Decode(const std::string& content) override;
    // The counts and properties reply (meta not empty); posts 19037 per changed media count.
    void DecodePhoneInfo(const std::string& content);
    static void CompareCounts(const PhoneItemCounts& before, const PhoneItemCounts& after);
};

class IDeviceStorageUpdater {
public:
    virtual void UpdateStorageInfo(const PhoneInfoResponse& response) = 0;
    virtual void UpdatePhoneInfo(const PhoneInfoResponse& response) = 0;

protected:
    ~IDeviceStorageUpdater() = default;
};

class PhoneInfoProcessor : public ICommandProcessor {
public:
    explicit PhoneInfoProcessor(IDeviceStorageUpdater* callback);
    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override;
    void Detach() override;

private:
    std::mutex callbackLock_;
    IDeviceStorageUpdater* callback_;
};

// The phone's storage root paths from the last storage reply (copies, safe on any thread).
std::string PhoneSdRoot();
std::string PhoneSdExt();
void SetPhoneSdPaths(const std::string& root, const std::string& ext);

}  // namespace kesto::connection
