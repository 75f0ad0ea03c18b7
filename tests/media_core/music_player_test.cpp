// The music player on GStreamer, played into a fakesink that keeps real time: opening, duration,
// play and pause, seeks, volume, the sources it refuses, failures, and calls from two threads.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "support/fake_http/fake_http_server.h"
#include "platform/media/music_player.h"
#include "platform/os/encoding.h"
#include "support/log_capture.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"
#include "test_audio.h"

namespace kesto::platform::media {
namespace {

using namespace std::chrono_literals;

constexpr int64_t kSecond = 10000000;   // in 100-nanosecond units
// 500000 units, or 50 ms.
constexpr int64_t kTolerance = kSecond / 20;

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    return kesto::test::WaitUntil(done, limit, 10ms);
}

std::wstring Wide(const std::filesystem::path& path) { return WideFromPath(path); }

// Gives each test a fresh album folder holding a two-second song.wav. The album is the one folder
// the options name; the second folder stays out of them, so its files stand for sources the player
// must refuse.
class MusicPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { kesto::test::WriteWav(album_ / "song.wav", 2.0); }

    // With sync=true the fakesink waits for each buffer's time on the pipeline clock. Without it
    // the song would run through as fast as it decodes, and the checks on a moving position would
    // mean nothing.
    MusicPlayerOptions Options() const { return {{album_.path()}, "fakesink sync=true", 10s}; }
    std::wstring Song() const { return Wide(album_ / "song.wav"); }

    // The position once it has stopped moving.
    int64_t SettledPosition(MusicPlayer& player) const {
        int64_t last = -2;
        // Two equal readings 50 ms apart count as settled; a playing song would move by about
        // 500000 units in between. If that does not happen within the limit, the last reading is
        // returned all the same.
        Eventually([&] {
            const int64_t before = player.GetPosition();
            std::this_thread::sleep_for(50ms);
            last = player.GetPosition();
            return last == before;
        });
        return last;
    }
    bool LandsNear(MusicPlayer& player, int64_t target) const {
        // A GStreamer seek can finish after the call that asked for it, so the position is polled
        // instead of read once.
        return Eventually([&] { return std::llabs(player.GetPosition() - target) < kTolerance; });
    }

    kesto::test::TempDir album_{"kesto-album"};
    kesto::test::TempDir elsewhere_{"kesto-elsewhere"};
};

// Without an open song the control calls return false, the position is -1 and the duration 0.
// Callers can tell this from a song at its start, whose position is 0.
TEST_F(MusicPlayerTest, CallsBeforeOpenDoNothing) {
    MusicPlayer player(Options());
    const int64_t at = 0;
    EXPECT_FALSE(player.Play());
    EXPECT_FALSE(player.Pause());
    EXPECT_FALSE(player.Stop());
    EXPECT_FALSE(player.SetVolume(0));
    EXPECT_FALSE(player.SetPosition(&at, nullptr, true));
    EXPECT_EQ(player.GetPosition(), -1);
    EXPECT_EQ(player.GetDuration(), 0);
}

TEST_F(MusicPlayerTest, OpensAWavWithItsDuration) {
    MusicPlayer player(Options());
    ASSERT_TRUE(player.Open(Song()));
    // Two seconds are 20000000 units, and the allowed error is 100000, which is 10 ms.
    EXPECT_NEAR(player.GetDuration(), 2 * kSecond, kSecond / 100);
    EXPECT_EQ(player.GetPosition(), 0);
    EXPECT_TRUE(player.SetVolume(-2000));
}

TEST_F(MusicPlayerTest, OpensAnOggFile) {
    ASSERT_TRUE(kesto::test::WriteOgg(album_ / "song.ogg", 1.0));
    MusicPlayer player(Options());
    ASSERT_TRUE(player.Open(Wide(album_ / "song.ogg")));
    EXPECT_NEAR(player.GetDuration(), kSecond, kSecond / 20);
}

TEST_F(MusicPlayerTest, PositionAdvancesWhilePlayingAndHoldsWhilePaused) {
    MusicPlayer player(Options());
    ASSERT_TRUE(player.Open(Song()));
    ASSERT_TRUE(player.Play());
    EXPECT_TRUE(Eventually([&] { return player.GetPosition() > 3 * kSecond / 10; }));
    ASSERT_TRUE(player.Pause());
    // The position may still move a little after Pause returns, so the reference value is taken
    // once it is steady.
    const int64_t paused = SettledPosition(player);
    std::this_thread::sleep_for(300ms);
    // Had the song gone on playing, 300 ms would have added about 3000000 units, thirty times the
    // tolerance.
    EXPECT_NEAR(player.GetPosition(), paused, kSecond / 100);
    ASSERT_TRUE(player.Stop());
    // Stop keeps the position where the pause left it and does not rewind to 0.
    EXPECT_NEAR(player.GetPosition(), paused, kSecond / 100);
}

TEST_F(MusicPlayerTest, SeeksLandWhereAskedWithinTheSong) {
    MusicPlayer player(Options());
    ASSERT_TRUE(player.Open(Song()));
    // The rows build on each other, so their order matters: to 1 s, then half a second on to 1.5
    // s, then five seconds back, which is held at 0, then to 0.25 s, and last to 9 s, which is
    // held at the song's end of 2 s.
    const struct {
        int64_t current;
        bool absolute;
        int64_t expected;
    } seeks[] = {
        {kSecond, true, kSecond},
        {kSecond / 2, false, 3 * kSecond / 2},
        {-5 * kSecond, false, 0},
        {kSecond / 4, true, kSecond / 4},
        {9 * kSecond, true, 2 * kSecond},
    };
    for (const auto& seek : seeks) {
        // Lets the previous seek finish first, since a relative seek counts from the position it
        // finds.
        SettledPosition(player);
        const int64_t stop = player.GetDuration();
        // Absolute seeks pass the duration as the stop position and relative ones pass null, so
        // both forms of the call are covered.
        ASSERT_TRUE(player.SetPosition(&seek.current, seek.absolute ? &stop : nullptr, seek.absolute));
        EXPECT_TRUE(LandsNear(player, seek.expected)) << seek.current << " absolute " << seek.absolute << " at "
                                                      << player.GetPosition();
    }
}

TEST(MusicPlayerVolume, HundredthsOfADecibelToTheStreamVolume) {
    const struct {
        int32_t volume;
        double linear;
    } cases[] = {{0, 1.0}, {-10000, 0.0}, {-20000, 0.0}, {-2000, 0.1}, {-4000, 0.01}, {600, 1.0}};
    for (const auto& c : cases) EXPECT_NEAR(LinearVolume(c.volume), c.linear, 1e-12) << c.volume;
}

TEST_F(MusicPlayerTest, ATextFileIsNotAFormatItPlays) {
    std::ofstream(album_ / "notes.mp3") << "just some text, not a song\n";
    MusicPlayer player(Options());
    ASSERT_TRUE(player.Open(Song()));
    // Capturing starts after the good open, so the line looked for can come just from the refused
    // one.
    kesto::test::LogCapture log;
    EXPECT_FALSE(player.Open(Wide(album_ / "notes.mp3")));
    EXPECT_TRUE(log.Contains("don't support the audio file format!"));
    EXPECT_NEAR(player.GetDuration(), 2 * kSecond, kSecond / 100);  // the last song's, as before
    // A failed open leaves no song to play, so the position is back to -1 and Play fails, although
    // the old duration can still be read.
    EXPECT_EQ(player.GetPosition(), -1);
    EXPECT_FALSE(player.Play());
}

TEST_F(MusicPlayerTest, SourcesOutsideItsFoldersAreRefused) {
    // A real, playable song, so its refusal has to come from where it lies and not from a missing
    // or broken file.
    kesto::test::WriteWav(elsewhere_ / "song.wav", 1.0);
    std::filesystem::create_symlink(elsewhere_ / "song.wav", album_ / "link.wav");
    std::filesystem::create_directory(album_ / "folder.wav");
    std::filesystem::create_directory(album_ / "sub");
    // In turn: a file outside, a link in the album that points outside, a path that climbs out
    // through "..", a relative name, a missing file, a folder with a song's name, and two URL
    // schemes that are not accepted.
    const std::wstring refused[] = {
        Wide(elsewhere_ / "song.wav"),
        Wide(album_ / "link.wav"),
        Wide(album_ / ".." / album_.path().filename() / ".." / elsewhere_.path().filename() / "song.wav"),
        L"song.wav",
        Wide(album_ / "missing.wav"),
        Wide(album_ / "folder.wav"),
        L"file://" + Song(),
        L"ftp://127.0.0.1/song.wav",
    };
    MusicPlayer player(Options());
    for (const std::wstring& source : refused) {
        kesto::test::LogCapture log;
        EXPECT_FALSE(player.Open(source)) << EncodeFromWide(source, Charset::Utf8);
        EXPECT_TRUE(log.Contains("failed to play the music!"));
    }
    // A ".." is no reason for refusal by itself: this path resolves to the album's own song.wav.
    EXPECT_TRUE(player.Open(Wide(album_ / "sub" / ".." / "song.wav")));
}

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST_F(MusicPlayerTest, StreamsASongOverHttp) {
    kesto::test::FakeHttpServer server;
    server.file("/song.wav", FileBytes(album_ / "song.wav"));
    MusicPlayer player(Options());
    const std::string url = server.url("/song.wav");
    // Widening the URL character by character is enough because it is plain ASCII.
    ASSERT_TRUE(player.Open(std::wstring(url.begin(), url.end())));
    EXPECT_NEAR(player.GetDuration(), 2 * kSecond, kSecond / 100);
    ASSERT_TRUE(player.Play());
    EXPECT_TRUE(Eventually([&] { return player.GetPosition() > kSecond / 10; }));
}

TEST_F(MusicPlayerTest, WhileAStreamOpensOthersAreAnsweredAndCloseEndsTheWait) {
    kesto::test::FakeHttpServer server;
    server.file("/song.wav", FileBytes(album_ / "song.wav"));
    // The stall and the player's own 60s option both far exceed the 10 seconds allowed below, so
    // an Open that returns in time was ended by Close and not by a timeout.
    server.setStall(0, 60s);
    MusicPlayer player({{}, "fakesink sync=true", 60s});
    const std::string url = server.url("/song.wav");
    auto opened = std::async(std::launch::async, [&] { return player.Open(std::wstring(url.begin(), url.end())); });
    // The server having seen a request shows that Open is already waiting on the stream when the
    // calls below are made.
    ASSERT_TRUE(Eventually([&] { return server.requestCount() > 0; }));
    EXPECT_EQ(player.GetPosition(), -1);
    EXPECT_FALSE(player.Play());
    player.Close();
    ASSERT_EQ(opened.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(opened.get());
    EXPECT_EQ(player.GetPosition(), -1);
}

TEST_F(MusicPlayerTest, OpenAndPositionFromTwoThreads) {
    MusicPlayer player(Options());
    std::atomic<bool> opening{true};
    // The readings themselves are not checked; the thread is there to overlap with the opens and
    // would expose a deadlock or a crash between them.
    std::thread reader([&] {
        while (opening) {
            player.GetPosition();
            player.GetDuration();
            std::this_thread::sleep_for(1ms);
        }
    });
    int opened = 0;
    for (int i = 0; i < 5; ++i) {
        player.Stop();
        opened += player.Open(Song()) ? 1 : 0;
        player.Play();
    }
    // Must come before the join, or the reader would loop on and join would not return.
    opening = false;
    reader.join();
    EXPECT_EQ(opened, 5);
}

}  // namespace
}  // namespace kesto::platform::media
