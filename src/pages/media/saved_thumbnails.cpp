/*
 * Reads a folder's file names once into a set, then answers each lookup from memory. A file saved
 * after the walk is not seen.
 */
#include "pages/media/saved_thumbnails.h"

#include "foundation/text/text_convert.h"
#include "phonedata/files/media_thumbnails.h"
#include "platform/os/encoding.h"

namespace kesto::pages {

namespace fs = std::filesystem;

SavedThumbnails::SavedThumbnails(fs::path folder) : folder_(std::move(folder)) {
    // An error here ends the walk and keeps the names read so far; the separate code below makes
    // an unreadable entry merely skipped.
    std::error_code error;
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (it->is_regular_file(kind)) names_.insert(it->path().filename().string());
    }
}

bool SavedThumbnails::Take(kesto::phonedata::PhoneFileInfo& record) const {
    if (!record.thumbnail.empty()) return true;
    const fs::path saved = kesto::phonedata::SavedThumbnailPath(folder_, record.name);
    if (!names_.contains(saved.filename().string())) return false;
    record.thumbnail = kesto::UnicodeToAnsi(kesto::platform::WideFromPath(saved));
    return true;
}

}  // namespace kesto::pages
