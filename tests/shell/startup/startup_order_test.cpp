// The application object runs its steps in order and logs its lines around them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app/initialize_cef.h"
#include "shell/app/kesto_phone_helper_app.h"
#include "shell/app/startup_steps.h"
#include "support/log_capture.h"

namespace kesto::shell {
namespace {

// Records each step by name; answers as the case says.
class RecordingSteps : public StartupSteps {
public:
    // These three flags choose where the run stops. With all of them false, every step succeeds
    // and the run goes through to the shutdown steps.
    bool secondInstance = false;
    bool singleInstanceHeld = false;
    bool windowFails = false;
    std::vector<std::string> calls;

    void EnterProgramFolder() override { calls.push_back("folder"); }
    bool InitLogger() override { return Record("logger", true); }
    // True here means that a running instance has taken over, so the start ends early. In the
    // other steps that return an answer, false is what stands for failure.
    bool HandOverToRunningInstance() override { return Record("handover", secondInstance); }
    // The answer is the reverse of the flag, because the step returns true when this process may
    // go on.
    bool CheckSingleInstance() override { return Record("single", !singleInstanceHeld); }
    void CreateAppContext() override { calls.push_back("context"); }
    void StartStartupReport() override { calls.push_back("report"); }
    void InstallCrashHandler() override { calls.push_back("crash"); }
    void SetUiResourcePath() override { calls.push_back("resources"); }
    void InitializeCef() override { calls.push_back("cef"); }
    bool CreateMainWindow() override { return Record("window", !windowFails); }
    void RunMessageLoop() override { calls.push_back("loop"); }
    void TermUi() override { calls.push_back("term"); }
    void LogoutIfLoggedIn() override { calls.push_back("logout"); }
    void ShutdownCef() override { calls.push_back("cefdown"); }
    void RemoveSharedMemory() override { calls.push_back("shm"); }
    void ShutdownAppContext() override { calls.push_back("contextdown"); }

private:
    // Notes the step before answering, so a step that stops the run is still the last entry in the
    // list.
    bool Record(const char* name, bool answer) {
        calls.push_back(name);
        return answer;
    }
};

// The step names with the log lines in between, as they happened.
std::vector<std::string> RunAndLog(RecordingSteps& steps, bool& result) {
    // The capture has to exist before InitInstance runs, or the first lines would be missed.
    test::LogCapture log;
    result = CKestoPhoneHelperApp(steps).InitInstance();
    std::vector<std::string> lines;
    for (const test::LogLine& line : log.Lines()) lines.push_back(line.message);
    return lines;
}

// The recording steps log nothing themselves, so these four lines can only come from the
// application object. That is why the logger line is expected although InitLogger is a stub here.
const std::string kLoggerLine = "initialized log config file log4cpp.properties";
const std::string kVersionLine = "The current version information: name V2.3.0.0, code 100217, date 2014.10.28";
const std::string kStartLine = "~~~ application startup ~~~";
const std::string kExitLine = "~~~ application exit ~~~";

// The result is what InitInstance returns. Among these cases it is true only when the start was
// handed over to a running instance; a complete normal run returns false too.
struct StartCase {
    const char* name;
    bool secondInstance, singleInstanceHeld, windowFails;
    bool result;
    std::vector<std::string> calls;
    std::vector<std::string> lines;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// The steps up to and including the main window. A failed window ends the run exactly here, with
// none of the shutdown steps called.
const std::vector<std::string> kStartUp = {"folder", "logger", "handover", "single", "context", "report",
                                           "crash",  "resources", "cef", "window"};

// Takes the first list by value, so the shared kStartUp stays unchanged when a case appends to its
// copy.
std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

class StartUpOrder : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartUpOrder, RunsItsStepsAndLogsItsLinesInOrder) {
    const StartCase& c = GetParam();
    RecordingSteps steps;
    steps.secondInstance = c.secondInstance;
    steps.singleInstanceHeld = c.singleInstanceHeld;
    steps.windowFails = c.windowFails;
    // Starts as the opposite of the expected answer, so the check cannot pass by way of the
    // initial value.
    bool result = !c.result;
    const std::vector<std::string> lines = RunAndLog(steps, result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(steps.calls, c.calls);
    EXPECT_EQ(lines, c.lines);
}

// The cases also fix when the startup line is logged: after the handover was declined and before
// the single instance check can stop the run. A handed-over start therefore lacks it, while a held
// lock still shows it. The exit line belongs to the complete run alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpOrder,
    ::testing::Values(
        StartCase{"normal_run", false, false, false, false,
                  Then(kStartUp, {"loop", "term", "logout", "cefdown", "shm", "contextdown"}),
                  {kLoggerLine, kVersionLine, kStartLine, kExitLine}},
        StartCase{"second_instance_hands_over", true, false, false, true,
                  {"folder", "logger", "handover"},
                  {kLoggerLine, kVersionLine}},
        StartCase{"lock_held_by_another", false, true, false, false,
                  {"folder", "logger", "handover", "single"},
                  {kLoggerLine, kVersionLine, kStartLine}},
        StartCase{"no_main_window", false, false, true, false, kStartUp, {kLoggerLine, kVersionLine, kStartLine}}),
    [](const auto& info) { return std::string(info.param.name); });

// The web folder is derived from the program folder passed in: /opt/kesto gives /opt/kesto/web.
TEST(StartUpOrder, BrowserSettingsAreThoseOfTheProgram) {
    const CefSettings settings = ProgramCefSettings("/opt/kesto");
    EXPECT_TRUE(settings.single_process);
    EXPECT_TRUE(settings.multi_threaded_message_loop);
    EXPECT_EQ(settings.locale.ToString(), "zh-CN");
    EXPECT_EQ(settings.log_severity, 4);
    EXPECT_EQ(settings.web_folder, std::filesystem::path("/opt/kesto/web"));
}

}  // namespace
}  // namespace kesto::shell
