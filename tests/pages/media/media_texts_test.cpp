// Small rules of the media pages: the size texts of the song list, which copies from the phone are
// opened on the PC (a picture, video or song by name and content) and which are shown in their
// folder, and which saved thumbnails a picture finds.
#include "pages/media/music_list_item.h"
#include "pages/media/saved_thumbnails.h"
#include "phonedata/export/backup_thread.h"
#include "phonedata/export/media_content.h"
#include "phonedata/files/media_thumbnails.h"
#include "phonesim/media/media_phone.h"
#include "support/temp_dirs.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kesto::test {
namespace {

TEST(MusicSizeTextTest, StrictThresholdsAndTwoDecimals) {
    struct Case {
        double bytes;
        const char* text;
    } cases[] = {{0, "0 Bytes"},           {1, "1 Bytes"},          {1024, "1024 Bytes"},
                 {1536, "1.50 KB"},        {1048576, "1024.00 KB"}, {1572864, "1.50 MB"},
                 {1073741824, "1024.00 MB"}, {3221225472.0, "3.00 GB"}, {-5, "0 Bytes"}};
    for (const Case& c : cases) EXPECT_EQ(kesto::pages::MusicSizeText(c.bytes), c.text) << c.bytes;
}

TEST(MediaCopyOpenTest, OnlyAPictureVideoOrSongByNameAndContentIsOpened) {
    TempDir dir;
    const std::string jpeg = kesto::phonesim::MediaPhone::Jpeg(0x123456);
    struct Case {
        const char* name;
        std::string bytes;
        bool opened;
    } cases[] = {
        {"photo.jpg", jpeg, true},
        {"PHOTO.JPEG", jpeg, true},
        {"song.mp3", std::string("ID3\x03\x00", 5) + "tag", true},
        {"clip.mp4", std::string("\x00\x00\x00\x18" "ftypmp42", 12), true},
        {"voice.ogg", "OggS\x00\x02", true},
        {"page.jpg", "<html><script>alert(1)</script></html>", false},
        {"photo.html", jpeg, false},
        {"menu.desktop", "[Desktop Entry]\nExec=sh\n", false},
        {"tool.jpg", "#!/bin/sh\nrm -rf ~\n", false},
        {"clip.jpg", std::string("\x00\x00\x00\x18" "ftypmp42", 12), false},
        {"noext", jpeg, false},
    };
    for (const Case& c : cases) {
        const auto path = dir / c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        const auto argv = kesto::phonedata::DesktopOpenCommand(path.wstring(), true);
        const std::wstring expected = c.opened ? path.wstring() : dir.path().wstring();
        EXPECT_EQ(argv, (std::vector<std::wstring>{L"gio", L"open", expected})) << c.name;
    }
    // Without the media rule an HTML page is opened as before; runnable content never is.
    std::ofstream(dir / "doc.html") << "<html></html>";
    EXPECT_EQ(kesto::phonedata::DesktopOpenCommand((dir / "doc.html").wstring()).back(), (dir / "doc.html").wstring());
}

// A saved thumbnail is a regular file, or a link to one, under the safe name of the picture; a
// record that knows its thumbnail keeps it, and a missing folder holds none.
TEST(SavedThumbnailsTest, RegularFilesUnderThePicturesSafeNameCount) {
    namespace fs = std::filesystem;
    TempDir dir;
    const fs::path folder = dir / "thumbs";
    fs::create_directories(folder / "DIR.jpg");
    std::ofstream(folder / "IMG_1.jpg") << "x";
    std::ofstream(folder / "a%20b.jpg") << "x";
    fs::create_symlink(folder / "IMG_1.jpg", folder / "LINK.jpg");
    fs::create_symlink(folder / "gone.jpg", folder / "DANGLING.jpg");
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"IMG_1.jpg", true}, {"a b.jpg", true},      {"LINK.jpg", true},
                 {"DIR.jpg", false},  {"DANGLING.jpg", false}, {"IMG_2.jpg", false}};
    const kesto::pages::SavedThumbnails saved(folder);
    for (const Case& c : cases) {
        kesto::phonedata::PhoneFileInfo record;
        record.name = c.name;
        EXPECT_EQ(saved.Take(record), c.found) << c.name;
        EXPECT_EQ(record.thumbnail, c.found ? kesto::phonedata::SavedThumbnailPath(folder, c.name).string() : "")
            << c.name;
    }
    const kesto::pages::SavedThumbnails none(dir / "missing");
    kesto::phonedata::PhoneFileInfo record;
    record.name = "IMG_1.jpg";
    EXPECT_FALSE(none.Take(record));
    record.thumbnail = "/elsewhere/IMG_1.jpg";
    EXPECT_TRUE(none.Take(record));
    EXPECT_EQ(record.thumbnail, "/elsewhere/IMG_1.jpg");
}

}  // namespace
}  // namespace kesto::test
