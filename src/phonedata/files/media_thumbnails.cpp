/*
 * Turns one batch of thumbnails from the phone into files on disk and reports them to a page.
 * Process converts the list text to ANSI, has ParseEntries split it, checks the sizes against the
 * content, and then writes and reports each image in list order. A running offset ties each entry
 * to its bytes, so the order of the entries matters. The callback pointer is shared with Detach
 * and is read and cleared under the same mutex.
 */
#include "phonedata/files/media_thumbnails.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "connection/adb/adb_device.h"
#include "foundation/folders/app_folders.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "platform/os/safe_name.h"

namespace kesto::phonedata {

std::filesystem::path SavedThumbnailPath(const std::filesystem::path& folder, const std::string& ansiName) {
    const std::string safe = kesto::platform::SafePathComponent(ansiName);
    return folder / kesto::platform::FsPath(kesto::AnsiToUnicode(safe));
}

MediaFileProcessor::MediaFileProcessor(IMediaFileUpdaterItem* callback)
    : BaseFileProcessor(0x50, 2, 0x1000, 1), callback_(callback) {}

// Process holds this lock while it writes and reports, so Detach waits for a batch in progress,
// and the page gets no calls once it returns. The mutex is not recursive: a callback must not call
// Detach on its own thread.
void MediaFileProcessor::Detach() {
    std::lock_guard<std::mutex> guard(lock_);
    callback_ = nullptr;
}

// "a.jpg:10|b.jpg:20" gives two entries. The split is at the first ':' of each entry, so a name
// holding ':' or '|' does not parse. A trailing '|' leaves an empty last entry, which clears
// `complete` but keeps the entries before it.
std::vector<MediaFileProcessor::Entry> MediaFileProcessor::ParseEntries(const std::string& meta, bool& complete) {
    std::vector<Entry> entries;
    complete = true;
    size_t position = 0;
    for (;;) {
        const size_t bar = meta.find('|', position);
        const std::string entry = meta.substr(position, bar == std::string::npos ? std::string::npos : bar - position);
        const size_t colon = entry.find(':');
        if (colon == std::string::npos) {
            KLOG_DEBUG("the thumbnail list has an entry without ':'");
            complete = false;
            break;
        }
        const std::string sizeText = entry.substr(colon + 1);
        char* end = nullptr;
        const unsigned long long size = std::strtoull(sizeText.c_str(), &end, 10);
        // strtoull would accept a minus sign and wrap the value, hence the separate test for it. A
        // number too large comes back as the type's maximum and then fails the size check in
        // Process.
        if (sizeText.empty() || sizeText[0] == '-' || (end && *end != '\0')) {
            KLOG_DEBUG("the thumbnail list has an entry with a bad size");
            complete = false;
            break;
        }
        entries.push_back(Entry{entry.substr(0, colon), size});
        if (bar == std::string::npos) break;
        position = bar + 1;
    }
    return entries;
}

void MediaFileProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) {
    if (meta.empty()) return;
    const std::string ansi = kesto::UnicodeToAnsi(kesto::Utf8ToUnicode(meta));
    bool complete = true;
    const std::vector<Entry> entries = ParseEntries(ansi, complete);
    // Every entry must lie inside the content, or the batch is not trusted at all.
    uint64_t offset = 0;
    for (const auto& e : entries) {
        // The size is compared with what is left, because offset + size could wrap. With 100 bytes
        // of content and sizes 60 and 50, the second entry fails as 50 > 40, before any file is
        // written.
        if (offset > content.size() || e.size > content.size() - offset) {
            KLOG_ERROR("thumbnail sizes do not match the content: batch dropped");
            std::lock_guard<std::mutex> guard(lock_);
            if (callback_) callback_->OnThumbnailsSaved();
            return;
        }
        offset += e.size;
    }
    const std::wstring serial = kesto::connection::AdbDeviceList::getInstance().getCurrentSerial();
    const std::filesystem::path folder = kesto::platform::FsPath(GetDeviceThumbnailFolder(std::wstring_view(serial)));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    offset = 0;
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& e : entries) {
        const std::filesystem::path path = SavedThumbnailPath(folder, e.name);
        // O_EXCL leaves a thumbnail already on disk as it is: the open fails, nothing is written,
        // and the item is still reported with that path.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const char* data = content.data() + offset;
            size_t left = e.size;
            while (left > 0) {
                const ssize_t n = ::write(fd, data, left);
                if (n <= 0) break;
                data += n;
                left -= static_cast<size_t>(n);
            }
            ::close(fd);
        }
        if (!callback_) return;
        callback_->UpdateItemThumbnail(e.name, kesto::UnicodeToAnsi(kesto::platform::WideFromPath(path)));
        offset += e.size;
    }
    if (callback_) callback_->OnThumbnailsSaved();
}

}  // namespace kesto::phonedata
