#pragma once
// Picture files for tests: one colour, exact dimensions and, when asked, an exact file size.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kesto::test {

// Writes a PNG of one colour (0xRRGGBB), padded with a comment chunk to exactly `bytes` bytes
// when given (the picture itself must be smaller).
void WriteSolidPng(const std::filesystem::path& path, int width, int height, std::uint32_t rgb, size_t bytes = 0);

// The bytes of a 1-bit grey PNG of the given size, all black, its pixels deflated (a 16 x 33,000
// picture is under 200 bytes); without pixels it is the header alone (IHDR and IEND).
std::string OneBitPng(int width, int height, bool withPixels = true);

// The bytes of a progressive JPEG of 527 bytes whose header announces `width` x `height` (three
// components): its tables, the start of its first scan and its end marker. Its loader fills all it
// lacks (in grey) and takes it for a whole picture: 8000 x 8000 cost 594 MB and seconds decoded.
std::string ProgressiveJpegAnnouncing(int width, int height);

// The bytes of a baseline JPEG of `width` x `height` in many colours (red across, green down), as
// gdk-pixbuf writes it.
std::string ColourfulJpeg(int width, int height);

// The bytes of a baseline JPEG of `width` x `height` whose scan data stop after `scanBytes` bytes
// and then its end marker: its loader fills the rows it lacks and takes it for a whole picture.
std::string JpegShortOfScanData(int width, int height, size_t scanBytes);

// Small files of picture shapes that have crashed the program or held its UI thread: sides over
// cairo's 32,767, a vector picture under a raster name, a header announcing 256 million pixels, a
// whole picture of as many, a BMP whose loader would ask 4 GiB for its palette, a small JPEG whose
// scan data end long before its rows do (its end marker after them).
struct HostilePicture {
    const char* what;
    const char* name;  // a file name for it
    std::string bytes;
};
const std::vector<HostilePicture>& HostilePictures();
// Small files of pictures within the decoder's own pixel bound that cost hundreds of megabytes
// and seconds decoded where no side limit stopped them: 8000 x 8000 as a progressive JPEG of 527
// bytes and as a 1-bit PNG of 8 KB.
const std::vector<HostilePicture>& OversidePictures();
// Both of the above.
const std::vector<HostilePicture>& HostileAndOversidePictures();

// Writes `bytes` as the whole file.
void WritePictureFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace kesto::test
