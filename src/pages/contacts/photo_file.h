#pragma once
// Contact photo files: the name made from the local time ("t" + year, day of the month, hour,
// minute, second and milliseconds, without padding, + ".bmp"; the month is not part of it), and
// the exclusive creation of the file (mode 0600) that gives a taken name "_1", "_2", ... before
// ".bmp" instead of replacing the earlier photo.

#include <chrono>
#include <ctime>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kesto::pages {

std::wstring PhotoFileName(const std::tm& local, int milliseconds);
// The name for a moment of the wall clock, in local time.
std::wstring PhotoFileName(std::chrono::system_clock::time_point when);

// Writes `bytes` into a new file `folder` + `name` (or its first free suffixed form); the path
// written, or nothing when no file could be created or written (a partial file is removed).
std::optional<std::wstring> WriteNewPhotoFile(const std::wstring& folder, const std::wstring& name,
                                              const std::vector<uint8_t>& bytes);

}  // namespace kesto::pages
