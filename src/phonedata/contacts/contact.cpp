/*
 * Builds and compares contacts from a phone and keeps their photos as files. A contact owns its
 * numbers, emails, IMs, addresses and organizations as lists of heap tokens, which the Add methods
 * take over and assignment copies one by one. A photo built from bytes writes them at once into
 * the current phone's photo folder and from then on is known by its path; an empty path means
 * there is no stored file. The contact's photo methods work from that path and look at the disk
 * each time they are asked.
 */
#include "phonedata/contacts/contact.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "connection/adb/adb_device.h"
#include "foundation/folders/app_folders.h"
#include "foundation/log.h"
#include "foundation/text/digest.h"
#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace kesto::phonedata {

namespace {

// Copies the tokens themselves, so the two lists share none. `to` is emptied first, so both
// arguments must not be the same list.
void CopyTokens(const TokenList& from, TokenList& to) {
    to.clear();
    to.reserve(from.size());
    for (const auto& token : from) to.push_back(std::make_unique<Token>(*token));
}

// Every item of `a` has an item of `b` with the same data.
bool SameTokenValues(const TokenList& a, const TokenList& b) {
    size_t found = 0;
    for (const auto& x : a) {
        for (const auto& y : b) {
            if (x->data == y->data) {
                ++found;
                break;
            }
        }
    }
    return found == a.size();
}

// Creates `temporary` for writing, private (0600) and new: a leftover of an earlier attempt (or
// a link put in its place) is removed first, and a missing folder is created once. -1 on failure.
int CreatePhotoPart(const std::filesystem::path& temporary) {
    // Each flag allows one repair, so the loop ends after at most three opens: for example a
    // missing folder, then a leftover file, then the final try.
    bool removed = false;
    bool madeFolder = false;
    for (;;) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) return fd;
        if (errno == EEXIST && !removed) {
            removed = true;
            ::unlink(temporary.c_str());
        } else if (errno == ENOENT && !madeFolder) {
            madeFolder = true;
            if (!kesto::platform::EnsurePrivateFolder(temporary.parent_path())) return -1;
        } else {
            return -1;
        }
    }
}

// write() may take fewer bytes than asked: if the first call takes 4,096 of 10,000, the next
// starts at offset 4,096 with 5,904 left. A call interrupted by a signal is repeated, and a result
// of 0 counts as failure so the loop can't spin.
bool WriteAllBytes(int fd, std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// Writes a private (0600) file through a temporary name, so the photo's name never holds part of
// the bytes. Not flushed to the disk: the photo folder is a cache that any sync fills again. The
// temporary file is created new rather than truncated (ext4 writes a truncated file out at its
// close), and the folder is only created when the file cannot be.
bool WritePhotoFile(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::path temporary = file;
    temporary += ".part";
    const int fd = CreatePhotoPart(temporary);
    if (fd < 0) return false;
    const bool written = WriteAllBytes(fd, bytes);
    // close() comes first in the condition so the descriptor is released even when the write
    // failed. The rename runs only after both succeeded, and it replaces an existing file of that
    // name in one step.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The size check catches items that only `b` has: with a = {x} and b = {x, y}, SameTokenValues
// alone would return true. The order of the items doesn't matter.
bool SameList(const TokenList& a, const TokenList& b) {
    return a.size() == b.size() && SameTokenValues(a, b);
}

}  // namespace

// ---- CPhoto ----

CPhoto::CPhoto(int32_t contactId, int32_t byteCount, const uint8_t* bytes, bool bmpFormat)
    : contactId_(contactId) {
    // byteCount_ must be set before SaveToFile, which takes the length from it. The positive check
    // also keeps a negative count from becoming a huge size_t. The result of the save is not
    // passed on, so a failed write shows only as an empty path.
    if (byteCount > 0 && bytes) {
        byteCount_ = byteCount;
        SaveToFile(bytes, bmpFormat);
    }
}

bool CPhoto::SaveToFile(const uint8_t* bytes, bool bmpFormat) {
    const std::string_view content(reinterpret_cast<const char*>(bytes), static_cast<size_t>(byteCount_));
    // The folder belongs to whichever phone is current at this moment, so a photo has to be built
    // while its own phone is still the current one.
    const std::wstring serial = kesto::connection::AdbDeviceList::getInstance().getCurrentSerial();
    const std::wstring folder = GetDeviceContactPhotoFolder(std::wstring_view(serial));
    // The contact id is part of the name, so two contacts with the same picture get separate
    // files.
    const std::string name =
        "cid-" + Sha256Hex(content) + "-" + std::to_string(contactId_) + (bmpFormat ? ".bmp" : ".jpg");
    const std::wstring path = folder + std::wstring(name.begin(), name.end());  // the name is ASCII
    const std::filesystem::path file = kesto::platform::FsPath(path);
    // The name is the hash of the bytes: an existing file of the same size already holds them.
    struct stat existing {};
    if (::stat(file.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        static_cast<uint64_t>(existing.st_size) == content.size()) {
        path_ = path;
        return true;
    }
    if (!WritePhotoFile(file, content)) {
        KLOG_ERROR("failed to write a contact photo file for contact %d", contactId_);
        path_.clear();
        return false;
    }
    path_ = path;
    return true;
}

// ---- CContact ----

CContact::CContact() = default;

// Runs the default constructor first so that assignment works on fully initialised members.
CContact::CContact(const CContact& other) : CContact() { *this = other; }

// Copies member by member, so a new field of CContact must be added here too or copies will lose
// it. The self check is needed because CopyTokens clears its target before reading the source.
CContact& CContact::operator=(const CContact& other) {
    if (this == &other) return *this;
    id_ = other.id_;
    version_ = other.version_;
    name_ = other.name_;
    note_ = other.note_;
    markFlag_ = other.markFlag_;
    photo_ = other.photo_ ? std::make_unique<CPhoto>(*other.photo_) : nullptr;
    photoNotStored_ = other.photoNotStored_;
    sortKey_ = other.sortKey_;
    CopyTokens(other.numbers_, numbers_);
    CopyTokens(other.emails_, emails_);
    CopyTokens(other.ims_, ims_);
    CopyTokens(other.addresses_, addresses_);
    CopyTokens(other.organizations_, organizations_);
    searchKeys_ = other.searchKeys_;
    groups_ = other.groups_;
    return *this;
}

CContact::~CContact() = default;

// An empty key is ignored, so a sort key set earlier survives.
void CContact::SetSortKey(const std::string& key) {
    if (!key.empty()) sortKey_ = key;
}

// Keeps the contact's present photo unless the new one has a path and its file exists. With the
// error_code overload, a failing lookup counts as absent and doesn't throw.
void CContact::SetPhotoIfPresent(const CPhoto& photo) {
    if (photo.GetPath().empty()) return;
    std::error_code ec;
    if (std::filesystem::exists(kesto::platform::FsPath(photo.GetPath()), ec))
        photo_ = std::make_unique<CPhoto>(photo);
}

// Answers whether a file is missing, not whether there is a photo: a contact without a photo or
// path gives true, and only a path whose file can't be found gives false.
bool CContact::PhotoFilePresent() const {
    if (!photo_ || photo_->GetPath().empty()) return true;
    std::error_code ec;
    return std::filesystem::exists(kesto::platform::FsPath(photo_->GetPath()), ec);
}

// Takes ownership of the token, which must come from new and must not be deleted by the caller.
// Null is ignored, and the same holds for the other Add methods that take a token.
void CContact::AddNumber(Token* token) {
    if (token) numbers_.emplace_back(token);
}

void CContact::AddEmail(Token* token) {
    if (token) emails_.emplace_back(token);
}

void CContact::AddIm(Token* token) {
    if (token) ims_.emplace_back(token);
}

void CContact::AddAddress(Token* token) {
    if (!token) return;
    // IsSameAs compares the data exactly, so without the trim "Main St" and "Main St " would count
    // as different addresses.
    TrimTrailingSpaces(token->data);
    addresses_.emplace_back(token);
}

void CContact::AddOrganization(Token* token) {
    if (!token) return;
    TrimTrailingSpaces(token->data);
    organizations_.emplace_back(token);
}

// Group id 0 is accepted; a negative id or an empty name is dropped silently.
void CContact::AddGroup(int32_t groupId, const std::string& groupName) {
    if (groupName.empty() || groupId < 0) return;
    groups_.push_back(GroupMembership{groupId, groupName});
}

// Covers the name, the five token lists and the note. Id, version, photo, sort key and groups are
// left out, so contacts that differ only there count as the same.
bool CContact::IsSameAs(const CContact& other) const {
    if (name_ != other.name_) return false;
    if (!SameList(numbers_, other.numbers_) || !SameList(emails_, other.emails_) ||
        !SameList(ims_, other.ims_) || !SameList(addresses_, other.addresses_) ||
        !SameList(organizations_, other.organizations_))
        return false;
    return note_ == other.note_;
}

// Builds the SearchQuery for this one call; to search many contacts, build it once and use the
// other overload.
SearchKeyToken* CContact::FindSearchKey(const std::string& query) {
    return FindSearchKey(SearchQuery(query));
}

// Returns the first matching key in list order, or null. The pointer refers into searchKeys_, so
// it must not be used after that list changes or the contact is gone.
SearchKeyToken* CContact::FindSearchKey(const SearchQuery& query) {
    for (auto& key : searchKeys_) {
        if (key.Match(query)) return &key;
    }
    return nullptr;
}

// ---- free functions ----

void PhoneTypeToLabel(int32_t type, std::string& text) {
    // Converted once, on the first call, and then shared by all later calls.
    static const std::array<std::string, 20> labels = [] {
        static const wchar_t* const wide[20] = {
            L"住宅",     L"手机",     L"单位",     L"单位传真",   L"住宅传真", L"寻呼机",   L"其他",
            L"回拨号码", L"车载电话", L"公司总机", L"ISDN",       L"总机",     L"其他传真", L"无线装置",
            L"电报",     L"TTY TTD",  L"单位手机", L"单位寻呼机", L"助理",     L"彩信"};
        std::array<std::string, 20> out;
        for (size_t i = 0; i < out.size(); ++i) out[i] = kesto::UnicodeToAnsi(wide[i]);
        return out;
    }();
    // Types start at 1 and the array at 0, so type 2 appends labels[1], 手机. The label is added to
    // what `text` already holds, and a type outside 1 to 20 leaves it unchanged.
    if (type >= 1 && type <= 20) text += labels[static_cast<size_t>(type - 1)];
}

// Removes only the space character, not tabs or line breaks. For "ab  " the last other character
// is at 1, so erasing starts at 2; a text of spaces alone becomes empty.
void TrimTrailingSpaces(std::string& text) {
    const size_t last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
}

}  // namespace kesto::phonedata
