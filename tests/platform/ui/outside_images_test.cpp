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
#include <functional>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/outside_picture.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_outside_images.h"
#include "platform/ui/ui_render.h"
#include "support/log_capture.h"
#include "support/temp_dirs.h"
#include "support/test_pictures.h"
#include "support/wait_until.h"

namespace {

using namespace DuiLib;
using namespace std::chrono_literals;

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
    const ImageLimits icon = kIconLimits, photo = kPhotoLimits, box = BoxPictureLimits(48, 48);
    for (const auto& picture : kesto::test::HostileAndOversidePictures()) {
        SCOPED_TRACE(picture.what);
        kesto::test::WritePictureFile(dir / picture.name, picture.bytes);
        for (const ImageLimits& limits : {icon, photo, box})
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
    EXPECT_EQ(Checked(dir / "long.png", ImageLimits{10, 1000, 1000}, SIZE{48, 48}).state, OutsideImageState::kRefused)
        << "over the byte limit";
    // Limits without sides fit nothing, however small the picture.
    for (const ImageLimits& sideless : {ImageLimits{}, ImageLimits{kMaxPictureFileBytes, 0, 0}, ImageLimits{0, 400, 0}})
        EXPECT_EQ(Checked(dir / "sound.png", sideless, SIZE{47, 47}).state, OutsideImageState::kRefused);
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
    EXPECT_EQ(LoadOutsideImage(0, (dir / "held.png").wstring(), kIconLimits, SIZE{32, 32}).state, OutsideImageState::kPending);
    ASSERT_TRUE(kesto::test::WaitUntil([&] { return started.load(); }, 20s, 5ms));
    EXPECT_EQ(LoadOutsideImage(0, (dir / "held.png").wstring(), kIconLimits, SIZE{32, 32}).state, OutsideImageState::kPending);
    EXPECT_FALSE(onCaller);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    const OutsideImage shown = Checked(dir / "held.png", kIconLimits, SIZE{32, 32});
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
    EXPECT_EQ(LoadOutsideImage(0, (dir / "held.png").wstring(), kIconLimits, SIZE{32, 32}).state, OutsideImageState::kPending);
    ASSERT_TRUE(kesto::test::WaitUntil([&] { return started.load(); }, 20s, 1ms));
    CPaintManagerUI::Term();
    EXPECT_TRUE(finished) << "the kit ended while its worker was still checking a picture";
    SetOutsidePictureDecoderForTest(nullptr);
    kesto::test::WriteSolidPng(dir / "later.png", 40, 40, 0x0000FF);
    EXPECT_EQ(Checked(dir / "later.png", kIconLimits, SIZE{32, 32}).state, OutsideImageState::kReady) << "the worker did not start again";
}

TEST(OutsideImages, AFileReplacedUnderTheSamePathIsCheckedAnew) {
    kesto::test::TempDir dir;
    const auto path = dir / "photo.png";
    kesto::test::WriteSolidPng(path, 30, 30, 0xFF0000);
    ASSERT_EQ(Checked(path, kPhotoLimits, SIZE{50, 50}).state, OutsideImageState::kReady);
    kesto::test::WritePictureFile(path, kesto::test::OneBitPng(16, 33000));
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    EXPECT_EQ(Checked(path, kPhotoLimits, SIZE{50, 50}).state, OutsideImageState::kRefused);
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
    for (const auto& picture : kesto::test::HostileAndOversidePictures()) {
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
// ends. Once they are no longer drawn, the checks of other pictures bring the copies within it: a
// paint of them all then finds no more of them ready than the budget holds (a dropped one is
// pending, checked anew).
TEST(OutsideImages, PicturesDrawnTogetherBeyondTheBudgetAreAllShown) {
    kesto::test::TempDir dir;
    constexpr int kSide = 1024;
    constexpr size_t kCopyBytes = kSide * kSide * 4;
    const size_t count = kOutsideCopyBytes / kCopyBytes + 4;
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
            ready += LoadOutsideImage(0, path, kPhotoLimits, SIZE{kSide, kSide}).state == OutsideImageState::kReady;
        return ready;
    };
    EXPECT_TRUE(kesto::test::WaitUntil([&] { return paint() == count; }, 60s, 5ms))
        << paint() << " of " << count << " shown";
    kesto::test::WriteSolidPng(dir / "other.png", 16, 16, 0x00FF00);
    int box = 0;
    size_t kept = count;
    const auto end = std::chrono::steady_clock::now() + 40s;
    while (kept * kCopyBytes > kOutsideCopyBytes && std::chrono::steady_clock::now() < end) {
        // Past the seconds a drawn copy counts as on show, other pictures are checked...
        const auto aged = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < aged) {
            Checked(dir / "other.png", kIconLimits, SIZE{16, 16 + box++});  // another box: another check
            std::this_thread::sleep_for(20ms);
        }
        kept = paint();  // ...and the large ones drawn again: those still kept are ready
    }
    EXPECT_LE(kept * kCopyBytes, kOutsideCopyBytes) << kept << " copies of " << kCopyBytes << " bytes kept";
    // The last paint asked for the dropped copies again: the kit's end stops the worker before the
    // program's own end takes the logging away from under it.
    StopOutsidePictureWorker();
}

// The centre pixel (0xRRGGBB) of a `box`-sized surface the image description of `file` was drawn
// on, once the picture worker has answered; -1 when it was refused.
long DrawnCentre(const std::filesystem::path& file, SIZE box) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.cx, box.cy);
    cairo_t* cr = cairo_create(target);
    const RECT rc{0, 0, box.cx, box.cy};
    const std::wstring description = L"file='" + file.wstring() + L"'";
    long centre = 0;
    kesto::test::WaitUntil(
        [&] {
            if (!CRenderEngine::DrawImageString(cr, nullptr, rc, rc, description.c_str())) {
                centre = -1;
                return true;
            }
            cairo_surface_flush(target);
            const auto* row = cairo_image_surface_get_data(target) + box.cy / 2 * cairo_image_surface_get_stride(target);
            centre = *reinterpret_cast<const std::uint32_t*>(row + box.cx / 2 * 4) & 0xFFFFFF;
            return centre != 0;
        },
        20s, 5ms);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    return centre;
}

// Every way a picture from outside comes to be shown holds it to the sides of what it is shown as,
// from its header: the two pictures of 8000 x 8000 are refused as an app's icon (an APK's, the
// store's), as a thumbnail or an album's cover (kept for a box of 256), and drawn by an image
// description in the contact details' photo box or the summary page's screenshot box; a picture
// of the size each is shown as passes.
TEST(OutsideImages, EveryWayInHoldsAPictureToWhatItIsShownAs) {
    kesto::test::TempDir dir;
    const auto stored = [&](int box, ImageLimits limits) {
        return [&dir, box, limits](const std::filesystem::path& file) {
            return StoreOutsidePicture(file.wstring(), (dir / "stored").wstring(), box, box, limits);
        };
    };
    const auto drawn = [](SIZE box) {
        return [box](const std::filesystem::path& file) { return DrawnCentre(file, box) > 0; };
    };
    struct Way {
        const char* what;
        std::function<bool(const std::filesystem::path&)> shows;
        int soundWidth, soundHeight;  // a picture of the size it is shown as
    };
    const Way ways[] = {
        {"an app's icon kept for a box of 128", stored(128, BoxPictureLimits(128, 128)), 512, 512},
        {"a thumbnail or an album's cover kept for a box of 256", stored(256, BoxPictureLimits(256, 256)), 1600, 1200},
        {"a contact's photo drawn in a box of 60", drawn(SIZE{60, 60}), 720, 720},
        {"a screenshot drawn in a box of 160 x 286", drawn(SIZE{160, 286}), 1440, 3200},
    };
    kesto::test::WritePictureFile(dir / "large.png", kesto::test::OneBitPng(8000, 8000));
    kesto::test::WritePictureFile(dir / "announced.jpg", kesto::test::ProgressiveJpegAnnouncing(8000, 8000));
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        EXPECT_FALSE(way.shows(dir / "large.png"));
        EXPECT_FALSE(way.shows(dir / "announced.jpg"));
        const auto sound = dir / ("sound" + std::to_string(way.soundWidth) + ".jpg");
        kesto::test::WritePictureFile(sound, kesto::test::ColourfulJpeg(way.soundWidth, way.soundHeight));
        EXPECT_TRUE(way.shows(sound));
    }
}

// A JPEG's loader fills what a cut file lacks in grey and takes it for a whole picture: a JPEG is
// shown only when its bytes reach its end marker (what follows that, such as the video a camera
// appends, is not looked at) and its scan data cover every row.
TEST(OutsideImages, AJpegCutShortIsRefused) {
    kesto::test::TempDir dir;
    const std::string whole = kesto::test::ColourfulJpeg(64, 48);
    const size_t scan = whole.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    const size_t coded = scan + 2 + (static_cast<unsigned char>(whole[scan + 2]) << 8 | static_cast<unsigned char>(whole[scan + 3]));
    const struct {
        const char* what;
        std::string bytes;
        bool shown;
    } cases[] = {
        {"whole", whole, true},
        {"with a video after its end", whole + std::string(5000, 'v'), true},
        {"cut right after its header", whole.substr(0, coded), false},
        {"cut halfway", whole.substr(0, whole.size() / 2), false},
        {"without its end marker", whole.substr(0, whole.size() - 2), false},
        {"its scan data cut, its end marker kept", kesto::test::JpegShortOfScanData(64, 48, 40), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = dir / (std::string(c.what) + ".jpg");
        kesto::test::WritePictureFile(file, c.bytes);
        EXPECT_EQ(DecodePicture(file.wstring(), 64, 48, kPhotoLimits).pixels != nullptr, c.shown);
        EXPECT_EQ(StoreOutsidePicture(file.wstring(), (dir / "stored").wstring(), 32, 32, BoxPictureLimits(32, 32)), c.shown);
        EXPECT_EQ(Checked(file, kPhotoLimits, SIZE{32, 32}).state, c.shown ? OutsideImageState::kReady : OutsideImageState::kRefused);
    }
}

// Run by the tests below in a process of its own: checks KESTO_CHECK_PICTURE for a box of 48 as an
// icon (as a picture the user chose when KESTO_CHECK_CHOSEN is set) and writes the process's peak
// resident KiB to KESTO_CHECK_REPORT.
TEST(OutsideImagesChild, ChecksTheIconItIsGiven) {
    const char* file = std::getenv("KESTO_CHECK_PICTURE");
    const char* report = std::getenv("KESTO_CHECK_REPORT");
    if (!file || !report) GTEST_SKIP() << "run by OutsideImages.APictureOverTheCallersLimitsCostsOnlyItsHeader";
    const ImageLimits& limits = std::getenv("KESTO_CHECK_CHOSEN") ? kChosenPictureLimits : kIconLimits;
    ASSERT_NE(Checked(file, limits, SIZE{48, 48}).state, OutsideImageState::kPending);
    // This process's own peak (a spawned program's resource usage starts from its parent's).
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) std::ofstream(report) << std::stol(line.substr(6));
}

// The wait status of this program running one test alone with `variables` added to its
// environment; -1 when it could not start or did not end within a minute.
int RunOutsideImagesTestAlone(const std::string& test, std::vector<std::string> variables) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + test;
    std::vector<char*> argv{const_cast<char*>(self.c_str()), filter.data(), nullptr};
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (std::string& variable : variables) envp.push_back(variable.data());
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
    return ended == child ? status : -1;
}

// The peak resident KiB of this program running OutsideImagesChild alone on `file` (checked as a
// picture the user chose when `chosen`); -1 when it failed or did not end within a minute.
long PeakOfACheckAlone(const std::filesystem::path& file, bool chosen = false) {
    const std::filesystem::path report = file.string() + ".peak";
    std::vector<std::string> variables{"KESTO_CHECK_PICTURE=" + file.string(), "KESTO_CHECK_REPORT=" + report.string()};
    if (chosen) variables.push_back("KESTO_CHECK_CHOSEN=1");
    const int status = RunOutsideImagesTestAlone("OutsideImagesChild.ChecksTheIconItIsGiven", std::move(variables));
    long peak = -1;
    std::ifstream(report) >> peak;
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak : -1;
}

// Run by the test below in a process of its own: ends while the worker still checks a picture
// (its check takes a second, then writes KESTO_CHECKED_MARK).
TEST(OutsideImagesChild, EndsWhileItsWorkerChecks) {
    const char* mark = std::getenv("KESTO_CHECKED_MARK");
    if (!mark) GTEST_SKIP() << "run by OutsideImages.ATestProgramEndsThePictureWorkerBeforeItsEnd";
    const std::string marked = mark;
    std::atomic<bool> started{false};
    SetOutsidePictureDecoderForTest([marked, &started](const std::wstring&, int, int, const ImageLimits&) {
        started = true;
        std::this_thread::sleep_for(1s);
        std::ofstream(marked) << "checked";
        return DecodedPicture{};
    });
    kesto::test::TempDir dir;
    kesto::test::WriteSolidPng(dir / "held.png", 40, 40, 0x00FF00);
    EXPECT_EQ(LoadOutsideImage(0, (dir / "held.png").wstring(), kIconLimits, SIZE{32, 32}).state, OutsideImageState::kPending);
    ASSERT_TRUE(kesto::test::WaitUntil([&] { return started.load(); }, 20s, 1ms));
}

// A test program that leaves the worker checking a picture ends it before main returns (the test
// support's environment ends the kit), so the check under way finishes before exit takes the
// program's static objects apart, and the program ends with 0.
TEST(OutsideImages, ATestProgramEndsThePictureWorkerBeforeItsEnd) {
    kesto::test::TempDir dir;
    const std::filesystem::path mark = dir / "checked";
    const int status = RunOutsideImagesTestAlone("OutsideImagesChild.EndsWhileItsWorkerChecks", {"KESTO_CHECKED_MARK=" + mark.string()});
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_TRUE(std::filesystem::exists(mark)) << "the program ended while its worker was still checking a picture";
}

// The worker logs nothing (a worker a program did not stop would log while exit takes logging
// apart): a refusal is logged by the caller that sees it, once.
TEST(OutsideImages, ARefusalIsLoggedOnceByTheCallerNotByTheWorker) {
    kesto::test::TempDir dir;
    kesto::test::WriteSolidPng(dir / "refused.png", 40, 40, 0x00FF00);
    SetOutsidePictureDecoderForTest([](const std::wstring&, int, int, const ImageLimits&) { return DecodedPicture{}; });
    kesto::test::LogCapture log;
    EXPECT_EQ(Checked(dir / "refused.png", kIconLimits, SIZE{32, 32}).state, OutsideImageState::kRefused);
    EXPECT_EQ(Checked(dir / "refused.png", kIconLimits, SIZE{32, 32}).state, OutsideImageState::kRefused);
    SetOutsidePictureDecoderForTest(nullptr);
    std::vector<std::thread::id> loggedBy;
    for (const kesto::test::LogLine& line : log.Lines())
        if (line.message.find("a picture from outside was refused") != std::string::npos) loggedBy.push_back(line.thread);
    EXPECT_EQ(loggedBy, std::vector<std::thread::id>{std::this_thread::get_id()});
}

// The caller's limits are held to from the file's header: a 7.8 KB 1-bit PNG of 8000 x 8000 (64
// million pixels, within the decoder's own bound; 192 MB decoded) and a 527-byte progressive JPEG
// announcing as many (594 MB) checked for a 48-pixel icon are refused at the cost of a small
// picture's check.
TEST(OutsideImages, APictureOverTheCallersLimitsCostsOnlyItsHeader) {
    kesto::test::TempDir dir;
    kesto::test::WriteSolidPng(dir / "small.png", 300, 150, 0xFF0000);
    const long small = PeakOfACheckAlone(dir / "small.png");
    ASSERT_GT(small, 0);
    for (const auto& [name, bytes] : {std::pair{"large.png", kesto::test::OneBitPng(8000, 8000)},
                                      std::pair{"announced.jpg", kesto::test::ProgressiveJpegAnnouncing(8000, 8000)}}) {
        SCOPED_TRACE(name);
        kesto::test::WritePictureFile(dir / name, bytes);
        EXPECT_EQ(Checked(dir / name, kIconLimits, SIZE{48, 48}).state, OutsideImageState::kRefused);
        const long large = PeakOfACheckAlone(dir / name);
        ASSERT_GT(large, 0);
        EXPECT_LT(large - small, 32L * 1024) << "peak resident KiB: " << large << " for the large picture, " << small
                                             << " for the small one";
    }
}

}  // namespace

namespace {

// A JPEG is decoded shrunk towards the box it is shown in: a 4000 x 3000 photo the user chose,
// checked for a box of 48, costs about what a small picture's check costs (decoded whole, 36 MB
// and more), and is shown at the box's size.
TEST(OutsideImages, AJpegIsDecodedShrunkTowardsItsBox) {
    kesto::test::TempDir dir;
    kesto::test::WriteSolidPng(dir / "small.png", 300, 150, 0xFF0000);
    kesto::test::WritePictureFile(dir / "photo.jpg", kesto::test::ColourfulJpeg(4000, 3000));
    const OutsideImage shown = Checked(dir / "photo.jpg", kChosenPictureLimits, SIZE{48, 48});
    ASSERT_EQ(shown.state, OutsideImageState::kReady);
    EXPECT_EQ(shown.image->nX, 48);
    EXPECT_EQ(shown.image->nY, 36);
    const long small = PeakOfACheckAlone(dir / "small.png", true);
    const long large = PeakOfACheckAlone(dir / "photo.jpg", true);
    ASSERT_GT(small, 0);
    ASSERT_GT(large, 0);
    EXPECT_LT(large - small, 12L * 1024) << "peak resident KiB: " << large << " for the photo, " << small
                                         << " for the small picture";
}

}  // namespace
