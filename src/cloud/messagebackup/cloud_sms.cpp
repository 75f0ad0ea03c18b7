#include "cloud/messagebackup/cloud_sms.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

#include "foundation/json/elements.h"
#include "foundation/json/writer.h"
#include "foundation/log.h"

namespace kesto::cloud {

CloudSms::CloudSms(std::string passId_, std::string artifact_, std::string phoneNumber_, CloudSmsPhone phone_)
    : passId(std::move(passId_)),
      artifact(std::move(artifact_)),
      phoneNumber(std::move(phoneNumber_)),
      phone(std::move(phone_)) {}

bool CloudSms::Login() {
    ThirdPartyLogin request;
    request.msisdn = passId;
    request.version = "12.27";
    request.clienttype = "455";
    request.pintype = "10";
    request.dycpwd = artifact;
    request.cpid = "87";
    ThirdPartyLoginResp response;
    if (!client.DoLogin(request, response, artifact)) {
        KLOG_DEBUG("NimbraClient::DoLogin() failed!");
        return false;
    }
    if (response.returnCode != 0) {
        KLOG_DEBUG("CloudSms::Login, rsp.resultCode=%d", response.returnCode);
        return false;
    }
    if (response.token.empty()) return false;
    authToken = response.authToken;
    account = response.account;
    return NimbraClient::BuildAuthorization("pc", account, authToken, client.Authorization());
}

bool CloudSms::Upload(addMultiMsg& batch, bool last, bool& refused) {
    addMultiMsgResp response;
    if (!client.AddMultiMsg(batch, response)) {
        KLOG_DEBUG("CloudSms::Backup, Http request error!");
        return false;
    }
    if (response.resultCode != 0) {
        KLOG_DEBUG(last ? "CloudSms::BackupSms, last part, rsp.resultCode=%d"
                        : "CloudSms::Backup, rsp.resultCode=%d",
                   response.resultCode);
        return false;
    }
    for (const auto& entry : response.rt.succMsgRtList)
        KLOG_DEBUG("CloudSms::Backup, SuccAddMsgRt:seq:%s", entry.seq.c_str());
    for (const auto& entry : response.rt.dupMsgRtList)
        KLOG_DEBUG("CloudSms::Backup, DupMsgRt:seq:%s", entry.seq.c_str());
    for (const auto& entry : response.rt.failMsgRtList) {
        KLOG_DEBUG("CloudSms::Backup, FailMsgRt:seq:%s, errorCode:%s", entry.seq.c_str(),
                   entry.errorCode.c_str());
        refused = true;
    }
    return true;
}

bool CloudSms::Backup(CloudSmsBackupCallback* callback) {
    const std::vector<phonedata::SmsInfo> list =
        phone.readCache ? phone.readCache() : std::vector<phonedata::SmsInfo>{};
    stop = false;
    if (list.empty()) {
        if (callback) callback->OnBackupProgress(0, 0);
        return false;
    }
    const int total = static_cast<int>(list.size());
    int done = 0;
    bool refused = false;
    addMultiMsg batch;
    for (const auto& sms : list) {
        if (stop) return false;
        batch.msgList.push_back(CloudSms::ToCloudMessage(sms, account, phoneNumber));
        if (batch.msgList.size() == kUploadBatch) {
            if (!Upload(batch, false, refused)) return false;
            batch = addMultiMsg{};
            done += kUploadBatch;
            if (callback && !stop) callback->OnBackupProgress(total, done);
        }
    }
    if (!batch.msgList.empty()) {
        const int n = static_cast<int>(batch.msgList.size());
        if (!Upload(batch, true, refused)) return false;
        done += n;
        if (callback && !stop) callback->OnBackupProgress(total, done);
    }
    return !refused && !stop;
}

namespace {

static_assert(CloudSms::kReadPage % CloudSms::kRestoreBatch == 0, "a page is whole restore batches");

// One page of a restore's reads: the reply, then what reading it gave.
struct ReadPage {
    bool fetched = false;
    std::string reply;
    bool read = false;  // set when the reading below is done
    bool ok = false;
    int resultCode = 0;
    int count = 0;
    int unread = 0;
    std::size_t messages = 0;
    std::vector<std::string> batches;  // the restore batches of its messages
};

// Reads pages on a few threads while the next ones are fetched; every page becomes its SMS
// records and those their restore batches, so nothing but the batches is kept.
class PageReaders {
public:
    explicit PageReaders(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    }
    ~PageReaders() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        queued_.notify_all();
        for (auto& thread : threads_) thread.join();
    }
    PageReaders(const PageReaders&) = delete;
    PageReaders& operator=(const PageReaders&) = delete;

    void Add(ReadPage& page) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(&page);
        }
        queued_.notify_one();
    }
    void Wait(const ReadPage& page) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return page.read; });
    }
    // A page that failed to arrive counts as done.
    bool IsDone(const ReadPage& page) {
        std::lock_guard lock(mutex_);
        return !page.fetched || page.read;
    }
    // The room of a read page's reply, for the next one: no fresh pages of memory per reply.
    std::string SpareReply() {
        std::lock_guard lock(mutex_);
        if (spare_.empty()) return {};
        std::string reply = std::move(spare_.back());
        spare_.pop_back();
        return reply;
    }

private:
    void Read(ReadPage& page) {
        getUniMsgResp response;
        std::vector<phonedata::SmsInfo> records;
        records.reserve(CloudSms::kReadPage);
        // Each message becomes its SMS record as it is read; none is kept in the reply.
        response.onMessage = [&records](UniMsg& message) {
            records.push_back(CloudSms::FromCloudMessage(message));
            return true;
        };
        page.ok = response.FromXml(page.reply);
        page.reply.clear();
        {
            std::lock_guard lock(mutex_);
            spare_.push_back(std::move(page.reply));
        }
        page.resultCode = response.resultCode;
        page.count = response.set.count;
        page.unread = response.set.unrdMsgSum;
        page.messages = records.size();
        if (!page.ok || page.resultCode != 0) return;
        for (std::size_t begin = 0; begin < records.size(); begin += CloudSms::kRestoreBatch) {
            page.batches.push_back(
                CloudSms::RestoreBatchJson(records, begin, std::min(records.size(), begin + CloudSms::kRestoreBatch)));
        }
    }

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            queued_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            if (closing_) return;
            ReadPage* page = queue_.front();
            queue_.pop_front();
            lock.unlock();
            Read(*page);
            lock.lock();
            page->read = true;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable done_;
    std::deque<ReadPage*> queue_;
    std::vector<std::string> spare_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

constexpr unsigned kPageReaders = 3;
constexpr std::size_t kPagesAhead = 8;  // pages fetched and not yet taken, at most

}  // namespace

bool CloudSms::Restore(CloudSmsRestoreCallback* callback) {
    restoreCallback = callback;
    stop = false;
    // Pages are read one after the other until a short one, as before. The next page is asked
    // for as soon as this one's list says it is full, while the pages are read on other threads;
    // pages are then taken in order, at most kPagesAhead fetched and not yet taken, and those
    // fetched past the first short one are dropped.
    std::deque<ReadPage> pages;  // declared before the readers: they finish first
    PageReaders readers(kPageReaders);
    std::size_t taken = 0;  // leading pages read and found full
    // 1: a full page, 0: the page that ends the reads, -1: the restore fails.
    auto take = [&](ReadPage& page) {
        if (!page.fetched) {
            KLOG_DEBUG("CloudSms::Restore, Http request error!");
            return -1;
        }
        readers.Wait(page);
        if (!page.ok) {
            KLOG_ERROR("failed to convert request from XML!");
            return -1;
        }
        if (page.resultCode != 0) {
            KLOG_DEBUG("CloudSms::Restore, rsp.resultCode=%d", page.resultCode);
            return -1;
        }
        KLOG_DEBUG("CloudSms::Restore, UniMsgSet:count=%d,unrdMsgSum=%d", page.count, page.unread);
        KLOG_DEBUG("CloudSms::Restore, UniMsgSet:msgLst.size=%d", static_cast<int>(page.messages));
        return page.messages == kReadPage ? 1 : 0;
    };
    bool fetching = true;
    for (;;) {
        // Take the pages read so far; wait for the next one when no more are to be fetched or
        // enough are fetched ahead of it.
        int state = 1;
        while (taken < pages.size() &&
               (!fetching || pages.size() - taken >= kPagesAhead || readers.IsDone(pages[taken]))) {
            if ((state = take(pages[taken])) != 1) break;
            ++taken;
        }
        if (state < 0) return false;
        if (state == 0) break;
        if (stop) return false;
        fetching = true;  // every page so far was full, whatever a list said
        const int before = static_cast<int>(pages.size()) * kReadPage;
        getUniMsg request;
        request.account = account;
        request.numFlg = 1;
        request.mType = 1;
        request.lType = "0";
        request.bNum = before + 1;
        request.eNum = before + kReadPage;
        request.impt = -1;
        ReadPage& page = pages.emplace_back();
        page.reply = readers.SpareReply();
        page.fetched = client.GetUniMsgReply(request, page.reply);
        fetching = page.fetched && getUniMsgResp::CountMessages(page.reply) == kReadPage;
        if (page.fetched) readers.Add(page);
    }
    if (stop) return false;
    std::vector<std::string> batches;
    std::size_t total = 0;
    for (std::size_t i = 0; i <= taken; ++i) {
        total += pages[i].messages;
        for (auto& batch : pages[i].batches) batches.push_back(std::move(batch));
    }
    return SendBatches(batches, total) == 0;
}

std::string CloudSms::RestoreBatchJson(const std::vector<phonedata::SmsInfo>& list, std::size_t begin,
                                       std::size_t end) {
    json::Array array;
    for (std::size_t i = begin; i < end; ++i) {
        const phonedata::SmsInfo& sms = list[i];
        json::Object object;
        object["Id"] = json::Number(0);
        object["Address"] = json::String(sms.address);
        object["Person"] = json::Number(sms.person);
        object["SentDate"] = json::Number(sms.sentDate);
        object["Protocol"] = json::Number(sms.protocol);
        object["Read"] = json::Number(sms.read);
        object["Status"] = json::Number(sms.status);
        object["Type"] = json::Number(sms.type);
        object["RepPathParent"] = json::Number(sms.replyPathPresent);
        object["Subject"] = json::String(sms.subject);
        object["Content"] = json::String(sms.body);
        object["ServiceCenter"] = json::String(sms.serviceCenter);
        object["Locked"] = json::Number(sms.locked);
        array.Insert(object);
    }
    std::ostringstream out;
    json::Writer::WriteArray(array, out);
    return out.str();
}

int CloudSms::RestoreToPhone(const std::vector<phonedata::SmsInfo>& list) {
    std::vector<std::string> batches;
    for (std::size_t begin = 0; begin < list.size(); begin += kRestoreBatch) {
        if (stop) break;
        batches.push_back(RestoreBatchJson(list, begin, std::min(list.size(), begin + kRestoreBatch)));
    }
    return SendBatches(batches, list.size());
}

int CloudSms::SendBatches(const std::vector<std::string>& batches, std::size_t total) {
    if (total == 0) {
        if (restoreCallback && !stop) restoreCallback->OnRestoreProgress(0, 0);
        return 0;
    }
    restoreTotal = static_cast<int>(total);
    const std::size_t count = (total + kRestoreBatch - 1) / kRestoreBatch;
    const std::string meta = std::to_string(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto begin = static_cast<int>(i * kRestoreBatch);
        if (stop || i >= batches.size()) return begin;
        if (!phone.restore || phone.restore(meta, batches[i], *this) != 0) return -1;
    }
    return 0;
}

void CloudSms::UpdateProgress(int start, int total, int count) {
    KLOG_DEBUG("CloudSms::updateProgress, start:%d, total:%d, count:%d", start, total, count);
    if (restoreCallback && !stop) restoreCallback->OnRestoreProgress(restoreTotal, start);
}

}  // namespace kesto::cloud
