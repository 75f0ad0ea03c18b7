/*
 * Implements the desktop services with GTK dialogs, GIO launches and a D-Bus call. The file
 * dialogs share one path: NewChooser builds the dialog, Prepare sets the start folder and filters
 * where a request carries them, and RunChooser runs it, lets a callback read the choice and
 * destroys it. Showing a file in its folder is asynchronous: a heap-allocated RevealRequest
 * travels through two callbacks, and the one that ends the chain frees it. When the file manager
 * cannot be asked or does not answer, the folder is opened through the installed services instead.
 */
#include "platform/desktop/gtk_desktop_services.h"

#include "platform/desktop/desktop_rules.h"
#include "platform/os/encoding.h"
#include "platform/os/log.h"
#include "platform/os/process.h"
#include "platform/ui/ui_window.h"

#include <gtk/gtk.h>

#include <memory>

namespace kesto::platform {

namespace {

using DuiLib::Utf8ToWide;
using DuiLib::WideToUtf8;

// Without a display (headless runs) no dialog can be shown: it answers "cancelled".
bool HaveDisplay() { return gdk_display_get_default() != nullptr; }

// An owner without a native window gives null, which GTK accepts as a dialog without a parent.
GtkWindow* OwnerWindow(DuiLib::HWND owner) {
    void* native = DuiLib::GetNativeWindow(owner);
    return native ? GTK_WINDOW(native) : nullptr;
}

// Takes over a string that GLib allocated and frees it after the conversion; null gives an empty
// string.
std::wstring TakeUtf8(gchar* text) {
    std::wstring out = text ? Utf8ToWide(text) : std::wstring();
    g_free(text);
    return out;
}

// A caller that names no title gets the desktop's own for the kind of dialog, as the system's file
// dialogs give one: never an empty caption.
std::string TitleOf(const std::wstring& title, GtkFileChooserAction action) {
    if (!title.empty()) return WideToUtf8(title);
    switch (action) {
    case GTK_FILE_CHOOSER_ACTION_SAVE: return "另存为";
    case GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER: return "选择文件夹";
    default: return "打开";
    }
}

GtkFileChooser* NewChooser(DuiLib::HWND owner, const std::wstring& title, GtkFileChooserAction action,
                           const char* acceptLabel) {
    // The buttons are label and response pairs in a variable argument list, and the final null
    // ends it. RunChooser relies on GTK_RESPONSE_ACCEPT belonging to the accepting button.
    GtkWidget* dialog = gtk_file_chooser_dialog_new(TitleOf(title, action).c_str(), OwnerWindow(owner), action, "取消",
                                                    GTK_RESPONSE_CANCEL, acceptLabel, GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    return GTK_FILE_CHOOSER(dialog);
}

// Without a folder the dialog starts in the home folder (the chooser's own start is the process's
// current folder, the program folder).
void Prepare(GtkFileChooser* chooser, const std::wstring& folder, const std::wstring& filters) {
    // The converted folder is a temporary that lives until the end of this whole statement, so its
    // c_str() is valid during the call but must not be kept in a variable.
    gtk_file_chooser_set_current_folder(chooser, folder.empty() ? g_get_home_dir() : WideToUtf8(folder).c_str());
    for (const FileFilter& f : ParseFileFilters(filters)) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, WideToUtf8(f.name).c_str());
        for (const std::wstring& pattern : f.patterns)
            gtk_file_filter_add_pattern(filter, WideToUtf8(CaseInsensitivePattern(pattern)).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the filter
    }
}

// Runs the chooser modally (the UI loop keeps running) and destroys it; true when accepted.
template <class OnAccept>
bool RunChooser(GtkFileChooser* chooser, OnAccept onAccept) {
    const bool accepted = gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT;
    // The callback must run before the destroy below, because it reads the selection from the
    // chooser. Closing the window or pressing cancel gives another response and skips it, leaving
    // the caller's result empty.
    if (accepted) onAccept();
    gtk_widget_destroy(GTK_WIDGET(chooser));
    return accepted;
}

// The file manager's ShowItems on the session bus; where there is none, the folder is opened.
struct RevealRequest {
    std::string uri;
    std::wstring folder;
};

// End of the chain: the request is owned from here on and freed on both ways out. An error reply,
// a missing file manager and a timeout all arrive as a null reply and lead to opening the folder.
void OnShowItemsAnswered(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply) {
        g_variant_unref(reply);
        return;
    }
    KLOG_DEBUG("no file manager shows items (%s); opening the folder", error ? error->message : "");
    g_clear_error(&error);
    Desktop().Open(request->folder);
}

void OnSessionBus(GObject*, GAsyncResult* result, gpointer data) {
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    // Without a session bus no second callback will follow, so the request is taken over and freed
    // here.
    if (!bus) {
        std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
        Desktop().Open(request->folder);
        return;
    }
    // The array only borrows the request's string and needs its closing null for the "^as" format.
    // g_variant_new copies the text, so the array may go out of scope while the call is pending.
    const char* uris[] = {static_cast<RevealRequest*>(data)->uri.c_str(), nullptr};
    // Passes the request on to OnShowItemsAnswered, so it must not be freed in this function after
    // this point. The call gives up after 5000 milliseconds, which bounds the wait before the
    // folder is opened instead.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, OnShowItemsAnswered, data);
    // Drops only the reference that g_bus_get_finish returned; the pending call holds its own on
    // the connection.
    g_object_unref(bus);
}

}  // namespace

std::vector<std::wstring> GtkDesktopServices::OpenFiles(DuiLib::HWND owner, const OpenFileRequest& request) {
    std::vector<std::wstring> files;
    if (!HaveDisplay()) return files;
    GtkFileChooser* chooser = NewChooser(owner, request.title, GTK_FILE_CHOOSER_ACTION_OPEN, "打开");
    gtk_file_chooser_set_select_multiple(chooser, request.many);
    Prepare(chooser, request.folder, request.filters);
    RunChooser(chooser, [&] {
        GSList* chosen = gtk_file_chooser_get_filenames(chooser);
        // TakeUtf8 frees each name, so afterwards only the list cells remain for g_slist_free;
        // g_slist_free_full would free the names twice.
        for (GSList* f = chosen; f; f = f->next) files.push_back(TakeUtf8(static_cast<gchar*>(f->data)));
        g_slist_free(chosen);
    });
    return files;
}

std::optional<std::wstring> GtkDesktopServices::SaveFile(DuiLib::HWND owner, const SaveFileRequest& request) {
    if (!HaveDisplay()) return std::nullopt;
    GtkFileChooser* chooser = NewChooser(owner, request.title, GTK_FILE_CHOOSER_ACTION_SAVE, "保存");
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, request.askOverwrite);
    Prepare(chooser, request.folder, request.filters);
    if (!request.defaultName.empty()) gtk_file_chooser_set_current_name(chooser, WideToUtf8(request.defaultName).c_str());
    std::optional<std::wstring> path;
    RunChooser(chooser, [&] {
        std::wstring chosen = TakeUtf8(gtk_file_chooser_get_filename(chooser));
        // An accepted place without a local path has no file name, so the result stays empty and
        // the caller sees the same answer as for a cancel.
        if (!chosen.empty()) path = WithDefaultExtension(chosen, request.defaultExtension);
    });
    return path;
}

FolderChoice GtkDesktopServices::PickFolder(DuiLib::HWND owner, const std::wstring& title) {
    FolderChoice choice;
    if (!HaveDisplay()) return choice;
    GtkFileChooser* chooser = NewChooser(owner, title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "选择");
    gtk_file_chooser_set_local_only(chooser, FALSE);  // a remote place is told apart below
    // In the home folder, as the other dialogs: its own start, the recent files, takes no typed path.
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
    RunChooser(chooser, [&] {
        GFile* folder = gtk_file_chooser_get_file(chooser);
        // g_file_get_path returns null for a place that has no local path. The empty string it
        // becomes here is what selects kNoFileSystemPath on the next line, so that case stays
        // distinct from a cancel.
        choice.path = folder ? TakeUtf8(g_file_get_path(folder)) : std::wstring();
        choice.outcome = choice.path.empty() ? FolderChoice::kNoFileSystemPath : FolderChoice::kChosen;
        if (folder) g_object_unref(folder);
    });
    return choice;
}

std::wstring GtkDesktopServices::DesktopFolder() {
    // Null when the user has no such folder configured; the empty text then makes
    // ChooseDesktopFolder answer with the home folder. The string belongs to GLib and must not be
    // freed.
    const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
    return ChooseDesktopFolder(desktop ? Utf8ToWide(desktop) : std::wstring(), Utf8ToWide(g_get_home_dir()));
}

std::wstring GtkDesktopServices::PicturesFolder() {
    const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    return ChooseDesktopFolder(pictures ? Utf8ToWide(pictures) : std::wstring(), Utf8ToWide(g_get_home_dir()));
}

bool GtkDesktopServices::Open(const std::wstring& uriOrPath) {
    const std::string argument = DefaultHandlerArgument(uriOrPath);
    if (argument.empty()) {
        KLOG_ERROR("refusing to open a relative path or an option with the default application");
        return false;
    }
    // The argument is passed as its own vector element, so spaces or quotes in it are not split or
    // interpreted. It begins with a scheme, never with "-", so gio cannot read it as an option.
    // True means that gio was started, not that an application opened the file.
    return StartDetachedProcess({"gio", "open", argument}).has_value();
}

bool GtkDesktopServices::OpenWith(DuiLib::HWND owner, const std::wstring& path) {
    if (!HaveDisplay()) return false;
    GFile* file = g_file_new_for_path(WideToUtf8(path).c_str());
    GtkWidget* dialog = gtk_app_chooser_dialog_new(OwnerWindow(owner), GTK_DIALOG_MODAL, file);
    bool launched = false;
    // The application chooser answers with OK, not with ACCEPT as the file choosers above do.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
        if (GAppInfo* app = gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog))) {
            // A one-element list built on the stack: the launch only reads it, so it must not be
            // passed to g_list_free. The file keeps its own reference until the unref at the end.
            GList files = {file, nullptr, nullptr};
            launched = g_app_info_launch(app, &files, nullptr, nullptr);
            g_object_unref(app);
        }
    }
    gtk_widget_destroy(dialog);
    g_object_unref(file);
    return launched;
}

bool GtkDesktopServices::RevealInFolder(const std::wstring& path) {
    const std::string uri = DefaultHandlerArgument(path);
    // A web address also comes back from DefaultHandlerArgument non-empty, but it has no folder to
    // show; only file addresses go on.
    if (uri.empty() || uri.rfind("file:", 0) != 0) return false;
    auto* request = new RevealRequest{uri, WideFromPath(FsPath(path).parent_path())};
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, OnSessionBus, request);
    return true;
}

}  // namespace kesto::platform
