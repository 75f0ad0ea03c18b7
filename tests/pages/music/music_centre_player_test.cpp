// The music centre's player with songs the store page asks for, played into a fakesink: what it
// shows, pause and play, seeks, the end of a song and playing it again, the volume, an empty
// address, and two songs in quick succession.
#include "music_page_fixture.h"

#include <filesystem>
#include <fstream>

#include "foundation/folders/app_folders.h"
#include "media_core/test_audio.h"
#include "pages/music/album_picture.h"
#include "platform/os/encoding.h"
#include "support/fake_http/fake_http_server.h"
#include "support/log_capture.h"

namespace kesto::test {
namespace {

using namespace DuiLib;

// Player positions and durations count 100 ns units, so the two-second song.wav has a duration of
// 20000000.
constexpr int64_t kSecond = 10000000;

class MusicPlayerPageTest : public MusicPageTest {
protected:
    // The two files differ in length so that a test can tell from the duration, 0:02 or 0:03,
    // which song the player has open.
    void SetUp() override {
        MusicPageTest::SetUp();
        WriteWav(songs / "song.wav", 2.0);
        WriteWav(songs / "other.wav", 3.0);
    }
    std::string Song(const char* name = "song.wav") { return (songs / name).string(); }
    // Listens and waits until the song plays.
    void Play(const std::string& address, const std::wstring& title, const std::wstring& singer = L"歌手") {
        // The number is read before the song is posted, as each accepted song takes the next one.
        // Waiting for exactly that number keeps an earlier song, whose position is already above
        // 0, from ending the wait in a test that plays twice.
        const int32_t number = page->RequestNumber() + 1;
        Listen(address, title, singer);
        ASSERT_TRUE(PumpUntil([&] {
            return page->CurrentRequest() && page->CurrentRequest()->GetNumber() == number && page->PlayerPosition() > 0;
        }));
    }
    bool Shown(const wchar_t* name) { return Find(name)->IsVisible(); }
    CSliderUI* Slider(const wchar_t* name) { return ControlAs<CSliderUI>(Find(name), name); }
    // The value is set before the notification goes out, so a handler that reads the slider finds
    // the new one.
    void Slide(const wchar_t* name, int value) {
        Slider(name)->SetValue(value);
        Notify(DUI_MSGTYPE_VALUECHANGED, Slider(name));
    }
};

TEST_F(MusicPlayerPageTest, ASongFromTheStorePlaysWithItsTitleSingerAndDuration) {
    Play(Song(), L"晴天", L"周末乐队");
    EXPECT_EQ(Text(L"song"), L"晴天");
    EXPECT_EQ(Text(L"songer"), L"周末乐队");
    EXPECT_TRUE(Shown(L"songer"));
    EXPECT_EQ(Text(L"duration"), L" 0:02");
    EXPECT_TRUE(Shown(L"pause"));
    EXPECT_TRUE(Find(L"pause")->IsEnabled());
    EXPECT_FALSE(Shown(L"play"));
    EXPECT_EQ(page->PlayerDuration(), 2 * kSecond);
    // The second song has no singer, so the label must go away instead of keeping the first song's
    // singer.
    Play(Song("other.wav"), L"海边", L"");
    EXPECT_FALSE(Shown(L"songer"));
    EXPECT_EQ(Text(L"duration"), L" 0:03");
}

TEST_F(MusicPlayerPageTest, PauseHoldsThePositionAndPlayGoesOn) {
    Play(Song("other.wav"), L"海边");
    Notify(DUI_MSGTYPE_CLICK, Find(L"pause"));
    EXPECT_TRUE(page->IsPaused());
    EXPECT_TRUE(Shown(L"play"));
    // The position is sampled only after a quarter of a second, which gives the pipeline time to
    // settle into the pause. The next 300 ms may then move it by 50 ms at most, far less than a
    // song still playing would cover.
    PumpFor(std::chrono::milliseconds(250));
    const int64_t held = page->PlayerPosition();
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_NEAR(page->PlayerPosition(), held, kSecond / 20);
    Notify(DUI_MSGTYPE_CLICK, Find(L"play"));
    EXPECT_FALSE(page->IsPaused());
    // The position has to pass the held one by 200 ms, four times the drift allowed above, so only
    // real playback satisfies it.
    EXPECT_TRUE(PumpUntil([&] { return page->PlayerPosition() > held + kSecond / 5; }));
}

TEST_F(MusicPlayerPageTest, DraggingTheProgressSeeksWithinTheSong) {
    Play(Song("other.wav"), L"海边");
    // Pausing first keeps the position where the seek puts it, otherwise playback would carry it
    // out of the tolerance.
    Notify(DUI_MSGTYPE_CLICK, Find(L"pause"));
    Slide(L"progress", 500);
    // The slider runs from 0 to 1000, so 500 in a three-second song means 1.5 s, or 15000000, give
    // or take 100 ms.
    EXPECT_TRUE(PumpUntil([&] { return std::llabs(page->PlayerPosition() - 3 * kSecond / 2) < kSecond / 10; }));
}

TEST_F(MusicPlayerPageTest, AtTheEndPlayStartsTheSongAgainUnderANewNumber) {
    Play(Song(), L"晴天");
    // The slider's maximum seeks to the very end, so the song finishes without being played
    // through.
    Slide(L"progress", 1000);
    // The buttons change over with the page's timers, which run on the virtual clock, hence
    // TickUntil and not PumpUntil.
    ASSERT_TRUE(TickUntil([&] { return Shown(L"play") && !Shown(L"pause"); }));
    EXPECT_EQ(Slider(L"progress")->GetValue(), 0);
    // An ended song is not a paused one: play has to make a new request here, not resume the old
    // one.
    EXPECT_FALSE(page->IsPaused());
    const int32_t number = page->RequestNumber();
    Notify(DUI_MSGTYPE_CLICK, Find(L"play"));
    // The number goes up within the click itself, while the current request follows later and has
    // to be waited for.
    EXPECT_EQ(page->RequestNumber(), number + 1);
    ASSERT_TRUE(PumpUntil([&] { return page->CurrentRequest() && page->CurrentRequest()->GetNumber() == number + 1; }));
    EXPECT_EQ(Text(L"song"), L"晴天");
    // The upper bound shows that the song began again from its start: a position left near the end
    // would be close to 2 s.
    EXPECT_TRUE(PumpUntil([&] { return page->PlayerPosition() > 0 && page->PlayerPosition() < kSecond; }));
}

TEST_F(MusicPlayerPageTest, TheVolumeSliderSetsTheTablesVolume) {
    Play(Song(), L"晴天");
    // This lies below the lowest volume, -10000, so the first comparison holds for whatever the
    // slider's 0 gives.
    int32_t last = -20000;
    // Steps of 9 from 0 land exactly on 99, so both ends of the slider are among the twelve values
    // tried.
    for (int value = 0; value <= 99; value += 9) {
        Slide(L"volume", value);
        EXPECT_GE(page->CurrentVolume(), last) << value;
        last = page->CurrentVolume();
    }
    Slide(L"volume", 0);
    EXPECT_EQ(page->CurrentVolume(), -10000);
    Slide(L"volume", 99);
    EXPECT_EQ(page->CurrentVolume(), 0);
}

TEST_F(MusicPlayerPageTest, AnEmptyAddressIsLoggedAndPlaysNothing) {
    // The capture has to exist before the song is posted, or the message could be missed.
    LogCapture log;
    Listen("", L"无声", L"");
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(log.Contains("MusicUI--an empty URL is received"));
    // The number stays 0 because an empty address is turned down before it takes one.
    EXPECT_EQ(page->RequestNumber(), 0);
    EXPECT_EQ(page->CurrentRequest(), nullptr);
}

TEST_F(MusicPlayerPageTest, OfTwoQuickSongsOnlyTheSecondAndItsPictureAreShown) {
    FakeHttpServer pictures;
    pictures.file("/first.jpg", kesto::phonesim::MediaPhone::Jpeg(0x3366AA));
    pictures.file("/second.jpg", kesto::phonesim::MediaPhone::Jpeg(0xCC3333));
    // Nothing is pumped between the two calls, so the second song is already queued when the page
    // handles the first.
    Listen(Song(), L"第一首", L"", pictures.url("/first.jpg"));
    Listen(Song("other.wav"), L"第二首", L"", pictures.url("/second.jpg"));
    const std::wstring folder = GetDeviceAlbumImageFolder(std::wstring(L"MUSIC001"));
    // With the last argument empty the file name depends on the title alone, so a request holding
    // just the title is enough to work out the expected path.
    const std::wstring second = kesto::pages::AlbumPictureFile(
        folder, kesto::pages::PlayRequest("", L"", L"", "", L"第二首", L""));
    ASSERT_TRUE(PumpUntil([&] {
        return std::wstring(Find(L"album_image")->GetBkImage()) == second && page->CurrentRequest() &&
               page->CurrentRequest()->GetNumber() == 2;
    }));
    EXPECT_EQ(page->CurrentRequest()->GetTitle(), L"第二首");
    EXPECT_EQ(Text(L"song"), L"第二首");
    std::ifstream in(kesto::platform::FsPath(second), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kesto::phonesim::MediaPhone::Jpeg(0xCC3333));
    // A late picture or title of the first song gets time to arrive here, and must not replace the
    // second's.
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(std::wstring(Find(L"album_image")->GetBkImage()), second);
    EXPECT_EQ(Text(L"song"), L"第二首");
}

}  // namespace
}  // namespace kesto::test
