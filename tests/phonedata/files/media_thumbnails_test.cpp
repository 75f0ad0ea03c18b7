// Thumbnail batches: splitting the content, safe names, batches that do not add up.

#include <gtest/gtest.h>

#include <fstream>

#include "../cache/cache_fixture.h"
#include "foundation/folders/app_folders.h"
#include "phonedata/files/media_thumbnails.h"
#include "platform/os/encoding.h"

namespace kesto::phonedata {
namespace {

namespace fs = std::filesystem;

// Runs thumbnail batches through a MediaFileProcessor and checks both the files left in the
// phone's thumbnail folder and the calls made on the page. A batch is a text of name:size parts
// joined by bars, plus one content string that the sizes cut up in order. The page keeps the
// reported names and paths and counts the end-of-batch calls, so a test can tell a stored item
// from a batch that merely ended.
struct Page : IMediaFileUpdaterItem {
    void UpdateItemThumbnail(const std::string& name, const std::string& path) override { items.push_back({name, path}); }
    void OnThumbnailsSaved() override { ++saved; }
    std::vector<std::pair<std::string, std::string>> items;
    int saved = 0;
};

std::string ReadThumbnail(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ThumbnailTest : public kesto::test::CacheTest {
protected:
    // Process is given no folder, so this id has to match the phone the fixture makes current;
    // otherwise the reads would look elsewhere.
    fs::path Folder() { return kesto::platform::FsPath(kesto::GetDeviceThumbnailFolder(std::wstring_view(L"PHONEA01"))); }
};

TEST_F(ThumbnailTest, SizesSplitTheContent) {
    Page page;
    MediaFileProcessor processor(&page);
    EXPECT_EQ(processor.GetSubCmd(), 0x130);
    // The sizes add up to the 8 bytes of content: the first 3 give "abc", the next 5 "defgh".
    processor.Process(0x50, 0x130, 0x1000, 1, "a.jpg:3|b.jpg:5", "abcdefgh");
    EXPECT_EQ(ReadThumbnail(Folder() / "a.jpg"), "abc");
    EXPECT_EQ(ReadThumbnail(Folder() / "b.jpg"), "defgh");
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.items[0].first, "a.jpg");
    EXPECT_EQ(page.saved, 1);
}

// A batch that is refused still ends with one OnThumbnailsSaved call; the empty meta text gets
// none, even with content beside it. The 20-digit size in y1 does not fit in 64 bits.
TEST_F(ThumbnailTest, BatchesThatDoNotAddUpAreDropped) {
    struct Case {
        std::string meta, content;
        size_t items;
        int saved;
    } cases[] = {
        {"x1.jpg:3|x2.jpg:6", "abcdefgh", 0, 1},  // 3 + 6 > 8
        {"y1.jpg:99999999999999999999", "ab", 0, 1},
        {"z1.jpg:0", "", 1, 1},                     // an empty file
        {"w1.jpg:2|", "ab", 1, 1},                  // trailing bar ends the batch
        {"", "abc", 0, 0},                          // nothing at all
    };
    for (const auto& c : cases) {
        Page page;
        MediaFileProcessor processor(&page);
        processor.Process(0x50, 0x130, 0x1000, 1, c.meta, c.content);
        EXPECT_EQ(page.items.size(), c.items) << c.meta;
        EXPECT_EQ(page.saved, c.saved) << c.meta;
    }
    // The 3 bytes of x1.jpg would have fitted, so its absence shows that the sizes are checked
    // before the first file is written.
    EXPECT_FALSE(fs::exists(Folder() / "x1.jpg"));
    EXPECT_TRUE(fs::exists(Folder() / "z1.jpg"));
}

TEST_F(ThumbnailTest, NamesBecomeOneSafeComponent) {
    Page page;
    MediaFileProcessor processor(&page);
    processor.Process(0x50, 0x130, 0x1000, 1, "../../evil.sh:2|a/b.jpg:1", "xyz");
    ASSERT_EQ(page.items.size(), 2u);
    for (const auto& [name, path] : page.items) {
        // parent_path() drops the separator along with the file name, and joining "" puts it back.
        EXPECT_EQ(fs::path(path).parent_path() / "", Folder()) << name;  // the folder ends with "/"
    }
    EXPECT_FALSE(fs::exists(Folder().parent_path().parent_path() / "evil.sh"));
    // An existing thumbnail is kept.
    processor.Process(0x50, 0x130, 0x1000, 1, "keep.jpg:1", "A");
    processor.Process(0x50, 0x130, 0x1000, 1, "keep.jpg:1", "B");
    EXPECT_EQ(ReadThumbnail(Folder() / "keep.jpg"), "A");
}

TEST_F(ThumbnailTest, PagesFindASavedThumbnailByItsFileName) {
    Page page;
    MediaFileProcessor processor(&page);
    processor.Process(0x50, 0x130, 0x1000, 1, "a b/c.jpg:1", "x");
    ASSERT_EQ(page.items.size(), 1u);
    // The lookup has to change the name just as Process did, or a page would search for c.jpg in a
    // folder "a b".
    EXPECT_EQ(SavedThumbnailPath(Folder(), "a b/c.jpg"), fs::path(page.items[0].second));
    EXPECT_TRUE(fs::exists(SavedThumbnailPath(Folder(), "a b/c.jpg")));
}

}  // namespace
}  // namespace kesto::phonedata
