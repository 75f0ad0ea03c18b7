/*
 * Declares the request and response messages exchanged with the passport. A concrete message
 * supplies its element name and a table pairing element names with pointers to its own strings,
 * while the two bases hold the common header fields and the shared XML reader and writer. Messages
 * that carry a user record also list the record's element names and expose the record through
 * Record(), and UserInfoField turns such a name into the matching string.
 */
#pragma once
// The passport's SOAP 1.1 messages: each request and response converts itself to and from one
// XML document "soap:Envelope" / "soap:Body" / <message name>.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kesto::cloud {

// The passport user's record (UTF-8 text as the passport sends it).
struct UserInfo {
    std::string UID;
    std::string UserID;
    std::string PassID;
    std::string MobileNumber;
    std::string EmailAddress;
    std::string NickName;
    std::string LastChangeTime;
    std::string ExpandParams;
    std::string ProvCode;
    std::string RegionCode;
    // Defaulted, so it compares all ten strings, and a field added to the struct joins the
    // comparison without further work.
    bool operator==(const UserInfo&) const = default;
};

class BasicLoginClientRequest {
public:
    virtual bool FromXml(const std::string& xml) = 0;
    virtual bool ToXml(std::string& xml) const = 0;

    std::string MSGID;
    std::string SystemTime;
    std::string Vesion;
    std::string SourceID;
    std::string AppId;
    std::string ClientVersion;

protected:
    // Protected and non-virtual: a message can't be deleted through a base pointer. The concrete
    // classes are final, so destroying them by their own type is complete.
    ~BasicLoginClientRequest() = default;
    using Fields = std::vector<std::pair<const char*, std::string*>>;
    // Own fields in element order; the header follows them.
    virtual Fields OwnFields() = 0;
    virtual std::vector<const char*> UserFields() const { return {}; }
    // Null means the request has no user record. An override returns a pointer into the message
    // itself, so it is valid only while that message lives.
    virtual UserInfo* Record() { return nullptr; }
    // Not const, because the pairs hold writable pointers to the members; the same table can
    // therefore serve for filling them and for reading them.
    Fields AllFields();
    virtual const char* Name() const = 0;
    bool ReadXml(const std::string& xml);
    bool WriteXml(std::string& xml) const;
};

class BasicLoginClientResponse {
public:
    virtual bool FromXml(const std::string& xml) = 0;
    virtual bool ToXml(std::string& xml) const = 0;

    std::string InResponseTo;
    std::string SystemTime;
    int ResultCode = -1;

    // Back to the built state: ResultCode -1, header empty, no user record.
    virtual void Reset();

protected:
    ~BasicLoginClientResponse() = default;
    using Fields = std::vector<std::pair<const char*, std::string*>>;
    virtual Fields OwnFields() = 0;
    // Element names of the user record's fields, empty for a message without one.
    virtual std::vector<const char*> UserFields() const { return {}; }
    // Two levels of absence: a null pointer means this kind of message has no record at all, while
    // a pointer to an empty optional means that it can carry one but holds none now.
    virtual std::optional<UserInfo>* Record() { return nullptr; }
    virtual const char* Name() const = 0;
    bool ReadXml(const std::string& xml);
    bool WriteXml(std::string& xml) const;
};

// Stringizes the class name into the XML element name, so renaming a class changes the message on
// the wire. The macro ends in a protected section, which is why each class opens "public:" again
// before its data.
#define KESTO_PASSPORT_MESSAGE(Class)                    \
public:                                                  \
    bool FromXml(const std::string& xml) override;       \
    bool ToXml(std::string& xml) const override;         \
                                                         \
protected:                                               \
    const char* Name() const override { return #Class; } \
    Fields OwnFields() override;

class AuthSelfClientRequest final : public BasicLoginClientRequest {
    KESTO_PASSPORT_MESSAGE(AuthSelfClientRequest)
public:
    std::string UserAccount, AuthType, Authdata, UserIp, Offset, ExpandParams;
};

class AuthSelfClientResponse final : public BasicLoginClientResponse {
    KESTO_PASSPORT_MESSAGE(AuthSelfClientResponse)
    std::vector<const char*> UserFields() const override;
    std::optional<UserInfo>* Record() override { return &userInfo; }

public:
    std::optional<UserInfo> userInfo;
    // Overridden because the base class can't see userInfo; without it a reused response could
    // keep the record of an earlier reply.
    void Reset() override;
};

class LogoutRequest final : public BasicLoginClientRequest {
    KESTO_PASSPORT_MESSAGE(LogoutRequest)
public:
    std::string PassID, UID, ExpandParams;
};

class LogoutResponse final : public BasicLoginClientResponse {
    KESTO_PASSPORT_MESSAGE(LogoutResponse)
public:
    std::string ExpandParams;
};

class UserInfoRequest final : public BasicLoginClientRequest {
    KESTO_PASSPORT_MESSAGE(UserInfoRequest)
    std::vector<const char*> UserFields() const override;
    // A plain record instead of an optional: this request always has one, with unset fields as
    // empty strings.
    UserInfo* Record() override { return &userInfo; }

public:
    UserInfo userInfo;
};

class UserInfoResponse final : public BasicLoginClientResponse {
    KESTO_PASSPORT_MESSAGE(UserInfoResponse)
    std::vector<const char*> UserFields() const override;
    std::optional<UserInfo>* Record() override { return &userInfo; }

public:
    std::optional<UserInfo> userInfo;
    void Reset() override;
};

class GetArtifactRequest final : public BasicLoginClientRequest {
    KESTO_PASSPORT_MESSAGE(GetArtifactRequest)
public:
    std::string UID, PassID;
};

class GetArtifactResponse final : public BasicLoginClientResponse {
    KESTO_PASSPORT_MESSAGE(GetArtifactResponse)
public:
    std::string Artifact, ExpandParams;
};

#undef KESTO_PASSPORT_MESSAGE

// The field of a user record named by its element name (null for an unknown name).
std::string* UserInfoField(UserInfo& info, const std::string& name);

}  // namespace kesto::cloud
