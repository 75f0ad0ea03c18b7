// The list controls in a real window under Xvfb: a multi-select list with category headers,
// Chinese row texts and checked rows, and a grid with a hot and a selected cell. The screenshot is
// kept in the build folder's test artifacts.

#include "list_test_window.h"
#include "shell/controls/grid_container_element.h"
#include "shell/controls/grid_layout.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/multi_select_list_item.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

#include <gtest/gtest.h>

using namespace DuiLib;
using kesto::shell::GridContainerElementUI;
using kesto::shell::GridLayoutUI;
using kesto::shell::MultiSelectListItemUI;
using kesto::shell::MultiSelectListUI;

namespace {

// The pointer exists so that its initializer runs before main, in time for the environment to be
// set up ahead of the tests. GoogleTest takes ownership of the environment.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new kesto::test::XvfbUiEnvironment());

// The selected and hot background colours set here are the ones the pixel checks look for, so a
// change to either must be made in both places. The list takes 300 px and the grid the rest, with
// room for three 100 px columns.
constexpr wchar_t kSkin[] =
    L"<Window size=\"640,360\"><HorizontalLayout bkcolor=\"#FFFFFFFF\" inset=\"10,10,10,10\" childpadding=\"10\">"
    L"<MultiSelectListUI name=\"list\" width=\"300\" inset=\"1,1,1,1\" header=\"hidden\" vscrollbar=\"true\" itemtextcolor=\"#FF333333\" "
    L"itemselectedbkcolor=\"#FFC1E3FF\" itemhotbkcolor=\"#FFE9F5FF\" bordercolor=\"#FFB9B9B9\" bordersize=\"1\" />"
    L"<Grid name=\"grid\" inset=\"1,1,1,1\" itemsize=\"100,100\" columns=\"3\" itemselectedbkcolor=\"#FFC1E3FF\" itemhotbkcolor=\"#FFE9F5FF\" "
    L"bordercolor=\"#FFB9B9B9\" bordersize=\"1\" />"
    L"</HorizontalLayout></Window>";

// A page's row: its text after the check box.
class TextRow : public MultiSelectListItemUI {
public:
    // The row keeps its own copy of the text, because it is drawn long after the caller's string
    // may be gone.
    explicit TextRow(std::wstring text) : m_text(std::move(text)) {}
    void DrawItemText(HDC hDC, const RECT& rcItem) override {
        // Measured from the bottom, so the text sits alike in rows of either height: from 4 to 40
        // in a 40 px row and from 28 to 64 in a 64 px row, where the upper part is left for the
        // category header.
        RECT rc{rcItem.left + 34, rcItem.bottom - 36, rcItem.right - 8, rcItem.bottom};
        CRenderEngine::DrawText(hDC, m_pManager, rc, m_text.c_str(), 0xFF333333, -1, DT_SINGLELINE | DT_VCENTER);
    }

private:
    std::wstring m_text;
};

// A tile with a caption at its foot.
GridContainerElementUI* Tile(const wchar_t* caption) {
    // The tile belongs to the caller until it is added to a grid.
    auto* cell = new GridContainerElementUI();
    auto* label = new CLabelUI();
    label->SetText(caption);
    label->SetAttribute(L"align", L"center");
    label->SetTextColor(0xFF333333);
    // A floating label is left out of the container's own layout and takes the rectangle given in
    // `pos`: the strip from 70 to 96 in a tile 100 px high.
    label->SetFloat(true);
    label->SetAttribute(L"pos", L"0,70,100,96");
    cell->Add(label);
    return cell;
}

TEST(ShellListControlsGui, ListWithCheckedRowsAndGridWithHotAndSelectedCells) {
    // The tags have to be known before the window parses its skin, or the list and the grid could
    // not be created from it.
    kesto::shell::RegisterShellControls();
    kesto::test::ListTestWindow window(kSkin);
    // The window's corner at 60,60 on the screen is the offset that `at` adds to each point below.
    HWND h = window.Create(0, L"列表", WS_POPUP, 0, 60, 60, 0, 0);
    ASSERT_NE(h, 0u);
    auto* list = window.Find<MultiSelectListUI>(L"list");
    auto* grid = window.Find<GridLayoutUI>(L"grid");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(grid, nullptr);
    const wchar_t* names[] = {L"张伟 138 0000 0001", L"李娜 139 0000 0002", L"王芳 137 0000 0003", L"刘洋 136 0000 0004",
                              L"陈静 135 0000 0005", L"杨磊 134 0000 0006"};
    for (int i = 0; i < 6; ++i) {
        auto* row = new TextRow(names[i]);
        // Rows 0 and 3 start a category and get 64 px instead of 40, which makes room for the
        // header above the text.
        if (i % 3 == 0) row->SetCategoryHeaderText(i == 0 ? L"常用联系人" : L"同事");
        list->InsertItemAt(row, i % 3 == 0 ? 64 : 40, i);
    }
    // Rows 1 and 4 are checked and row 0 is not, so the box check below sees both states.
    ASSERT_TRUE(list->AddToSelection(1, false));
    ASSERT_TRUE(list->AddToSelection(4, false));
    const wchar_t* captions[] = {L"照片 1", L"照片 2", L"照片 3", L"截图 4", L"截图 5", L"截图 6"};
    for (const wchar_t* c : captions) grid->Add(Tile(c));
    ASSERT_TRUE(grid->SelectItem(1, true, false));
    window.ShowWindow(true, true);
    // The mouse is moved after the first paint, when the tiles have their positions.
    ASSERT_TRUE(kesto::test::RunUntil([&] { return window.pm().PaintCount() > 0; }));
    // With three columns, tile 3 is the first of the second row. It is a different tile from the
    // selected one, so the hot and the selected colour can be checked side by side.
    InjectInput(h, WM_MOUSEMOVE, 0, MAKELPARAM(kesto::test::Center(grid->GetItemAt(3)).x, kesto::test::Center(grid->GetItemAt(3)).y));
    EXPECT_TRUE(static_cast<GridContainerElementUI*>(grid->GetItemAt(3))->IsHot());
    // The condition is never true, so this simply keeps the message loop running for the whole 300
    // and lets the hot tile reach the screen before the screenshot.
    kesto::test::RunUntil([] { return false; }, 300);

    GdkPixbuf* shot = kesto::test::Screenshot();
    ASSERT_NE(shot, nullptr);
    const std::string file = (kesto::test::ArtifactDir() / "shell_list_controls.png").string();
    ASSERT_TRUE(gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr));
    auto at = [&](POINT p) { return kesto::test::PixelAt(shot, 60 + p.x, 60 + p.y); };
    // The checked rows' boxes show the accent green, the others' white; checked rows are selected.
    for (int i : {0, 1, 4}) {
        // Positions come from the laid-out controls rather than from constants, so the check
        // follows the boxes if the row skin moves them.
        POINT box = kesto::test::Center(static_cast<MultiSelectListItemUI*>(list->GetItemAt(i))->GetChecker());
        const guint32 expected = i == 0 ? 0xFFFFFFFFu : 0xFF8FC320u;
        EXPECT_EQ(at(POINT{box.x - 4, box.y + 4}), expected) << "row " << i << std::hex;
    }
    const RECT checkedRow = list->GetItemAt(1)->GetPos();
    EXPECT_EQ(at(POINT{checkedRow.right - 10, checkedRow.top + 4}), 0xFFC1E3FFu);
    // The samples lie 5 px inside the tile's corner, well above the caption that begins at 70, so
    // they hit plain background.
    EXPECT_EQ(at(POINT{grid->GetItemAt(1)->GetPos().left + 5, grid->GetItemAt(1)->GetPos().top + 5}), 0xFFC1E3FFu);
    EXPECT_EQ(at(POINT{grid->GetItemAt(3)->GetPos().left + 5, grid->GetItemAt(3)->GetPos().top + 5}), 0xFFE9F5FFu);
    // Released after the last use of `at`, which reads the screenshot through a reference to
    // `shot`.
    g_object_unref(shot);
    DestroyWindow(h);
    // Keeps the loop running while `window` still exists, so that messages left over from the
    // destruction do not meet a dead object.
    kesto::test::RunUntil([] { return false; }, 100);
}

// A list scrolled by part of a row: the rows' own texts are cut where the list's body begins, so
// nothing of them reaches the column header above it (the apps, SMS and file pages draw their
// columns this way).
TEST(ShellListControlsGui, ScrolledRowsStayBelowTheColumnHeader) {
    kesto::shell::RegisterShellControls();
    constexpr wchar_t kHeaderSkin[] =
        L"<Window size=\"400,300\"><VerticalLayout bkcolor=\"#FFFFFFFF\" inset=\"10,10,10,10\">"
        L"<MultiSelectListUI name=\"list\" vscrollbar=\"true\" itemtextcolor=\"#FF333333\">"
        L"<ListHeader height=\"28\" bkcolor=\"#FFEDF3EF\"><ListHeaderItem width=\"360\" /></ListHeader>"
        L"</MultiSelectListUI></VerticalLayout></Window>";
    kesto::test::ListTestWindow window(kHeaderSkin);
    HWND h = window.Create(0, L"列表表头", WS_POPUP, 0, 60, 60, 0, 0);
    ASSERT_NE(h, 0u);
    auto* list = window.Find<MultiSelectListUI>(L"list");
    ASSERT_NE(list, nullptr);
    // Twenty rows of 40 px make 800 px in a 300 px window, so there is enough to scroll. The solid
    // blocks in the text give many dark pixels, which makes any overlap with the header easy to
    // detect.
    for (int i = 0; i < 20; ++i) list->InsertItemAt(new TextRow(L"████████ 第" + std::to_wstring(i) + L"行"), 40, i);
    window.ShowWindow(true, true);
    ASSERT_TRUE(kesto::test::RunUntil([&] { return window.pm().PaintCount() > 0; }));
    // Both offsets cut a row 30 px below its top: 30 cuts row 0, and 70 = 40 + 30 cuts row 1. The
    // second shows that the clipping also holds with a whole row scrolled away.
    for (int scrolled : {30, 70}) {
        list->SetScrollPos(SIZE{0, scrolled});
        // The count is taken again after scrolling, so the wait needs a new paint and is not
        // satisfied by an earlier one.
        const int painted = window.pm().PaintCount();
        ASSERT_TRUE(kesto::test::RunUntil([&] { return window.pm().PaintCount() > painted; }));
        kesto::test::RunUntil([] { return false; }, 200);

        GdkPixbuf* shot = kesto::test::Screenshot();
        ASSERT_NE(shot, nullptr);
        const std::string file =
            (kesto::test::ArtifactDir() / ("shell_list_header_scrolled_" + std::to_string(scrolled) + ".png")).string();
        // Saved before the pixel checks, so the picture is there to look at when one of them
        // fails.
        gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
        // The header band (between the list's border and the body) keeps its own colour.
        const int headerTop = 10, headerBottom = 10 + 28;
        int foreign = 0;
        // Covers y from 11 to 36, one pixel short of the header's edges at 10 and 38, so that the
        // borders are not counted as foreign pixels.
        for (int y = headerTop + 1; y < headerBottom - 1; ++y)
            for (int x = 12; x < 360; ++x)
                if (kesto::test::PixelAt(shot, 60 + x, 60 + y) != 0xFFEDF3EFu) ++foreign;
        EXPECT_EQ(foreign, 0) << "scrolled by " << scrolled << ": row pixels over the header, see " << file;
        // The rows themselves are drawn below it.
        int dark = 0;
        // The header check alone would also pass if no row were drawn at all. The band looks at
        // the first 40 px of the body; the low byte is 0x33 for the text colour and 0xFF for
        // white, so 0x80 separates them.
        for (int y = headerBottom; y < headerBottom + 40; ++y)
            for (int x = 12; x < 360; ++x)
                if ((kesto::test::PixelAt(shot, 60 + x, 60 + y) & 0xFFu) < 0x80u) ++dark;
        EXPECT_GT(dark, 0) << "scrolled by " << scrolled;
        // Each round takes its own screenshot and has to release it.
        g_object_unref(shot);
    }
    DestroyWindow(h);
    kesto::test::RunUntil([] { return false; }, 100);
}

}  // namespace
