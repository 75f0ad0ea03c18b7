#pragma once
// The program's record of one phone contact: raw id and version, display name, five lists of data
// items, note, group memberships, photo, sort key and search keys.
//
// Every text is narrow "ANSI" text (GB18030), as the phone link delivers it after conversion; the
// photo's file path is wide text. A contact belongs to one thread at a time; copies are deep.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/pinyin/pinyin.h"
#include "phonedata/contacts/search_keys.h"

namespace kesto::phonedata {

// One data item of a contact (a number, an address, an account, an organisation).
class Token {
public:
    Token() = default;
    Token(int32_t type, std::string label, std::string data, bool primary)
        : type(type), primary(primary), data(std::move(data)), label(std::move(label)) {}
    Token(const Token&) = default;
    Token& operator=(const Token&) = default;

    int32_t type = 0;
    bool primary = false;
    std::string data;
    std::string label;
};

// Items of one kind, in insertion order, owned by their contact.
using TokenList = std::vector<std::unique_ptr<Token>>;

struct GroupMembership {
    int32_t groupId = 0;
    std::string groupName;
};

// The photo of a contact and the file it was written to in the phone's contacts photo folder. The
// bytes live in the file: the photo keeps its path and byte count, not a copy of the bytes.
class CPhoto {
public:
    CPhoto() = default;
    // Writes the bytes (none when count is 0 or bytes is null) to the photo folder at once: to
    // "cid-<hash of the bytes>-<contact id>.bmp" (".jpg" when bmpFormat is false). The same bytes
    // always give the same name, so decoding a photo again writes no second file. A write failure
    // leaves the path empty.
    CPhoto(int32_t contactId, int32_t byteCount, const uint8_t* bytes, bool bmpFormat);
    CPhoto(const CPhoto&) = default;
    CPhoto& operator=(const CPhoto&) = default;
    virtual ~CPhoto() = default;

    const std::wstring& GetPath() const { return path_; }
    void SetPath(const std::wstring& path) { path_ = path; }
    bool IsValid() const { return contactId_ != -1; }
    int32_t GetContactId() const { return contactId_; }
    int32_t GetByteCount() const { return byteCount_; }

private:
    bool SaveToFile(const uint8_t* bytes, bool bmpFormat);

    int32_t contactId_ = -1;
    int32_t byteCount_ = 0;
    std::wstring path_;
};

class CContact {
public:
    CContact();
    CContact(const CContact& other);
    CContact& operator=(const CContact& other);
    CContact(CContact&&) noexcept = default;
    CContact& operator=(CContact&&) noexcept = default;
    virtual ~CContact();

    bool IsValid() const { return id_ != -1; }
    int32_t GetId() const { return id_; }
    void SetId(int32_t id) { id_ = id; }
    int32_t GetVersion() const { return version_; }
    void SetVersion(int32_t version) { version_ = version; }
    std::string GetName() const { return name_; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    std::string GetNote() const { return note_; }
    void SetNote(const std::string& note) { note_ = note; }
    std::string GetSortKey() const { return sortKey_; }
    const std::string& SortKey() const { return sortKey_; }
    // An empty text leaves the sort key unchanged.
    void SetSortKey(const std::string& key);
    // First byte of the sort key; '#' when it is empty.
    char GetSortLetter() const { return sortKey_.empty() ? '#' : sortKey_[0]; }
    bool GetMarkFlag() const { return markFlag_; }
    void SetMarkFlag(bool mark) { markFlag_ = mark; }

    CPhoto GetPhoto() const { return photo_ ? *photo_ : CPhoto(); }
    // Takes the photo only when its file exists; otherwise the contact keeps its own.
    void SetPhotoIfPresent(const CPhoto& photo);
    // False when the contact's photo names a file that is gone (true without a photo).
    bool PhotoFilePresent() const;
    // Set when the contact came with a photo whose file could not be written (a full disk): the
    // contact is then shown without it, and its snapshot row is not stored as current.
    bool PhotoNotStored() const { return photoNotStored_; }
    void SetPhotoNotStored(bool notStored) { photoNotStored_ = notStored; }

    TokenList& GetNumbers() { return numbers_; }
    TokenList& GetEmails() { return emails_; }
    TokenList& GetIms() { return ims_; }
    TokenList& GetAddresses() { return addresses_; }
    TokenList& GetOrganizations() { return organizations_; }
    const TokenList& GetNumbers() const { return numbers_; }
    const TokenList& GetEmails() const { return emails_; }
    const TokenList& GetIms() const { return ims_; }
    const TokenList& GetAddresses() const { return addresses_; }
    const TokenList& GetOrganizations() const { return organizations_; }
    // The contact becomes the owner of the item (null is ignored).
    void AddNumber(Token* token);
    void AddEmail(Token* token);
    void AddIm(Token* token);
    // These two remove trailing blanks from the item's data first.
    void AddAddress(Token* token);
    void AddOrganization(Token* token);

    const std::vector<GroupMembership>& GetGroups() const { return groups_; }
    // Ignored when the name is empty or the id negative.
    void AddGroup(int32_t groupId, const std::string& groupName);

    // Same name, same item values (ignoring type, label and order) and same note.
    bool IsSameAs(const CContact& other) const;

    // Spaced syllables with a capital first letter: the same for every contact.
    static const PinyinOptions& GetPinyinOptions() { return kPinyinOptions; }

    // Sort key and search keys from the display name and phone numbers.
    void BuildSortKey();
    void BuildSearchKeys();
    const std::vector<SearchKeyToken>& GetSearchKeys() const { return searchKeys_; }
    std::vector<SearchKeyToken>& GetSearchKeys() { return searchKeys_; }
    // The first key that matches the query (its match span set), or null.
    SearchKeyToken* FindSearchKey(const std::string& query);
    SearchKeyToken* FindSearchKey(const SearchQuery& query);

private:
    int32_t id_ = -1;
    int32_t version_ = 0;
    std::string name_;
    TokenList numbers_;
    TokenList emails_;
    TokenList ims_;
    TokenList addresses_;
    TokenList organizations_;
    std::string note_;
    bool markFlag_ = false;
    std::unique_ptr<CPhoto> photo_;  // null: the default photo
    bool photoNotStored_ = false;
    std::string sortKey_;
    static constexpr PinyinOptions kPinyinOptions{1, 1, 0, 0};
    std::vector<SearchKeyToken> searchKeys_;
    std::vector<GroupMembership> groups_;
};

// Appends the Chinese label of a phone-number type (1 to 20) to `text`; other codes add nothing.
void PhoneTypeToLabel(int32_t type, std::string& text);
// Removes the run of ' ' characters at the end of the text.
void TrimTrailingSpaces(std::string& text);

}  // namespace kesto::phonedata
