// Decoding a picture file at a bounded size. The loader is fed the file's bytes in pieces, up to
// the byte limit, and stops as soon as the size it announces from the header is too large or
// outside the caller's limits (each loader announces the size it then allocates: a GIF's frames
// are cut to its screen, a BMP's, JPEG's or PNG's pixels to its header's); a file it delivered
// fewer rows of than it has (a cut file) is refused. A JPEG goes to libjpeg itself
// (jpeg_picture.h), which decodes it scaled down towards the box and refuses one whose bytes or scan
// data end too soon (gdk-pixbuf's loader fills what is missing). The picture is then scaled down to
// the box.
#include "platform/ui/picture_decoder.h"

#include "platform/os/encoding.h"
#include "platform/ui/jpeg_picture.h"
#include "platform/ui/raster_check.h"
#include "platform/ui/ui_render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace DuiLib {

namespace {

struct LoaderDeleter {
    void operator()(GdkPixbufLoader* l) const { g_object_unref(l); }
};

class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to `size` bytes; the count read, -1 on an error.
ssize_t ReadSome(int fd, unsigned char* into, size_t size) {
    for (;;) {
        const ssize_t n = read(fd, into, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// The gdk-pixbuf loader of the file's format as told by its first bytes; null for anything but
// the four photo formats.
const char* PhotoFormat(std::string_view head) {
    if (head.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3)) return "jpeg";
    if (head.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return "png";
    if (head.substr(0, 2) == "BM") return "bmp";
    if (head.substr(0, 6) == "GIF87a" || head.substr(0, 6) == "GIF89a") return "gif";
    return nullptr;
}

bool SizeWithinLimits(int width, int height, const ImageLimits& limits) {
    return ImageWithinLimits(width, height, limits) && static_cast<long long>(width) * height <= kMaxPicturePixels;
}

struct LoadState {
    ImageLimits limits;  // the caller's
    int width = 0;  // as the file announces it
    int height = 0;
    bool tooLarge = false;
    bool shrinks = false;  // libjpeg's picture may come shrunk towards the box
    gint rows = 0;  // the rows the loader has delivered, from the top
};

// A size over the pixel limit, a side no cairo surface can have or outside the caller's limits
// makes the loader stop (a size of 0 x 0 ends every loader) before it allocates the picture.
void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, LoadState* state) {
    state->width = width;
    state->height = height;
    if (!SizeWithinLimits(width, height, state->limits)) {
        state->tooLarge = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

void OnAreaUpdated(GdkPixbufLoader*, gint, gint y, gint, gint height, LoadState* state) {
    state->rows = std::max(state->rows, y + height);
}

// The whole picture (a JPEG's possibly shrunk towards the box), or null when the file is refused,
// the loader failed or left rows out.
PixbufPtr LoadComplete(int fd, std::uintmax_t fileSize, std::uintmax_t byteLimit, int boxWidth, int boxHeight,
                       LoadState& state) {
    std::array<unsigned char, 64 * 1024> buffer;
    ssize_t got = ReadSome(fd, buffer.data(), buffer.size());
    if (got <= 0) return nullptr;
    const std::string_view head(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(got));
    const char* format = PhotoFormat(head);
    if (!format) return nullptr;
    if (std::strcmp(format, "jpeg") == 0) {
        JpegRead jpeg = ReadJpeg(fd, byteLimit, boxWidth, boxHeight,
                                 [&](int width, int height) { return SizeWithinLimits(width, height, state.limits); });
        state.shrinks = true;
        state.width = jpeg.width;
        state.height = jpeg.height;
        return std::move(jpeg.pixels);
    }
    if (std::strcmp(format, "bmp") == 0 && !BmpHeadersWithinFile(head, fileSize)) return nullptr;
    GError* error = nullptr;
    std::unique_ptr<GdkPixbufLoader, LoaderDeleter> loader(gdk_pixbuf_loader_new_with_type(format, &error));
    g_clear_error(&error);
    if (!loader) return nullptr;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(OnSizePrepared), &state);
    g_signal_connect(loader.get(), "area-updated", G_CALLBACK(OnAreaUpdated), &state);
    std::uintmax_t total = 0;
    bool written = true;
    while (got > 0 && written && !state.tooLarge) {
        total += static_cast<std::uintmax_t>(got);
        if (total > byteLimit) break;  // it grew since it was measured
        written = gdk_pixbuf_loader_write(loader.get(), buffer.data(), static_cast<gsize>(got), &error);
        g_clear_error(&error);
        got = ReadSome(fd, buffer.data(), buffer.size());
    }
    const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
    g_clear_error(&error);
    if (got != 0 || !written || !closed || state.tooLarge) return nullptr;
    GdkPixbuf* pixels = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixels || state.rows < gdk_pixbuf_get_height(pixels)) return nullptr;
    return PixbufPtr(GDK_PIXBUF(g_object_ref(pixels)));
}

}  // namespace

ImageLimits BoxPictureLimits(int boxWidth, int boxHeight) {
    const auto side = [](int box) {
        const long long shrunk = static_cast<long long>(std::max(box, 1)) * kMaxPictureShrink;
        return static_cast<int>(std::clamp<long long>(shrunk, kPhotoLimits.maxWidth, kMaxSurfaceSide));
    };
    return ImageLimits{kMaxPictureFileBytes, side(boxWidth), side(boxHeight)};
}

DecodedPicture DecodePicture(const std::wstring& path, int boxWidth, int boxHeight, const ImageLimits& limits) {
    DecodedPicture picture;
    if (limits.maxWidth <= 0 || limits.maxHeight <= 0) return picture;  // no side limit: nothing fits
    const std::string native = kesto::platform::FsPath(path).string();
    // Not blocking: a named pipe opens at once and is then refused as not a regular file.
    FileHandle file(open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    if (file.get() < 0 || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return picture;
    const std::uintmax_t byteLimit =
        limits.maxBytes > 0 ? std::min(limits.maxBytes, kMaxPictureFileBytes) : kMaxPictureFileBytes;
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > byteLimit) return picture;
    LoadState state;
    state.limits = limits;
    PixbufPtr full = LoadComplete(file.get(), size, byteLimit, boxWidth, boxHeight, state);
    const int width = state.width, height = state.height;
    if (!full || width <= 0 || height <= 0) return picture;
    const int decodedWidth = gdk_pixbuf_get_width(full.get()), decodedHeight = gdk_pixbuf_get_height(full.get());
    if (decodedWidth > width || decodedHeight > height) return picture;
    if (!state.shrinks && (decodedWidth != width || decodedHeight != height)) return picture;
    const double scale = std::min({1.0, static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height});
    const int w = std::max(1, static_cast<int>(width * scale + 0.5)), h = std::max(1, static_cast<int>(height * scale + 0.5));
    // libjpeg shrinks it no further than the size it is shown at.
    if (decodedWidth < w || decodedHeight < h) return picture;
    picture.width = width;
    picture.height = height;
    if (decodedWidth == w && decodedHeight == h) {
        picture.pixels = std::move(full);
        return picture;
    }
    picture.pixels.reset(gdk_pixbuf_scale_simple(full.get(), w, h, GDK_INTERP_HYPER));
    return picture;
}

}  // namespace DuiLib
