// The album thread's work: a picture downloaded into its hashed file (through ".part"), a file
// that exists reused as it is, a failed download leaving no file but the name, a stop ending it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stop_token>

#include "pages/music/album_picture.h"
#include "platform/os/encoding.h"
#include "support/fake_http/fake_http_server.h"
#include "support/temp_dirs.h"

namespace kesto::pages {
namespace {

std::string Read(const std::wstring& file) {
    std::ifstream in(kesto::platform::FsPath(file), std::ios::binary);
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
    server.file("/a.jpg", "picture bytes");
    PlayRequest request = Request(server.url("/a.jpg") + "  \n");
    LoadAlbumImage(request, Folder(), {});
    ASSERT_EQ(request.GetPictureFile(), AlbumPictureFile(Folder(), request));
    EXPECT_EQ(Read(request.GetPictureFile()), "picture bytes");
    EXPECT_FALSE(std::filesystem::exists(kesto::platform::FsPath(request.GetPictureFile() + L".part")));
    server.file("/a.jpg", "changed bytes");
    PlayRequest again = Request(server.url("/a.jpg"));
    LoadAlbumImage(again, Folder(), {});
    EXPECT_EQ(Read(again.GetPictureFile()), "picture bytes");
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
