/*
 * Supplies the icon theme's picture for a phone file, judged by its name, or for a folder.
 * FileTypeIcon answers from a cache and turns to LookUp on a miss, which goes from the name to a
 * content type, a themed icon and a pixbuf that ToImage paints onto a cairo surface. The cache and
 * the counter have no lock, so calls must not overlap on different threads.
 */
#include "pages/filemanager/file_type_icons.h"

#include "platform/ui/ui_render.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace kesto::pages {

using DuiLib::TImageInfo;

namespace {

// GLib frees what it returns through these.
struct GFreeDeleter {
    void operator()(gchar* p) const { g_free(p); }
};
struct GObjectDeleter {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

// The desktop's theme when there is a display; without one (headless) the theme GTK falls back to.
GtkIconTheme* Theme() {
    // The choice is made on the first call and holds for the life of the program.
    static GtkIconTheme* theme = [] {
        if (gdk_screen_get_default()) return gtk_icon_theme_get_default();
        GtkIconTheme* own = gtk_icon_theme_new();
        gtk_icon_theme_set_custom_theme(own, "Adwaita");
        return own;
    }();
    return theme;
}

std::string ExtensionKey(const std::string& name) {
    const size_t dot = name.rfind('.');
    // "Photo.JPG" ends up as ".jpg", while "README" and ".nomedia" both give ".", because a dot at
    // the start does not count as the beginning of an extension.
    std::string key = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
    // Taking each byte as unsigned matters for names outside ASCII, as tolower is undefined for
    // negative values other than EOF.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return "." + key;
}

GObjectPtr<GIcon> IconFor(const std::string& name, bool isFolder) {
    if (isFolder) return GObjectPtr<GIcon>(g_themed_icon_new("folder"));
    gboolean uncertain = FALSE;
    // No file content is passed, so the guess rests on the name alone and the file need not be
    // fetched from the phone.
    std::unique_ptr<gchar, GFreeDeleter> type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
    return GObjectPtr<GIcon>(type ? g_content_type_get_icon(type.get()) : nullptr);
}

std::shared_ptr<TImageInfo> ToImage(GdkPixbuf* pixbuf) {
    if (!pixbuf) return nullptr;
    auto image = std::make_shared<TImageInfo>();
    image->nX = gdk_pixbuf_get_width(pixbuf);
    image->nY = gdk_pixbuf_get_height(pixbuf);
    image->alphaChannel = gdk_pixbuf_get_has_alpha(pixbuf);
    image->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image->nX, image->nY);
    if (!DuiLib::CRenderEngine::SurfaceUsable(image->surface)) return nullptr;
    cairo_t* cr = cairo_create(image->surface);
    // GDK converts the pixbuf's pixels to the premultiplied form cairo surfaces hold, so the raw
    // bytes cannot simply be copied.
    gdk_cairo_set_source_pixbuf(cr, pixbuf, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return image;
}

std::shared_ptr<TImageInfo> LookUp(const std::string& name, bool isFolder) {
    GObjectPtr<GIcon> icon = IconFor(name, isFolder);
    if (!icon) return nullptr;
    // GTK then scales the icon to the requested size when the theme has only other sizes.
    const auto flags = GTK_ICON_LOOKUP_FORCE_SIZE;
    GObjectPtr<GtkIconInfo> info(gtk_icon_theme_lookup_by_gicon(Theme(), icon.get(), kFileIconSize, flags));
    if (!info) return nullptr;
    GObjectPtr<GdkPixbuf> pixbuf(gtk_icon_info_load_icon(info.get(), nullptr));
    return ToImage(pixbuf.get());
}

size_t g_lookups = 0;

}  // namespace

std::shared_ptr<TImageInfo> FileTypeIcon(const std::string& name, bool isFolder) {
    static std::map<std::string, std::shared_ptr<TImageInfo>> cache;
    // Extension keys begin with a dot, so "/" cannot clash with one. Names sharing an extension
    // share the icon found for the first of them.
    const std::string key = isFolder ? std::string("/") : ExtensionKey(name);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    ++g_lookups;
    std::shared_ptr<TImageInfo> image = LookUp(name, isFolder);
    // A failed lookup is stored as null too, so a type without an icon is not searched for again.
    cache.emplace(key, image);
    return image;
}

size_t FileTypeIconLookups() { return g_lookups; }

}  // namespace kesto::pages
