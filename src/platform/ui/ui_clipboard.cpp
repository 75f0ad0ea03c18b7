/*
 * Chooses the clipboard the program uses and carries out copying and pasting on it. Clipboard()
 * decides afresh on each call: an installed clipboard wins, then the memory record when headless,
 * then GTK. Both built-in clipboards check a picture through ReadImageSize before they change
 * anything, so a refused file leaves the old contents in place.
 */
#include "platform/ui/ui_clipboard.h"

#include "platform/ui/ui_types.h"
#include "platform/ui/ui_window.h"

#include <gtk/gtk.h>

#include <memory>

namespace DuiLib {

namespace {

// Pictures larger than this on either side are not put on the clipboard.
constexpr int kMaxImageSide = 16384;

bool ReadImageSize(const std::string& path, int& width, int& height) {
    return gdk_pixbuf_get_file_info(path.c_str(), &width, &height) && width > 0 && height > 0 &&
           width <= kMaxImageSide && height <= kMaxImageSide;
}

class SystemClipboard final : public IClipboard {
public:
    void SetText(const std::wstring& text) override {
        std::string utf8 = WideToUtf8(text);
        gtk_clipboard_set_text(Board(), utf8.data(), static_cast<gint>(utf8.size()));
    }
    void RequestText(std::function<void(std::wstring)> done) override {
        using Done = std::function<void(std::wstring)>;
        // GTK takes a plain function pointer and one data pointer, so the callback travels as a
        // heap copy. The unique_ptr in the lambda frees it after the call, even if the callback
        // throws.
        gtk_clipboard_request_text(
            Board(),
            [](GtkClipboard*, const gchar* text, gpointer data) {
                std::unique_ptr<Done> cb(static_cast<Done*>(data));
                (*cb)(text ? Utf8ToWide(text) : std::wstring());
            },
            new Done(std::move(done)));
    }

    bool SetImageFile(const std::string& path) override {
        int width = 0, height = 0;
        if (!ReadImageSize(path, width, height)) return false;
        // A file whose size could be read may still fail to decode, hence the second check.
        GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
        if (!picture) return false;
        gtk_clipboard_set_image(Board(), picture);
        // The clipboard holds its own reference to the picture, so the one from loading is dropped
        // here.
        g_object_unref(picture);
        // A clipboard manager, when the desktop runs one, keeps the picture after the program ends.
        gtk_clipboard_set_can_store(Board(), nullptr, 0);
        gtk_clipboard_store(Board());
        return true;
    }

private:
    static GtkClipboard* Board() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }
};

IClipboard* g_installed = nullptr;

}  // namespace

bool CMemoryClipboard::SetImageFile(const std::string& path) {
    int width = 0, height = 0;
    if (!ReadImageSize(path, width, height)) return false;
    image_ = Image{path, width, height};
    return true;
}

IClipboard& Clipboard() {
    static CMemoryClipboard memory;
    static SystemClipboard gtk;
    if (g_installed) return *g_installed;
    if (IsHeadless()) return memory;
    return gtk;
}

void SetClipboard(IClipboard* clipboard) { g_installed = clipboard; }

}  // namespace DuiLib
