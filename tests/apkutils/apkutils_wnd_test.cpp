// The window's control tree from ApkUtils.xml, headless: status pages, the phone choice, the APK's
// information and the buttons, with a stand-in adb tool.
#include "apkutils/apkutils_wnd.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "apkutils/apk_builder.h"
#include "apkutils/apk_path.h"
#include "apkutils/tool_double.h"
#include "apkutils/window_poster.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/folders/app_folders.h"
#include "platform/os/encoding.h"
#include "platform/os/single_instance.h"
#include "support/sanitizer_build.h"
#include "support/temp_dirs.h"
#include "support/test_pictures.h"
#include "support/wait_until.h"

namespace kesto::apkutils {
namespace {

// The most a test of hostile pictures may have held resident: far below the 1.8 GB one such
// picture cost when decoded (the sanitizers' shadow memory triples a process's size).
#ifdef KESTO_SANITIZER_BUILD
constexpr long kMaxPeakKiB = 1200L * 1024;
#else
constexpr long kMaxPeakKiB = 400L * 1024;
#endif

using namespace DuiLib;
namespace fs = std::filesystem;

class ApkUtilsWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadlessBackend();
        CPaintManagerUI::SetInstancePath(platform::WideFromPath(tool.folder()).c_str());
    }
    void TearDown() override {
        if (!hwnd) return;
        const std::weak_ptr<const void> workers = window->workers();
        DestroyWindow(hwnd);
        // The home, the tool and the files go with the fixture: no worker may still use them.
        EXPECT_TRUE(WaitForApkWorkers(workers, std::chrono::seconds(10)));
    }
    // Opens the window for `arguments`; the start-up listing runs against the stand-in.
    void Open(std::vector<std::wstring> arguments) {
        const std::wstring title = arguments.empty() ? kNoApk : NormalizeApkPathSeparators(arguments[0]);
        window = new KestoApkUtilsWnd(title, std::move(arguments));
        window->onQuit = [this] { ++quits; };
        hwnd = CreateApkUtilsWindow(*window, title);
        ASSERT_NE(hwnd, 0u);
    }
    // Pumps the queue until `done` holds (at most 10 s).
    static bool PumpUntil(const std::function<bool()>& done) {
        return test::WaitUntil(
            [&] {
                while (bus::PumpPendingMessages()) {
                }
                return done();
            },
            std::chrono::seconds(10), std::chrono::milliseconds(10));
    }
    template <class T = CControlUI>
    T* Find(const wchar_t* name) {
        return static_cast<T*>(window->paintManager().FindControl(name));
    }
    // What the stand-in tool was given so far.
    std::string Args() const {
        std::ifstream in(tool.tools() / "args.log");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    int Page(const wchar_t* panel) { return Find<CTabLayoutUI>(panel)->GetCurSel(); }
    // A real APK at `path` (a file that is no APK is refused, as by the main program).
    void PutApk(const fs::path& path) {
        if (built.empty()) built = BuildTestApk(files.path() / "built", "com.example.wnd", "1.0");
        ASSERT_FALSE(built.empty());
        fs::copy_file(built, path, fs::copy_options::overwrite_existing);
    }
    // The APK's information is in (it selects its page when it comes): "安装" can be pressed.
    bool CanInstall() { return Find(L"btnYes")->IsEnabled(); }
    void Click(const wchar_t* name) {
        TNotifyUI msg;
        msg.sType = L"click";
        msg.pSender = Find(name);
        window->Notify(msg);
    }

    test::TempHome home;
    test::TempDir files;
    ToolDouble tool;
    KestoApkUtilsWnd* window = nullptr;
    HWND hwnd = 0;
    int quits = 0;
    fs::path built;
};

TEST_F(ApkUtilsWndTest, EachStatusShowsItsPages) {
    tool.SetDevices({"a"});
    Open({L"/tmp/a.apk"});
    EXPECT_EQ(Page(L"appInfoPanel"), 0);
    EXPECT_EQ(Page(L"installStatusPanel"), 0);
    struct Case {
        int status, info, install;
    };
    for (const Case& c : {Case{kApkInstalling, 1, 2}, Case{kApkInstallFailed, 1, 3}, Case{kApkInstalled, 3, 1},
                          Case{kApkNoDevice, 2, 1}, Case{7, 2, 1}}) {
        window->ShowStatus(c.status, L"[INSTALL_FAILED_X]");
        EXPECT_EQ(Page(L"appInfoPanel"), c.info) << c.status;
        EXPECT_EQ(Page(L"installStatusPanel"), c.install) << c.status;
    }
    EXPECT_EQ(std::wstring(Find(L"failReason")->GetText()), L"安装失败：[INSTALL_FAILED_X]");
}

TEST_F(ApkUtilsWndTest, OnePhoneHidesTheChoiceThreeAreListedInOrder) {
    tool.SetDevices({"0123ABCD"});
    Open({L"/tmp/a.apk"});
    ASSERT_TRUE(PumpUntil([&] { return Find(L"empty")->IsVisible(); }));
    EXPECT_FALSE(Find(L"phone_list")->IsVisible());

    window->prepareDeviceList({L"b-serial", L"a-serial", L"c-serial"});
    auto* list = Find<CListUI>(L"choose_phone");
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(std::wstring(list->GetItemAt(0)->GetText()), L"b-serial");
    EXPECT_EQ(std::wstring(list->GetItemAt(2)->GetText()), L"c-serial");
    EXPECT_EQ(list->GetCurSel(), 0);
    EXPECT_TRUE(Find(L"phone_list")->IsVisible());
    EXPECT_FALSE(Find(L"empty")->IsVisible());
}

TEST_F(ApkUtilsWndTest, NoPhoneAtStartShowsStatusFive) {
    Open({L"/tmp/a.apk"});
    ASSERT_TRUE(PumpUntil([&] { return Page(L"appInfoPanel") == 2; }));
    EXPECT_EQ(Page(L"installStatusPanel"), 1);
}

TEST_F(ApkUtilsWndTest, TheApksInformationAndTheInstallButton) {
    Open({});
    EXPECT_FALSE(Find(L"btnYes")->IsEnabled());
    using connection::ApkVerdict;
    struct Case {
        std::wstring path, version, detail;
        bool enabled;
        ApkVerdict verdict = ApkVerdict::kInstallable;
    };
    for (const Case& c : {Case{L"/tmp/a.apk", L"3.0", L"版本：3.0  大小：1.50 KB", true},
                          Case{L"/tmp/a.apk", L"", L"版本：未知  大小：1.50 KB", true},
                          Case{L"", L"1", L"版本：1  大小：1.50 KB", false},
                          Case{L"/tmp/a.apk", L"3.0", L"安装文件非法或已损坏!", false, ApkVerdict::kUnreadable},
                          Case{L"/tmp/a.apk", L"3.0", L"应用程序包名不可识别!", false, ApkVerdict::kUnrecognizablePackage}}) {
        ApkInfoReady ready;
        ready.info.apkPath = c.path;
        ready.info.label = L"<b>应用</b>";
        ready.info.versionName = c.version;
        ready.sizeText = L"1.50 KB";
        ready.verdict = c.verdict;
        window->ShowApkInfo(ready);
        EXPECT_EQ(Page(L"appInfoPanel"), 1);
        EXPECT_EQ(std::wstring(Find(L"apkName")->GetText()), L"<b>应用</b>");
        EXPECT_EQ(std::wstring(Find(L"apkDetail")->GetText()), c.detail);
        EXPECT_EQ(Find(L"btnYes")->IsEnabled(), c.enabled) << c.path;
    }
}

// The APK's own launcher icon comes from outside: the worker checks it before the window has it.
// Shapes that ended the tool at paint or held its UI thread for seconds leave the placeholder and
// no file; a sound icon is drawn, kept within the icon box.
TEST_F(ApkUtilsWndTest, OnlyACheckedIconIsDrawn) {
    Open({});
    const std::wstring placeholder = Find(L"apkIcon")->GetBkImage();
    auto post = [&](const fs::path& icon) {
        auto ready = std::make_unique<ApkInfoReady>();
        ready->info.apkPath = L"/tmp/a.apk";
        ready->info.label = platform::WideFromPath(icon.filename());
        ready->info.icon = platform::WideFromPath(icon);
        ready->verdict = connection::ApkVerdict::kInstallable;
        // As the worker posts it, from a thread of its own.
        std::thread([&] { WindowPoster(kNoApk).OnApkInfoReady(std::move(ready)); }).join();
        return PumpUntil([&] { return std::wstring(Find(L"apkName")->GetText()) == platform::WideFromPath(icon.filename()); });
    };
    for (const test::HostilePicture& hostile : test::HostileAndOversidePictures()) {
        SCOPED_TRACE(hostile.what);
        const fs::path icon = files / hostile.name;
        test::WritePictureFile(icon, hostile.bytes);
        ASSERT_TRUE(post(icon));
        EXPECT_EQ(std::wstring(Find(L"apkIcon")->GetBkImage()), placeholder);
        EXPECT_FALSE(fs::exists(icon));
        cairo_surface_t* painted = window->paintManager().RenderToSurface();  // the window paints, and lives
        ASSERT_NE(painted, nullptr);
        cairo_surface_destroy(painted);
    }
    // Memory stayed bounded (one SVG of these cost 1.86 GB when the window decoded it).
    struct rusage usage {};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, kMaxPeakKiB) << "peak resident KiB";
    const fs::path sound = files / "sound.png";
    test::WriteSolidPng(sound, 300, 200, 0x3366CC);
    ASSERT_TRUE(post(sound));
    EXPECT_EQ(std::wstring(Find(L"apkIcon")->GetBkImage()), platform::WideFromPath(sound));
    int width = 0, height = 0;
    ASSERT_NE(gdk_pixbuf_get_file_info(sound.c_str(), &width, &height), nullptr);
    EXPECT_EQ(width, WindowPoster::kApkIconBox);
    EXPECT_LE(height, WindowPoster::kApkIconBox);
}

// The APK read as the main program's apps page reads it: one without a launcher icon shows its
// label and version and can be installed; a file that is no APK is refused with the page's words.
TEST_F(ApkUtilsWndTest, TheApkIsJudgedAsTheAppsPageJudgesIt) {
    tool.SetDevices({"only"});
    const fs::path noIcon = BuildTestApk(files.path(), "com.example.noicon", "5.1", "无图标", false);
    ASSERT_FALSE(noIcon.empty());
    const fs::path broken = files / "broken.apk";
    std::ofstream(broken) << "not a zip";
    // A file name from another system (GBK bytes, not UTF-8) is read and installed all the same.
    const fs::path gbkName = files / "\xd3\xa6\xd3\xc3.apk";
    fs::copy_file(noIcon, gbkName);
    struct Case {
        fs::path apk;
        std::wstring name, detail;
        bool enabled;
    } cases[] = {{noIcon, L"无图标", L"版本：5.1  大小：", true},
                 {broken, L"", L"安装文件非法或已损坏!", false},
                 {gbkName, L"无图标", L"版本：5.1  大小：", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apk.filename().string());
        std::string program = "KestoApkUtils", path = c.apk.string();
        char* argv[] = {program.data(), path.data()};
        Open(ApkArguments(2, argv));
        ASSERT_TRUE(PumpUntil([&] { return Page(L"appInfoPanel") == 1; }));
        EXPECT_EQ(std::wstring(Find(L"apkName")->GetText()), c.name);
        EXPECT_EQ(std::wstring(Find(L"apkDetail")->GetText()).substr(0, c.detail.size()), c.detail);
        EXPECT_EQ(CanInstall(), c.enabled);
        Click(L"btnYes");  // a refused file is not installed, whatever the button
        if (c.enabled) {
            ASSERT_TRUE(PumpUntil([&] { return Page(L"appInfoPanel") == 3; }));
        }
        EXPECT_EQ(Args().find("install") != std::string::npos, c.enabled);
        DestroyWindow(hwnd);
        hwnd = 0;
        fs::remove(tool.tools() / "args.log");
    }
}

TEST_F(ApkUtilsWndTest, InstallOnTheChosenPhoneThenConfirmQuits) {
    tool.SetDevices({"first", "second", "third"});
    const auto apk = files.path() / "a b.apk";
    PutApk(apk);
    Open({platform::WideFromPath(apk)});
    auto* list = Find<CListUI>(L"choose_phone");
    ASSERT_TRUE(PumpUntil([&] { return list->GetCount() == 3 && CanInstall(); }));
    list->SelectItem(1);
    Click(L"btnYes");
    ASSERT_TRUE(PumpUntil([&] { return Page(L"appInfoPanel") == 3; }));
    EXPECT_NE(Args().find("-s\nsecond\ninstall\n-r\n"), std::string::npos) << Args();
    Click(L"confirm");
    EXPECT_EQ(quits, 1);
}

TEST_F(ApkUtilsWndTest, ASecondPressIsRefusedAndCancelEndsTheToolAndQuits) {
    tool.SetDevices({"only"});
    tool.Put("hang", "");
    const auto apk = files.path() / "a.apk";
    PutApk(apk);
    Open({platform::WideFromPath(apk)});
    ASSERT_TRUE(PumpUntil([&] { return Find(L"empty")->IsVisible() && CanInstall(); }));
    Click(L"btnYes");
    ASSERT_TRUE(PumpUntil([&] { return Page(L"installStatusPanel") == 2 && Args().find("install") != std::string::npos; }));
    Click(L"btnYes");  // refused: one tool run at a time
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string args = Args();
    EXPECT_EQ(args.find("install"), args.rfind("install")) << args;
    Click(L"cancel");
    EXPECT_EQ(quits, 1);
    // The ended tool gives no answer: the install reports its failure.
    EXPECT_TRUE(PumpUntil([&] { return Page(L"installStatusPanel") == 3; }));
}

// The APK's copies in <data root>/tmp/file/.
std::vector<std::string> Copies() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator(platform::FsPath(GetDataRootFolder()) / "tmp" / "file", error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whichever way the window quits, the copy this process made is gone by then (the process ends
// right after, without waiting for its workers); another program's file stays.
TEST_F(ApkUtilsWndTest, EveryWayOutDeletesTheCopy) {
    struct Case {
        const wchar_t* button;
        bool duringInstall;
    };
    for (const Case& c : {Case{L"cancel", true}, Case{L"close", true}, Case{L"confirm", false}}) {
        SCOPED_TRACE(DuiLib::WideToUtf8(c.button));
        tool.SetDevices({"only"});
        fs::remove(tool.tools() / "hang");
        if (c.duringInstall) tool.Put("hang", "");
        const auto apk = files.path() / (DuiLib::WideToUtf8(c.button) + ".apk");  // a window of its own
        PutApk(apk);
        Open({platform::WideFromPath(apk)});
        ASSERT_TRUE(PumpUntil([&] { return Find(L"empty")->IsVisible() && CanInstall(); }));
        Click(L"btnYes");
        ASSERT_TRUE(PumpUntil([&] {
            return c.duringInstall ? Args().find("install") != std::string::npos : Page(L"appInfoPanel") == 3;
        }));
        const fs::path folder = platform::FsPath(GetDataRootFolder()) / "tmp" / "file";
        std::ofstream(folder / "other.apk") << "not ours";
        ASSERT_EQ(Copies().size(), 2u) << "the copy is made before the tool runs";

        std::vector<std::string> left;
        window->onQuit = [&] { left = Copies(); };
        Click(c.button);
        EXPECT_EQ(left, std::vector<std::string>{"other.apk"});
        DestroyWindow(hwnd);
        hwnd = 0;
        fs::remove(folder / "other.apk");
        fs::remove(tool.tools() / "args.log");
    }
}

TEST(ApkPath, BackslashesBecomeSlashes) {
    EXPECT_EQ(NormalizeApkPathSeparators(L"C:\\Downloads\\a.apk"), L"C:/Downloads/a.apk");
    char program[] = "KestoApkUtils", path[] = "C:\\Downloads\\应用.apk";
    char* one[] = {program};
    char* two[] = {program, path};
    EXPECT_EQ(ApkTitleFromArguments(1, one), L"no apk");
    EXPECT_EQ(ApkTitleFromArguments(2, two), L"C:/Downloads/应用.apk");
    EXPECT_EQ(ApkArguments(2, two), std::vector<std::wstring>{L"C:\\Downloads\\应用.apk"});
}

// Counts the requests to come forward that reach the window.
class PresentCounter : public IMessageFilterUI {
public:
    LRESULT MessageHandler(UINT uMsg, WPARAM, LPARAM, bool&) override {
        if (uMsg == WM_APK_PRESENT) ++count;
        return 0;
    }
    int count = 0;
};

// The first instance of an APK in a private lock and runtime folder.
class LaterStartsTest : public ApkUtilsWndTest {
protected:
    void SetUp() override {
        ApkUtilsWndTest::SetUp();
        fs::create_directory(files.path() / "run");
        fs::permissions(files.path() / "run", fs::perms::owner_all);
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) savedRuntime = old;
        setenv("XDG_RUNTIME_DIR", (files.path() / "run").c_str(), 1);
        tool.SetDevices({"only"});
        Open({L"/tmp/later.apk"});
        instance = std::make_unique<platform::SingleInstance>(kName);
        ASSERT_TRUE(instance->IsFirst());
        ASSERT_TRUE(ServeLaterStarts(*window, hwnd, *instance));
        window->paintManager().AddPreMessageFilter(&presents);
    }
    void TearDown() override {
        if (hwnd) window->paintManager().RemovePreMessageFilter(&presents);
        ApkUtilsWndTest::TearDown();
        instance.reset();
        if (savedRuntime)
            setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    static constexpr const char* kName = "/tmp/later.apk";
    std::unique_ptr<platform::SingleInstance> instance;
    PresentCounter presents;
    std::optional<std::string> savedRuntime;
};

// A later start that stopped waiting before the receipt (its reading side shut) leaves the window
// where it is; one that waits brings it forward, once.
TEST_F(LaterStartsTest, OnlyARequestWhoseStartHasTheReceiptBringsTheWindowForward) {
    // A start that sent its request and stopped waiting: its reading side is shut before the
    // first reads the request, so no receipt can reach it.
    const fs::path socket = files.path() / "run" / ("kesto-" + platform::InstanceKey(kName) + ".sock");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    const int gaveUp = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(gaveUp, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::shutdown(gaveUp, SHUT_RD), 0);
    ASSERT_EQ(::send(gaveUp, "present", 7, MSG_NOSIGNAL), 7);
    ASSERT_EQ(::shutdown(gaveUp, SHUT_WR), 0);
    // The first serves one peer at a time in the order they connected: once the waiting start has
    // its receipt, the one that gave up has been answered (or not) too.
    auto waiting = platform::InstanceLink::Open(kName);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->Send("present"), platform::Delivery::Taken);
    ::close(gaveUp);
    ASSERT_TRUE(PumpUntil([&] { return presents.count >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (bus::PumpPendingMessages()) {
    }
    EXPECT_EQ(presents.count, 1);
}

// The window's way out stops the listening at once, before the loop ends: a start from then on
// finds nothing to hand over to (it waits for this process to end), and the window's own way out
// still runs.
TEST_F(LaterStartsTest, TheWayOutStopsListeningBeforeAnythingElse) {
    ASSERT_TRUE(platform::InstanceLink::Open(kName));
    Click(L"close");
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(platform::InstanceLink::Open(kName));
}

}  // namespace
}  // namespace kesto::apkutils
