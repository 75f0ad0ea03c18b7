#pragma once
// The desktop's small icon for a phone file's type: the content type GIO guesses from the name
// (no file is read), looked up in the GTK icon theme at 18 pixels; "folder" for folders. Icons are
// looked up once per extension (lower case) and kept for the program's life. UI thread only.

#include <memory>
#include <string>

#include "platform/ui/ui_render.h"

namespace kesto::pages {

inline constexpr int kFileIconSize = 18;

// The icon for a folder or for a file of this name; null when the theme has none.
std::shared_ptr<DuiLib::TImageInfo> FileTypeIcon(const std::string& name, bool isFolder);
// How many icon lookups went to the theme so far (each extension once).
size_t FileTypeIconLookups();

}  // namespace kesto::pages
