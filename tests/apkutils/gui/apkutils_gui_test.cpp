// KestoApkUtils' window under Xvfb against Debian's adb server and three phonesim phones, tried as
// a new user would: the window opens for an APK built with aapt and shows its icon, its Chinese
// label, "版本：…  大小：…" and the three phones; a click on the second phone, a click on "安装",
// then "完成" is shown and that phone alone received exactly the APK's bytes. Screenshots of the
// window with the APK and the phone choice and of the installed page are kept in the build's
// test-artifacts.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "apkutils/apkutils_wnd.h"
#include "apkutils/phone_peers.h"
#include "platform/os/encoding.h"
#include "platform/ui/ui_test_support.h"
#include "support/gui_support.h"
#include "support/png_pixels.h"
#include "support/xvfb_environment.h"

namespace kesto::apkutils {
namespace {

using namespace DuiLib;
using test::RunUntil;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new test::XvfbUiEnvironment());

// The screen's picture of the window, kept under `name`; the pixel at a client point is read back.
class WindowShot {
public:
    WindowShot(HWND hwnd, const std::string& name) {
        RECT rc{};
        GetWindowRect(hwnd, &rc);
        shot_ = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rc.left, rc.top, RectWidth(rc),
                                           RectHeight(rc));
        EXPECT_NE(shot_, nullptr);
        if (shot_) {
            EXPECT_TRUE(
                gdk_pixbuf_save(shot_, (test::ArtifactDir() / name).c_str(), "png", nullptr, nullptr));
        }
    }
    ~WindowShot() {
        if (shot_) g_object_unref(shot_);
    }
    guint32 At(POINT client) const { return shot_ ? test::PixelAt(shot_, client.x, client.y) : 0; }

private:
    GdkPixbuf* shot_ = nullptr;
};

// The colour in the middle of a square PNG file.
guint32 MiddleOfSquare(const std::string& png) {
    const std::string rgb = test::PngRgbPixels(png);
    const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(rgb.size() / 3)));
    const std::size_t at = 3 * (side / 2 * side + side / 2);
    if (rgb.size() < at + 3) return 0;
    const auto byte = [&](std::size_t i) {
        return static_cast<guint32>(static_cast<unsigned char>(rgb[at + i]));
    };
    return 0xFF000000u | byte(0) << 16 | byte(1) << 8 | byte(2);
}

// Two colours that differ by scaling alone (at most 8 in each channel).
bool Near(guint32 a, guint32 b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

TEST(ApkUtilsGui, PickTheSecondPhoneInstallAndFinish) {
    PhonePeers peers;
    ASSERT_TRUE(peers.Start()) << "the adb server did not come up";
    for (int i = 0; i < 3; ++i) peers.AddPhone();
    const auto apk = peers.BuildApk("com.example.gui", "2.1.0", "掌上天气");
    ASSERT_FALSE(apk.empty());

    const std::wstring title = platform::WideFromPath(apk);
    auto* window = new KestoApkUtilsWnd(title, {title});
    bool quit = false;
    window->onQuit = [&] { quit = true; };
    HWND hwnd = CreateApkUtilsWindow(*window, title);
    ASSERT_NE(hwnd, 0u);
    window->ShowWindow(true, true);
    auto find = [&](const wchar_t* name) { return window->paintManager().FindControl(name); };
    auto* list = static_cast<CListUI*>(find(L"choose_phone"));
    ASSERT_TRUE(RunUntil([&] { return list->GetCount() == 3 && find(L"btnYes")->IsEnabled(); }, 30000));
    EXPECT_EQ(std::wstring(find(L"apkName")->GetText()), L"掌上天气");
    EXPECT_EQ(std::wstring(find(L"apkDetail")->GetText()).rfind(L"版本：2.1.0  大小：", 0), 0u);

    test::Click(hwnd, test::Center(list->GetItemAt(1)));
    ASSERT_TRUE(RunUntil([&] { return list->GetCurSel() == 1; }));
    const std::string chosen = WideToUtf8(list->GetItemAt(1)->GetText());
    RunUntil([] { return false; }, 400);
    {
        WindowShot shot(hwnd, "apkutils_apk_info.png");
        const std::string icon = WideToUtf8(find(L"apkIcon")->GetBkImage());
        EXPECT_TRUE(Near(shot.At(test::Center(find(L"apkIcon"))), MiddleOfSquare(icon)))
            << "the APK's own icon is drawn: " << icon;
    }

    test::Click(hwnd, test::Center(find(L"btnYes")));
    auto* status = static_cast<CTabLayoutUI*>(find(L"installStatusPanel"));
    ASSERT_TRUE(RunUntil([&] { return status->GetCurSel() == 1 && find(L"confirm")->IsVisible(); }, 30000));
    EXPECT_EQ(std::wstring(find(L"confirm")->GetText()), L"完成");
    RunUntil([] { return false; }, 400);
    WindowShot(hwnd, "apkutils_installed.png");

    // The chosen phone, and no other, has the APK's bytes and the package.
    std::vector<std::size_t> expected(3, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        if (peers.daemons[i]->serial() != chosen) continue;
        expected[i] = 1;
        EXPECT_TRUE(peers.phones[i]->HasPackage("com.example.gui"));
        ASSERT_EQ(peers.phones[i]->Pushes().size(), 1u);
        EXPECT_EQ(peers.phones[i]->Pushes()[0].sha256, phonesim::Sha256Hex(ReadAll(apk)));
    }
    EXPECT_EQ(peers.PushCounts(), expected) << "chosen: " << chosen;

    test::Click(hwnd, test::Center(find(L"confirm")));
    EXPECT_TRUE(RunUntil([&] { return quit; }));
    const std::weak_ptr<const void> workers = window->workers();
    DestroyWindow(hwnd);
    EXPECT_TRUE(WaitForApkWorkers(workers, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace kesto::apkutils
