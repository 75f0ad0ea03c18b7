/*
 * Converts between the phone's SMS packets and the program's records, in both directions. Incoming
 * text goes to a processor's Process, which parses it through ReadSms and ReadIds and hands the
 * result to its handler, if one is set. The list, send and restore processors then mark themselves
 * finished; those for pushed results do not. Outgoing requests are built as JSON text, and the
 * list request is written in pieces whose total length is computed before the first one is
 * written, so the size arithmetic and the writing code must agree byte for byte.
 */
#include "phonedata/sms/sms_protocol.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "foundation/json/elements.h"
#include "foundation/json/number_text.h"
#include "foundation/log.h"
#include "phonedata/contacts/contact_json.h"

namespace kesto::phonedata {

namespace {

int32_t Int(json::Object& o, const char* key) { return JsonToInt32(o[key].AsNumber()); }
std::string Str(json::Object& o, const char* key) { return o[key].AsString().Value(); }

// The key strings belong to the wire format and do not always match the field names: "Content"
// fills body and "RepPathParent" fills replyPathPresent. SmsObjectJson writes the same keys, so a
// key changed here has to change there too.
std::unique_ptr<SmsInfo> ReadSms(json::Object& o) {
    auto r = std::make_unique<SmsInfo>();
    r->id = Int(o, "Id");
    r->address = Str(o, "Address");
    r->person = Int(o, "Person");
    // Taken as the number's own value instead of through JsonToInt32, because a date above
    // 2,147,483,647 would not fit in 32 bits.
    r->sentDate = o["SentDate"].AsNumber().Value();
    r->protocol = Int(o, "Protocol");
    r->read = Int(o, "Read");
    r->status = Int(o, "Status");
    r->type = Int(o, "Type");
    r->replyPathPresent = Int(o, "RepPathParent");
    r->subject = Str(o, "Subject");
    r->body = Str(o, "Content");
    r->serviceCenter = Str(o, "ServiceCenter");
    r->locked = Int(o, "Locked");
    return r;
}

// Appends to out without clearing it, as ReadRecords does, so the caller decides whether results
// accumulate.
void ReadIds(json::Array& array, std::vector<int32_t>& out) {
    for (auto& element : Elements(array)) out.push_back(Int(element.AsObject(), "Id"));
}

void ReadRecords(json::Array& array, std::vector<std::unique_ptr<SmsInfo>>& out) {
    for (auto& element : Elements(array)) out.push_back(ReadSms(element.AsObject()));
}

// The sort is stable: records with the same sentDate keep the order in which the phone listed
// them.
void SortNewestFirst(std::vector<std::unique_ptr<SmsInfo>>& records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a->sentDate > b->sentDate; });
}

// Counts a packet as empty only when both parts are missing. With just one of them present the
// caller goes on, and must cope with the other being empty.
bool IsEmptyPacket(const std::string& meta, const std::string& content, const char* line) {
    if (!meta.empty() || !content.empty()) return false;
    KLOG_DEBUG("%s", line);
    return true;
}

}  // namespace

// The three lists are appended to, not replaced, so decoding twice into one object would mix two
// pages. MessageProcessor makes a new response for each packet.
void MessageResponse::Decode(const std::string& content) {
    json::Object o = ParseJsonObject(content);
    total = Int(o, "total");
    sequence = Int(o, "sequence");
    ReadIds(o["del_sms_array"].AsArray(), deletedIds);
    ReadRecords(o["chg_sms_array"].AsArray(), changed);
    ReadRecords(o["new_sms_array"].AsArray(), added);
}

// The progress numbers come from the meta text alone, which is why this class's Decode has nothing
// to do.
MessageRestoreResponse::MessageRestoreResponse(const std::string& meta) {
    json::Object o = ParseJsonObject(meta);
    total_ = Int(o, "total");
    count_ = Int(o, "count");
    start_ = Int(o, "start");
}

std::unique_ptr<SmsInfo> ReadSmsObject(const std::string& objectText) {
    json::Object o = ParseJsonObject(objectText);
    return ReadSms(o);
}

namespace {

// The text json::Writer gives for the array of {"Id", "Date", "Read"} objects, written straight
// from the keys (built as objects first, a list of 80,000 took some 30 MiB).
constexpr std::string_view kListOpen = "[\n";
constexpr std::string_view kKeyId = "\t{\n\t\t\"Id\" : ";
constexpr std::string_view kKeyDate = ",\n\t\t\"Date\" : ";
constexpr std::string_view kKeyRead = ",\n\t\t\"Read\" : ";
// Differs from kKeyLast by the comma alone: 5 bytes against 4. The constructor's size formula
// depends on that difference.
constexpr std::string_view kKeyNext = "\n\t},\n";
constexpr std::string_view kKeyLast = "\n\t}\n";
constexpr std::string_view kListClose = "]";
constexpr std::string_view kEmptyList = "[]";

void AppendListKey(std::string& text, const SmsListKey& key, bool last) {
    text += kKeyId;
    json::AppendNumber(text, key.id);
    text += kKeyDate;
    json::AppendNumber(text, key.sentDate);
    text += kKeyRead;
    json::AppendNumber(text, key.read);
    text += last ? kKeyLast : kKeyNext;
}

}  // namespace

// Computes the exact length of the whole text without building it, so that Size() can answer
// before a piece has been written. Any change to the literals or to AppendListKey must keep this
// sum equal to what Next produces.
SmsListRequestText::SmsListRequestText(std::vector<SmsListKey> stored, size_t pieceBytes)
    : stored_(std::move(stored)), pieceBytes_(std::max<size_t>(pieceBytes, 1)) {
    if (stored_.empty()) {
        size_ = kEmptyList.size();
        return;
    }
    constexpr size_t kFixed = kKeyId.size() + kKeyDate.size() + kKeyRead.size() + kKeyNext.size();
    // kFixed charges each key for the longer kKeyNext, so the comma missing after the last key is
    // taken off once here. With one key whose three numbers have one digit each: 2 + 1 - 1 = 2,
    // then 43 + 3, giving 48 bytes.
    size_ = kListOpen.size() + kListClose.size() - (kKeyNext.size() - kKeyLast.size());
    for (const SmsListKey& key : stored_)
        size_ += kFixed + json::NumberTextLength(key.id) + json::NumberTextLength(key.sentDate) +
                 json::NumberTextLength(key.read);
}

// Replaces piece with the next part of the text and returns true, including for the last part. The
// call after that leaves piece empty and returns false. An empty list still gives one piece, "[]".
bool SmsListRequestText::Next(std::string& piece) {
    piece.clear();
    if (done_) return false;
    if (stored_.empty()) {
        piece = kEmptyList;
        done_ = true;
        return true;
    }
    // The smaller of the two limits is used because SmsListRequestJson passes SIZE_MAX: adding 128
    // to that would wrap around, and a short list needs no full-size buffer.
    piece.reserve(static_cast<size_t>(std::min<uint64_t>(pieceBytes_, size_)) +
                  128);  // a key overshoots by < 128
    if (!opened_) {
        piece += kListOpen;
        opened_ = true;
    }
    // At least one key a piece, then keys while the piece is short.
    const size_t first = next_;
    // The length is tested before a key is added, so keys are never split and a piece may run past
    // the limit. With a limit of 100 and keys of 60 bytes, the first piece holds 2 + 60 = 62,
    // takes a second key to reach 122 and stops; the next call resumes at the third key.
    for (; next_ < stored_.size() && (next_ == first || piece.size() < pieceBytes_); ++next_)
        AppendListKey(piece, stored_[next_], next_ + 1 == stored_.size());
    if (next_ == stored_.size()) {
        piece += kListClose;
        done_ = true;
    }
    return true;
}

// With SIZE_MAX as the limit the length test never ends the piece, so a single Next call yields
// the complete text.
std::string SmsListRequestJson(const std::vector<SmsListKey>& stored) {
    SmsListRequestText pieces(stored, SIZE_MAX);
    std::string text;
    pieces.Next(text);
    return text;
}

// Keeps the order of the ids and any duplicates. With batch 50, 120 ids give arrays of 50, 50 and
// 20.
std::vector<std::string> IdBatchesJson(const std::vector<int32_t>& ids, size_t batch) {
    std::vector<std::string> out;
    json::Array array;
    for (size_t i = 0; i < ids.size(); ++i) {
        json::Object o;
        o["Id"] = json::Number(ids[i]);
        array.Insert(o);
        // The second test flushes a last batch that is not full. As the check follows the insert,
        // no empty array is written, and a batch of 0 acts like 1.
        if (array.Size() >= batch || i + 1 == ids.size()) {
            out.push_back(WriteJson(array));
            array = json::Array();
        }
    }
    return out;
}

std::string SmsSendJson(const std::string& utf8Address, const std::string& utf8Text) {
    json::Object o;
    o["To"] = json::String(utf8Address);
    o["Msg"] = json::String(utf8Text);
    return WriteJson(o);
}

std::string SmsObjectJson(const SmsInfo& r) {
    json::Object o;
    o["Id"] = json::Number(r.id);
    o["Address"] = json::String(r.address);
    o["Person"] = json::Number(r.person);
    o["SentDate"] = json::Number(r.sentDate);
    o["Protocol"] = json::Number(r.protocol);
    o["Read"] = json::Number(r.read);
    o["Status"] = json::Number(r.status);
    o["Type"] = json::Number(r.type);
    o["RepPathParent"] = json::Number(r.replyPathPresent);
    o["Subject"] = json::String(r.subject);
    o["Content"] = json::String(r.body);
    o["ServiceCenter"] = json::String(r.serviceCenter);
    o["Locked"] = json::Number(r.locked);
    return WriteJson(o);
}

// Handles one page of the list reply; a list may take several pages, each arriving as its own
// call. With meta but no content, total and sequence both stay 0, so the handler gets an empty
// response and the request ends.
void MessageProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) {
    if (IsEmptyPacket(meta, content, "meta or content data is empty!")) return;
    MessageResponse response;
    if (!content.empty()) response.Decode(content);
    // The handler pointer is read once into a local, since Detach may set it to null between a
    // test and a second read. The response lives on this stack frame, so the handler must not keep
    // the pointer.
    if (ISmsUpdater* handler = GetHandler()) handler->UpdateSms(&response);
    // Comes after the handler call so that the last page has been handled before the request
    // counts as finished. With total 4, pages 1 to 3 leave it open.
    if (response.sequence == response.total) SetFinished(true);
}

// The reply is an array of the records the phone has queued for sending. Their ownership moves to
// the handler; without a handler they are freed here.
void SmsSendProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) {
    if (IsEmptyPacket(meta, content, "meta or content data is empty!")) return;
    std::vector<std::unique_ptr<SmsInfo>> queued;
    json::Array array = ParseJsonArray(content);
    ReadRecords(array, queued);
    SortNewestFirst(queued);
    if (ISmsSendCallback* handler = GetHandler()) handler->OnSendResult(std::move(queued));
    SetFinished(true);
}

// Uses the meta only, and finishes on the first packet that is not empty.
void SmsRestoreProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) {
    KLOG_DEBUG("Restore sms content : %s", meta.c_str());
    if (IsEmptyPacket(meta, content, "meta or content data is empty!")) return;
    MessageRestoreResponse response(meta);
    if (IRestoreUpdater* handler = GetHandler()) handler->updateProgress(&response);
    SetFinished(true);
}

// Reports one send result per push and does not mark the processor finished, since further results
// can follow.
void SmsSentProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) {
    // The push holds only an id and a result: no message text.
    KLOG_DEBUG("get the sent sms content : %s", content.c_str());
    if (IsEmptyPacket(meta, content, "meta and content data is empty!")) return;
    json::Object o = ParseJsonObject(content);
    const int32_t id = Int(o, "sms_id");
    const int32_t result = Int(o, "sent_result");
    if (ISmsSentCallback* handler = GetHandler()) handler->OnSmsSent(id, result);
}

// Added messages arrive as full records, but deleted and modified ones as ids only, so a handler
// that needs the new state of a modified message must get it elsewhere.
void SmsSyncProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) {
    // The content carries message bodies and addresses: only its size is logged.
    KLOG_DEBUG("get the sync sms content : %zu bytes", content.size());
    if (IsEmptyPacket(meta, content, "meta and content data is empty!")) return;
    auto data = std::make_unique<MessageSyncData>();
    json::Object o = ParseJsonObject(content);
    ReadRecords(o["new_sms_array"].AsArray(), data->added);
    SortNewestFirst(data->added);
    ReadIds(o["del_sms_array"].AsArray(), data->deletedIds);
    ReadIds(o["mod_sms_array"].AsArray(), data->modifiedIds);
    if (ISmsSyncCallback* handler = GetHandler()) handler->OnSmsSync(std::move(data));
}

// Any packet that arrives counts as the confirmation; neither part of it is looked at.
void MessageDeleteOKProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string, const std::string&) {
    if (ISmsDeleteCallback* handler = GetHandler()) handler->OnDeleteConfirmed();
}

}  // namespace kesto::phonedata
