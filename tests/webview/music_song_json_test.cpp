// The song a music store page hands over, read from its JSON into a music task.
#include "webview/music_song_json.h"

#include <gtest/gtest.h>

#include "services/download/music_info.h"

namespace kesto::webview {
namespace {

// Names and singers come through whole, whatever bytes their characters take in the narrow code
// page: 淺, 乗 and 嘰 end in the byte of a backslash there, at the start, inside and at the end.
TEST(MusicSongJson, NamesAndSingersComeThroughWhole) {
    const struct {
        const char* name;
        const wchar_t* wide;
    } cases[] = {
        {"淺唱", L"淺唱"}, {"唱淺", L"唱淺"}, {"乗り換え", L"乗り換え"}, {"嘰嘰喳喳", L"嘰嘰喳喳"},
        {"a\\\"b", L"a\\\"b"}, {"Plain", L"Plain"},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.name);
        std::string escaped;
        for (char ch : name) {
            if (ch == '\\' || ch == '"') escaped += '\\';
            escaped += ch;
        }
        const std::string text = R"({"songid":"s1","size":4096,"durl":"http://h/s.mp3","picurl":"","songname":")" +
                                 escaped + R"(","singername":")" + escaped + R"(","lrc":"http://h/s.lrc"})";
        DownloadTaskInfo task;
        ASSERT_TRUE(ParseMusicInfo(text, task)) << text;
        auto* song = dynamic_cast<kesto::services::MusicInfo*>(task.app.get());
        ASSERT_TRUE(song);
        EXPECT_EQ(song->name, c.wide) << text;
        EXPECT_EQ(song->singer, c.wide) << text;
        EXPECT_EQ(task.title, c.wide) << text;
        EXPECT_EQ(song->songId, "s1");
        EXPECT_EQ(task.size, 4096);
        EXPECT_EQ(task.downloadUrl, "http://h/s.mp3");
        EXPECT_EQ(song->lyricsUrl, L"http://h/s.lrc");
        EXPECT_EQ(task.category, "music");
    }
}

}  // namespace
}  // namespace kesto::webview
