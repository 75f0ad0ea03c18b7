/*
 * Turns contacts packets into calls on a detachable handler. Process builds a response from the
 * meta, lets Decode add the content if there is some, and passes the result on if a handler is
 * attached. The constructor has to run before Decode, because the add and group decoders test the
 * success flag it read from the meta. Command sync passes both parts on as text, and data sync
 * parses the meta but hands over the content as it came.
 */
#include "phonedata/contacts/contacts_processors.h"

#include "foundation/log.h"
#include "phonedata/contacts/contact_json.h"

namespace kesto::phonedata {

namespace {

int32_t ReplyInt(json::Object& o, const char* key) { return JsonToInt32(o[key].AsNumber()); }
std::string ReplyStr(json::Object& o, const char* key) { return o[key].AsString().Value(); }

std::unique_ptr<ContactGroup> ReadGroup(json::Object& o) {
    auto group = std::make_unique<ContactGroup>();
    group->groupId = ReplyInt(o, "id");
    group->accountName = ReplyStr(o, "account_name");
    group->accountType = ReplyStr(o, "account_type");
    group->version = ReplyInt(o, "version");
    group->title = ReplyStr(o, "title");
    group->visible = o["visible"].AsBoolean().Value() ? 1 : 0;
    return group;
}

}  // namespace

// Both parts have to be empty. A packet with meta alone goes on, so the processors that decode
// content test it again before calling Decode.
bool IsEmptyContactsPacket(const std::string& meta, const std::string& content) {
    if (!meta.empty() || !content.empty()) return false;
    KLOG_DEBUG("meta or content data is empty!");
    return true;
}

// ---- decoders ----

ContactsGetAllResponse::ContactsGetAllResponse(const std::string& meta) {
    json::Object o = ParseJsonObject(meta);
    total = ReplyInt(o, "total");
    count = ReplyInt(o, "count");
    start = ReplyInt(o, "start");
    for (auto& element : Elements(o["group"].AsArray())) groups.push_back(ReadGroup(element.AsObject()));
}

void ContactsGetAllResponse::Decode(const std::string& content) {
    // Makes a second Decode replace the contacts; figures and groups come from the constructor and
    // stay.
    contacts.clear();
    json::Array array = ParseJsonArray(content);
    for (auto& element : Elements(array))
        contacts.push_back(DecodePhoneContactObject(element.AsObject(), PhoneContactForm::kList));
}

ContactsDeleteResponse::ContactsDeleteResponse(const std::string& meta) {
    json::Object o = ParseJsonObject(meta);
    success = ReplyInt(o, "success") == 1;
}

void ContactsDeleteResponse::Decode(const std::string& content) {
    json::Object o = ParseJsonObject(content);
    // In the content "success" is an array of items, while in the meta the same key is a number;
    // the success flag is not touched here.
    for (auto& element : Elements(o["success"].AsArray())) {
        const json::Object& item = element.AsConstObject();  // an element that is no object fails
        const auto id = item.Find("id");
        // An item without an id still adds a 0, so contactIds keeps one entry per array element,
        // in array order.
        contactIds.push_back(id == item.End() ? 0
                                              : JsonToInt32(json::UnknownElement(id->element).AsNumber()));
    }
    const int32_t total = ReplyInt(o, "total");
    const int32_t startAt = ReplyInt(o, "start");
    const int32_t pageCount = ReplyInt(o, "count");
    // Widened to 64 bits so that the sum cannot overflow. With start 40 and count 10, a total of
    // 50 gives true and 60 gives false.
    lastPage = total == int64_t{startAt} + pageCount;
}

ContactsAddResponse::ContactsAddResponse(const std::string& meta) {
    json::Object o = ParseJsonObject(meta);
    success = ReplyInt(o, "success") == 1;
    if (!success) message = ReplyStr(o, "message");
    isAdd = ReplyStr(o, "mode") == "add";
}

void ContactsAddResponse::Decode(const std::string& content) {
    // The content of a failed reply is not parsed, and contact stays null.
    if (!success) return;
    json::Object o = ParseJsonObject(content);
    contact = DecodePhoneContactObject(o, PhoneContactForm::kAddReply);
}

ContactsAddGroupResponse::ContactsAddGroupResponse(const std::string& meta) {
    json::Object o = ParseJsonObject(meta);
    success = ReplyInt(o, "success") == 1;
    if (!success) message = ReplyStr(o, "message");
}

void ContactsAddGroupResponse::Decode(const std::string& content) {
    if (!success) return;
    json::Object o = ParseJsonObject(content);
    json::Object& add = o["add"].AsObject();
    // Leaves group null although success is true, so a receiver has to test the pointer as well as
    // the flag.
    if (add.Empty()) return;
    group = ReadGroup(add);
    group->accountId = 0;
}

// ---- processors ----

void ContactsListProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta,
                                    const std::string& content) {
    if (IsEmptyPacket(meta, content)) return;
    // Lives on the stack: the handler's pointer is good only until the callback returns, so
    // records to be kept must be moved out by then.
    ContactsGetAllResponse response(meta);
    if (!content.empty()) response.Decode(content);
    // Loaded once into a local, so a Detach between the test and the call cannot turn the pointer
    // null.
    if (auto* handler = GetHandler()) {
        // The last page goes to OnGetAllContactsFinished alone, so a handler has to take contacts
        // in both callbacks. With total 100, start 80 and count 20 make the last page.
        if (response.IsLastPage()) {
            handler->OnGetAllContactsFinished(&response);
        } else {
            handler->OnGetAllContactsPage(&response);
        }
    }
}

void ContactsAddProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta,
                                   const std::string& content) {
    if (IsEmptyPacket(meta, content)) return;
    // On the heap because the handler takes ownership; with no handler it is freed on return.
    // Failed replies are delivered too.
    auto response = std::make_unique<ContactsAddResponse>(meta);
    if (!content.empty()) response->Decode(content);
    if (auto* handler = GetHandler()) handler->OnContactAdded(std::move(response));
}

void ContactsDeleteProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta,
                                      const std::string& content) {
    if (IsEmptyPacket(meta, content)) return;
    KLOG_DEBUG("ContactsDeleteProcessor received %zu bytes of content", content.size());
    ContactsDeleteResponse response(meta);
    if (!content.empty()) response.Decode(content);
    if (auto* handler = GetHandler()) handler->OnContactsDeleted(&response);
    // A JSON error leaves by exception earlier, so such a packet brings neither the callback nor
    // this mark.
    SetFinished(true);
}

void ContactsRestoreProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta,
                                       const std::string& content) {
    // The other processors return silently on an empty packet; this one reports a failure with
    // zero figures and marks itself finished.
    if (IsEmptyPacket(meta, content)) {
        if (auto* handler = GetHandler()) handler->OnContactsRestoreStatus(false, 0, 0, 0);
        SetFinished(true);
        return;
    }
    json::Object o = ParseJsonObject(meta);
    const int32_t total = ReplyInt(o, "total");
    const int32_t count = ReplyInt(o, "count");
    const int32_t start = ReplyInt(o, "start");
    if (auto* handler = GetHandler()) handler->OnContactsRestoreStatus(true, start, count, total);
    SetFinished(true);
}

void ContactsCommandSyncProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta,
                                           const std::string& content) {
    if (IsEmptyPacket(meta, content)) return;
    if (auto* handler = GetHandler()) handler->OnCommandSync(meta, content);
    SetFinished(true);
}

void ContactsDataSyncProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta,
                                        const std::string& content) {
    if (IsEmptyPacket(meta, content)) return;
    json::Object o = ParseJsonObject(meta);
    const int32_t mode = ReplyInt(o, "mode");
    const int32_t total = ReplyInt(o, "total");
    const int32_t count = ReplyInt(o, "count");
    const int32_t start = ReplyInt(o, "start");
    if (auto* handler = GetHandler()) {
        // Any mode other than 0 counts as an update.
        if (mode == 0) {
            handler->OnContactsAdded(content);
        } else {
            handler->OnContactsUpdated(content);
        }
    }
    // Set with or without a handler. For a total of 90, start 30 and count 30 give false, start 60
    // and count 30 give true.
    SetFinished(total == int64_t{count} + start);
}

void ContactsGroupProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta,
                                     const std::string& content) {
    if (IsEmptyPacket(meta, content)) return;
    ContactsAddGroupResponse response(meta);
    if (!content.empty()) response.Decode(content);
    // Runs for failures too; the group is then null, and the reply's message is not passed on.
    if (auto* handler = GetHandler()) handler->OnGroupAdded(response.success, std::move(response.group));
    SetFinished(true);
}

}  // namespace kesto::phonedata
