// The desktop's own file dialogs under the private Xvfb, answered from inside their modal loop as
// a user would: filters that ignore letter case, several files chosen, the default extension of a
// saved name, a chosen folder, and a cancel.

#include "platform/desktop/gtk_desktop_services.h"
#include "support/gui_support.h"
#include "support/temp_dirs.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace kesto::platform;
using namespace kesto::test;

namespace {

GtkFileChooser* OpenChooser() {
    GList* windows = gtk_window_list_toplevels();
    GtkFileChooser* found = nullptr;
    for (GList* w = windows; w && !found; w = w->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
            found = GTK_FILE_CHOOSER(w->data);
    g_list_free(windows);
    return found;
}

// Plays the user: every 50 ms, while a chooser is open, `step` is given it until it answers true;
// then the user answers the dialog with `answer` (accepts it unless told otherwise).
class User {
public:
    explicit User(std::function<bool(GtkFileChooser*)> step, GtkResponseType answer = GTK_RESPONSE_ACCEPT)
        : step_(std::move(step)), answer_(answer) {
        source_ = g_timeout_add(50, &User::Tick, this);
    }
    ~User() { g_source_remove(source_); }

private:
    static gboolean Tick(gpointer self) {
        auto* user = static_cast<User*>(self);
        GtkFileChooser* chooser = OpenChooser();
        if (chooser && (user->step_(chooser) || ++user->ticks_ > 200))  // 10 s at most
            gtk_dialog_response(GTK_DIALOG(chooser), user->ticks_ > 200 ? GTK_RESPONSE_CANCEL : user->answer_);
        return G_SOURCE_CONTINUE;
    }
    std::function<bool(GtkFileChooser*)> step_;
    GtkResponseType answer_;
    int ticks_ = 0;
    guint source_ = 0;
};

bool Matches(GtkFileFilter* filter, const char* name) {
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name;
    return gtk_file_filter_filter(filter, &info);
}

class DesktopDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.CSV", "b.csv", "c.txt"}) std::ofstream(dir_ / name) << "x";
    }

    TempDir dir_;
    GtkDesktopServices desktop_;
};

TEST_F(DesktopDialogs, OpenFilesFiltersWithoutCaseAndTakesSeveralFiles) {
    bool filterSeen = false;
    User user([&](GtkFileChooser* chooser) {
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        if (filters) {
            auto* filter = GTK_FILE_FILTER(filters->data);
            filterSeen = g_slist_length(filters) == 1 && std::string(gtk_file_filter_get_name(filter)) == "CSV 文件" &&
                         Matches(filter, "a.CSV") && Matches(filter, "b.csv") && !Matches(filter, "c.txt");
        }
        g_slist_free(filters);
        gtk_file_chooser_select_all(chooser);  // what the filter shows, once the folder is read
        GSList* chosen = gtk_file_chooser_get_filenames(chooser);
        const bool both = g_slist_length(chosen) == 2;
        g_slist_free_full(chosen, g_free);
        return both;
    });
    OpenFileRequest request{L"选择要导入的文件", dir_.path().wstring(), L"CSV 文件|*.csv||", true};
    std::vector<std::wstring> files = desktop_.OpenFiles(0, request);
    std::sort(files.begin(), files.end());
    EXPECT_TRUE(filterSeen);
    EXPECT_EQ(files, (std::vector<std::wstring>{dir_.path().wstring() + L"/a.CSV", dir_.path().wstring() + L"/b.csv"}));
}

TEST_F(DesktopDialogs, SaveFileAddsTheDefaultExtension) {
    User user([&](GtkFileChooser* chooser) {
        gtk_file_chooser_set_current_folder(chooser, dir_.path().c_str());
        gtk_file_chooser_set_current_name(chooser, "contacts");
        return true;
    });
    SaveFileRequest request{L"导出联系人", dir_.path().wstring(), L"Kesto.csv", L"csv", L"CSV 文件|*.csv||", true};
    EXPECT_EQ(desktop_.SaveFile(0, request), dir_.path().wstring() + L"/contacts.csv");
}

// Without a folder of the caller's, the dialogs start in the user's home folder, never in the
// process's current folder (the program folder).
TEST_F(DesktopDialogs, WithoutAFolderTheDialogsStartInTheHomeFolder) {
    const std::string home = g_get_home_dir();
    ASSERT_NE(std::filesystem::current_path().string(), home);
    std::string started;
    User user([&](GtkFileChooser* chooser) {
        if (started.empty()) {  // the folder the dialog opened in, once it tells it
            gchar* folder = gtk_file_chooser_get_current_folder(chooser);
            started = folder ? folder : "";
            g_free(folder);
            if (started.empty()) return false;
            gtk_file_chooser_set_current_folder(chooser, dir_.path().c_str());
            gtk_file_chooser_set_current_name(chooser, "shot");
        }
        return true;
    });
    SaveFileRequest request{L"保存截图", L"", L"截图", L"png", L"PNG(*.png)|*.png||", true};
    EXPECT_EQ(desktop_.SaveFile(0, request), dir_.path().wstring() + L"/shot.png");
    EXPECT_EQ(started, home);
}

TEST_F(DesktopDialogs, PickFolderAnswersTheChosenFolder) {
    const std::string sub = (dir_ / "export").string();
    std::filesystem::create_directory(sub);
    // The user opens the folder and presses the button: what the dialog answers is the folder it
    // shows, once it shows it (the chooser reads a folder in the background; a selection made
    // before it is read may go when the listing comes).
    bool asked = false;
    User user([&](GtkFileChooser* chooser) {
        if (!asked) {
            asked = gtk_file_chooser_set_current_folder(chooser, sub.c_str());
            return false;
        }
        char* shown = gtk_file_chooser_get_current_folder(chooser);
        char* chosen = gtk_file_chooser_get_filename(chooser);
        const bool ready = shown && sub == shown && chosen && sub == chosen;
        g_free(shown);
        g_free(chosen);
        return ready;
    });
    const FolderChoice choice = desktop_.PickFolder(0, L"选择导出目录");
    EXPECT_EQ(choice.outcome, FolderChoice::kChosen);
    EXPECT_EQ(DuiLib::WideToUtf8(choice.path), sub);
}

// The folder dialog starts in the home folder too (its own start, the recent files, refuses a
// typed path), and a dialog whose caller names no title has the desktop's own for its kind.
TEST_F(DesktopDialogs, TheFolderDialogStartsHomeAndUntitledDialogsGetTheDesktopsTitle) {
    const std::string home = g_get_home_dir();
    std::vector<std::string> titles;
    std::string started = "(none)";
    bool folderDialog = false;
    // Each dialog is cancelled once it showed its title and, the folder dialog, the folder it
    // opened in (the chooser tells it once it has read it).
    User user(
        [&](GtkFileChooser* chooser) {
            titles.push_back(gtk_window_get_title(GTK_WINDOW(chooser)) ? gtk_window_get_title(GTK_WINDOW(chooser)) : "");
            if (!folderDialog) return true;
            gchar* folder = gtk_file_chooser_get_current_folder(chooser);
            const bool told = folder != nullptr;
            if (told) started = folder;
            g_free(folder);
            return told;
        },
        GTK_RESPONSE_CANCEL);
    desktop_.OpenFiles(0, OpenFileRequest{L"", dir_.path().wstring(), L"", false});
    desktop_.SaveFile(0, SaveFileRequest{L"", dir_.path().wstring(), L"a.csv", L"csv", L"", true});
    folderDialog = true;
    desktop_.PickFolder(0, L"");
    ASSERT_FALSE(titles.empty());
    std::vector<std::string> seen;
    for (const std::string& title : titles)
        if (seen.empty() || seen.back() != title) seen.push_back(title);
    EXPECT_EQ(seen, (std::vector<std::string>{"打开", "另存为", "选择文件夹"}));
    EXPECT_EQ(started, home);
}

TEST_F(DesktopDialogs, ACancelledDialogChoosesNothing) {
    guint cancel = g_timeout_add(50, [](gpointer) -> gboolean {
        if (GtkFileChooser* chooser = OpenChooser()) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        return G_SOURCE_CONTINUE;
    }, nullptr);
    EXPECT_TRUE(desktop_.OpenFiles(0, OpenFileRequest{L"打开", dir_.path().wstring(), L"", false}).empty());
    EXPECT_EQ(desktop_.SaveFile(0, SaveFileRequest{L"保存", L"", L"a.csv", L"csv", L"", true}), std::nullopt);
    EXPECT_EQ(desktop_.PickFolder(0, L"选择").outcome, FolderChoice::kCancelled);
    g_source_remove(cancel);
}

}  // namespace
