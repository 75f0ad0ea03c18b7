/*
 * Keeps the phone's messages in a pointer cache beside the database table, and connects both to
 * the phone link and the page. List pages change the table and empty the cache, which stays so
 * until Reload reads the table back, while pushes and page actions change cache and table
 * together. The constructor registers three processors on "sms_channel", through which the phone's
 * answers reach this object. Record pointers handed out remain the manager's property, and how
 * long they last depends on how the record leaves the cache.
 */
#include "phonedata/sms/sms_db_manager.h"

#include <algorithm>
#include <map>

#include "connection/adb/adb_device.h"
#include "connection/socket/device_connection_manager.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "phonedata/cache/sms_db_operator.h"
#include "phonedata/contacts/contacts_manager.h"

namespace kesto::phonedata {

using kesto::connection::DeviceConnectionManager;

namespace {

std::mutex& InstanceMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<SmsDBManager>& Instance() {
    static std::unique_ptr<SmsDBManager> instance;
    return instance;
}

SmsDBOperator& Table() { return *SmsDBOperator::GetInstance(); }

// The result borrows the records: it is valid only while the owning vector keeps them, and has the
// same order.
std::vector<SmsInfo*> Raw(const std::vector<std::unique_ptr<SmsInfo>>& records) {
    std::vector<SmsInfo*> out;
    out.reserve(records.size());
    for (const auto& r : records) out.push_back(r.get());
    return out;
}

}  // namespace

SmsDBManager* SmsDBManager::GetInstance() {
    std::lock_guard<std::mutex> guard(InstanceMutex());
    auto& instance = Instance();
    if (!instance) instance = std::make_unique<SmsDBManager>(DeviceConnectionManager::getInstance());
    return instance.get();
}

// The instance is moved out under the mutex but destroyed after it is released, as `old` outlives
// the inner block. Callers of GetInstance are therefore not held up by the teardown; one that
// arrives during it gets a new manager.
void SmsDBManager::ReleaseInstance() {
    std::unique_ptr<SmsDBManager> old;
    {
        std::lock_guard<std::mutex> guard(InstanceMutex());
        old = std::move(Instance());
    }
}

SmsDBManager::SmsDBManager(DeviceConnectionManager& link, ContactsManager* contacts)
    : link_(link), contacts_(contacts) {
    // The cache file is the current phone's: with none known yet there is nothing to read.
    if (kesto::connection::AdbDeviceList::getInstance().hasCurrentSerial()) Table().queryAll(cache_);
    deleteTask_ = std::make_unique<SmsDeleteTask>(link_);
    // The processors come last: once added to the channel they may call in from its thread, and by
    // then the cache and the delete task must be in place.
    listProcessor_ = new MessageProcessor(this);
    sentProcessor_ = new SmsSentProcessor(this);
    syncProcessor_ = new SmsSyncProcessor(this);
    link_.AddProcessor(listProcessor_, "sms_channel");
    link_.AddProcessor(sentProcessor_, "sms_channel");
    link_.AddProcessor(syncProcessor_, "sms_channel");
}

SmsDBManager::~SmsDBManager() {
    // The processors go first so that no reply reaches a manager whose cache is being freed. The
    // lock is not yet held here, because a reply still being handled may need it to finish.
    for (kesto::connection::ICommandProcessor* p :
         std::initializer_list<kesto::connection::ICommandProcessor*>{listProcessor_, sentProcessor_, syncProcessor_})
        link_.RemoveProcessor(p, "sms_channel");  // detaches and deletes it while the channel holds it
    deleteTask_.reset();
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (SmsInfo* r : cache_) delete r;
    cache_.clear();
}

void SmsDBManager::SetMessageHandler(kesto::connection::IWindowsMessageHandler* handler) {
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        handler_ = handler;
    }
    deleteTask_->SetMessageHandler(handler);
}

// Posts are made under the lock, so a page that clears its handler as it goes waits for a post to
// it already under way.
void SmsDBManager::Post(int32_t code, intptr_t lParam) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (handler_) handler_->PostWindowMessage(WM_SMS_EVENT, code, lParam);
}

void SmsDBManager::Post(int32_t code, kesto::connection::WindowPayload payload) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (handler_) handler_->PostWindowMessage(WM_SMS_EVENT, code, std::move(payload));
}

// The table is read before the lock is taken, so other threads wait only for the swap. Every
// record pointer obtained earlier, from FindById, Search or Snapshot for example, is invalid
// afterwards, as both the cached and the retired records are freed.
void SmsDBManager::Reload() {
    std::vector<SmsInfo*> loaded;
    Table().queryAll(loaded);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (SmsInfo* r : cache_) delete r;
    cache_ = std::move(loaded);
    retired_.clear();
}

// The keys of the stored messages go along with the request. The return value is true in every
// case and says nothing about the phone's answer, which arrives separately.
bool SmsDBManager::RequestSmsList() {
    std::vector<SmsListKey> stored;
    Table().queryListKeys(stored);
    const std::string json = SmsListRequestJson(stored);
    CSmsCommand command("json", json);
    link_.ExecuteCommand(&command, "sms_channel");
    return true;
}

SmsInfo* SmsDBManager::FindById(int32_t id) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const int32_t index = IndexOfLocked(id);
    return index < 0 ? nullptr : cache_[index];
}

SmsInfo* SmsDBManager::GetAt(int32_t index) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return index >= 0 && index < static_cast<int32_t>(cache_.size()) ? cache_[index] : nullptr;
}

const std::vector<SmsInfo*>* SmsDBManager::GetAll() { return &cache_; }

// Only the pointers are copied. A record removed by DeleteById, RemoveAt or DeleteByIndexes is
// freed at once, so a snapshot taken before must not be used for it; one taken out by Clear or a
// push lasts until Reload.
std::vector<SmsInfo*> SmsDBManager::Snapshot() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return cache_;
}

// A body match saves the contact lookup. Otherwise the contact's name is searched, or the address
// when no contact has the number: if 555 belongs to "Ann", "Ann" finds the message but "555" does
// so only through the body. Matching is case-sensitive, and an empty text matches every message.
std::vector<SmsInfo*> SmsDBManager::Search(const std::wstring& text) {
    const std::string needle = kesto::UnicodeToAnsi(text);
    ContactsManager* contacts = contacts_ ? contacts_ : ContactsManager::GetInstance();
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::vector<SmsInfo*> out;
    for (SmsInfo* r : cache_) {
        if (r->body.find(needle) != std::string::npos) {
            out.push_back(r);
            continue;
        }
        const CContact contact = contacts->FindContactByNumber(r->address);
        const std::string& haystack = contact.GetId() != -1 ? contact.Name() : r->address;
        if (haystack.find(needle) != std::string::npos) out.push_back(r);
    }
    return out;
}

int32_t SmsDBManager::GetCount() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return static_cast<int32_t>(cache_.size());
}

int32_t SmsDBManager::GetIdAt(int32_t index) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return index >= 0 && index < static_cast<int32_t>(cache_.size()) ? cache_[index]->id : -1;
}

// The caller must hold lock_, and the index is good only until the lock is released or the cache
// changes. With duplicate ids the first record wins.
int32_t SmsDBManager::IndexOfLocked(int32_t id) const {
    for (size_t i = 0; i < cache_.size(); ++i)
        if (cache_[i]->id == id) return static_cast<int32_t>(i);
    return -1;
}

int32_t SmsDBManager::IndexOf(int32_t id) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return IndexOfLocked(id);
}

bool SmsDBManager::IsEmpty() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return cache_.empty();
}

// The row is deleted even when the id is not cached. The phone is not told; DeleteByIndexes is the
// call that also queues the ids for it.
void SmsDBManager::DeleteById(int32_t id) {
    Table().del(id);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const int32_t index = IndexOfLocked(id);
    if (index < 0) return;
    delete cache_[index];
    cache_.erase(cache_.begin() + index);
}

// The records are retired rather than deleted, so rows still pointing at them stay valid. The
// table is not touched.
void SmsDBManager::Clear() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (SmsInfo* r : cache_) retired_.emplace_back(r);
    cache_.clear();
}

void SmsDBManager::RemoveAt(int32_t index) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    KLOG_DEBUG("SmsDBManager::RemoveAt,index=%d,size=%d", index, static_cast<int>(cache_.size()));
    if (index < 0 || index >= static_cast<int32_t>(cache_.size())) return;
    Table().del(cache_[index]->id);
    delete cache_[index];
    cache_.erase(cache_.begin() + index);
}

void SmsDBManager::DeleteByIndexes(std::vector<int32_t> indexes) {
    if (indexes.empty()) return;
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::vector<int32_t> ids;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // Erasing from the highest index down keeps the lower ones valid: {4, 1, 4} becomes {1,
        // 4}, 4 goes first, and 1 still names the record the caller meant. A duplicate left in
        // would delete the record that had moved into the gap.
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
            if (*it < 0 || *it >= static_cast<int32_t>(cache_.size())) continue;
            ids.push_back(cache_[*it]->id);
            delete cache_[*it];
            cache_.erase(cache_.begin() + *it);
        }
    }
    if (ids.empty()) return;
    Table().del(ids);
    deleteTask_->QueueIds(ids);
    deleteTask_->Start();
}

bool SmsDBManager::SendSms(kesto::connection::IWindowsMessageHandler* window, const std::wstring& address,
                           const std::wstring& text) {
    if (address.empty() || text.empty()) return false;
    auto sender = std::make_shared<SmsSender>(link_, window);
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // The sender is listed before Send so that OnSmsSent can find it however soon the result
        // comes. The local shared_ptr keeps it alive through Send even if that result removes it
        // from the list.
        senders_.push_back(sender);
    }
    sender->Send(address, text);
    return true;
}

void SmsDBManager::OnSmsSent(int32_t id, int32_t result) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Sent or failed, as the phone files the message: the cache, its table (read back at the next
    // start) and an export all say so, and an export imported again matches the phone's copy.
    const int32_t type = result == kSmsSentOk ? 2 : 5;
    const int32_t index = IndexOfLocked(id);
    if (index >= 0) {
        cache_[index]->type = type;
        cache_[index]->status = result;
    } else {
        KLOG_DEBUG("not found the sent SMS in the cached dat! - %d", id);
    }
    // The row is updated even when the message is not in the cache, for instance between a list
    // update and the next Reload.
    Table().updateStatus(id, result, type);
    for (auto it = senders_.begin(); it != senders_.end(); ++it) {
        // Senders are asked in turn until one recognises the id. It is dropped once nothing of its
        // own is pending; the return right after the erase matters, since the iterator is then
        // invalid.
        if ((*it)->OnSent(id, result)) {
            if (!(*it)->HasPending()) senders_.erase(it);
            return;
        }
        KLOG_DEBUG("failed to process the sent SMS!");
    }
}

void SmsDBManager::MarkRead(std::vector<int32_t> ids) {
    if (ids.empty()) return;
    std::vector<CSmsModifyCommand> toSend;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        for (const int32_t id : ids) {
            const int32_t index = IndexOfLocked(id);
            if (index < 0) continue;
            cache_[index]->read = 1;
            Table().update(*cache_[index]);
        }
        // The batches are built from all the ids, including those skipped above because they are
        // not cached, so the phone is told about them too.
        for (auto& text : IdBatchesJson(ids, 50)) {
            KLOG_DEBUG("%s", text.c_str());
            modifyQueue_.emplace_back("json", std::move(text));
        }
        // Every queued batch goes out now, oldest first, so no read mark is held back.
        toSend = std::move(modifyQueue_);
        // A moved-from vector is only guaranteed to be in a valid state, so it is emptied
        // explicitly; a leftover command would be sent again by the next call.
        modifyQueue_.clear();
    }
    for (const auto& command : toSend) link_.ExecuteCommand(&command, "default");
}

// With a total of 3, page 1 clears the cache, each page writes its changes to the table, and page
// 3 posts the notification. Within a page deletions run before additions, so an id found in both
// ends up stored. The response keeps ownership of its records.
void SmsDBManager::UpdateSms(MessageResponse* response) {
    if (!response) return;
    if (response->sequence == 1) Clear();
    if (!response->deletedIds.empty()) Table().del(response->deletedIds);
    if (!response->changed.empty()) Table().update(Raw(response->changed));
    if (!response->added.empty()) Table().add(Raw(response->added));
    if (response->sequence == response->total) Post(ASYNC_UM_SMS_LIST_CHANGED, 1);
}

void SmsDBManager::OnSmsSync(std::unique_ptr<MessageSyncData> data) {
    if (!data) return;
    bool changed = false;
    auto removed = std::make_unique<std::vector<int32_t>>();
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        for (const int32_t id : data->modifiedIds) {
            const int32_t index = IndexOfLocked(id);
            // Messages already read are passed over, so a repeated push causes neither a table
            // write nor a notification.
            if (index < 0 || cache_[index]->read != 0) continue;
            cache_[index]->read = 1;
            Table().update(*cache_[index]);
            changed = true;
        }
    }
    if (changed) Post(ASYNC_UM_SMS_LIST_CHANGED, 1);
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        std::map<int32_t, int32_t> positions;
        for (size_t i = 0; i < cache_.size(); ++i) positions.emplace(cache_[i]->id, static_cast<int32_t>(i) + 1);
        for (auto it = data->deletedIds.rbegin(); it != data->deletedIds.rend(); ++it) {
            const auto found = positions.find(*it);
            if (found == positions.end()) {
                KLOG_DEBUG("SmsDBManager::OnSmsSync, sms id:%d not exist.", *it);
                continue;
            }
            // The map holds positions counted from 1, so one is taken off to get the cache index.
            // An id listed twice in the push yields the same index twice, which the sort and
            // unique below reduce to one.
            removed->push_back(found->second - 1);
        }
        std::sort(removed->begin(), removed->end());
        removed->erase(std::unique(removed->begin(), removed->end()), removed->end());
        for (auto it = removed->rbegin(); it != removed->rend(); ++it) {
            KLOG_DEBUG("SmsManager::OnSmsSync, index=%d", *it);
            SmsInfo* record = cache_[*it];
            cache_.erase(cache_.begin() + *it);
            Table().del(record->id);
            retired_.emplace_back(record);
        }
    }
    // The indexes are ascending and refer to the cache as it was before any of these removals. For
    // {2, 5} a receiver dropping rows one at a time must take 5 before 2.
    if (!removed->empty()) Post(ASYNC_UM_SMS_REMOVED, std::move(removed));
    // Additions come after the removal notice because they insert at the front and shift every
    // index; the other way round, the posted positions would not match the page's rows.
    AddNewSms(std::move(data->added));
}

void SmsDBManager::AddNewSms(std::vector<std::unique_ptr<SmsInfo>> records) {
    if (records.empty()) return;
    Table().add(Raw(records));
    auto list = std::make_unique<std::vector<SmsInfo*>>();
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // Each record goes to the front in turn, so {a, b} ends up as b, a in the cache while the
        // posted list stays a, b. The pointer is listed before release() empties the unique_ptr.
        // The list only borrows the records; the cache owns them from here on.
        for (auto& r : records) {
            list->push_back(r.get());
            cache_.insert(cache_.begin(), r.release());
        }
    }
    Post(ASYNC_UM_SMS_ADDED, std::move(list));
}

size_t SmsDBManager::PendingSenders() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return senders_.size();
}

}  // namespace kesto::phonedata
