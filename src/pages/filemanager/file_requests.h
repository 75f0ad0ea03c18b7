#pragma once
// The texts the file manager sends to the phone. Phone paths are kept in the narrow "ANSI" code
// page and travel in UTF-8, each written as an escaped JSON string (a quote or a backslash in a
// name arrives intact).

#include <string>
#include <vector>

namespace kesto::pages {

// ["a","b"] of the paths, in their order, without white space.
std::string PathArrayJson(const std::vector<std::string>& ansiPaths);
// [{"backup_path":"a"},{"backup_path":"b"},{"curr_path":"folder"}].
std::string ExportListJson(const std::vector<std::string>& ansiPaths, const std::string& ansiFolder);
// "cut:/mnt/sdcard/Music": the clipboard's mode and the target folder.
std::string PasteMeta(const std::string& mode, const std::string& ansiFolder);
// The folder above: "/mnt/sdcard/DCIM/Camera" gives "/mnt/sdcard/DCIM".
std::string ParentFolder(const std::string& folder);

}  // namespace kesto::pages
