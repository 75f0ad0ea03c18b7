// A real drag under the private Xvfb: files dragged from a GTK source window (moved by xdotool)
// over a window with the main window's drop target. A drop gives enter, moves, one more move and
// the drop with the URI list (GTK's leave right before the drop is no leave); a drag taken back
// out of the window gives enter, moves and a leave.

#include "connection/bus/window_message_ids.h"
#include "platform/os/process.h"
#include "shell/controls/controls_test_support.h"
#include "shell/dragdrop/ole_drop_info.h"
#include "shell/dragdrop/ole_drop_target_ex.h"
#include "support/gui_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

using namespace DuiLib;
using namespace kesto::test;

namespace {

// The program's Xvfb environment is added by notices_gui_test.cpp (one per test program).

// A window that keeps the ids of the drag messages and the URI list of the drop.
class DropWindow : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"DropTestWindow"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override { return (TestsSourceDir() / "support/skins/gallery.xml").wstring(); }
    LRESULT HandleCustomMessage(UINT m, WPARAM w, LPARAM, BOOL& handled) override {
        handled = FALSE;
        if (m < kesto::UM_DRAG_ENTER || m > kesto::UM_DRAG_LEAVE) return 0;
        if (ids.empty() || ids.back() != m || m != kesto::UM_DRAG_OVER) ids.push_back(m);  // moves counted once
        const auto* info = reinterpret_cast<const kesto::shell::COleDropInfo*>(w);
        if (m == kesto::UM_DROP && info && info->data) dropped = info->data->uris;
        return 0;
    }
    std::vector<UINT> ids;
    std::vector<std::wstring> dropped;
};

void OnDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
    const gchar* uris[] = {"file:///tmp/kesto-drop/%E5%9B%BE.jpg", nullptr};
    gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
}

// A 120 x 120 GTK window at the screen's corner whose content drags one file.
GtkWidget* NewSourceWindow() {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_add_uri_targets(box);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(OnDragDataGet), nullptr);
    gtk_widget_show_all(window);
    return window;
}

class RealDrag : public ::testing::Test {
protected:
    void SetUp() override {
        kesto::shell::RegisterShellControls();
        source_ = NewSourceWindow();
        ASSERT_NE(target_.Create(0, L"drop", WS_POPUP | WS_VISIBLE, 0, 300, 100, 400, 300), 0u);
        dropTarget_.Register(target_.GetHWND());
        ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(source_) && target_.GetPaintManager()->PaintCount() > 0; }));
    }
    void TearDown() override {
        dropTarget_.Revoke();
        DestroyWindow(target_.GetHWND());
        gtk_widget_destroy(source_);
        RunUntil([] { return false; }, 50);
    }
    // Presses in the source, drags over the target window, and releases at (endX, endY).
    bool Drag(int endX, int endY) {
        const std::vector<std::string> argv = {
            "xdotool", "mousemove", "60", "60", "mousedown", "1", "mousemove", "75", "75", "sleep", "0.2",
            "mousemove", "420", "220", "sleep", "0.2", "mousemove", "440", "240", "sleep", "0.2",
            "mousemove", std::to_string(endX), std::to_string(endY), "sleep", "0.2", "mouseup", "1"};
        return kesto::platform::StartDetachedProcess(argv).has_value();
    }

    GtkWidget* source_ = nullptr;
    DropWindow target_;
    kesto::shell::COleDropTargetEx dropTarget_;
};

TEST_F(RealDrag, ADropGivesEnterMovesAndTheDrop) {
    ASSERT_TRUE(Drag(450, 250));
    EXPECT_TRUE(RunUntil([&] { return !target_.dropped.empty(); }, 10000));
    RunUntil([] { return false; }, 300);
    using namespace kesto;
    EXPECT_EQ(target_.ids, (std::vector<UINT>{UM_DRAG_ENTER, UM_DRAG_OVER, UM_DROP}));
    EXPECT_EQ(target_.dropped, std::vector<std::wstring>{L"file:///tmp/kesto-drop/%E5%9B%BE.jpg"});
}

TEST_F(RealDrag, ADragTakenBackOutLeaves) {
    ASSERT_TRUE(Drag(60, 60));
    EXPECT_TRUE(RunUntil([&] { return !target_.ids.empty() && target_.ids.back() == kesto::UM_DRAG_LEAVE; }, 10000));
    RunUntil([] { return false; }, 300);
    using namespace kesto;
    EXPECT_EQ(target_.ids, (std::vector<UINT>{UM_DRAG_ENTER, UM_DRAG_OVER, UM_DRAG_LEAVE}));
    EXPECT_TRUE(target_.dropped.empty());
}

}  // namespace
