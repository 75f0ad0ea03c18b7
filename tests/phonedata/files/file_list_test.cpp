// Decoding of the phone's file lists and file-operation replies.

#include <gtest/gtest.h>

#include "phonedata/files/file_list.h"
#include "recording_updater.h"

namespace kesto::phonedata {
namespace {

using kesto::test::PostedMessage;

// An empty folder comes back as a JSON object instead of an array. The page still gets one
// response, with no files in it, and the list message carries the meta text, here the folder path,
// as its string payload.
TEST(FileList, EmptyListReachesThePageWithTheListMessage) {
    kesto::test::RecordingUpdater page;
    CFileListProcessor processor(&page);
    processor.Process(0x50, 0x50, 1, 1, "/sdcard", "{\"result\":\"none\"}");
    ASSERT_EQ(page.responses.size(), 1u);
    EXPECT_TRUE(page.responses[0].files.empty());
    const auto posted = page.bus.Messages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, 2774u);
    EXPECT_EQ(posted[0].wParam, 18526);
    ASSERT_NE(posted[0].Payload<std::string>(), nullptr);
    EXPECT_EQ(*posted[0].Payload<std::string>(), "/sdcard");
}

// Plain byte order would give Almond, C, a2, b.txt. With case folded, "a2" comes before "Almond"
// because '2' sorts below 'l', and "b.txt" comes before "C".
TEST(FileList, NamesSortWithoutAsciiCase) {
    CFileListResponse r;
    r.Decode("[{\"name\":\"b.txt\"},{\"name\":\"Almond\",\"dir\":true,\"size\":4096},{\"name\":\"a2\"},{\"name\":\"C\"}]");
    std::vector<std::string> names;
    for (const auto& f : r.files) names.push_back(f->name);
    EXPECT_EQ(names, (std::vector<std::string>{"a2", "Almond", "b.txt", "C"}));
    // Index 1 is Almond after the sort, so its flag and size must have moved with its name.
    EXPECT_TRUE(r.files[1]->isDir);
    EXPECT_EQ(r.files[1]->size, 4096);
}

// Part seconds are cut off, not rounded: 59999 ms stays at 0:59. Minutes are padded with a space
// to two places, and 754000 ms is 754 s, or 12 * 60 + 34.
TEST(FileList, MusicDurations) {
    struct Case {
        double ms;
        const char* text;
    } cases[] = {{59999, " 0:59"}, {60000, " 1:00"}, {61000, " 1:01"}, {754000, "12:34"}};
    for (const auto& c : cases) EXPECT_EQ(MusicDuration(c.ms), c.text) << c.ms;
}

// A double as large as 1e300 fits no integer type, and converting it would be undefined behaviour.
// Such a song is dropped on its own, and decoding goes on to the next entry.
TEST(FileList, SongWithADurationOutOfRangeIsLeftOut) {
    CFileListResponse r;
    r.DecodeMusicList("[{\"name\":\"a\",\"duration\":1e300},{\"name\":\"b\",\"duration\":-1e300},"
                      "{\"name\":\"c\",\"duration\":754000}]");
    ASSERT_EQ(r.songs.size(), 1u);
    EXPECT_EQ(r.songs[0]->name, "c");
    EXPECT_EQ(r.songs[0]->duration, "12:34");
}

TEST(FileList, EndMarkersAndFailures) {
    struct Case {
        int32_t subcmd;
        std::string meta, content;
        // The messages expected on the page's bus, in order. An empty list means the reply posts
        // nothing, which is separate from whether the page gets a response: "ok" for 0x202 gives a
        // response without a message.
        std::vector<PostedMessage> posted;
        bool response;
    } cases[] = {
        {0x60, "end", "", {{2784, 18627, 0}}, false},
        {0x70, "end", "", {{18727, 2794, 0}, {18727, 2826, 0}}, false},
        {0x200, "end", "", {{18727, 2794, 0}, {18727, 2826, 0}}, false},
        {0x80, "end", "", {{18827, 2804, 0}}, false},
        {0x20, "", "create failed", {{2774, 18534, 0}}, false},
        {0x30, "", "failed", {{2774, 18536, 0}}, true},
        {0x202, "", "ok", {}, true},
        {0x190, "", "success", {{2826, 18134, 0}}, true},
        {0x140, "paste_progress:40", "", {}, false},
        {0x140, "nocolon", "", {}, false},
        {0x60, "3", "not json", {}, false},  // dropped with a log line
    };
    for (const auto& c : cases) {
        // A new page and processor for each row keep messages and responses of earlier rows out of
        // the counts.
        kesto::test::RecordingUpdater page;
        CFileListProcessor processor(&page);
        processor.SetSubCmd(c.subcmd);
        processor.Process(0x50, c.subcmd, 1, 1, c.meta, c.content);
        EXPECT_EQ(page.bus.Messages(), c.posted) << c.subcmd << " " << c.meta;
        EXPECT_EQ(page.responses.size(), c.response ? 1u : 0u) << c.subcmd << " " << c.meta;
    }
}

// The two 2014-10-01 groups have another date between them, so merging has to go by the date key
// and not by neighbouring entries. The merged files keep their order of arrival.
TEST(FileList, SameDateGroupsAreMerged) {
    CFileListResponse r;
    ASSERT_TRUE(r.HandleReply(0x60, 1, 1, "3",
                              "[{\"date\":\"2014-10-01\",\"group\":[{\"name\":\"a.jpg\",\"isPhoto\":true}]},"
                              "{\"date\":\"2014-09-30\",\"group\":[{\"name\":\"b.jpg\"}]},"
                              "{\"date\":\"2014-10-01\",\"group\":[{\"name\":\"c.jpg\"}]}]",
                              nullptr, nullptr));
    EXPECT_EQ(r.count, 3);
    ASSERT_EQ(r.dateGroups.size(), 2u);
    const auto& merged = r.dateGroups.at("2014-10-01").files;
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0]->name, "a.jpg");
    EXPECT_TRUE(merged[0]->isPhoto);
    EXPECT_EQ(merged[1]->name, "c.jpg");
    // A copy is deep.
    CFileListResponse copy = r;
    EXPECT_NE(copy.dateGroups.at("2014-10-01").files[0].get(), merged[0].get());
    // A group without "date" is refused by the reader.
    CFileListResponse bad;
    EXPECT_ANY_THROW(bad.DecodeVideoList("[{\"group\":[]}]"));
}

}  // namespace
}  // namespace kesto::phonedata
