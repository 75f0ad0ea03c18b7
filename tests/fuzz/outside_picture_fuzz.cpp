// A picture from outside (a server's icon, a page's album picture, the phone's thumbnails), as it
// is checked before it is shown: the input is the file. What is stored is a raster picture that
// fits the box (kept as it was, or scaled down).

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "fuzz/scratch.h"
#include "platform/ui/outside_picture.h"
#include "platform/ui/picture_decoder.h"
#include "platform/os/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int kBox = 64;
    const std::filesystem::path source =
        kesto::fuzz::WriteScratchFile("picture.in", std::string_view(reinterpret_cast<const char*>(data), size));
    const std::filesystem::path target = kesto::fuzz::ScratchFolder() / "picture.out";
    std::error_code error;
    std::filesystem::remove(target, error);
    if (!DuiLib::StoreOutsidePicture(kesto::platform::WideFromPath(source), kesto::platform::WideFromPath(target),
                                           kBox, kBox, DuiLib::BoxPictureLimits(kBox, kBox)))
        return 0;
    int width = 0, height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(target.c_str(), &width, &height);
    if (!format) kesto::fuzz::Finding("a stored picture is not one gdk-pixbuf can read");
    if (width < 1 || height < 1 || width > kBox || height > kBox) kesto::fuzz::Finding("a stored picture does not fit its box");
    return 0;
}
