/*
 * Unpacks zip archives through minizip, either whole into a folder or one named entry to a given
 * path. Full extraction walks the archive twice: the first pass checks the entries and plans their
 * folders and files, the second creates them in the same order. Both ways share the routine that
 * copies an entry, which draws on a byte budget derived from the archive's size. When an entry
 * fails during the second pass, those written before it stay on disk.
 */
#include "foundation/zip/zip_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "platform/os/encoding.h"

namespace {

namespace fs = std::filesystem;
using kesto::platform::Charset;

constexpr size_t kCopyBufferSize = 8192;
constexpr unsigned long kUtf8NameFlag = 0x800;

// unique_ptr does not call its deleter for a null pointer, so an archive that failed to open is
// not passed to unzClose.
struct ArchiveCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

// Owns one descriptor and closes it on every way out of the scope. It cannot be copied, since two
// owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes early so that the caller sees the result. The exchange leaves -1 behind, which keeps
    // the destructor from closing again.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

// The bytes one call may write: the smaller of the two limits.
uint64_t WriteBudget(const fs::path& archive, const ZipLimits& limits) {
    std::error_code error;
    const uint64_t archiveSize = fs::file_size(archive, error);
    // A budget of 0 still lets empty entries through but refuses the first byte of any other. The
    // test also keeps the division below from dividing by zero.
    if (error || limits.maxRatio == 0) return 0;
    // Compares by division because the product could overflow. With maxBytes 1000 and maxRatio 10,
    // an archive of 50 bytes gets 500, and one of 101 bytes gets 1000.
    return archiveSize > limits.maxBytes / limits.maxRatio ? limits.maxBytes : archiveSize * limits.maxRatio;
}

Archive OpenArchive(std::wstring_view path) {
    const fs::path osPath = kesto::platform::FsPath(path);
    return Archive(unzOpen64(osPath.c_str()));
}

struct EntryInfo {
    std::wstring name;
    bool symlink = false;
};

// Asks minizip twice: the first call tells the length of the name, the second fills a string of
// that length.
std::optional<EntryInfo> CurrentEntry(void* archive) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return std::nullopt;
    std::string raw(info.size_filename, '\0');
    // The size is one more than the name so that minizip also writes its terminator, which lands
    // on the string's own.
    if (unzGetCurrentFileInfo64(archive, &info, raw.data(), raw.size() + 1, nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
        return std::nullopt;
    }
    EntryInfo entry;
    // The entry's flag marks a UTF-8 name; without it the name is read as GB18030.
    entry.name =
        kesto::platform::DecodeToWide(raw, (info.flag & kUtf8NameFlag) ? Charset::Utf8 : Charset::Gb18030);
    // Unix hosts keep the file mode in the upper half of the external attributes.
    entry.symlink = ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
    return entry;
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The folders and file of an entry name below the target, or nothing when the name could lead
// outside it.
std::optional<std::vector<std::wstring>> SafeComponents(std::wstring_view name) {
    if (name.empty() || IsSeparator(name.front())) return std::nullopt;
    // A NUL inside the name could end the path early once it is passed on as a C string, so the
    // path used would differ from the one checked.
    if (name.find(L'\0') != std::wstring_view::npos) return std::nullopt;
    if (name.size() >= 2 && name[1] == L':' &&
        ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'a' && name[0] <= L'z'))) {
        return std::nullopt;
    }
    std::vector<std::wstring> parts;
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t next = pos;
        while (next < name.size() && !IsSeparator(name[next])) ++next;
        const std::wstring_view part = name.substr(pos, next - pos);
        if (part == L"..") return std::nullopt;
        // Empty parts and "." are dropped: "a//./b\c" gives a, b and c, and "docs/" gives only
        // docs.
        if (!part.empty() && part != L".") parts.emplace_back(part);
        pos = next + 1;
    }
    return parts;
}

// Works on the raw name, because SafeComponents drops the closing separator that tells a folder
// from a file.
bool IsFolderName(std::wstring_view name) { return !name.empty() && IsSeparator(name.back()); }

// Makes `root`/`parts`[0..count) exist as real folders, never following a symbolic link.
bool MakeFoldersInside(const fs::path& root, const std::vector<std::wstring>& parts, size_t count) {
    fs::path path = root;
    for (size_t i = 0; i < count; ++i) {
        path /= kesto::platform::FsPath(parts[i]);
        struct stat st {};
        // lstat describes a symbolic link itself rather than what it points to, so a link in place
        // of a folder fails the S_ISDIR test. Only the parts below `root` are tested, not `root`
        // itself.
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
        // Looks again after mkdir, because on EEXIST something else made the path in the meantime,
        // and it need not be a folder.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

// A single write may take only part of the data, so the rest is offered again until none is left.
// A call interrupted by a signal is repeated; other errors end the copy with part of the data
// possibly written.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Copies the current entry into a new file at `path`, taking what it writes from `budget`; a failed
// copy, or one that would overrun the budget, removes the file again.
bool CopyCurrentEntry(void* archive, const fs::path& path, int openFlags, std::vector<char>& buffer,
                      uint64_t& budget) {
    if (unzOpenCurrentFile(archive) != UNZ_OK) return false;
    // O_NOFOLLOW makes open fail when the last part of the path is a symbolic link. `openFlags`
    // decides about an existing file: UnzipToFolder passes O_TRUNC to overwrite it,
    // ExtractZipEntry passes O_EXCL to refuse it.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | openFlags, 0600));
    // Remembered separately because closing resets the descriptor to -1, and the clean-up below
    // must still know that the open succeeded.
    const bool created = fd.get() >= 0;
    bool ok = created;
    while (ok) {
        const int got = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0) {
            KLOG_DEBUG("error %d with zipfile in unzReadCurrentFile\n", got);
            ok = false;
        } else if (got == 0) {
            break;
        } else if (static_cast<uint64_t>(got) > budget) {
            KLOG_ERROR("zip extraction stopped: it would write more than its size limits allow");
            ok = false;
        } else {
            budget -= static_cast<uint64_t>(got);
            ok = WriteAll(fd.get(), buffer.data(), static_cast<size_t>(got));
        }
    }
    // Closing the entry checks its CRC once it was read to the end.
    if (unzCloseCurrentFile(archive) != UNZ_OK) ok = false;
    // Some file systems report a failed write only at close, so its result counts as well.
    if (fd.get() >= 0 && !fd.close()) ok = false;
    if (!ok && created) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    return ok;
}

struct PlannedEntry {
    std::vector<std::wstring> parts;
    bool folder = false;
};

// Checks every entry before anything is written; nothing when one of them is refused.
std::optional<std::vector<PlannedEntry>> PlanEntries(void* archive) {
    std::vector<PlannedEntry> plan;
    for (int rc = unzGoToFirstFile(archive); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(archive)) {
        if (rc != UNZ_OK) return std::nullopt;
        const auto entry = CurrentEntry(archive);
        if (!entry) return std::nullopt;
        auto parts = SafeComponents(entry->name);
        const bool folder = IsFolderName(entry->name);
        // A name such as "." leaves no parts and names no file, so it is refused, while "./" is a
        // folder without parts and stands for the root.
        if (!parts || entry->symlink || (parts->empty() && !folder)) {
            KLOG_DEBUG("refused zip entry %s: it may not be unpacked",
                       kesto::platform::EncodeFromWide(entry->name, Charset::Utf8).c_str());
            return std::nullopt;
        }
        plan.push_back({std::move(*parts), folder});
    }
    return plan;
}

}  // namespace

bool UnzipToFolder(std::wstring_view archivePath, std::wstring_view folder, const ZipLimits& limits) {
    std::error_code error;
    const fs::path archiveOsPath = kesto::platform::FsPath(archivePath);
    if (!fs::is_regular_file(archiveOsPath, error)) return false;
    Archive archive = OpenArchive(archivePath);
    if (!archive) return false;
    const auto plan = PlanEntries(archive.get());
    if (!plan) return false;

    const fs::path root = kesto::platform::FsPath(folder);
    if (!fs::is_directory(root, error)) {
        fs::create_directories(root, error);
        // Success is judged by whether the folder exists now, not by the error code of the
        // creation.
        if (!fs::is_directory(root, error)) {
            KLOG_DEBUG("failed to create directory %s!", root.c_str());
            return false;
        }
    }
    std::vector<char> buffer(kCopyBufferSize);
    // One budget serves all entries, so the limits hold for the archive as a whole and not for
    // each file.
    uint64_t budget = WriteBudget(archiveOsPath, limits);
    size_t index = 0;
    // `index` advances together with the archive's cursor, so the plan's entry at `index` belongs
    // to the current one.
    for (int rc = unzGoToFirstFile(archive.get()); rc != UNZ_END_OF_LIST_OF_FILE;
         rc = unzGoToNextFile(archive.get()), ++index) {
        if (rc != UNZ_OK || index >= plan->size()) return false;
        const PlannedEntry& entry = (*plan)[index];
        if (entry.folder) {
            if (!MakeFoldersInside(root, entry.parts, entry.parts.size())) return false;
            continue;
        }
        // The last part is the file itself. The subtraction cannot wrap, because PlanEntries
        // refuses a file entry without parts.
        if (!MakeFoldersInside(root, entry.parts, entry.parts.size() - 1)) return false;
        fs::path target = root;
        for (const auto& part : entry.parts) target /= kesto::platform::FsPath(part);
        if (!CopyCurrentEntry(archive.get(), target, O_TRUNC, buffer, budget)) return false;
    }
    KLOG_DEBUG("success to uncompress.");
    return true;
}

bool ExtractZipEntry(std::wstring_view archivePath, std::wstring_view entryName, std::wstring_view target,
                     const ZipLimits& limits) {
    const fs::path targetPath = kesto::platform::FsPath(target);
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as existing too. An existing
    // target is success without opening the archive or comparing content.
    if (fs::exists(fs::symlink_status(targetPath, error))) return true;

    Archive archive = OpenArchive(archivePath);
    if (!archive) return false;
    // Sizes are compared first because std::equal reads as many characters of `entryName` as
    // `name` has. Only A to Z are folded, 65 becoming 97 for instance; other letters must match
    // exactly.
    auto sameName = [&](std::wstring_view name) {
        auto fold = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; };
        return name.size() == entryName.size() &&
               std::equal(name.begin(), name.end(), entryName.begin(),
                          [&](wchar_t a, wchar_t b) { return fold(a) == fold(b); });
    };
    // The end of the list and an error both stop the loop, and both lead to false.
    for (int rc = unzGoToFirstFile(archive.get()); rc == UNZ_OK; rc = unzGoToNextFile(archive.get())) {
        const auto entry = CurrentEntry(archive.get());
        if (!entry) return false;
        if (!sameName(entry->name)) continue;
        if (entry->symlink) return false;
        std::vector<char> buffer(kCopyBufferSize);
        uint64_t budget = WriteBudget(kesto::platform::FsPath(archivePath), limits);
        // The first matching entry decides, and the file goes to the caller's path, not to one
        // built from the entry's name. O_EXCL makes the copy fail if the target has appeared since
        // the test at the start.
        return CopyCurrentEntry(archive.get(), targetPath, O_EXCL, buffer, budget);
    }
    return false;
}
