// The music centre's texts and numbers: row titles, durations, the progress slider, the volume
// table and the album picture names.
#include <gtest/gtest.h>

#include "pages/music/album_picture.h"
#include "pages/music/music_texts.h"
#include "pages/music/volume_table.h"
#include "foundation/text/text_convert.h"

namespace kesto::pages {
namespace {

kesto::phonedata::MusicFileInfo Song(const std::string& name, const std::string& artist) {
    kesto::phonedata::MusicFileInfo song;
    song.name = Utf8ToAnsi(name);  // the phone's texts are held as "ANSI"
    song.artist = Utf8ToAnsi(artist);
    return song;
}

// Only the last dot ends the title: "1001.live.mp3" keeps "1001.live", and a name without a dot
// stays whole. The artist "<unknown>" drops the whole second part, dash included. Selection turns
// both parts white, in place of the two greys.
TEST(MusicTextsTest, RowTitlesEndBeforeTheLastDotAndLeaveUnknownArtistsOut) {
    struct Case {
        const char* name;
        const char* artist;
        bool selected;
        const wchar_t* html;
    } cases[] = {
        {"1001.live.mp3", "<unknown>", false, L"<c #4D4D4D>1001.live</c>"},
        {"晴天.mp3", "周末乐队", false, L"<c #4D4D4D>晴天</c><c #A1A1A1> -  周末乐队</c>"},
        {"no extension", "歌手", true, L"<c #FFFFFF>no extension</c><c #FFFFFF> -  歌手</c>"},
        {"a.b", "<unknown>", true, L"<c #FFFFFF>a</c>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SongInfoHtml(Song(c.name, c.artist), c.selected), c.html) << c.name;
}

TEST(MusicTextsTest, DurationsAreMinutesAndSeconds) {
    // Minutes are padded with a space to two places and seconds with a zero, so 5 gives " 0:05"
    // and 600 gives "10:00" without a leading space.
    const std::pair<int64_t, const wchar_t*> cases[] = {
        {0, L" 0:00"}, {5, L" 0:05"}, {59, L" 0:59"}, {60, L" 1:00"}, {61, L" 1:01"}, {600, L"10:00"}, {3599, L"59:59"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(DurationText(seconds), text) << seconds;
}

TEST(MusicTextsTest, TheProgressSliderFollowsThePositionAndSeeksWithinTheSong) {
    constexpr int64_t kSong = 2000;
    EXPECT_EQ(ProgressValue(0, kSong), 0);
    EXPECT_EQ(ProgressValue(1000, kSong), 500);
    // The slider moves in whole percents, ten units each: 1999 of 2000 is 99 percent once rounded
    // down, hence 990 and not 999. Only the full length gives 1000.
    EXPECT_EQ(ProgressValue(1999, kSong), 990);
    EXPECT_EQ(ProgressValue(kSong, kSong), 1000);
    EXPECT_EQ(ProgressValue(-1, kSong), 0);  // nothing open
    // A length of 0 has to give 0 and must not be divided by; the last line asks the same of the
    // seek.
    EXPECT_EQ(ProgressValue(10, 0), 0);
    EXPECT_EQ(SeekTarget(500, kSong), 1000);
    EXPECT_EQ(SeekTarget(1000, kSong), kSong);
    // Values beyond the slider's 1000 stop at the end of the song.
    EXPECT_EQ(SeekTarget(1500, kSong), kSong);
    EXPECT_EQ(SeekTarget(500, 0), 0);
}

TEST(MusicTextsTest, TheVolumeRisesFromSilenceToFullThroughItsAnchors) {
    // Steps 98 and 99 share the full volume of 0, which is why the walk over the table below
    // allows equal neighbours.
    const std::pair<int, int32_t> anchors[] = {{0, -10000}, {1, -5618}, {10, -3614}, {16, -3153}, {50, -1408},
                                               {66, -784},  {90, -187}, {97, -10},   {98, 0},     {99, 0}};
    for (const auto& [step, volume] : anchors) EXPECT_EQ(VolumeForSlider(step), volume) << step;
    const auto& table = VolumeTable();
    for (size_t i = 1; i < table.size(); ++i) EXPECT_GE(table[i], table[i - 1]) << i;
    // Step 7 lies between the anchors 1 and 10, so this shows that the volume really climbs
    // between anchors and does not stay flat until the next one.
    EXPECT_GT(VolumeForSlider(7), VolumeForSlider(1));
    // Steps outside 0 to 99 take the volume of the nearer end.
    EXPECT_EQ(VolumeForSlider(-3), -10000);
    EXPECT_EQ(VolumeForSlider(140), 0);
}

TEST(MusicTextsTest, AlbumPicturesAreNamedByAHashInsideTheirFolder) {
    // The last argument is the key that goes into the hash. Here it looks like a path climbing out
    // of the folder, and none of it may show up in the file name.
    const PlayRequest keyed("http://x/s.mp3", L"t", L"", "http://x/p.jpg", L"歌", L"../../etc/passwd");
    const PlayRequest unkeyed("http://x/s.mp3", L"t", L"", "http://x/p.jpg", L"歌", L"");
    const PlayRequest sameName("http://y/other.mp3", L"u", L"", "", L"歌", L"");
    const std::wstring file = AlbumPictureFile(L"/album", keyed);
    // The name is 16 characters of hash and the 5 of ".jpeg", whatever the length of the key or
    // title.
    ASSERT_EQ(file.size(), std::wstring(L"/album/").size() + 16 + 5);
    EXPECT_EQ(file.rfind(L"/album/", 0), 0u);
    EXPECT_EQ(file.substr(file.size() - 5), L".jpeg");
    EXPECT_EQ(file.find(L".."), std::wstring::npos);
    EXPECT_NE(AlbumPictureFile(L"/album", unkeyed), file);
    // These two requests differ in their addresses and in the second argument but share the fifth,
    // so without a key that one alone decides the name. Songs sharing it share a picture file.
    EXPECT_EQ(AlbumPictureFile(L"/album", unkeyed), AlbumPictureFile(L"/album", sameName));
}

}  // namespace
}  // namespace kesto::pages
