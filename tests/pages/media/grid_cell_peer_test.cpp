// The grid cell in the picture page: a click toggles the selection and the background, a double
// click toggles twice and opens the phone file's copy (or shows it in its folder when it is not a
// picture by name and content), and an empty file only reports the click.
#include "media_test_support.h"

#include "foundation/folders/app_folders.h"
#include "pages/media/picture_grid_element.h"
#include "platform/os/encoding.h"
#include "shell/controls/grid_layout.h"
#include "shell/controls/group_by_date_list.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/picture_list_item.h"

#include <fstream>

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::PictureGridElementUI;
using kesto::phonesim::MediaItem;

class GridCellTest : public MediaPageTest {
protected:
    PictureGridElementUI* Cell(int i) {
        auto* list = ControlAs<kesto::shell::GroupByDateListUI>(pictures->FindSubControl(L"PictureList"), L"list");
        auto* day = ControlAs<kesto::shell::PictureListItemUI>(list->GetItemAt(0), L"day");
        return ControlAs<PictureGridElementUI>(day->GetGrid()->GetItemAt(i), L"cell");
    }
    // One day of pictures whose phone files hold `bytes`.
    void LoadFiles(const std::vector<std::pair<std::string, std::string>>& namesAndBytes) {
        std::vector<MediaItem> items;
        for (const auto& [name, bytes] : namesAndBytes) {
            const std::string path = "/sdcard/DCIM/" + name;
            model.AddFile(path, bytes);
            items.push_back(MediaItem{"2026-12-01", name, path, static_cast<double>(bytes.size()), true, "image/jpeg"});
        }
        media.SetPictureBatches({items});
        LoadPictures();
    }
    std::filesystem::path FileFolder() const {
        return kesto::platform::FsPath(GetDeviceFileFolder(std::wstring(L"MEDIA001"))).parent_path();
    }
    bool Enabled(const wchar_t* name) { return pictures->FindSubControl(name)->IsEnabled(); }
    std::vector<std::vector<std::wstring>> Opened() {
        std::lock_guard<std::mutex> guard(openedLock);
        return opened;
    }
};

TEST_F(GridCellTest, AClickTogglesTheSelectionTheBoxAndTheBackground) {
    LoadFiles({{"a.jpg", kesto::phonesim::MediaPhone::Jpeg(0x112233)}});
    PictureGridElementUI* cell = Cell(0);
    struct Step {
        bool selected;
        DWORD colour;
    } steps[] = {{true, 0xFF9CCA3A}, {false, 0xFFFFFFFF}};
    for (const Step& step : steps) {
        ClickControl(cell);
        EXPECT_EQ(cell->IsSelected(), step.selected);
        EXPECT_EQ(cell->GetChecker()->GetCheck(), step.selected);
        EXPECT_EQ(cell->GetBkColor(), step.colour);
    }
    // Ticking the box selects the cell as a click does.
    cell->GetChecker()->Selected(true);
    EXPECT_TRUE(cell->IsSelected());
    EXPECT_EQ(cell->GetBkColor(), 0xFF9CCA3Au);
}

TEST_F(GridCellTest, ADoubleClickKeepsTheSelectionAndOpensTheCopy) {
    const std::string jpeg = kesto::phonesim::MediaPhone::Jpeg(0x445566);
    LoadFiles({{"open.jpg", jpeg}});
    notifications.types.clear();
    DoubleClick(Cell(0));
    EXPECT_FALSE(Cell(0)->IsSelected());
    EXPECT_EQ(notifications.Only({L"itemclick", L"video_start_waiting", L"picture_start_waiting"}),
              (std::vector<std::wstring>{L"itemclick", L"video_start_waiting", L"picture_start_waiting", L"itemclick"}));
    ASSERT_TRUE(PumpUntil([&] { return !Opened().empty() && !pictures->IsWaiting(); }));
    const std::wstring copy = kesto::platform::WideFromPath(FileFolder() / "open.jpg");
    EXPECT_EQ(Opened(), (std::vector<std::vector<std::wstring>>{{L"gio", L"open", copy}}));
}

// However the presses of a double click come (GTK sends a press before its double click, so the
// tick goes on, off and on again), once the copy has opened nothing is ticked, and export and
// delete are off as nothing is ticked.
TEST_F(GridCellTest, AfterADoubleClickExportAndDeleteFollowWhatIsTicked) {
    const std::string jpeg = kesto::phonesim::MediaPhone::Jpeg(0x445566);
    LoadFiles({{"open.jpg", jpeg}, {"other.jpg", jpeg}});
    const struct {
        const char* what;
        std::vector<bool> presses;  // true: the double click
    } cases[] = {
        {"press, double click", {false, true}},
        {"press, press, double click (as GTK sends them)", {false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = Opened().size();
        const RECT r = Cell(0)->GetPos();
        const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        for (bool twice : c.presses) {
            InjectButtonPress(host->GetHWND(), centre, twice);
            InjectInput(host->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
            while (bus::PumpPendingMessages()) {
            }
        }
        ASSERT_TRUE(PumpUntil([&] { return Opened().size() == before + 1 && !pictures->IsWaiting(); }));
        for (int i = 0; i < 2; ++i) EXPECT_FALSE(Cell(i)->GetChecker()->GetCheck()) << i;
        EXPECT_FALSE(Enabled(L"menu_backup_picture"));
        EXPECT_FALSE(Enabled(L"menu_delete_picture"));
    }
}

TEST_F(GridCellTest, WhatIsNotAPictureByNameAndContentIsShownInItsFolder) {
    LoadFiles({{"menu.desktop", "[Desktop Entry]\nExec=true\n"}, {"run.sh", "#!/bin/sh\necho\n"},
               {"page.jpg", "<html><script></script></html>"}});
    for (int i = 0; i < 3; ++i) {
        const size_t before = Opened().size();
        DoubleClick(Cell(i));
        ASSERT_TRUE(PumpUntil([&] { return Opened().size() == before + 1; })) << i;
        EXPECT_EQ(Opened().back(), (std::vector<std::wstring>{L"gio", L"open", kesto::platform::WideFromPath(FileFolder())})) << i;
    }
}

TEST_F(GridCellTest, ACopyTakesOneSafeNameAndNeverWritesThroughALink) {
    const std::string jpeg = kesto::phonesim::MediaPhone::Jpeg(0x556677);
    LoadFiles({{"my photo.jpg", jpeg}, {"link.jpg", jpeg}});
    DoubleClick(Cell(0));
    ASSERT_TRUE(PumpUntil([&] { return Opened().size() == 1 && !pictures->IsWaiting(); }));
    EXPECT_EQ(Opened()[0].back(), kesto::platform::WideFromPath(FileFolder() / "my%20photo.jpg"));
    // A link planted at the copy's name is not followed: the copy fails and nothing is opened.
    TempDir elsewhere;
    std::filesystem::create_directories(FileFolder());
    std::ofstream(elsewhere / "target") << "kept";
    std::filesystem::create_symlink(elsewhere / "target", FileFolder() / "link.jpg");
    DoubleClick(Cell(1));
    ASSERT_TRUE(PumpUntil([&] { return !pictures->IsWaiting(); }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(Opened().size(), 1u);
    std::ifstream in(elsewhere / "target");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

TEST_F(GridCellTest, ADoubleClickOnAnEmptyFileOnlyReportsTheClick) {
    LoadFiles({{"empty.jpg", ""}});
    notifications.types.clear();
    DoubleClick(Cell(0));
    EXPECT_EQ(notifications.Only({L"itemclick", L"video_start_waiting", L"picture_start_waiting"}),
              (std::vector<std::wstring>{L"itemclick", L"itemclick"}));  // the press's, then the double click's
    EXPECT_FALSE(pictures->IsWaiting());
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(Opened().empty());
}

}  // namespace
}  // namespace kesto::test
