/*
 * Makes private folders and files, replaces file contents through a temporary file, and reads
 * files of a checked type. Every read passes through OpenRegularFile, which judges the file by its
 * open descriptor and not by its name; ReadUpTo loops over that descriptor, and the two public
 * readers differ only in the limit they pass down and in whether a longer file is refused or cut.
 * OwnedFd closes a descriptor on each early return, until Release hands it to the caller.
 */
#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <vector>

namespace kesto::platform {
namespace {

bool IsFolder(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class OwnedFd {
public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Unlike the destructor, this reports a failed close. The member is cleared first, so the
    // destructor cannot close the same number again after it has been given to another file.
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// write may take only part of the bytes: when it takes 4 of 10, the view shrinks to the other 6
// and the loop goes on. An interrupted call is repeated with nothing lost.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool EnsurePrivateFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    if (IsFolder(folder)) return true;
    // Walk down from the root, creating each missing level.
    std::filesystem::path level;
    for (const auto& part : folder) {
        level /= part;
        // The root and the empty part that a trailing slash yields need no mkdir: "/a/b/" is
        // walked as "/", "a", "b" and "".
        if (part.empty() || part == "/" || IsFolder(level)) continue;
        // EEXIST passes because another process may have made the level since the check. If a
        // plain file holds the name, the next mkdir or the final IsFolder fails instead.
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return IsFolder(folder);
}

bool EnsurePrivateFile(const std::filesystem::path& file) {
    // There is no O_TRUNC, so existing content stays, and O_NOFOLLOW makes the open fail on a
    // symbolic link at the name.
    OwnedFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    return fd.get() >= 0;
}

bool WritePrivateFile(const std::filesystem::path& file, std::string_view bytes) {
    // The temporary name lies in the same folder because rename cannot move a file across file
    // systems.
    std::string pattern = file.string() + ".tmp-XXXXXX";
    // mkostemp writes the name it picks over the X's, so it needs a writable, NUL-terminated
    // buffer; rename and unlink use that name later.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    OwnedFd fd(::mkostemp(name.data(), O_CLOEXEC));  // mode 0600
    if (fd.get() < 0) return false;
    // The bytes are synced before the rename, so that after a crash the name does not lead to
    // content that never reached the disk.
    bool ok = WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    // Close stands first so that it also runs when the write has failed.
    ok = fd.Close() && ok;
    if (ok && ::rename(name.data(), file.c_str()) == 0) return true;
    ::unlink(name.data());
    return false;
}

// A stream over the open descriptor `fd`, which it then owns; none (the descriptor closed, errno
// kept) when the stream cannot be made.
static std::FILE* StreamOwningDescriptor(int fd, const char* mode) {
    std::FILE* stream = ::fdopen(fd, mode);
    if (!stream) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

std::FILE* OpenUserFileForWriting(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd < 0 ? nullptr : StreamOwningDescriptor(fd, "wb");
}

int OpenRegularFile(const std::filesystem::path& file, LinkAtName links, FileRefusal* refusal) {
    auto refuse = [refusal](FileRefusal why, int error) {
        if (refusal) *refusal = why;
        errno = error;
        return -1;
    };
    // The type is known only after the open, so the flags must suit a wrong kind of file too:
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int flags =
        O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == LinkAtName::kRefuse ? O_NOFOLLOW : 0);
    int fd = -1;
    do {
        fd = ::open(file.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    // With O_NOFOLLOW, ELOOP is how a link at the name shows itself. When links are followed it
    // means too many of them, which counts as kCannotOpen.
    if (fd < 0)
        return refuse(
            errno == ELOOP && links == LinkAtName::kRefuse ? FileRefusal::kLink : FileRefusal::kCannotOpen,
            errno);
    OwnedFd owned(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return refuse(FileRefusal::kCannotOpen, errno);
    if (!S_ISREG(st.st_mode))
        return refuse(FileRefusal::kNotRegularFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // The current flags are read first so that only O_NONBLOCK is cleared and the others stay.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        return refuse(FileRefusal::kCannotOpen, errno);
    if (refusal) *refusal = FileRefusal::kNone;
    return owned.Release();
}

std::FILE* OpenRegularFileStream(const std::filesystem::path& file, LinkAtName links, FileRefusal* refusal) {
    const int fd = OpenRegularFile(file, links, refusal);
    if (fd < 0) return nullptr;
    std::FILE* stream = StreamOwningDescriptor(fd, "rb");
    // OpenRegularFile has already stored kNone, so a failure at this later step has to overwrite
    // it.
    if (!stream && refusal) *refusal = FileRefusal::kCannotOpen;
    return stream;
}

namespace {

// Reads at most `count` bytes; fewer only at the file's end. The room is sized by fstat (one
// byte more, to see the end in the same pass) and grows only for a file that grows meanwhile.
std::optional<std::string> ReadUpTo(const std::filesystem::path& file, std::size_t count, LinkAtName links,
                                    FileRefusal* refusal) {
    OwnedFd fd(OpenRegularFile(file, links, refusal));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    const std::size_t announced = ::fstat(fd.get(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
    // A 10000-byte file gets 10001 bytes of room, so the read that finds the end needs no growth.
    // A size of 0, as /proc files announce, gets 4096, and a `count` of 16 gets 16.
    std::string bytes(std::min(count, std::max<std::size_t>(announced, 4095) + 1), '\0');
    std::size_t size = 0;
    while (size < count) {
        // Here size is below `count`, so the doubled room, capped at `count`, is larger than
        // before and read is not asked for zero bytes.
        if (size == bytes.size()) bytes.resize(std::min(count, bytes.size() * 2));
        const ssize_t got = ::read(fd.get(), bytes.data() + size, bytes.size() - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            if (refusal) *refusal = FileRefusal::kReadFailed;
            return std::nullopt;
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes,
                                           LinkAtName links, FileRefusal* refusal) {
    // The extra byte tells a full file from one too large: with a limit of 10, a size of 10 is
    // accepted and an 11th byte refuses it. At the type's maximum the sum would wrap to 0, so it
    // is left alone.
    const std::size_t count = maxBytes == std::numeric_limits<std::size_t>::max() ? maxBytes : maxBytes + 1;
    std::optional<std::string> bytes = ReadUpTo(file, count, links, refusal);
    if (bytes && bytes->size() > maxBytes) {
        if (refusal) *refusal = FileRefusal::kTooLarge;
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> ReadRegularFileHead(const std::filesystem::path& file, std::size_t count,
                                               LinkAtName links, FileRefusal* refusal) {
    return ReadUpTo(file, count, links, refusal);
}

}  // namespace kesto::platform
