// The contact photo dialog headless: pictures fitted with bands, the centred square, the saved
// BMP, pictures that do not open, deleting, and a drag of the frame through the window's input.
#include "pages/contacts/contact_photo_edit_dialog.h"

#include "connection/bus/window_message_ids.h"
#include "crop_test_support.h"
#include "platform/os/encoding.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/controls_test_support.h"
#include "platform/os/wall_clock.h"
#include "support/fake_desktop_services.h"
#include "support/gui_support.h"
#include "support/modal_answers.h"
#include "support/test_pictures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace kesto::pages {
namespace {

using namespace DuiLib;
using kesto::test::PatternRgb;

// 5 June 2014 09:03:07.045, local time.
std::chrono::system_clock::time_point FixedNow() {
    // tm_year counts from 1900 and tm_mon from 0, so 114 and 5 mean June 2014.
    std::tm t{};
    t.tm_year = 114;
    t.tm_mon = 5;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 3;
    t.tm_sec = 7;
    // Lets mktime decide whether summer time applies. A fixed 0 could move the local hour in some
    // time zones, and the expected file names depend on the hour.
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(45);
}

// Compares the three colour channels one by one and ignores the top byte. A single channel that is
// off by more than the tolerance is enough to fail.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::wstring& path) {
    std::ifstream in(kesto::platform::FsPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The BMP pixel (x, y from the top) as 0xRRGGBB.
uint32_t BmpPixel(const std::string& bmp, int x, int y) {
    // A BMP has 54 bytes of headers, then its rows from the bottom up. A row of 100 pixels takes
    // 300 bytes, already a multiple of four, so there is no padding. Pixel (0,0) is therefore at
    // 54 + 99 * 300 = 29754. The bytes are blue, green, red, and the casts to uint8_t keep values
    // above 127 from turning negative.
    const size_t at = 54 + static_cast<size_t>(99 - y) * 300 + static_cast<size_t>(x) * 3;
    return (static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 1])) << 8) | static_cast<uint8_t>(bmp[at]);
}

class PhotoDialogTest : public kesto::test::ContactCropTest {
protected:
    // Opens the dialog and lets it show its initial picture.
    void SetUp() override {
        ContactCropTest::SetUp();
        // Photo files are named after the time, so a fixed clock makes their names predictable.
        kesto::platform::SetWallClock(FixedNow);
    }
    void TearDown() override {
        // An empty function takes the fixed clock away again, so that it does not outlast this
        // test.
        kesto::platform::SetWallClock({});
        ContactCropTest::TearDown();
    }
    // Keeps the dialog, its handle and the edit area's rectangle for the other helpers, which work
    // on the dialog opened last. A test that opens a second one must be done with the first.
    ContactPhotoEditDialog* OpenDialog(const std::wstring& initial = {}) {
        auto* dialog = new ContactPhotoEditDialog(kEditorWindow, initial);
        dialog_ = dialog;
        window_ = Open(dialog);
        // The edit area's place in the window. EditPixel and Relative count from its top-left
        // corner, so expected values do not depend on the dialog's layout.
        edit_ = Control(window_, L"preview_edit")->GetPos();
        kesto::test::Pump();
        WaitForPicture();
        return dialog;
    }
    // The worker's decoding done and its result shown.
    void WaitForPicture() {
        // IsWindow is asked first because a closed dialog has deleted itself and dialog_ must not
        // be touched then. The time limit turns a decoder that never finishes into a failure
        // instead of a hang.
        EXPECT_TRUE(kesto::test::RunUntil([&] { return !IsWindow(window_) || !dialog_->IsOpeningPicture(); },
                                          std::chrono::seconds(20)));
    }
    std::wstring Picture(const std::string& name) const { return (pictures_ / name).wstring(); }
    // Picks the file in the file dialog; the time the click held the window.
    std::chrono::steady_clock::duration Choose(const std::wstring& path) {
        // Queued before the click, since the click opens the file dialog, which takes its answer
        // from here.
        desktop_.openAnswers.push_back({path});
        const auto start = std::chrono::steady_clock::now();
        Click(window_, L"upload_button");
        // Measured before waiting for the picture, so it covers the time the click kept the window
        // busy and not the decoding on the worker.
        const auto held = std::chrono::steady_clock::now() - start;
        // An answer left over would mean that the button did not open the file dialog.
        EXPECT_TRUE(desktop_.openAnswers.empty());
        WaitForPicture();
        return held;
    }
    uint32_t EditPixel(int x, int y) {
        return kesto::test::WindowPixel(*CWindowWnd::FromHandle(window_)->GetPaintManager(), edit_.left + x, edit_.top + y);
    }
    RECT Relative(RECT r) const { return RECT{r.left - edit_.left, r.top - edit_.top, r.right - edit_.left, r.bottom - edit_.top}; }
    std::vector<kesto::test::RecordingWindowPoster::Post> PhotoPosts() const {
        std::vector<kesto::test::RecordingWindowPoster::Post> found;
        // Posts to other windows or with other messages are left out, so the tests can count photo
        // results exactly.
        for (const auto& post : windowPoster_.posts)
            if (post.message == ASYNC_UM_CONTACT_PHOTO_EDITED && post.window == kEditorWindow) found.push_back(post);
        return found;
    }

    kesto::test::FakeDesktopServices desktop_;
    ContactPhotoEditDialog* dialog_ = nullptr;
    HWND window_ = 0;
    RECT edit_{};
};

TEST_F(PhotoDialogTest, PicturesAreFittedWithEqualBandsAndACentredSquare) {
    kesto::test::WritePatternPicture(pictures_ / "wide.png", 600, 200, "png");
    kesto::test::WritePatternPicture(pictures_ / "tall.jpg", 200, 600, "jpeg");
    kesto::test::WritePatternPicture(pictures_ / "square.bmp", 300, 300, "bmp");
    // The longer side is scaled to 300 and the rest is split evenly. 600 x 200 becomes 300 x 100
    // with bands of (300 - 100) / 2 = 100 above and below; 200 x 600 gets the same bands left and
    // right. The square picture fills the area and has no band, which its point (-1,-1) marks.
    struct Case {
        const char* file;
        RECT picture;  // relative to the edit area
        POINT band;    // a point in a band, outside the crop square
    } cases[] = {
        {"wide.png", {0, 100, 300, 200}, {150, 50}},
        {"tall.jpg", {100, 0, 200, 300}, {50, 150}},
        {"square.bmp", {0, 0, 300, 300}, {-1, -1}},
    };
    ContactPhotoEditDialog* dialog = OpenDialog();
    ASSERT_EQ(edit_.right - edit_.left, 300);
    ASSERT_EQ(edit_.bottom - edit_.top, 300);
    const RECT big = Control(window_, L"preview_big")->GetPos(), small = Control(window_, L"preview_small")->GetPos();
    EXPECT_EQ(big.right - big.left, 100);  // the photo is the big preview, one to one
    EXPECT_EQ(big.bottom - big.top, 100);
    EXPECT_EQ(small.right - small.left, 50);
    for (const Case& c : cases) {
        Choose(Picture(c.file));
        ASSERT_TRUE(dialog->IsPictureShown()) << c.file;
        EXPECT_EQ(Relative(dialog->PictureRect()), c.picture) << c.file;
        // The crop square starts in the middle of the edit area, not of the picture's longer side,
        // so it is the same for all three shapes.
        EXPECT_EQ(Relative(dialog->Tracker().m_rect), (RECT{100, 100, 200, 200})) << c.file;
        if (c.band.x >= 0) {
            EXPECT_EQ(EditPixel(c.band.x, c.band.y), 0x020202u) << c.file;  // dimmed black
        }
    }
    // The square picture at scale 1: bright inside the square, dimmed outside.
    EXPECT_EQ(EditPixel(150, 150), PatternRgb(150, 150));
    // Dimming maps a channel c to (c + 1) / 2 + 2 in whole numbers. The pattern at (40,40) is 40,
    // 40, 64 and becomes 22, 22, 34; black becomes 2, which is the 0x020202 of the bands.
    const uint32_t outside = PatternRgb(40, 40);
    EXPECT_EQ(EditPixel(40, 40), ((((outside >> 16) & 0xFF) + 1) / 2 + 2) << 16 | ((((outside >> 8) & 0xFF) + 1) / 2 + 2) << 8 |
                                     (((outside & 0xFF) + 1) / 2 + 2));
    Click(window_, L"upload_button");  // the file dialog cancelled: nothing changes
    EXPECT_EQ(Relative(dialog->PictureRect()), (RECT{0, 0, 300, 300}));
    // Three files chosen and one file dialog cancelled.
    EXPECT_EQ(desktop_.Calls().size(), 4u);
    Click(window_, L"cancel_button");
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_TRUE(PhotoPosts().empty());
}

TEST_F(PhotoDialogTest, OkWithoutAPicturePostsNothing) {
    OpenDialog();
    Click(window_, L"ok_button");
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_TRUE(PhotoPosts().empty());
    // This is the name the fixed clock gives a saved photo, so its absence shows that nothing was
    // written under it.
    EXPECT_FALSE(std::filesystem::exists(kesto::platform::FsPath(PhotoFolder() + L"t2014593745.bmp")));
}

TEST_F(PhotoDialogTest, OkWithTheInitialPictureSavesTheCentredSquareAsABmp) {
    kesto::test::WritePatternPicture(pictures_ / "photo.png", 300, 300, "png");
    for (const wchar_t* expected : {L"t2014593745.bmp", L"t2014593745_1.bmp"}) {  // the same moment twice
        ContactPhotoEditDialog* dialog = OpenDialog(Picture("photo.png"));
        ASSERT_TRUE(dialog->IsPictureShown());
        Click(window_, L"ok_button");
        EXPECT_FALSE(IsWindow(window_));
        // The posts are not cleared between the rounds, so the second round sees two. Its file
        // gets the suffix _1 because the first round's file already has the plain name.
        ASSERT_EQ(PhotoPosts().size(), expected == std::wstring(L"t2014593745.bmp") ? 1u : 2u);
        EXPECT_EQ(PhotoPosts().back().text, PhotoFolder() + expected);
    }
    const std::string bmp = ReadAll(PhotoPosts().front().text);
    // 54 bytes of headers and 100 rows of 300 bytes.
    ASSERT_EQ(bmp.size(), 30054u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // The picture is shown at scale 1 and the square starts at (100,100), so photo pixel (x,y) is
    // picture pixel (100 + x, 100 + y). The corners would reveal a flipped photo, and (37,61) one
    // with x and y exchanged.
    for (const POINT p : {POINT{0, 0}, POINT{99, 0}, POINT{0, 99}, POINT{99, 99}, POINT{37, 61}})
        EXPECT_TRUE(Near(BmpPixel(bmp, p.x, p.y), PatternRgb(100 + p.x, 100 + p.y), 1)) << p.x << "," << p.y;
}

TEST_F(PhotoDialogTest, TransparentPixelsShowBlack) {
    // The red half ends at column 150. The transparent pixels are white in the file, so black at
    // column 180 must come from blending and not from the stored colour.
    kesto::test::WriteHalfTransparentPng(pictures_ / "half.png", 300, 300);
    OpenDialog(Picture("half.png"));
    EXPECT_EQ(EditPixel(120, 150), 0xFF0000u);  // opaque, inside the square
    EXPECT_EQ(EditPixel(180, 150), 0x000000u);  // transparent, inside the square
    EXPECT_EQ(EditPixel(250, 150), 0x020202u);  // transparent, dimmed
}

TEST_F(PhotoDialogTest, PicturesThatDoNotOpenLeaveTheDialogAsItWas) {
    kesto::test::WritePatternPicture(pictures_ / "wide.png", 600, 200, "png");
    kesto::test::WritePatternPicture(pictures_ / "cut.png", 300, 300, "png");
    // The start of the file is still a proper PNG, so the failure comes while the picture data is
    // being decoded.
    kesto::test::Truncate(pictures_ / "cut.png", std::filesystem::file_size(pictures_ / "cut.png") / 2);
    // A complete picture, so it is its size that gets it refused.
    kesto::test::WriteGreyPng(pictures_ / "huge.png", 10000, 10000);
    std::ofstream(pictures_ / "text.png") << "not a picture";
    ContactPhotoEditDialog* dialog = OpenDialog();
    Choose(Picture("wide.png"));
    const RECT before = dialog->PictureRect();
    const uint32_t bandPixel = EditPixel(150, 50);
    for (const char* file : {"cut.png", "huge.png", "text.png"}) {
        kesto::test::ModalAnswers answers;
        // Set up before the file is chosen, because the notice appears while Choose is still
        // waiting for the worker.
        answers.PressButton(L"PopupDialog", L"btnYes");
        Choose(Picture(file));
        EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"无法打开该图片"})) << file;
        EXPECT_TRUE(dialog->IsPictureShown()) << file;
        EXPECT_EQ(dialog->PictureRect(), before) << file;
        // The rectangle alone could stay the same while the display changed, so a drawn pixel of
        // the band is compared too.
        EXPECT_EQ(EditPixel(150, 50), bandPixel) << file;
    }
    Click(window_, L"ok_button");  // the wide picture is still the one saved
    ASSERT_EQ(PhotoPosts().size(), 1u);
    EXPECT_EQ(PhotoPosts()[0].text, PhotoFolder() + L"t2014593745.bmp");
}

// Files that are no photo: a vector picture, a named pipe, a device, a photo followed by far more
// bytes than a photo has. Each is refused with the notice, the window never waits for one, and the
// picture shown before stays. A GIF, a raster format a photo comes in, is shown.
TEST_F(PhotoDialogTest, FilesThatAreNoPhotoAreRefusedWithoutHoldingTheWindow) {
    kesto::test::WritePatternPicture(pictures_ / "wide.png", 600, 200, "png");
    // The name says PNG but the content is SVG, so a check of the file's ending would let it
    // through.
    std::ofstream(pictures_ / "vector.png")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\">"
           "<rect width=\"200\" height=\"200\" fill=\"red\"/></svg>";
    kesto::test::WritePatternPicture(pictures_ / "padded.png", 200, 200, "png");
    std::filesystem::resize_file(pictures_ / "padded.png", 40ULL * 1024 * 1024);  // trailing bytes, sparse
    // Opening a named pipe for reading normally blocks until a writer comes, which would freeze
    // whichever thread tries it.
    ASSERT_EQ(mkfifo((pictures_ / "pipe.jpg").c_str(), 0600), 0);
    // A 1 x 1 red GIF.
    const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0,
                                 ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
    std::ofstream(pictures_ / "red.gif", std::ios::binary).write(reinterpret_cast<const char*>(gif), sizeof gif);
    struct Case {
        std::string path;
        bool shown;
    } cases[] = {
        {(pictures_ / "vector.png").string(), false},
        {(pictures_ / "pipe.jpg").string(), false},
        {"/dev/zero", false},
        {(pictures_ / "padded.png").string(), false},
        {(pictures_ / "red.gif").string(), true},
    };
    ContactPhotoEditDialog* dialog = OpenDialog();
    Choose(Picture("wide.png"));
    const RECT wide = dialog->PictureRect();
    for (const Case& c : cases) {
        // Should the pipe ever be opened for reading, a writer comes after a while and ends it.
        std::atomic<bool> done{false};
        // Waits up to 50 * 100 ms = 5 s, or until the case is over. With O_NONBLOCK the open fails
        // at once when nobody reads the pipe, so the thread can always be joined; a blocked reader
        // is released and gets an end of file. The test then fails on the time limit instead of
        // hanging.
        std::thread writer([&] {
            for (int i = 0; i < 50 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int fd = open((pictures_ / "pipe.jpg").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        });
        kesto::test::ModalAnswers answers;
        answers.PressButton(L"PopupDialog", L"btnYes");
        const auto held = Choose(kesto::platform::FsPath(c.path).wstring());
        // Set before the join, otherwise every case would last the writer's full five seconds.
        done = true;
        writer.join();
        EXPECT_LT(held, std::chrono::seconds(1)) << c.path;
        // The notice and a shown file exclude each other: a refused file has a popup text, the GIF
        // has none.
        EXPECT_EQ(answers.PopupTexts().empty(), c.shown) << c.path;
        EXPECT_TRUE(dialog->IsPictureShown()) << c.path;
        if (!c.shown) {
            // The wide picture must still be in place, so the GIF, which replaces it, has to be
            // the last case.
            EXPECT_EQ(dialog->PictureRect(), wide) << c.path;
        }
    }
    // One pixel scaled up to fill the whole edit area.
    EXPECT_EQ(Relative(dialog->PictureRect()), (RECT{0, 0, 300, 300}));  // the GIF, square
    Click(window_, L"ok_button");
    ASSERT_EQ(PhotoPosts().size(), 1u);
    EXPECT_TRUE(Near(BmpPixel(ReadAll(PhotoPosts()[0].text), 50, 50), 0xFF0000u, 1));
}

TEST_F(PhotoDialogTest, AnInitialPictureThatDoesNotOpenShowsTheNoticeAndSavesNothing) {
    std::ofstream(pictures_ / "text.png") << "not a picture";
    kesto::test::ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    ContactPhotoEditDialog* dialog = OpenDialog(Picture("text.png"));
    // The notice for an initial picture may come after OpenDialog has returned, so the loop runs
    // until the prepared answer has been used.
    ASSERT_TRUE(kesto::test::RunUntil([&] { return answers.Pending() == 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"无法打开该图片"}));
    EXPECT_FALSE(dialog->IsPictureShown());
    // No earlier picture exists to fall back on here, so OK has nothing to save and posts nothing.
    Click(window_, L"ok_button");
    EXPECT_TRUE(PhotoPosts().empty());
}

// The contact's photo from the phone is held to a photo's limits, a picture chosen here to a chosen
// picture's: a phone photo of 8000 x 8000 (192 MB decoded) or a pixel over a photo's side is
// refused with the notice, and the same over-side picture chosen by the user is shown.
TEST_F(PhotoDialogTest, ThePhonesPhotoIsHeldToAPhotosLimits) {
    kesto::test::WritePictureFile(pictures_ / "large.png", kesto::test::OneBitPng(8000, 8000));
    // One pixel over the limit of 2,048 in width and small in height, so the side is what gets it
    // refused.
    kesto::test::WritePatternPicture(pictures_ / "over.png", 2049, 100, "png");
    const struct {
        const char* what;
        const char* file;
        bool fromPhone;
        bool shown;
    } cases[] = {
        {"the phone's photo of 8000 x 8000", "large.png", true, false},
        {"the phone's photo 2,049 wide", "over.png", true, false},
        {"the same picture chosen here", "over.png", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kesto::test::ModalAnswers answers;
        answers.PressButton(L"PopupDialog", L"btnYes");
        // The way in decides which limits apply: a path given to the constructor counts as the
        // phone's photo, one picked through the upload button as the user's choice.
        ContactPhotoEditDialog* dialog = OpenDialog(c.fromPhone ? Picture(c.file) : std::wstring());
        if (!c.fromPhone) Choose(Picture(c.file));
        // A picture that is shown raises no notice, so its prepared answer stays unused and must
        // not be waited for.
        EXPECT_TRUE(kesto::test::RunUntil([&] { return c.shown || answers.Pending() == 0; }, std::chrono::seconds(10)));
        EXPECT_EQ(dialog->IsPictureShown(), c.shown);
        EXPECT_EQ(answers.PopupTexts().empty(), c.shown);
        Click(window_, L"close_button");
        // The next round overwrites dialog_ and window_, so this dialog has to be gone first.
        EXPECT_TRUE(kesto::test::RunUntil([&] { return !IsWindow(window_); }, std::chrono::seconds(10)));
    }
}

TEST_F(PhotoDialogTest, DeleteAsksAndOnlyYesPostsAnEmptyPath) {
    struct Case {
        const wchar_t* answer;
        bool closed;
    } cases[] = {{L"btnNo", false}, {L"closebtn", false}, {L"btnYes", true}};
    // One dialog serves all three cases. No and the popup's close button leave it open for the
    // next case, so Yes, which closes it, has to come last.
    OpenDialog();
    for (const Case& c : cases) {
        kesto::test::ModalAnswers answers;
        answers.PressButton(L"PopupDialog", c.answer);
        Click(window_, L"reset_button");
        EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"是否删除该联系人头像？"}));
        EXPECT_EQ(!IsWindow(window_), c.closed) << WideToUtf8(c.answer);
        EXPECT_EQ(PhotoPosts().size(), c.closed ? 1u : 0u) << WideToUtf8(c.answer);
    }
    // Deleting is posted as an owned text that is empty. hasText tells this from a post that
    // carries no text at all.
    EXPECT_TRUE(PhotoPosts()[0].hasText);
    EXPECT_EQ(PhotoPosts()[0].text, L"");
}

TEST_F(PhotoDialogTest, DraggingTheCornerThroughTheWindowCropsLessAndSavesItScaled) {
    kesto::test::WritePatternPicture(pictures_ / "photo.png", 300, 300, "png");
    ContactPhotoEditDialog* dialog = OpenDialog(Picture("photo.png"));
    const POINT corner{edit_.left + 200, edit_.top + 200};
    // Relative to the edit area the pointer ends at (130,180), which would leave sides of 30 and
    // 80. The smaller one counts and is raised to the minimum of 50, so the frame ends at
    // (150,150).
    const POINT to{corner.x - 70, corner.y - 20};
    // Must exist before the press: InjectButtonPress does not return until the drag is over, and
    // the release that ends it comes from this script.
    kesto::test::ScriptedInput script(window_, {{WM_MOUSEMOVE, MK_LBUTTON, to}, {WM_LBUTTONUP, 0, to}});
    InjectButtonPress(window_, corner, false);  // the drag runs until the release
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(Relative(dialog->Tracker().m_rect), (RECT{100, 100, 150, 150}));  // square, at least 50
    // Code 2 is the bottom-right corner, so the press hit the handle and not the inside of the
    // frame.
    EXPECT_EQ(dialog->LastHit(), 2);
    Click(window_, L"ok_button");
    ASSERT_EQ(PhotoPosts().size(), 1u);
    const std::string bmp = ReadAll(PhotoPosts()[0].text);
    ASSERT_EQ(bmp.size(), 30054u);
    // A square of 50 is enlarged to 100, so two photo pixels cover one picture pixel: (50,50)
    // comes from 100 + 25 = 125 on both axes, and (20,70) from (110,135). The tolerance is wider
    // than for the unscaled photo because enlarging may mix neighbouring pixels, and the pattern's
    // blue changes by 3 per column and 5 per row.
    EXPECT_TRUE(Near(BmpPixel(bmp, 50, 50), PatternRgb(125, 125), 8));
    EXPECT_TRUE(Near(BmpPixel(bmp, 20, 70), PatternRgb(110, 135), 8));
}

}  // namespace
}  // namespace kesto::pages
