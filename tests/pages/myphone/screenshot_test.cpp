// The summary page's screenshot rules without a phone: the play interval for the picture shown,
// the names the save dialog proposes, and copying before any capture.

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "connection/bus/window_message_ids.h"
#include "myphone_test_support.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "pages/myphone/screenshot_rules.h"
#include "platform/ui/ui_clipboard.h"
#include "platform/ui/ui_test_support.h"
#include "shell/app/post_helpers.h"
#include "support/test_pictures.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

// The first 33 bytes of a PNG file: signature and header chunk (no picture follows).
void WritePngHeader(const std::filesystem::path& path, uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType) {
    // The array's remaining bytes are zero, among them the header's last three fields and its
    // checksum, so these files suit only a reader that does not verify the checksum. The 13 is the
    // length of the header's data.
    std::array<unsigned char, 33> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (int i = 0; i < 4; ++i) {
        // PNG numbers are stored with the highest byte first: a width of 720 is 0x02D0 and is
        // written as 0, 0, 2, 0xD0 at bytes 16 to 19. The height follows at 20 to 23.
        bytes[16 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
        bytes[20 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    bytes[24] = depth;
    bytes[25] = colourType;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(ScreenshotRules, ThePlayIntervalFollowsThePixelBitsOfThePictureShown) {
    TempDir dir;
    struct Case {
        const char* what;
        uint32_t width, height;
        uint8_t depth, colourType;
        int interval;
    };
    // Depth counts bits per channel, and the colour type gives the channels: 6 has four, 4 has two
    // and 2 has three. So 8 bits with type 6 are 32 bits a pixel, with type 4 they are 16, and 16
    // bits with type 6 are 64. At 720 x 1280 the 32-bit picture gets 1200 and the 24-bit one 1000.
    const Case cases[] = {
        {"RGBA 720 x 1280", 720, 1280, 8, 6, 1200},
        {"RGBA 480 x 800", 480, 800, 8, 6, 1000},
        {"grey and alpha, 16 bits a pixel, 480 x 800", 480, 800, 8, 4, 800},
        {"RGB 720 x 1280 (what captures write)", 720, 1280, 8, 2, 1000},
        {"16 bits a channel, RGBA 480 x 800", 480, 800, 16, 6, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file, so the interval must be read from the file again and
        // not remembered by its path.
        const std::filesystem::path file = dir / "shot.png";
        WritePngHeader(file, c.width, c.height, c.depth, c.colourType);
        EXPECT_EQ(pages::PlayIntervalFor(file.string()), c.interval);
    }
    // A file that is no PNG and a file that does not exist both fall back to 1000, so play has an
    // interval even without a readable picture.
    std::ofstream(dir / "not.png") << "no picture";
    EXPECT_EQ(pages::PlayIntervalFor((dir / "not.png").string()), 1000);
    EXPECT_EQ(pages::PlayIntervalFor((dir / "missing.png").string()), 1000);
}

// Puts a clipboard held in memory behind the page, so that a test can look at what was copied.
class Screenshots : public MyPhoneTest {
protected:
    pages::MyPhoneSumUI& Page() { return *Find<pages::MyPhoneSumUI>(L"PhoneContentPanelHome"); }
    void SetUp() override {
        MyPhoneTest::SetUp();
        SetClipboard(&clipboard_);
    }
    void TearDown() override {
        // The clipboard is a member of this fixture, so the global pointer to it is cleared before
        // the member is destroyed.
        SetClipboard(nullptr);
        MyPhoneTest::TearDown();
    }
    CMemoryClipboard clipboard_;
};

TEST_F(Screenshots, TheFirstTwoSaveDialogsProposeNumbersOneAndTwoEvenWhenTheFirstIsCancelled) {
    Connect();
    // An answer without a value cancels the dialog. The number therefore counts the names
    // proposed, not the files saved: the second proposal is 002 although 001 was never written.
    desktop_.saveAnswers = {std::nullopt, std::nullopt};
    for (int i = 0; i < 2; ++i) {
        pm().SendNotify(Find(L"hbtnCaptureScreen"), DUI_MSGTYPE_CLICK);
        Pump();
    }
    const std::vector<std::wstring> calls = desktop_.Calls();
    // Stops the test here if a dialog is missing, since calls[0] and calls[1] are read below.
    ASSERT_EQ(calls.size(), 2u);
    std::tm today{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &today);
    wchar_t date[16];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions. The date is the local
    // one, as year, month and day without separators.
    std::swprintf(date, 16, L"%04d%02d%02d", today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    EXPECT_EQ(calls[0], std::wstring(L"save Kesto手机助手截图") + date + L"001");
    EXPECT_EQ(calls[1], std::wstring(L"save Kesto手机助手截图") + date + L"002");
}

// The save dialog starts in the user's pictures folder (not the program's) and a name chosen
// without an extension gets ".png".
TEST_F(Screenshots, TheSaveDialogStartsInThePicturesFolderWithALowerCasePngExtension) {
    Connect();
    // Set before the click, because the request recorded below is made while the click is handled.
    desktop_.picturesFolder = L"/home/user/图片";
    pm().SendNotify(Find(L"save_screen"), DUI_MSGTYPE_CLICK);
    Pump();
    ASSERT_EQ(desktop_.saveRequests.size(), 1u);
    const platform::SaveFileRequest& request = desktop_.saveRequests[0];
    EXPECT_EQ(request.folder, L"/home/user/图片");
    EXPECT_EQ(request.defaultExtension, L"png");
    EXPECT_EQ(request.filters, L"PNG(*.png)|*.png||");
}

TEST_F(Screenshots, CopyingPutsTheShownScreenshotOnTheClipboardOnlyOnceThereIsOne) {
    Connect();
    pm().SendNotify(Find(L"copy_screen_into_clipboard"), DUI_MSGTYPE_CLICK);
    Pump();
    // With no screenshot to copy, the click must leave the clipboard empty and also show no
    // notice, which would claim a copy that was not made.
    EXPECT_TRUE(clipboard_.LastImage().path.empty());
    EXPECT_FALSE(Find(L"screenshot_info")->IsVisible());

    TempDir dir;
    const std::filesystem::path shot = dir / "123_1.png";
    WriteSolidPng(shot, 72, 128, 0x336699);
    // Stands in for a finished capture: the message owns a string with the file's path, and the
    // page takes that path as the picture it shows.
    shell::PostToMainWindow(ASYNC_UM_SCREENSHOT_READY, 0, std::make_unique<std::wstring>(shot.wstring()));
    Pump();
    EXPECT_EQ(Page().ScreenshotPath(), shot.wstring());
    EXPECT_EQ(std::wstring(Find(L"screenshot")->GetBkImage()), shot.wstring());
    // Another button than the one clicked above; despite its name it copies to the clipboard and
    // opens no save dialog.
    pm().SendNotify(Find(L"hbtnSaveScreen"), DUI_MSGTYPE_CLICK);
    Pump();
    EXPECT_EQ(clipboard_.LastImage().path, shot.string());
    // The size matches the 72 x 128 file written above, so the clipboard holds the shown picture's
    // measures along with its path.
    EXPECT_EQ(clipboard_.LastImage().width, 72);
    EXPECT_EQ(clipboard_.LastImage().height, 128);
    EXPECT_TRUE(Find(L"screenshot_info")->IsVisible());
    EXPECT_EQ(std::wstring(Find(L"screenshot_info")->GetText()), L"已保存至剪贴板");
}

}  // namespace
}  // namespace kesto::test
