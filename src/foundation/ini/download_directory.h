#pragma once
// Making sure a folder of the download manager exists before files are written into it.

#include <string_view>

// True when the folder exists or was created together with its missing parents.
bool EnsureDownloadDirectory(std::wstring_view folder);
