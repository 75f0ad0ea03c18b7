// The album thread's work: a picture downloaded into its hashed file (through ".part"), a file
// that exists reused as it is, a failed download leaving no file but the name, a stop ending it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stop_token>

#include "pages/music/album_picture.h"
#include "platform/os/encoding.h"
#include "support/fake_http/fake_http_server.h"
#include "support/png_pixels.h"
#include "support/temp_dirs.h"
#include "support/test_pictures.h"

namespace kesto::pages {
namespace {

std::string Read(const std::wstring& file) {
    std::ifstream in(kesto::platform::FsPath(file), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The bytes of a PNG of one colour.
std::string Png(int width, int height, std::uint32_t rgb) {
    kesto::test::TempDir dir("kesto-png");
    const std::filesystem::path file = dir / "p.png";
    kesto::test::WriteSolidPng(file, width, height, rgb);
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class AlbumPictureTest : public ::testing::Test {
protected:
    PlayRequest Request(const std::string& picture, const std::wstring& key = L"") {
        return PlayRequest("http://127.0.0.1/s.wav", L"歌", L"", picture, L"歌名", key);
    }
    std::wstring Folder() const { return kesto::platform::WideFromPath(dir / "album"); }

    kesto::test::TempDir dir;
    kesto::test::FakeHttpServer server;
};

TEST_F(AlbumPictureTest, APictureIsDownloadedIntoItsFileOnce) {
    const std::string picture = Png(64, 48, 0x336699);
    server.file("/a.jpg", picture);
    PlayRequest request = Request(server.url("/a.jpg") + "  \n");
    LoadAlbumImage(request, Folder(), {});
    ASSERT_EQ(request.GetPictureFile(), AlbumPictureFile(Folder(), request));
    EXPECT_EQ(Read(request.GetPictureFile()), picture);
    EXPECT_FALSE(std::filesystem::exists(kesto::platform::FsPath(request.GetPictureFile() + L".part")));
    server.file("/a.jpg", Png(64, 48, 0x000000));
    PlayRequest again = Request(server.url("/a.jpg"));
    LoadAlbumImage(again, Folder(), {});
    EXPECT_EQ(Read(again.GetPictureFile()), picture);
}

// What a page names as its picture is shown only as a raster picture within the limits of a
// contact photo, checked on the album thread: anything else leaves no file (the page shows no
// picture), a download stops at the byte limit, and a picture larger than the album box is kept
// scaled down to it.
TEST_F(AlbumPictureTest, OnlyRasterPicturesWithinTheLimitsAreKept) {
    const std::string svg =
        "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect "
        "width=\"10\" height=\"10\"/></svg>";
    server.file("/svg.jpg", svg);
    server.file("/text.jpg", "picture bytes");
    server.file("/huge.png", Png(8200, 8000, 0x808080));  // 65.6 million pixels, a small file
    server.file("/long.jpg", (std::int64_t{33} << 20), kesto::test::PatternContent);
    server.file("/cut.png", Png(64, 48, 0x336699).substr(0, 60));
    int key = 0;
    for (const char* path : {"/svg.jpg", "/text.jpg", "/huge.png", "/long.jpg", "/cut.png"}) {
        PlayRequest request = Request(server.url(path), L"refused-" + std::to_wstring(key++));
        LoadAlbumImage(request, Folder(), {});
        EXPECT_EQ(request.GetPictureFile(), AlbumPictureFile(Folder(), request)) << path;
        EXPECT_TRUE(std::filesystem::is_empty(dir / "album")) << path;
    }

    server.file("/large.png", Png(1024, 512, 0x336699));
    PlayRequest large = Request(server.url("/large.png"), L"large");
    LoadAlbumImage(large, Folder(), {});
    const std::string shown = kesto::test::PngRgbPixels(kesto::platform::FsPath(large.GetPictureFile()).string());
    EXPECT_EQ(shown.size(), 256u * 128u * 3u);
    EXPECT_EQ(shown.substr(0, 3), std::string("\x33\x66\x99", 3));
}

TEST_F(AlbumPictureTest, AFailedOrStoppedDownloadLeavesNoFileButTheName) {
    PlayRequest missing = Request(server.url("/missing.jpg"), L"key-1");
    LoadAlbumImage(missing, Folder(), {});
    EXPECT_EQ(missing.GetPictureFile(), AlbumPictureFile(Folder(), missing));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "album"));
    server.file("/b.jpg", std::string(1 << 20, 'b'));
    std::stop_source stopped;
    stopped.request_stop();
    PlayRequest stop = Request(server.url("/b.jpg"), L"key-2");
    LoadAlbumImage(stop, Folder(), stopped.get_token());
    EXPECT_TRUE(std::filesystem::is_empty(dir / "album"));
}

TEST_F(AlbumPictureTest, AFolderThatCannotBeMadeGivesNoPicture) {
    std::ofstream(dir / "file") << "x";
    PlayRequest request = Request(server.url("/a.jpg"));
    LoadAlbumImage(request, kesto::platform::WideFromPath(dir / "file" / "album"), {});
    EXPECT_TRUE(request.GetPictureFile().empty());
}

}  // namespace
}  // namespace kesto::pages
