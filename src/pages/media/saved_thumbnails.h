#pragma once
// The thumbnails saved in a phone's thumbnail folder, read with one walk of the folder: after a
// batch the picture page looks every picture of its cache up here, outside its lock, instead of
// asking the file system once a picture under it.

#include <filesystem>
#include <string>
#include <unordered_set>

#include "phonedata/files/file_list.h"

namespace kesto::pages {

class SavedThumbnails {
public:
    // Reads the names of the regular files (links followed) in `folder`; none when it is missing.
    explicit SavedThumbnails(std::filesystem::path folder);

    // Whether `record` has a thumbnail: one it knows, or one saved here under the name the
    // thumbnail processor writes (the record then takes its path).
    bool Take(kesto::phonedata::PhoneFileInfo& record) const;

private:
    std::filesystem::path folder_;
    std::unordered_set<std::string> names_;
};

}  // namespace kesto::pages
