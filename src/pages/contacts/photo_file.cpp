// Naming and exclusively creating contact photo files.
#include "pages/contacts/photo_file.h"

#include "platform/os/encoding.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kesto::pages {

namespace {

// Suffixes tried after the plain name before giving up.
constexpr int kMaxSuffix = 999;

// The tag goes before the last dot so that the extension survives: "t1.bmp" with suffix 2 becomes
// "t1_2.bmp". A name without a dot gets it at the end.
std::wstring SuffixedName(const std::wstring& name, int suffix) {
    if (suffix == 0) return name;
    const size_t dot = name.rfind(L'.');
    const std::wstring tag = L"_" + std::to_wstring(suffix);
    return dot == std::wstring::npos ? name + tag : name.substr(0, dot) + tag + name.substr(dot);
}

// Loops because write may take fewer bytes than asked. An interrupted call is repeated, and empty
// input succeeds without a write.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Without padding, different moments can share a name: minute 1, second 11 and minute 11, second 1
// both read "111". The suffixes of WriteNewPhotoFile keep such files apart.
std::wstring PhotoFileName(const std::tm& local, int milliseconds) {
    return L"t" + std::to_wstring(local.tm_year + 1900) + std::to_wstring(local.tm_mday) +
           std::to_wstring(local.tm_hour) + std::to_wstring(local.tm_min) + std::to_wstring(local.tm_sec) +
           std::to_wstring(milliseconds) + L".bmp";
}

std::wstring PhotoFileName(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    // The remainder is negative for a moment before 1970; adding 1000 brings it back into 0 to
    // 999.
    return PhotoFileName(local, static_cast<int>(ms < 0 ? ms + 1000 : ms));
}

std::optional<std::wstring> WriteNewPhotoFile(const std::wstring& folder, const std::wstring& name,
                                              const std::vector<uint8_t>& bytes) {
    for (int suffix = 0; suffix <= kMaxSuffix; ++suffix) {
        const std::wstring path = folder + SuffixedName(name, suffix);
        const std::string native = kesto::platform::FsPath(path).string();
        const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // O_EXCL reports a taken name as EEXIST, and only that moves on to the next suffix; any
        // other error ends the search.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return std::nullopt;
        const bool written = WriteAll(fd, bytes);
        // close stands first in the condition so that the descriptor is released even after a
        // failed write. Its result counts too, since it can report a late write error.
        if (::close(fd) != 0 || !written) {
            ::unlink(native.c_str());
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

}  // namespace kesto::pages
