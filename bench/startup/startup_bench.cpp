// Process start to the main window's first paint, split into the context's construction (the
// managers, the adb server's start included) and the window's build and first paint, against a
// bare GTK 3 window process of the same size that paints once and quits (the floor,
// startup_bare_gtk, linking GTK alone). Ours and the floor alternate, each a fresh process started
// as a user would through the program harness (a private copy of the program folder, display and
// namespaces, so the adb server it starts and the ports it takes stay private). Beside each floor
// run, this program showing the kit's bare window of the same size without the context runs too,
// for the kit's own share. A run reports its own marks, measured on the monotonic clock from the
// moment the driver started it.

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bare_window.h"
#include "harness/compare.h"
#include "harness/process_run.h"
#include "kestopcassistant/program_startup_steps.h"
#include "shell/app/kesto_phone_helper_app.h"
#include "support/program_harness.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace bench = kesto::bench;

constexpr int kPairs = 7;

double MsSince(long long startNs) {
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    return static_cast<double>(now - startNs) / 1e6;
}

// The marks of one run, printed when the window has painted; then the window closes.
struct Marks {
    long long startNs = 0;
    double context = 0;  // ms from start to the context built (0 for the bare window)
    double window = 0;   // ms from start to the window's build begun
    bool painted = false;
};
Marks g_marks;

gboolean OnFirstDraw(GtkWidget*, cairo_t*, gpointer window) {
    if (g_marks.painted) return FALSE;
    g_marks.painted = true;
    std::printf("%.3f %.3f %.3f\n", g_marks.context, g_marks.window, MsSince(g_marks.startNs));
    std::fflush(stdout);
    static_cast<DuiLib::CWindowWnd*>(window)->PostMessage(DuiLib::WM_CLOSE);
    return FALSE;
}

void CloseAfterFirstPaint(DuiLib::CWindowWnd& window) {
    auto* native = static_cast<GtkWidget*>(DuiLib::GetNativeWindow(window.GetHWND()));
    g_signal_connect_after(native, "draw", G_CALLBACK(OnFirstDraw), &window);
}

// The program's own start-up with the marks taken.
class TimedSteps : public kesto::program::ProgramStartupSteps {
public:
    using ProgramStartupSteps::ProgramStartupSteps;
    void CreateAppContext() override {
        ProgramStartupSteps::CreateAppContext();
        g_marks.context = MsSince(g_marks.startNs);
    }
    bool CreateMainWindow() override {
        g_marks.window = MsSince(g_marks.startNs);
        if (!ProgramStartupSteps::CreateMainWindow()) return false;
        DuiLib::HWND main = DuiLib::FindWindow(L"KestoPhoneHelperWnd", L"Kesto手机助手");
        CloseAfterFirstPaint(*DuiLib::CWindowWnd::FromHandle(main));
        return true;
    }
};

int RunOurs(int argc, char** argv) {
    TimedSteps steps(argc, argv, nullptr);
    kesto::shell::CKestoPhoneHelperApp(steps).InitInstance();
    return g_marks.painted ? 0 : 1;
}

int RunBare() {
    if (!DuiLib::UseGtkBackend()) return 1;
    g_marks.window = MsSince(g_marks.startNs);
    kesto::bench::BareWindow window;
    if (!kesto::bench::ShowBareWindow(window)) return 1;
    CloseAfterFirstPaint(window);
    DuiLib::RunMessageLoop();
    return g_marks.painted ? 0 : 1;
}

// One run in the harness: its total ms, with its marks kept.
struct Driver {
    kesto::test::ProgramHarness harness;
    std::vector<double> context, window, kitWindow, kitTotal, gtkWindow;

    // "--ours" and "--bare" (the kit's window) are modes of this program; "--gtk" is the floor.
    double Run(const char* mode) {
        const long long start = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        const bool gtk = std::string(mode) == "--gtk";
        const bool started = gtk ? harness.StartCommand({KESTO_BARE_GTK_WINDOW, std::to_string(start)})
                                 : harness.Start({mode, std::to_string(start)});
        if (!started) return -1;
        const auto status = harness.WaitForExit(std::chrono::seconds(60));
        double contextMs = 0, windowMs = 0, paintedMs = 0;
        std::istringstream(harness.Output()) >> contextMs >> windowMs >> paintedMs;
        if (!status || *status != 0 || paintedMs <= 0) return -1;
        if (std::string(mode) == "--ours") {
            context.push_back(contextMs);
            window.push_back(paintedMs - windowMs);
        } else if (gtk) {
            gtkWindow.push_back(paintedMs - windowMs);
        } else {
            kitWindow.push_back(paintedMs - windowMs);
            kitTotal.push_back(paintedMs);
        }
        return paintedMs / 1e3;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "--ours" || mode == "--bare") && argc > 2) {
        g_marks.startNs = std::atoll(argv[2]);
        return mode == "--ours" ? RunOurs(argc, argv) : RunBare();
    }
    Driver driver;
    bench::Require(driver.harness.ok(), "a private X display");
    driver.harness.UseExecutable(bench::SelfPath());
    const auto comparison = bench::Alternate([&] { return driver.Run("--ours"); },
                                             [&] {
                                                 const double floor = driver.Run("--gtk");
                                                 return floor < 0 || driver.Run("--bare") < 0 ? -1 : floor;
                                             },
                                             kPairs);
    const bool ok = bench::Report("program start to the main window's first paint vs a bare GTK window process of that size",
                                  comparison, bench::Reference::Floor);
    char ours[96], gtk[32], kit[64];
    std::snprintf(ours, sizeof ours, "%.1f ms / %.1f ms", bench::Median(driver.context), bench::Median(driver.window));
    std::snprintf(gtk, sizeof gtk, "- / %.1f ms", bench::Median(driver.gtkWindow));
    bench::ReportFigure("start to context built / window build and first paint vs the bare GTK window (median)", ours, gtk);
    std::snprintf(kit, sizeof kit, "%.1f ms / %.1f ms", bench::Median(driver.kitTotal), bench::Median(driver.kitWindow));
    bench::ReportFigure("the kit's bare window in this program: start to first paint / window build and first paint (median)",
                        kit, "-");
    return ok ? 0 : 1;
}
