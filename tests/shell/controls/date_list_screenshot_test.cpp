// The date-grouped list as a user sees it, drawn headless and kept as a screenshot in the test
// artifacts: three days with dates in Chinese, thumbnails in their cells, the first day checked
// (its cells in the selection colour) and a hot cell on the second.

#include "date_list_fixture.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>

using namespace DuiLib;

namespace {

constexpr DWORD kSelection = 0xFFC1E3FF;
constexpr DWORD kHover = 0xFFE9F5FF;

class DateListScreenshot : public kesto::test::DateListTest {
protected:
    // A 96 x 96 picture as a PNG in the temporary folder, drawn 6 pixels inside its cell (as the
    // pages' cells do) so the cell's state colour shows around it.
    std::wstring Thumbnail(int i) {
        const std::string path = (dir_ / ("thumb" + std::to_string(i) + ".png")).string();
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 96, 96);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0.2 + 0.15 * (i % 5), 0.5, 0.9 - 0.1 * (i % 7));
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 1, 0.85, 0.3);
        cairo_arc(cr, 30, 30, 12, 0, 6.3);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(s, path.c_str());
        cairo_surface_destroy(s);
        return L"file='" + Utf8ToWide(path) + L"' dest='6,6,104,104'";
    }
    static std::filesystem::path ArtifactDir() {
        const char* dir = std::getenv("KESTO_UI_ARTIFACTS");
        std::filesystem::path p = dir ? dir : std::filesystem::temp_directory_path() / "kesto-ui-artifacts";
        std::filesystem::create_directories(p);
        return p;
    }
    static DWORD PixelAt(cairo_surface_t* s, POINT pt) {
        const unsigned char* row = cairo_image_surface_get_data(s) + pt.y * cairo_image_surface_get_stride(s);
        return reinterpret_cast<const std::uint32_t*>(row)[pt.x] | 0xFF000000;
    }

    kesto::test::TempDir dir_;
};

TEST_F(DateListScreenshot, DaysWithThumbnailsAndACheckedDay) {
    AddRows(3, true);
    const wchar_t* dates[] = {L"2026年12月14日 星期一", L"2026年12月13日 星期日", L"2026年11月30日 星期一"};
    for (int r = 0; r < 3; ++r) {
        static_cast<kesto::shell::PictureListItemUI*>(Row(r))->SetText(dates[r]);
        for (int c = 0; c < kCellsPerRow; ++c) Row(r)->GetGrid()->GetItemAt(c)->SetBkImage(Thumbnail(r * kCellsPerRow + c).c_str());
    }
    ASSERT_TRUE(list_->AddToSelection(0, false));
    CControlUI* hotCell = Row(1)->GetGrid()->GetItemAt(2);
    const POINT hot = kesto::test::CenterOf(hotCell);
    InjectInput(h(), WM_MOUSEMOVE, 0, MAKELPARAM(hot.x, hot.y));
    Pump();
    window_->pm().LayoutIfNeeded();

    const std::string shot = (ArtifactDir() / "shell_date_list.png").string();
    ASSERT_TRUE(SaveWindowPng(h(), shot));
    cairo_surface_t* s = cairo_image_surface_create_from_png(shot.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    // Inside each cell's edge, around the thumbnail: the selection colour on the checked day, the
    // hover colour on the hot cell.
    const RECT checked = Row(0)->GetGrid()->GetItemAt(0)->GetPos();
    EXPECT_EQ(PixelAt(s, POINT{checked.left + 3, checked.top + 3}), kSelection);
    const RECT hotRect = hotCell->GetPos();
    EXPECT_EQ(PixelAt(s, POINT{hotRect.left + 3, hotRect.top + 3}), kHover);
    cairo_surface_destroy(s);
}

}  // namespace
