/*
 * Uses one decode as the check, then stores the source's own bytes when the announced size fits
 * the box, or a PNG of the decoded pixels when it doesn't.
 */
#include "platform/ui/outside_picture.h"

#include <filesystem>
#include <system_error>

#include "platform/os/log.h"
#include "platform/ui/picture_decoder.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace DuiLib {

namespace fs = std::filesystem;

bool StoreOutsidePicture(const std::wstring& source, const std::wstring& target, int boxWidth, int boxHeight,
                         const ImageLimits& limits) {
    const DecodedPicture picture = DecodePicture(source, boxWidth, boxHeight, limits);
    if (!picture.pixels) {
        KLOG_DEBUG("a picture from outside was refused: not a raster picture within the limits");
        return false;
    }
    const fs::path from = kesto::platform::FsPath(source);
    const fs::path to = kesto::platform::FsPath(target);
    std::error_code error;
    // width and height are the file's own size, not that of the scaled pixels: in a 128 x 128 box
    // a 100 x 50 picture is copied, while a 300 x 100 one becomes a PNG of 128 x 43.
    if (picture.width <= boxWidth && picture.height <= boxHeight) {
        // It fits: the bytes that were checked are shown as they are.
        if (from == to) return true;
        fs::path part = to;
        part += ".checked";
        // copy_file fails on an existing destination, so a leftover part file must go first. The
        // copy then overwrites this call's error.
        fs::remove(part, error);
        fs::copy_file(from, part, error);
        if (!error) fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write, error);
        if (!error) fs::rename(part, to, error);
        if (error) fs::remove(part, error);
        return !error;
    }
    gchar* bytes = nullptr;
    gsize size = 0;
    GError* failure = nullptr;
    const bool encoded = gdk_pixbuf_save_to_buffer(picture.pixels.get(), &bytes, &size, "png", &failure, nullptr);
    g_clear_error(&failure);
    const bool written = encoded && kesto::platform::WritePrivateFile(to, std::string_view(bytes, size));
    g_free(bytes);
    return written;
}

}  // namespace DuiLib
