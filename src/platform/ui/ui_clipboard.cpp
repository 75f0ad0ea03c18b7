#include "platform/ui/ui_clipboard.h"

#include "platform/ui/ui_types.h"
#include "platform/ui/ui_window.h"

#include <gtk/gtk.h>

#include <memory>

namespace DuiLib {

namespace {

class SystemClipboard final : public IClipboard {
public:
    void SetText(const std::wstring& text) override {
        std::string utf8 = WideToUtf8(text);
        gtk_clipboard_set_text(Board(), utf8.data(), static_cast<gint>(utf8.size()));
    }
    void RequestText(std::function<void(std::wstring)> done) override {
        using Done = std::function<void(std::wstring)>;
        gtk_clipboard_request_text(
            Board(),
            [](GtkClipboard*, const gchar* text, gpointer data) {
                std::unique_ptr<Done> cb(static_cast<Done*>(data));
                (*cb)(text ? Utf8ToWide(text) : std::wstring());
            },
            new Done(std::move(done)));
    }

private:
    static GtkClipboard* Board() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }
};

IClipboard* g_installed = nullptr;

}  // namespace

IClipboard& Clipboard() {
    static CMemoryClipboard memory;
    static SystemClipboard gtk;
    if (g_installed) return *g_installed;
    if (IsHeadless()) return memory;
    return gtk;
}

void SetClipboard(IClipboard* clipboard) { g_installed = clipboard; }

}  // namespace DuiLib
