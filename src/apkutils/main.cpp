// KestoApkUtils [<APK path>]
// Shows the APK and installs it on a phone. One instance runs per APK path: a second start for
// the same path asks the first to come to the front and ends with 0 once it has taken that (the
// single-instance rule of platform/os/single_instance.h: taken on both sides or on neither). The
// first stops taking such requests as its window wants to end; a start from then on waits for it
// to end and opens a window of its own. Exit 1 when no window can be made (no display), when no
// lock can be had (no private runtime folder of this user, or no lock file in it), or when the
// first instance did not take the request (it could not listen, did not answer, or neither
// answered nor ended within 30 seconds), with the message on standard error; exit 2 when a worker
// had not ended a few seconds after the window went.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "apkutils/apk_path.h"
#include "apkutils/apkutils_wnd.h"
#include "apkutils/window_cascade.h"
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
// How long a later start waits for the first instance of its APK to take it, or to end.
constexpr std::chrono::seconds kPatience{30};

int Fail(const std::string& what) {
    KLOG_ERROR("KestoApkUtils: %s", what.c_str());
    std::fprintf(stderr, "KestoApkUtils: %s\n", what.c_str());
    return 1;
}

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
    // The window lives while the listener runs: it stops (a request being answered is posted
    // first) as soon as the window wants to end, before the window goes.
    if (!apkutils::ServeLaterStarts(*window, hwnd, instance))
        KLOG_ERROR("KestoApkUtils: later starts for this APK cannot reach this window; they end at once, told so");
    // Held while the window lives: a window opened meanwhile for another APK takes the next place.
    const apkutils::WindowPlace place = apkutils::WindowPlace::Take();
    window->CenterWindow();
    if (place.index() > 0) {
        DuiLib::RECT at{};
        DuiLib::GetWindowRect(hwnd, &at);
        const DuiLib::POINT corner = apkutils::CascadePosition(DuiLib::GetWorkArea(), at.right - at.left,
                                                               at.bottom - at.top, place.index());
        DuiLib::SetWindowPos(hwnd, 0, corner.x, corner.y, -1, -1,
                             DuiLib::SWP_NOSIZE | DuiLib::SWP_NOZORDER | DuiLib::SWP_NOACTIVATE);
    }
    window->ShowWindow(true, true);
    DuiLib::RunMessageLoop();
    instance.StopListening();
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
    std::unique_ptr<platform::SingleInstance> instance;
    platform::Delivery delivery = platform::Delivery::Refused;
    const auto present = [&delivery](platform::InstanceLink& link, std::chrono::milliseconds left) {
        delivery = link.Send("present", left);
        return delivery != platform::Delivery::Refused;  // refused: the window is going, wait for its end
    };
    switch (platform::ClaimInstance(platform::PathBytes(title), instance, kPatience, present)) {
        case platform::Claim::First: break;
        case platform::Claim::HandedOver:
            if (delivery == platform::Delivery::Taken) return 0;
            return Fail("the open window of this APK did not answer");
        case platform::Claim::Unavailable: return Fail(instance->Problem() + "; not starting");
        case platform::Claim::Unreachable: return Fail("the open window of this APK cannot be reached (it could not listen)");
        case platform::Claim::OutOfTime: return Fail("the open window of this APK neither answered nor ended in time");
    }
    const int code = RunWindow(title, apkutils::ApkArguments(argc, argv), *instance);
    DuiLib::CPaintManagerUI::Term();  // the kit's picture worker (the APK's icon) ends before the log
    ShutdownLogger();
    return code;
}
