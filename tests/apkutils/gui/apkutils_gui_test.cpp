// KestoApkUtils' window under Xvfb, tried as a new user would: the program opens for an APK with
// a Chinese label, two phones are attached; pick the second, press "安装", see "完成". Screenshots of
// the APK with the phone choice and of the installed page are kept in the build's test-artifacts.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <fstream>

#include "apkutils/apk_builder.h"
#include "apkutils/apkutils_wnd.h"
#include "apkutils/tool_double.h"
#include "platform/os/encoding.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

namespace kesto::apkutils {
namespace {

using namespace DuiLib;
using test::RunUntil;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new test::XvfbUiEnvironment());

void SaveScreen(const std::string& name) {
    GdkPixbuf* shot = test::Screenshot();
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(gdk_pixbuf_save(shot, (test::ArtifactDir() / name).c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
}

TEST(ApkUtilsGui, PickTheSecondPhoneInstallAndFinish) {
    test::TempHome home;
    test::TempDir files;
    ToolDouble tool;
    tool.SetDevices({"SERIAL-ONE", "SERIAL-TWO"});
    const auto apk = BuildTestApk(files.path(), "com.example.gui", "2.1.0", "掌上天气");
    ASSERT_FALSE(apk.empty());
    CPaintManagerUI::SetInstancePath(platform::WideFromPath(tool.folder()).c_str());

    const std::wstring title = platform::WideFromPath(apk);
    auto* window = new KestoApkUtilsWnd(title, {title});
    bool quit = false;
    window->onQuit = [&] { quit = true; };
    HWND hwnd = CreateApkUtilsWindow(*window, title);
    ASSERT_NE(hwnd, 0u);
    window->ShowWindow(true, true);
    auto find = [&](const wchar_t* name) { return window->paintManager().FindControl(name); };
    auto* list = static_cast<CListUI*>(find(L"choose_phone"));
    ASSERT_TRUE(RunUntil([&] { return list->GetCount() == 2 && find(L"btnYes")->IsEnabled(); }, 20000));
    EXPECT_EQ(std::wstring(find(L"apkName")->GetText()), L"掌上天气");
    EXPECT_EQ(std::wstring(find(L"apkDetail")->GetText()).rfind(L"版本：2.1.0  大小：", 0), 0u);
    list->SelectItem(1);
    RunUntil([] { return false; }, 400);
    SaveScreen("apkutils_apk_info.png");

    TNotifyUI click;
    click.sType = L"click";
    click.pSender = find(L"btnYes");
    window->Notify(click);
    auto* status = static_cast<CTabLayoutUI*>(find(L"installStatusPanel"));
    ASSERT_TRUE(RunUntil([&] { return status->GetCurSel() == 1 && find(L"confirm")->IsVisible(); }, 20000));
    RunUntil([] { return false; }, 400);
    SaveScreen("apkutils_installed.png");
    std::ifstream in(tool.tools() / "args.log");
    const std::string args((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(args.find("-s\nSERIAL-TWO\ninstall\n-r\n"), std::string::npos) << args;

    click.pSender = find(L"confirm");
    window->Notify(click);
    EXPECT_TRUE(quit);
    DestroyWindow(hwnd);
    CPaintManagerUI::SetInstancePath(platform::WideFromPath(test::StagedProgramDir()).c_str());
}

}  // namespace
}  // namespace kesto::apkutils
