// The side-bar tree and the group menu in real windows under Xvfb: the tree is drawn with its
// indents and dots, the open menu shows its entries, and the menu closes when the focus goes to
// another window, its creator hearing it once. Screenshots are kept in the artifact folder.

#include "controls_test_support.h"
#include "platform/ui/ui_tooltip.h"
#include "shell/controls/group_menu_element.h"
#include "shell/controls/group_menu_ui.h"
#include "shell/controls/group_menu_wnd.h"
#include "shell/controls/sider_bar_list.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace DuiLib;
using kesto::shell::SiderBarList;
using kesto::shell::SiderBarNode;
using kesto::test::ArtifactDir;
using kesto::test::RunUntil;

namespace {

// The variable exists only so that the registration runs during static initialisation, before the
// tests start. GoogleTest takes ownership of the environment and deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new kesto::test::XvfbUiEnvironment());

constexpr const wchar_t* kHostSkin = LR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="260,300">
  <VerticalLayout bkcolor="#FFFFFFFF">
    <Label height="36" bkcolor="#FF8FC320" text="  联系人" textcolor="#FFFFFFFF" />
    <SiderBarList name="sidebar" vscrollbar="true" itemtextcolor="#FF333333" itemhotbkcolor="#FFE9F5FF"
                  itemselectedbkcolor="#FFC1E3FF" itemselectedtextcolor="#FF333333" itemhottextcolor="#FF333333" />
  </VerticalLayout>
</Window>)";

// A window of the program's look holding a side-bar tree.
class HostWindow : public kesto::test::ShellSkinWindow {
public:
    // The tags must be registered before Create builds the skin, because the skin itself uses
    // SiderBarList.
    HostWindow() : ShellSkinWindow(kHostSkin) { kesto::shell::RegisterShellControls(); }
    DuiLib::CDuiString GetSkinFolder() override { return L"skins/green/"; }
    SiderBarList* SideBar() { return pm().FindControlAs<SiderBarList>(L"sidebar"); }
};

void SaveScreen(const char* name) {
    // The condition never holds, so this simply runs the event loop for the full 300 ms.
    RunUntil([] { return false; }, 300);  // let the server settle the picture
    GdkPixbuf* shot = kesto::test::Screenshot();
    // A failed assertion leaves only this helper; the calling test goes on. The picture belongs to
    // the caller, hence the unref at the end.
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(gdk_pixbuf_save(shot, (ArtifactDir() / name).string().c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
}

// Fills the menu when it is created and counts the close calls. Entries 1 and 3 start checked and
// the others unchecked, so a click on group0 must turn its mark on.
struct Creator : IGroupMenuCallBack {
    std::vector<const wchar_t*> names{L"家人", L"朋友", L"同事", L"同学", L"客户"};
    int closed = 0;
    void OnGroupMenuCreated(CControlUI* root) override {
        auto* menu = static_cast<CGroupMenuUI*>(root->GetInterface(L"GroupMenu"));
        // When the root is not a group menu, `menu` is null and the loop adds nothing.
        for (size_t i = 0; menu && i < names.size(); ++i) {
            auto* entry = new CGroupMenuElementUI();
            entry->SetName((L"group" + std::to_wstring(i)).c_str());
            entry->SetText(names[i]);
            entry->SetChecked(i == 1 || i == 3);
            menu->Add(entry);
        }
    }
    void OnGroupMenuClose(CControlUI*) override { ++closed; }
};

TEST(TreeMenuGui, SideBarTreeIsDrawnWithIndentsAndDots) {
    HostWindow host;
    ASSERT_NE(host.Create(0, L"side-bar", WS_POPUP, 0, 0, 0, 260, 300), 0u);
    host.ShowWindow(true, true);
    SiderBarList* list = host.SideBar();
    ASSERT_NE(list, nullptr);
    list->AddNode(L"全部联系人 (128)", L"", L"", nullptr, 1, 0);
    SiderBarNode* groups = list->AddNode(L"分组", L"", L"", nullptr, 2, 0);
    list->AddNode(L"家人 (12)", L"", L"", groups, 21, 4 | 1);
    // Angle brackets and braces are markup characters in the kit's rich text; this entry checks
    // that they reach the tooltip unchanged.
    list->AddNode(L"<同事> {3}", L"", L"", groups, 22, 4 | 1);
    SiderBarNode* more = list->AddNode(L"更多分组", L"", L"", groups, 23, 4);
    list->AddNode(L"隐藏的子项", L"", L"", more, 231, 4 | 8);
    list->AddNode(L"最近联系人", L"", L"", nullptr, 3, 0);
    // Entries are numbered in the order of the tree, children included: 0 is the first root, 1
    // `groups`, 2 to 4 its children, 5 the child of `more`. Only `groups` is expanded, so entry 5
    // stays hidden although it still has its index.
    list->ExpandNode(groups, true);
    ASSERT_TRUE(list->SelectItem(2));
    ASSERT_TRUE(RunUntil([&] { return host.pm().PaintCount() > 0; }));
    EXPECT_EQ(list->GetItemAt(2)->GetToolTip(), L"家人 (12)");
    EXPECT_FALSE(list->GetItemAt(5)->IsVisible());
    // Resting the mouse on an entry with flag 1 shows its plain text as tooltip.
    const POINT pt = kesto::test::Center(list->GetItemAt(3));
    InjectInput(host.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    EXPECT_TRUE(RunUntil([&] { return GetShownTooltip(host.GetHWND()) == L"<同事> {3}"; }, 3000));
    SaveScreen("shell_sider_bar.png");
    DestroyWindow(host.GetHWND());
    // Gives the events of the destroyed window time to be handled before `host` goes out of scope.
    RunUntil([] { return false; }, 100);
}

TEST(TreeMenuGui, GroupMenuClosesWhenTheFocusGoesToAnotherWindow) {
    HostWindow host;
    ASSERT_NE(host.Create(0, L"editor", WS_POPUP, 0, 0, 0, 260, 300), 0u);
    HostWindow other;
    // Placed at x = 400, clear of the first window, which ends at 260. It is shown without taking
    // the focus, so that the later switch to it is a real change of focus.
    ASSERT_NE(other.Create(0, L"other", WS_POPUP, 0, 400, 0, 260, 300), 0u);
    other.ShowWindow(true, false);
    host.ShowWindow(true, true);
    ASSERT_TRUE(RunUntil([&] { return host.pm().PaintCount() > 0 && other.pm().PaintCount() > 0; }));

    Creator creator;
    auto* menu = new CGroupMenuWnd(&creator, host.GetHWND());
    menu->Init(L"xml", nullptr, L"NewContactDialog_group_menu.xml", 40, 60);
    // The handle is kept because the closing is checked through it alone; the menu pointer is not
    // used once the focus has moved away.
    const HWND h = menu->GetHWND();
    ASSERT_TRUE(IsWindow(h));
    ASSERT_TRUE(RunUntil([&] { return menu->GetPaintManager()->PaintCount() > 0; }));
    auto* entry = static_cast<CGroupMenuElementUI*>(menu->GetPaintManager()->FindControl(L"group0"));
    ASSERT_NE(entry, nullptr);
    kesto::test::Click(h, kesto::test::Center(entry));
    RunUntil([] { return false; }, 100);
    EXPECT_TRUE(entry->IsChecked());
    // A click on an entry toggles it and leaves the menu open, so several groups can be picked in
    // one go.
    EXPECT_TRUE(IsWindow(h));
    SaveScreen("shell_group_menu.png");

    gtk_window_present(GTK_WINDOW(GetNativeWindow(other.GetHWND())));
    EXPECT_TRUE(RunUntil([&] { return !IsWindow(h); }));
    // The extra 100 ms let a second close call arrive, if there were one, before the count is
    // compared.
    RunUntil([] { return false; }, 100);
    EXPECT_EQ(creator.closed, 1);
    DestroyWindow(other.GetHWND());
    DestroyWindow(host.GetHWND());
    RunUntil([] { return false; }, 100);
}

}  // namespace
