// Pictures from outside as the kit draws them: checked on its picture worker, never on the
// calling (UI) thread, and shown as a small copy that fits the box.

#include <gtest/gtest.h>

#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/ui/ui_outside_images.h"
#include "platform/ui/ui_render.h"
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
    const ImageLimits icon{102400, 400, 400}, photo{4u << 20, 2048, 2048}, none{};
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
    SetOutsidePictureDecoderForTest([&](const std::wstring& path, int width, int height) {
        onCaller = std::this_thread::get_id() == caller;
        started = true;
        std::unique_lock<std::mutex> lock(mutex);
        released.wait_for(lock, 30s, [&] { return release; });
        return DecodePicture(path, width, height);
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
    SetOutsidePictureDecoderForTest([&](const std::wstring& path, int width, int height) {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait_for(lock, 30s, [&] { return release; });
        return DecodePicture(path, width, height);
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

}  // namespace
