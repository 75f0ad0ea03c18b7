// Pictures from outside as the kit draws them: checked on its picture worker, never on the
// calling (UI) thread, and shown as a small copy that fits the box.

#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_outside_images.h"
#include "platform/ui/ui_render.h"
#include "support/temp_dirs.h"
#include "support/test_pictures.h"
#include "support/wait_until.h"

namespace {

using namespace DuiLib;
using namespace std::chrono_literals;

const ImageLimits kIconLimits{102400, 400, 400};

// Asks until the worker has answered (bounded).
OutsideImage Checked(const std::filesystem::path& path, const ImageLimits& limits, SIZE box) {
    OutsideImage image;
    kesto::test::WaitUntil(
        [&] {
            image = LoadOutsideImage(0, path.wstring(), limits, box);
            return image.state != OutsideImageState::kPending;
        },
        20s, 5ms);
    return image;
}

TEST(OutsideImages, HostileShapesAreRefusedAndSoundOnesShownSmall) {
    kesto::test::TempDir dir;
    const ImageLimits icon = kIconLimits, photo{4u << 20, 2048, 2048}, none{};
    for (const auto& picture : kesto::test::HostilePictures()) {
        SCOPED_TRACE(picture.what);
        kesto::test::WritePictureFile(dir / picture.name, picture.bytes);
        for (const ImageLimits& limits : {icon, photo, none})
            EXPECT_EQ(Checked(dir / picture.name, limits, SIZE{48, 48}).state, OutsideImageState::kRefused);
    }
    kesto::test::WriteSolidPng(dir / "sound.png", 300, 150, 0xFF0000);
    const OutsideImage sound = Checked(dir / "sound.png", icon, SIZE{48, 48});
    ASSERT_EQ(sound.state, OutsideImageState::kReady);
    ASSERT_NE(sound.image, nullptr);
    EXPECT_EQ(sound.image->nX, 48);  // scaled down to the box, aspect kept
    EXPECT_EQ(sound.image->nY, 24);
    EXPECT_TRUE(CRenderEngine::SurfaceUsable(sound.image->surface));
    // Each side on its own: one side over the limits is enough to refuse it.
    kesto::test::WriteSolidPng(dir / "long.png", 401, 20, 0xFF0000);
    EXPECT_EQ(Checked(dir / "long.png", icon, SIZE{48, 48}).state, OutsideImageState::kRefused);
    EXPECT_EQ(Checked(dir / "long.png", ImageLimits{10, 0, 0}, SIZE{48, 48}).state, OutsideImageState::kRefused)
        << "over the byte limit";
    EXPECT_EQ(Checked(dir / "missing.png", icon, SIZE{48, 48}).state, OutsideImageState::kRefused);
}

// The caller never waits for a decode: while the worker's decoder is held, the picture is only
// pending, and the decode runs on another thread.
TEST(OutsideImages, TheCallerNeverWaitsForTheDecode) {
    kesto::test::TempDir dir;
    kesto::test::WriteSolidPng(dir / "held.png", 40, 40, 0x00FF00);
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> started{false};
    std::atomic<bool> onCaller{false};
    const std::thread::id caller = std::this_thread::get_id();
    SetOutsidePictureDecoderForTest([&](const std::wstring& path, int width, int height, const ImageLimits& limits) {
        onCaller = std::this_thread::get_id() == caller;
        started = true;
        std::unique_lock<std::mutex> lock(mutex);
        released.wait_for(lock, 30s, [&] { return release; });
        return DecodePicture(path, width, height, limits);
    });
    EXPECT_EQ(LoadOutsideImage(0, (dir / "held.png").wstring(), {}, SIZE{32, 32}).state, OutsideImageState::kPending);
    ASSERT_TRUE(kesto::test::WaitUntil([&] { return started.load(); }, 20s, 5ms));
    EXPECT_EQ(LoadOutsideImage(0, (dir / "held.png").wstring(), {}, SIZE{32, 32}).state, OutsideImageState::kPending);
    EXPECT_FALSE(onCaller);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    const OutsideImage shown = Checked(dir / "held.png", {}, SIZE{32, 32});
    SetOutsidePictureDecoderForTest(nullptr);
    ASSERT_EQ(shown.state, OutsideImageState::kReady);
    EXPECT_EQ(shown.image->nX, 32);
}

// The kit's end stops the picture worker: a check under way finishes before it returns, so nothing
// of the worker runs while the program ends (its logging goes then); a later picture starts it again.
TEST(OutsideImages, TheKitsEndWaitsForTheCheckUnderWay) {
    kesto::test::TempDir dir;
    kesto::test::WriteSolidPng(dir / "held.png", 40, 40, 0x00FF00);
    std::atomic<bool> started{false}, finished{false};
    SetOutsidePictureDecoderForTest([&](const std::wstring& path, int width, int height, const ImageLimits& limits) {
        started = true;
        std::this_thread::sleep_for(300ms);
        DecodedPicture picture = DecodePicture(path, width, height, limits);
        finished = true;
        return picture;
    });
    EXPECT_EQ(LoadOutsideImage(0, (dir / "held.png").wstring(), {}, SIZE{32, 32}).state, OutsideImageState::kPending);
    ASSERT_TRUE(kesto::test::WaitUntil([&] { return started.load(); }, 20s, 1ms));
    CPaintManagerUI::Term();
    EXPECT_TRUE(finished) << "the kit ended while its worker was still checking a picture";
    SetOutsidePictureDecoderForTest(nullptr);
    kesto::test::WriteSolidPng(dir / "later.png", 40, 40, 0x0000FF);
    EXPECT_EQ(Checked(dir / "later.png", {}, SIZE{32, 32}).state, OutsideImageState::kReady) << "the worker did not start again";
}

TEST(OutsideImages, AFileReplacedUnderTheSamePathIsCheckedAnew) {
    kesto::test::TempDir dir;
    const auto path = dir / "photo.png";
    kesto::test::WriteSolidPng(path, 30, 30, 0xFF0000);
    ASSERT_EQ(Checked(path, {}, SIZE{50, 50}).state, OutsideImageState::kReady);
    kesto::test::WritePictureFile(path, kesto::test::OneBitPng(16, 33000));
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    EXPECT_EQ(Checked(path, {}, SIZE{50, 50}).state, OutsideImageState::kRefused);
}

// Image descriptions that name a file outside the program's folders (a contact photo, an
// extracted icon) draw it as the worker's copy: nothing while it is checked, nothing and false
// once refused, the picture once it passed.
TEST(OutsideImages, ImageDescriptionsDrawOutsideFilesOnlyOnceChecked) {
    kesto::test::TempDir dir;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    cairo_t* cr = cairo_create(target);
    const RECT box{0, 0, 40, 40};
    const auto draw = [&](const std::filesystem::path& file) {
        const std::wstring description = L"file='" + file.wstring() + L"'";
        return CRenderEngine::DrawImageString(cr, nullptr, box, box, description.c_str());
    };
    const auto centre = [&] {
        cairo_surface_flush(target);
        const auto* data = cairo_image_surface_get_data(target);
        return *reinterpret_cast<const std::uint32_t*>(data + 20 * cairo_image_surface_get_stride(target) + 20 * 4) &
               0xFFFFFF;
    };
    EXPECT_TRUE(IsOutsideProgramFolder(dir.path().wstring()));
    EXPECT_FALSE(IsOutsideProgramFolder(L"skin_picture.png"));
    for (const auto& picture : kesto::test::HostilePictures()) {
        SCOPED_TRACE(picture.what);
        kesto::test::WritePictureFile(dir / picture.name, picture.bytes);
        EXPECT_TRUE(kesto::test::WaitUntil([&] { return !draw(dir / picture.name); }, 20s, 5ms));
        EXPECT_EQ(centre(), 0u);
    }
    // Never decoded by the caller: while the worker is held, nothing is drawn yet.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    SetOutsidePictureDecoderForTest([&](const std::wstring& path, int width, int height, const ImageLimits& limits) {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait_for(lock, 30s, [&] { return release; });
        return DecodePicture(path, width, height, limits);
    });
    kesto::test::WriteSolidPng(dir / "sound.png", 400, 400, 0xFF0000);
    EXPECT_TRUE(draw(dir / "sound.png"));
    EXPECT_EQ(centre(), 0u);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    EXPECT_TRUE(kesto::test::WaitUntil([&] { return draw(dir / "sound.png") && centre() == 0xFF0000u; }, 20s, 5ms));
    SetOutsidePictureDecoderForTest(nullptr);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
}

// Pictures drawn together whose copies exceed the budget are all kept while they are drawn: a copy
// dropped while its window still draws it is queued again at the next paint, and the worker never
// ends. Once they are no longer drawn, the checks of other pictures bring the copies within it.
TEST(OutsideImages, PicturesDrawnTogetherBeyondTheBudgetAreAllShown) {
    kesto::test::TempDir dir;
    constexpr int kSide = 1024;  // a copy of 4 MiB
    const size_t count = kOutsideCopyBytes / (kSide * kSide * 4) + 4;
    std::vector<std::wstring> paths;
    for (size_t i = 0; i < count; ++i) {
        const auto path = dir / ("shown" + std::to_string(i) + ".png");
        kesto::test::WriteSolidPng(path, kSide, kSide, 0x0000FF);
        paths.push_back(path.wstring());
    }
    // Each paint draws every one of them, as a window showing them together does.
    const auto paint = [&] {
        size_t ready = 0;
        for (const std::wstring& path : paths)
            ready += LoadOutsideImage(0, path, {}, SIZE{kSide, kSide}).state == OutsideImageState::kReady;
        return ready;
    };
    EXPECT_TRUE(kesto::test::WaitUntil([&] { return paint() == count; }, 60s, 5ms))
        << paint() << " of " << count << " shown";
    EXPECT_GT(OutsideCopyBytesForTest(), kOutsideCopyBytes);
    kesto::test::WriteSolidPng(dir / "other.png", 16, 16, 0x00FF00);
    int box = 0;
    EXPECT_TRUE(kesto::test::WaitUntil(
        [&] {
            Checked(dir / "other.png", {}, SIZE{16, 16 + box++});  // another box: another check
            return OutsideCopyBytesForTest() <= kOutsideCopyBytes;
        },
        30s, 20ms))
        << OutsideCopyBytesForTest() << " bytes of copies kept";
}

// Run by the test below in a process of its own: checks KESTO_CHECK_PICTURE as an icon and writes
// the process's peak resident KiB to KESTO_CHECK_REPORT.
TEST(OutsideImagesChild, ChecksTheIconItIsGiven) {
    const char* file = std::getenv("KESTO_CHECK_PICTURE");
    const char* report = std::getenv("KESTO_CHECK_REPORT");
    if (!file || !report) GTEST_SKIP() << "run by OutsideImages.APictureOverTheCallersLimitsCostsOnlyItsHeader";
    ASSERT_NE(Checked(file, kIconLimits, SIZE{48, 48}).state, OutsideImageState::kPending);
    // This process's own peak (a spawned program's resource usage starts from its parent's).
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) std::ofstream(report) << std::stol(line.substr(6));
}

// The peak resident KiB of this program running OutsideImagesChild alone on `file`; -1 when it
// failed or did not end within a minute.
long PeakOfACheckAlone(const std::filesystem::path& file) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::filesystem::path report = file.string() + ".peak";
    std::string filter = "--gtest_filter=OutsideImagesChild.ChecksTheIconItIsGiven";
    std::vector<char*> argv{const_cast<char*>(self.c_str()), filter.data(), nullptr};
    std::string named = "KESTO_CHECK_PICTURE=" + file.string(), reported = "KESTO_CHECK_REPORT=" + report.string();
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(named.data());
    envp.push_back(reported.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    pid_t ended = 0;
    kesto::test::WaitUntil([&] { return (ended = waitpid(child, &status, WNOHANG)) != 0; }, 60s, 10ms);
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    long peak = -1;
    std::ifstream(report) >> peak;
    return ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak : -1;
}

// The caller's limits are held to from the file's header: a 7.8 KB 1-bit PNG of 8000 x 8000 (64
// million pixels, within the decoder's own bound) checked for a 48-pixel icon is refused before
// its 192 MB of pixels are decoded, at the cost of a small picture's check.
TEST(OutsideImages, APictureOverTheCallersLimitsCostsOnlyItsHeader) {
    kesto::test::TempDir dir;
    kesto::test::WriteSolidPng(dir / "small.png", 300, 150, 0xFF0000);
    kesto::test::WritePictureFile(dir / "large.png", kesto::test::OneBitPng(8000, 8000));
    EXPECT_EQ(Checked(dir / "large.png", kIconLimits, SIZE{48, 48}).state, OutsideImageState::kRefused);
    const long small = PeakOfACheckAlone(dir / "small.png");
    const long large = PeakOfACheckAlone(dir / "large.png");
    ASSERT_GT(small, 0);
    ASSERT_GT(large, 0);
    EXPECT_LT(large - small, 32L * 1024) << "peak resident KiB: " << large << " for the large picture, " << small
                                         << " for the small one";
}

}  // namespace
