// The requests of the file, picture, video and music pages as the phone must receive them, the
// thumbnail pacing, the play-request record, and the records a page keeps from a list reply.

#include <gtest/gtest.h>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>

#include <string>
#include <vector>

#include "connection/socket/media_requests.h"
#include "connection/socket/music_play_request.h"
#include "connection/socket/music_requests.h"
#include "phonedata/files/file_list.h"

namespace kesto::connection {
namespace {

// Holds a request once its template type is gone, so requests built on different command classes
// fit into one table. Assigning to the CRequestCommand member keeps just that part of a command,
// which is enough for the getters the table test calls.
struct Sent {
    CRequestCommand command;
    std::string channel;
};

template <class Command>
Sent AsSent(const ChannelRequest<Command>& request) {
    return {request.command, request.channel};
}

// The strings of a JSON array as a separate parser reads them.
std::vector<std::string> ArrayStrings(const std::string& json) {
    // Reading the list back with an independent parser shows what a receiver would make of it,
    // which a comparison of raw text would not. Content that is not a JSON array makes parse or
    // extract throw, and that fails the calling test.
    Poco::JSON::Parser parser;
    const auto array = parser.parse(json).extract<Poco::JSON::Array::Ptr>();
    std::vector<std::string> items;
    for (size_t i = 0; i < array->size(); ++i) items.push_back(array->getElement<std::string>(i));
    return items;
}

// Builds one request of each kind and compares the numbers, meta, content and channel with literal
// values. The literals are what the phone matches on, so a change in a builder has to be a
// deliberate change here too.
TEST(MediaRequests, NumbersMetasContentsAndChannels) {
    struct Case {
        const char* name;
        Sent sent;
        int subcmd, mimetype;
        std::string meta, content, channel;
    };
    const std::string gbk = "/sdcard/\xD2\xF4\xC0\xD6/a.mp3";  // 音乐 in the narrow text
    // The same path as the phone must get it: the two characters take four bytes in the narrow
    // text (D2 F4 C0 D6) and six in UTF-8. Rows that pass gbk in expect utf8 out, in the meta as
    // well as in the content.
    const std::string utf8 = "/sdcard/\xE9\x9F\xB3\xE4\xB9\x90/a.mp3";
    // Some rows look alike but are not. The music and offline lists carry a single space as meta
    // and content where the picture and video lists carry nothing. A video delete has the meta
    // "picture", so its channel is what sets it apart from a picture delete. A new folder names
    // its path in both meta and content, and a backup puts the current folder last, under its own
    // key.
    const Case cases[] = {
        {"picture list", AsSent(PictureListRequest()), 0x60, 1, "", "", "file_channel"},
        {"picture ack", AsSent(PictureListAck()), 0x60, 1, "picture_trans_ack", "", "file_channel"},
        {"video list", AsSent(VideoListRequest()), 0x80, 1, "", "", "file_channel"},
        {"video ack", AsSent(VideoListAck()), 0x80, 1, "video_trans_ack", "", "file_channel"},
        {"picture thumbnails", AsSent(ThumbnailRequest(MediaKind::Pictures, "/a.jpg:" + gbk)), 0x130, 0x1000, "image",
         "/a.jpg:" + utf8, "file_image_channel"},
        {"video thumbnails", AsSent(ThumbnailRequest(MediaKind::Videos, "/v.mp4:")), 0x130, 0x1000, "video",
         "/v.mp4:", "file_video_channel"},
        {"music list", AsSent(MusicListRequest()), 0x70, 1, " ", " ", "file_channel"},
        {"music ack", AsSent(MusicListAck()), 0x70, 1, "music_trans_ack", "", "file_channel"},
        {"offline list", AsSent(OfflineMusicListRequest()), 0x200, 1, " ", " ", "file_channel"},
        {"offline ack", AsSent(OfflineMusicListAck()), 0x200, 1, "music_trans_ack", "", "file_channel"},
        {"offline delete", AsSent(OfflineMusicDeleteRequest(gbk)), 0x201, 1, "music", "[\"" + utf8 + "\"]",
         "file_audio_channel"},
        {"calling ringtone", AsSent(SetRingtoneRequest(RingtoneKind::Calling, gbk)), 0x190, 1, "calling", utf8,
         "file_channel"},
        {"message ringtone", AsSent(SetRingtoneRequest(RingtoneKind::Notification, gbk)), 0x190, 1, "notification",
         utf8, "file_channel"},
        {"new folder", AsSent(NewFolderRequest(gbk)), 0x20, 1, utf8, utf8, "file_channel"},
        {"folder list", AsSent(FolderListRequest(gbk)), 0x50, 1, "", utf8, "file_channel"},
        {"file manager delete", AsSent(FileDeleteRequest(DeletingPage::FileManager, {"/a", "/b"})), 0x30, 1, "file",
         R"(["/a","/b"])", "file_channel"},
        {"picture delete", AsSent(FileDeleteRequest(DeletingPage::Pictures, {"/a"})), 0x30, 1, "picture", R"(["/a"])",
         "file_image_channel"},
        {"video delete", AsSent(FileDeleteRequest(DeletingPage::Videos, {"/v"})), 0x30, 1, "picture", R"(["/v"])",
         "file_video_channel"},
        {"music delete", AsSent(FileDeleteRequest(DeletingPage::Music, {gbk})), 0x30, 1, "music",
         "[\"" + utf8 + "\"]", "file_audio_channel"},
        {"backup start", AsSent(BackupStartRequest({"/a", gbk}, "/sdcard")), 0x110, 0x1000,
         "backup_start:backup_mime_file",
         R"([{"backup_path":"/a"},{"backup_path":")" + utf8 + R"("},{"curr_path":"/sdcard"}])",
         "file_transmission_channel"},
        {"backup cancel", AsSent(BackupCancelRequest()), 0x110, 0x1000, "backup_cancel:backup_mime_file", "",
         "file_transmission_channel"},
        {"paste copy", AsSent(*PasteRequest(PasteMode::Copy, gbk, {"/a"})), 0x140, 1, "copy:" + utf8, R"(["/a"])",
         "file_channel"},
        {"paste cut", AsSent(*PasteRequest(PasteMode::Cut, "/sdcard", {"/a", "/b"})), 0x140, 1, "cut:/sdcard",
         R"(["/a","/b"])", "file_channel"},
    };
    for (const Case& c : cases) {
        // Command 0x50 and version 1 are common to the whole table; the subcommand tells the
        // requests apart. The 0x50 in the folder list row is a subcommand and has nothing to do
        // with this number.
        EXPECT_EQ(c.sent.command.GetCmd(), 0x50) << c.name;
        EXPECT_EQ(c.sent.command.GetSubCmd(), c.subcmd) << c.name;
        EXPECT_EQ(c.sent.command.GetMimeType(), c.mimetype) << c.name;
        EXPECT_EQ(c.sent.command.GetVersion(), 1) << c.name;
        EXPECT_EQ(c.sent.command.GetMeta(), c.meta) << c.name;
        EXPECT_EQ(c.sent.command.GetContent(), c.content) << c.name;
        EXPECT_EQ(c.sent.channel, c.channel) << c.name;
    }
}

TEST(MediaRequests, PathListsNameEachPathAndNothingElse) {
    // A name that would close the string and open a second path, quotes, backslashes, a control
    // character, and a narrow character whose second byte is '\' (quoted after the UTF-8 conversion).
    const std::vector<std::string> paths = {"/sdcard/a\",\"/sdcard/", "/sdcard/q\"b\\c", "/sdcard/t\tab",
                                            "/sdcard/\x81\x5C.jpg"};
    // The first three paths are plain ASCII and come back unchanged. The fourth is one narrow
    // character, 81 5C, which becomes E4 B9 97. Escaping before the conversion would double its 5C
    // byte as if it were a backslash and spoil the character.
    const std::vector<std::string> utf8 = {paths[0], paths[1], paths[2], "/sdcard/\xE4\xB9\x97.jpg"};
    for (const DeletingPage page : {DeletingPage::FileManager, DeletingPage::Pictures, DeletingPage::Music}) {
        EXPECT_EQ(ArrayStrings(FileDeleteRequest(page, paths).command.GetContent()), utf8);
    }
    // PasteRequest gives an optional, so it may be dereferenced here just because the path list is
    // not empty.
    EXPECT_EQ(ArrayStrings(PasteRequest(PasteMode::Cut, "/sdcard", paths)->command.GetContent()), utf8);
    EXPECT_EQ(ArrayStrings(OfflineMusicDeleteRequest(paths[0]).command.GetContent()),
              std::vector<std::string>{paths[0]});
    EXPECT_EQ(FileDeleteRequest(DeletingPage::Music, {"/x\"y\\z"}).command.GetContent(), R"(["/x\"y\\z"])");
}

TEST(MediaRequests, PasteWithoutRememberedPathsSendsNothing) {
    // With no paths the result is an empty optional instead of a request with an empty array, so a
    // caller has to test it before use.
    EXPECT_FALSE(PasteRequest(PasteMode::Copy, "/sdcard", {}).has_value());
}

// Numbered from 1 to match Joined: Paths(2) gives /p1 and /p2, and a count of 0 gives an empty
// list.
std::vector<std::string> Paths(int count) {
    std::vector<std::string> paths;
    for (int i = 1; i <= count; ++i) paths.push_back("/p" + std::to_string(i));
    return paths;
}

// Both ends are included. Joined(1, 2, false) is "/p1:/p2" and Joined(1, 2, true) is "/p1:/p2:".
std::string Joined(int from, int to, bool trailing) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "/p" + std::to_string(i) + (i < to || trailing ? ":" : "");
    return text;
}

// A payload that reaches the limit ends without a colon, while a shorter last one keeps its colon.
// So 45 paths by 20 give 20, 20 and 5, with a colon at the end of the third alone, and 45 paths by
// 45 give one full payload without it. No paths give no payload at all.
TEST(MediaRequests, ThumbnailPayloads) {
    struct Case {
        int paths;
        size_t perRequest;
        std::vector<std::string> payloads;
    };
    const Case cases[] = {
        {0, kPictureThumbnailsPerRequest, {}},
        {1, kPictureThumbnailsPerRequest, {"/p1:"}},
        {20, kPictureThumbnailsPerRequest, {Joined(1, 20, false)}},
        {21, kPictureThumbnailsPerRequest, {Joined(1, 20, false), "/p21:"}},
        {45, kPictureThumbnailsPerRequest, {Joined(1, 20, false), Joined(21, 40, false), Joined(41, 45, true)}},
        {45, kVideoThumbnailsPerRequest, {Joined(1, 45, false)}},
        {50, kVideoThumbnailsPerRequest, {Joined(1, 45, false), Joined(46, 50, true)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThumbnailPayloads(Paths(c.paths), c.perRequest), c.payloads) << c.paths << " by " << c.perRequest;
    }
}

// The picture name wins, and an empty one falls back to the song name; the title plays no part.
// The slash in "../up" becomes %2F, so the name stays a single file inside the album folder
// instead of climbing out of it.
TEST(MusicPlayRequest, PictureNamedAfterPictureNameOrSongName) {
    MusicPlayRequest named("http://h/s.mp3", L"Title", L"Singer", "http://h/p.jpg", L"Song", L"Cover");
    MusicPlayRequest unnamed("http://h/s.mp3", L"Title", L"", "http://h/p.jpg", L"Song", L"");
    MusicPlayRequest escaping("u", L"t", L"s", "p", L"../up", L"");
    EXPECT_EQ(named.PictureFileIn(L"/album"), L"/album/Cover.jpeg");
    EXPECT_EQ(unnamed.PictureFileIn(L"/album"), L"/album/Song.jpeg");
    EXPECT_EQ(escaping.PictureFileIn(L"/album"), L"/album/..%2Fup.jpeg");
}

// Each text differs from the others, so two fields swapped in the copy would show. The number and
// the picture file are set after construction, which covers the state the constructor does not
// take.
TEST(MusicPlayRequest, CopyCarriesEveryField) {
    MusicPlayRequest request("http://h/s.mp3", L"Title", L"Singer", "http://h/p.jpg", L"Song", L"Cover");
    request.SetNumber(7);
    request.SetPictureFile(L"/album/Cover.jpeg");
    const MusicPlayRequest copy = request;
    EXPECT_EQ(copy.GetNumber(), 7);
    EXPECT_EQ(copy.GetUrl(), "http://h/s.mp3");
    EXPECT_EQ(copy.GetTitle(), L"Title");
    EXPECT_EQ(copy.GetSinger(), L"Singer");
    EXPECT_EQ(copy.GetPictureUrl(), "http://h/p.jpg");
    EXPECT_EQ(copy.GetSongName(), L"Song");
    EXPECT_EQ(copy.GetPictureName(), L"Cover");
    EXPECT_EQ(copy.GetPictureFile(), L"/album/Cover.jpeg");
}

}  // namespace
}  // namespace kesto::connection

namespace kesto::phonedata {
namespace {

// Minutes do not roll over into hours: 3600000 ms are 3600 seconds and show as 60:00. Minutes
// below ten are padded with a space to keep the width.
TEST(MediaRecords, DurationsPastAnHour) {
    EXPECT_EQ(MusicDuration(3600000), "60:00");
    EXPECT_EQ(MusicDuration(0), " 0:00");
}

TEST(MediaRecords, APageKeepsWhatItCopiedOrSharedAfterTheResponseIsGone) {
    MusicFileInfo song;
    std::shared_ptr<PhoneFileInfo> picture;
    {
        // The response lives in this inner block, so the checks after it run when its lists are
        // already destroyed.
        CFileListResponse response;
        response.DecodeMusicList(R"([{"name":"s","duration":61000,"path":"/sdcard/s.mp3","size":3}])");
        response.DecodePictureList(
            R"([{"date":"2026-12-01","group":[{"name":"a.jpg","path":"/sdcard/a.jpg","isPhoto":true}]}])");
        ASSERT_EQ(response.songs.size(), 1u);
        ASSERT_EQ(response.dateGroups.count("2026-12-01"), 1u);
        // Two ways of keeping a record: the song is copied by value, while the picture shares
        // ownership through its shared_ptr. A plain pointer or reference into the response would
        // dangle once the block ends.
        song = *response.songs[0];
        picture = response.dateGroups.at("2026-12-01").files.at(0);
    }
    EXPECT_EQ(song.path, "/sdcard/s.mp3");
    // 61000 ms are one minute and one second, padded like the durations above.
    EXPECT_EQ(song.duration, " 1:01");
    EXPECT_EQ(picture->path, "/sdcard/a.jpg");
}

}  // namespace
}  // namespace kesto::phonedata
