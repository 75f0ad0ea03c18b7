// Decoding a picture file at a bounded size. The loader runs over the file's bytes at the file's
// own size so that rows it never delivered (a cut file) are seen; the picture is then scaled down
// to the box.
#include "pages/contacts/picture_decoder.h"

#include "platform/os/encoding.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace kesto::pages {

namespace {

struct LoaderDeleter {
    void operator()(GdkPixbufLoader* l) const { g_object_unref(l); }
};

// The rows the loader has delivered, from the top.
void OnAreaUpdated(GdkPixbufLoader*, gint, gint y, gint, gint height, gint* rows) { *rows = std::max(*rows, y + height); }

// The whole picture, or null when the loader failed or left rows out.
PixbufPtr LoadComplete(const std::vector<char>& bytes) {
    std::unique_ptr<GdkPixbufLoader, LoaderDeleter> loader(gdk_pixbuf_loader_new());
    gint rows = 0;
    g_signal_connect(loader.get(), "area-updated", G_CALLBACK(OnAreaUpdated), &rows);
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
    g_clear_error(&error);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
    g_clear_error(&error);
    GdkPixbuf* pixels = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!written || !closed || !pixels || rows < gdk_pixbuf_get_height(pixels)) return nullptr;
    return PixbufPtr(GDK_PIXBUF(g_object_ref(pixels)));
}

}  // namespace

DecodedPicture DecodePicture(const std::wstring& path, int boxWidth, int boxHeight) {
    DecodedPicture picture;
    const std::string native = kesto::platform::FsPath(path).string();
    int width = 0, height = 0;
    if (!gdk_pixbuf_get_file_info(native.c_str(), &width, &height)) return picture;
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPicturePixels) return picture;
    std::ifstream in(native, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PixbufPtr full = LoadComplete(bytes);
    if (!full || gdk_pixbuf_get_width(full.get()) != width || gdk_pixbuf_get_height(full.get()) != height) return picture;
    const double scale = std::min({1.0, static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height});
    picture.width = width;
    picture.height = height;
    if (scale >= 1.0) {
        picture.pixels = std::move(full);
        return picture;
    }
    const int w = std::max(1, static_cast<int>(width * scale + 0.5)), h = std::max(1, static_cast<int>(height * scale + 0.5));
    picture.pixels.reset(gdk_pixbuf_scale_simple(full.get(), w, h, GDK_INTERP_HYPER));
    return picture;
}

}  // namespace kesto::pages
