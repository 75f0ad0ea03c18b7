// KestoApkUtils [<APK path>]
// Shows the APK and installs it on a phone. One instance runs per APK path: a second start for
// the same path asks the first to come to the front and ends with 0. Exit 1 when no window can be
// made (no display), or when no private runtime folder of this user can be had for the
// single-instance lock, with the message on standard error; exit 2 when a worker had not ended a
// few seconds after the window went.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "apkutils/apk_path.h"
#include "apkutils/apkutils_wnd.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "foundation/logging/logger.h"
#include "platform/os/encoding.h"
#include "platform/os/folders.h"
#include "platform/os/single_instance.h"
#include "platform/ui/UIlib.h"

namespace {

using namespace kesto;

constexpr int kStuckWorkerExit = 2;

int RunWindow(const std::wstring& title, std::vector<std::wstring> arguments, platform::SingleInstance& instance) {
    if (!DuiLib::UseGtkBackend()) {
        std::fputs("Call to CreateWindow failed!\n", stderr);
        return 1;
    }
    DuiLib::CPaintManagerUI::SetInstancePath(platform::WideFromPath(platform::ProgramDirectory()).c_str());
    auto* window = new apkutils::KestoApkUtilsWnd(title, std::move(arguments));
    DuiLib::HWND hwnd = apkutils::CreateApkUtilsWindow(*window, title);
    if (!hwnd) {
        std::fputs("Call to CreateWindow failed!\n", stderr);
        return 1;
    }
    instance.Listen([hwnd](const std::string&, platform::SingleInstance::Receipt& receipt) {
        if (receipt.Send()) DuiLib::PostMessage(hwnd, WM_APK_PRESENT, 0, 0);
    });
    window->CenterWindow();
    window->ShowWindow(true, true);
    DuiLib::RunMessageLoop();
    const std::weak_ptr<const void> workers = window->workers();
    DuiLib::DestroyWindow(hwnd);
    // A worker still running when the process ends would meet the statics torn down: the process
    // then ends at once, with the log closed (a late line of the worker reaches no file) and a
    // failure code.
    if (!apkutils::WaitForApkWorkers(workers, std::chrono::seconds(5))) {
        KLOG_ERROR("KestoApkUtils: a worker still runs at exit");
        ShutdownLogger();
        std::fflush(nullptr);
        _exit(kStuckWorkerExit);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (chdir(platform::ProgramDirectory().c_str()) != 0) std::perror("KestoApkUtils: program folder");
    if (InitLogger("log4cpp.properties")) KLOG_INFO("initialized log config file log4cpp.properties");
    std::string commandLine;
    for (int i = 0; i < argc; ++i) commandLine += (i ? " " : "") + std::string(argv[i]);
    KLOG_INFO("CommandLine:%s", commandLine.c_str());

    const std::wstring title = apkutils::ApkTitleFromArguments(argc, argv);
    platform::SingleInstance instance(platform::PathBytes(title));
    if (!instance.Available()) {
        std::fputs("KestoApkUtils: no private runtime folder for the single-instance lock; not starting\n", stderr);
        return 1;
    }
    if (!instance.IsFirst()) {
        instance.HandOver("present");
        return 0;
    }
    const int code = RunWindow(title, apkutils::ApkArguments(argc, argv), instance);
    ShutdownLogger();
    return code;
}
