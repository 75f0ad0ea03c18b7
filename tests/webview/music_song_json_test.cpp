// The song a music store page hands over, read from its JSON into a music task.
#include "webview/music_song_json.h"

#include <gtest/gtest.h>

#include "platform/os/encoding.h"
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


// A page may write any character as a \u escape (a pair of them beyond the first 65,536): the song
// reads the same as when the characters are written out.
TEST(MusicSongJson, EscapedTextReadsAsPlainText) {
    const struct {
        const char* plain;
        const char* escaped;
    } cases[] = {
        {"淺唱", "\\u6dfa\\u5531"},          {"Café 乗", "Caf\\u00e9 \\u4e57"},
        {"🎵 歌", "\\ud83c\\udfb5 \\u6b4c"}, {"a\\\"b/c", "a\\u005c\\u0022b\\/c"},
        {"Plain", "\\u0050lain"},
    };
    const auto song = [](const std::string& text, const std::string& address) {
        return R"({"songid":")" + text + R"(","size":4096,"durl":")" + address + R"(","picurl":")" + address +
               R"(","songname":")" + text + R"(","singername":")" + text + R"(","lrc":")" + text + R"("})";
    };
    for (const auto& c : cases) {
        std::string plain;
        for (const char ch : std::string(c.plain)) {
            if (ch == '\\' || ch == '"') plain += '\\';
            plain += ch;
        }
        DownloadTaskInfo fromPlain, fromEscaped;
        ASSERT_TRUE(ParseMusicInfo(song(plain, "http://h/s.mp3"), fromPlain)) << c.plain;
        ASSERT_TRUE(ParseMusicInfo(song(c.escaped, "http:\\/\\/h\\/s.mp3"), fromEscaped)) << c.escaped;
        auto* a = dynamic_cast<kesto::services::MusicInfo*>(fromPlain.app.get());
        auto* b = dynamic_cast<kesto::services::MusicInfo*>(fromEscaped.app.get());
        ASSERT_TRUE(a && b);
        EXPECT_EQ(b->name, a->name) << c.escaped;
        EXPECT_EQ(b->singer, a->singer) << c.escaped;
        EXPECT_EQ(b->lyricsUrl, a->lyricsUrl) << c.escaped;
        EXPECT_EQ(b->songId, a->songId) << c.escaped;
        EXPECT_EQ(fromEscaped.title, fromPlain.title) << c.escaped;
        EXPECT_EQ(fromEscaped.downloadUrl, fromPlain.downloadUrl);
        EXPECT_EQ(fromEscaped.imageUrl, fromPlain.imageUrl);
        EXPECT_EQ(kesto::platform::FsPath(a->name).string(), c.plain);
    }
}

}  // namespace
}  // namespace kesto::webview
