#pragma once
// The companion app's SMS protocol (cmd 0x30): request commands, the six reply/push processors,
// their handler interfaces and the decoded records. Texts reach the processors already converted
// to narrow "ANSI" text. Bodies and addresses are never logged here.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/bus/window_message_ids.h"
#include "connection/socket/command_processor.h"
#include "connection/socket/request_command.h"
#include "phonedata/cache/sms_info.h"

namespace kesto::phonedata {

inline constexpr int32_t kSmsCmd = 0x30;
inline constexpr int32_t kSmsSubList = 0x01;
inline constexpr int32_t kSmsSubSend = 0x20;
inline constexpr int32_t kSmsSubDelete = 0x30;
inline constexpr int32_t kSmsSubRestore = 0x60;
inline constexpr int32_t kSmsSubSent = 0x70;
inline constexpr int32_t kSmsSubSync = 0x80;
inline constexpr int32_t kSmsSubDeleteOk = 0x81;
inline constexpr int32_t kSmsSubModify = 0x90;

// Send result meaning "sent"; any other value is a failure.
inline constexpr int32_t kSmsSentOk = -1;

// lParam of ASYNC_UM_SMS_SENT_STATUS.
struct SmsSentStatus {
    int32_t id = 0;
    int32_t result = 0;
};

#define KESTO_SMS_REQUEST(Name, Sub)                                                                  \
    class Name : public kesto::connection::CRequestCommand {                                        \
    public:                                                                                         \
        Name(std::string meta, std::string content)                                                 \
            : CRequestCommand(kSmsCmd, Sub, kesto::connection::kMimeText, 1, std::move(meta),       \
                              std::move(content)) {}                                                \
    };
KESTO_SMS_REQUEST(CSmsCommand, kSmsSubList)
KESTO_SMS_REQUEST(CSmsSendCommand, kSmsSubSend)
KESTO_SMS_REQUEST(CSmsModifyCommand, kSmsSubModify)
#undef KESTO_SMS_REQUEST
using kesto::connection::CSmsDeleteCommand;
using kesto::connection::CSmsRestoreCommand;

// ---- decoded records ----

// One page of the phone's list reply.
class MessageResponse : public kesto::connection::IResponseDecoder {
public:
    void Decode(const std::string& content) override;

    std::vector<int32_t> deletedIds;
    std::vector<std::unique_ptr<SmsInfo>> changed;
    std::vector<std::unique_ptr<SmsInfo>> added;
    int32_t total = 0;
    int32_t sequence = 0;
};

// Progress of a restore, read from the reply's meta.
class MessageRestoreResponse : public kesto::connection::IResponseDecoder {
public:
    explicit MessageRestoreResponse(const std::string& meta);
    void Decode(const std::string&) override {}
    int32_t GetTotal() const { return total_; }
    int32_t GetCount() const { return count_; }
    int32_t GetStart() const { return start_; }

private:
    int32_t total_ = 0;
    int32_t count_ = 0;
    int32_t start_ = 0;
};

// A pushed change set.
struct MessageSyncData {
    std::vector<std::unique_ptr<SmsInfo>> added;  // newest sent date first
    std::vector<int32_t> deletedIds;
    std::vector<int32_t> modifiedIds;
};

// ---- JSON forms ----

std::unique_ptr<SmsInfo> ReadSmsObject(const std::string& objectText);
// The list request: [{"Id","Date","Read"}, ...] for the stored messages in order.
std::string SmsListRequestJson(const std::vector<SmsListKey>& stored);
// The same text written piece by piece as the request goes out: a list of 80,000 messages is 4.8 MB
// of text, held here as its 80,000 keys and a piece at a time.
class SmsListRequestText : public kesto::connection::IContentPieces {
public:
    explicit SmsListRequestText(std::vector<SmsListKey> stored, size_t pieceBytes = 64 * 1024);
    uint64_t Size() const override { return size_; }
    bool Next(std::string& piece) override;

private:
    std::vector<SmsListKey> stored_;
    size_t pieceBytes_;
    uint64_t size_ = 0;
    size_t next_ = 0;  // the next key to write
    bool opened_ = false;
    bool done_ = false;
};
// Batches of {"Id"} arrays of at most `batch` ids (an empty list gives none).
std::vector<std::string> IdBatchesJson(const std::vector<int32_t>& ids, size_t batch = 50);
// {"To","Msg"} with UTF-8 texts.
std::string SmsSendJson(const std::string& utf8Address, const std::string& utf8Text);
// The SMS object of one record (as the phone writes it), for the simulated phone and tests.
std::string SmsObjectJson(const SmsInfo& record);

// ---- handler interfaces ----

class ISmsUpdater {
public:
    virtual void UpdateSms(MessageResponse* response) = 0;

protected:
    ~ISmsUpdater() = default;
};

class ISmsSendCallback {
public:
    virtual void OnSendResult(std::vector<std::unique_ptr<SmsInfo>> queued) = 0;

protected:
    ~ISmsSendCallback() = default;
};

class ISmsSentCallback {
public:
    virtual void OnSmsSent(int32_t id, int32_t result) = 0;

protected:
    ~ISmsSentCallback() = default;
};

class ISmsSyncCallback {
public:
    virtual void OnSmsSync(std::unique_ptr<MessageSyncData> data) = 0;

protected:
    ~ISmsSyncCallback() = default;
};

class ISmsDeleteCallback {
public:
    virtual void OnDeleteConfirmed() = 0;

protected:
    ~ISmsDeleteCallback() = default;
};

class IRestoreUpdater {
public:
    virtual void updateProgress(MessageRestoreResponse* response) = 0;

protected:
    ~IRestoreUpdater() = default;
};

// ---- processors ----

template <typename Handler>
class SmsProcessorBase : public kesto::connection::ICommandProcessor {
public:
    SmsProcessorBase(int32_t subcmd, Handler* handler) : ICommandProcessor(kSmsCmd, subcmd, 1, 1), handler_(handler) {}
    void Detach() override { handler_.store(nullptr); }
    Handler* GetHandler() const { return handler_.load(); }
    void SetHandler(Handler* handler) { handler_.store(handler); }

private:
    std::atomic<Handler*> handler_;
};

class MessageProcessor : public SmsProcessorBase<ISmsUpdater> {
public:
    explicit MessageProcessor(ISmsUpdater* handler) : SmsProcessorBase(kSmsSubList, handler) {}
    void Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) override;
};

class SmsSendProcessor : public SmsProcessorBase<ISmsSendCallback> {
public:
    explicit SmsSendProcessor(ISmsSendCallback* handler) : SmsProcessorBase(kSmsSubSend, handler) {}
    void Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) override;
};

class SmsRestoreProcessor : public SmsProcessorBase<IRestoreUpdater> {
public:
    explicit SmsRestoreProcessor(IRestoreUpdater* handler) : SmsProcessorBase(kSmsSubRestore, handler) {}
    void Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) override;
};

class SmsSentProcessor : public SmsProcessorBase<ISmsSentCallback> {
public:
    explicit SmsSentProcessor(ISmsSentCallback* handler) : SmsProcessorBase(kSmsSubSent, handler) {}
    void Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) override;
};

class SmsSyncProcessor : public SmsProcessorBase<ISmsSyncCallback> {
public:
    explicit SmsSyncProcessor(ISmsSyncCallback* handler) : SmsProcessorBase(kSmsSubSync, handler) {}
    void Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) override;
};

class MessageDeleteOKProcessor : public SmsProcessorBase<ISmsDeleteCallback> {
public:
    explicit MessageDeleteOKProcessor(ISmsDeleteCallback* handler) : SmsProcessorBase(kSmsSubDeleteOk, handler) {}
    void Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) override;
};

}  // namespace kesto::phonedata
