#pragma once
// The contact replies and pushes of the companion app (cmd 0x20): the callback interfaces, the
// response decoders and the seven processors that hand decoded replies on.
//
// Meta and content reach the processors as narrow "ANSI" text (their charset is "ansi"). JSON
// errors leave Process() as json::Exception (a request records them as error 2).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/socket/command_processor.h"
#include "phonedata/contacts/contact.h"
#include "phonedata/contacts/contact_group.h"

namespace kesto::phonedata {

inline constexpr int32_t kContactsCmd = 0x20;
inline constexpr int32_t kSubContactsList = 0x01;
inline constexpr int32_t kSubContactsAdd = 0x20;
inline constexpr int32_t kSubContactsDelete = 0x30;
inline constexpr int32_t kSubContactsRestore = 0x60;
inline constexpr int32_t kSubContactsVersionSync = 0x70;
inline constexpr int32_t kSubContactsDataSync = 0x71;
inline constexpr int32_t kSubContactsGroup = 0x80;

// ---- decoders ----

// One page of the phone's contacts list: paging figures and groups from the meta, contacts from
// the content. The response owns what it decoded; a receiver may take the records out.
class ContactsGetAllResponse : public kesto::connection::IResponseDecoder {
public:
    explicit ContactsGetAllResponse(const std::string& meta);
    void Decode(const std::string& content) override;
    bool IsLastPage() const { return int64_t{count} + start == total; }

    int32_t total = 0;
    int32_t count = 0;
    int32_t start = 0;
    std::vector<std::unique_ptr<ContactGroup>> groups;
    std::vector<std::unique_ptr<CContact>> contacts;
};

class ContactsDeleteResponse : public kesto::connection::IResponseDecoder {
public:
    explicit ContactsDeleteResponse(const std::string& meta);
    ContactsDeleteResponse(const ContactsDeleteResponse&) = default;
    void Decode(const std::string& content) override;
    std::vector<int32_t> GetContactIds() const { return contactIds; }

    bool success = false;
    bool lastPage = false;
    std::vector<int32_t> contactIds;
};

class ContactsAddResponse : public kesto::connection::IResponseDecoder {
public:
    explicit ContactsAddResponse(const std::string& meta);
    void Decode(const std::string& content) override;

    bool success = false;
    std::string message;
    std::unique_ptr<CContact> contact;  // decoded contact; the receiver takes it
    bool isAdd = false;
};

class ContactsAddGroupResponse : public kesto::connection::IResponseDecoder {
public:
    explicit ContactsAddGroupResponse(const std::string& meta);
    void Decode(const std::string& content) override;

    bool success = false;
    std::string message;
    std::unique_ptr<ContactGroup> group;  // the receiver takes it
};

// ---- callbacks ----

class IContactUpdater {
public:
    virtual void OnGetAllContactsPage(ContactsGetAllResponse* response) = 0;
    virtual void OnGetAllContactsFinished(ContactsGetAllResponse* response) = 0;
    virtual void OnContactsDeleted(ContactsDeleteResponse* response) = 0;
    // Ownership of the response passes to the callee.
    virtual void OnContactAdded(std::unique_ptr<ContactsAddResponse> response) = 0;
    virtual ~IContactUpdater() = default;
};

class IContactsDataSyncHandler {
public:
    virtual void OnContactsAdded(std::string json) = 0;
    virtual void OnContactsUpdated(std::string json) = 0;

protected:
    ~IContactsDataSyncHandler() = default;
};

class ICommandSyncHandler {
public:
    virtual void OnCommandSync(std::string name, std::string value) = 0;

protected:
    ~ICommandSyncHandler() = default;
};

class IGroupCallBack {
public:
    // Ownership of the group (may be null) passes to the callee.
    virtual void OnGroupAdded(bool success, std::unique_ptr<ContactGroup> group) = 0;

protected:
    ~IGroupCallBack() = default;
};

class IQueryContactsCallBack {
public:
    // Ownership of the contact passes to the callee.
    virtual void OnContactQueried(std::unique_ptr<CContact> contact) = 0;

protected:
    ~IQueryContactsCallBack() = default;
};

class IContactsRestoreCallBack {
public:
    virtual void OnContactsRestoreStatus(bool ok, int32_t start, int32_t count, int32_t total) = 0;
    virtual ~IContactsRestoreCallBack() = default;
};

// ---- processors ----

// Logs and returns true when a contacts packet carries nothing.
bool IsEmptyContactsPacket(const std::string& meta, const std::string& content);

// A contact processor (cmd 0x20, mimetype 1, version 1) for one subcommand, with a detachable
// handler. Each processor below adds only its Process.
template <typename Handler, int32_t Subcmd>
class ContactsProcessorBase : public kesto::connection::ICommandProcessor {
public:
    explicit ContactsProcessorBase(Handler* handler)
        : ICommandProcessor(kContactsCmd, Subcmd, 1, 1), handler_(handler) {}
    void Detach() override { handler_.store(nullptr); }
    Handler* GetHandler() const { return handler_.load(); }
    void SetHandler(Handler* handler) { handler_.store(handler); }

protected:
    static bool IsEmptyPacket(const std::string& meta, const std::string& content) {
        return IsEmptyContactsPacket(meta, content);
    }

private:
    std::atomic<Handler*> handler_;
};

class ContactsListProcessor : public ContactsProcessorBase<IContactUpdater, kSubContactsList> {
public:
    using ContactsProcessorBase::ContactsProcessorBase;
    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override;
};

class ContactsAddProcessor : public ContactsProcessorBase<IContactUpdater, kSubContactsAdd> {
public:
    using ContactsProcessorBase::ContactsProcessorBase;
    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override;
};

class ContactsDeleteProcessor : public ContactsProcessorBase<IContactUpdater, kSubContactsDelete> {
public:
    using ContactsProcessorBase::ContactsProcessorBase;
    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override;
};

class ContactsRestoreProcessor : public ContactsProcessorBase<IContactsRestoreCallBack, kSubContactsRestore> {
public:
    using ContactsProcessorBase::ContactsProcessorBase;
    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override;
};

class ContactsCommandSyncProcessor
    : public ContactsProcessorBase<ICommandSyncHandler, kSubContactsVersionSync> {
public:
    using ContactsProcessorBase::ContactsProcessorBase;
    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override;
};

class ContactsDataSyncProcessor
    : public ContactsProcessorBase<IContactsDataSyncHandler, kSubContactsDataSync> {
public:
    using ContactsProcessorBase::ContactsProcessorBase;
    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override;
};

class ContactsGroupProcessor : public ContactsProcessorBase<IGroupCallBack, kSubContactsGroup> {
public:
    using ContactsProcessorBase::ContactsProcessorBase;
    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override;
};

}  // namespace kesto::phonedata
