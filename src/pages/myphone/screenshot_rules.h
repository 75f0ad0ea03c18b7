#pragma once
// Rules of the summary page's screenshots that need no phone: the play interval for the shown
// picture and the name the save dialog proposes.

#include <ctime>
#include <string>

namespace kesto::pages {

// Bits per pixel of a PNG file from its header (bit depth × channels); 0 when the file is no
// readable PNG. Width and height are set when it is.
int PngBitsPerPixel(const std::string& path, int& width, int& height);

// Milliseconds between play frames for the picture now shown: 1200 from 25,165,824 pixel bits on,
// 1000 from 12,288,000, else 800; 1000 when the picture cannot be read.
int PlayIntervalFor(const std::string& shownPng);

// "Kesto手机助手截图" + the local date as YYYYMMDD + the process-wide count of save dialogs opened,
// "%03d" (the first dialog proposes ...001).
std::wstring NextScreenshotSaveName(std::time_t now);

}  // namespace kesto::pages
