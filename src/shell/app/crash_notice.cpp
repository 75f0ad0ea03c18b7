/*
 * Holds both ends of the crash notice. In the normal process InstallProgramCrashHandler registers
 * this executable plus the switch as the command to run after a crash. In the process started that
 * way, ParseCrashNoticeArguments recognises the command line and RunCrashNotice ends the tools,
 * reports the code and, in dialog mode, blocks in the box's own message loop until it is closed.
 */
#include "shell/app/crash_notice.h"

#include <cerrno>
#include <cstdlib>

#include "connection/adb/adb_server.h"
#include "connection/adb/apk_badging.h"
#include "foundation/log.h"
#include "platform/os/crash_handler.h"
#include "platform/os/encoding.h"
#include "platform/os/folders.h"
#include "platform/ui/UIlib.h"
#include "services/reports/statistics_report.h"
#include "shell/app/app_context_steps.h"
#include "shell/app/exception_description.h"
#include "shell/controls/popup_dialog.h"

namespace kesto::shell {
namespace {

constexpr const wchar_t* kCrashNoticeText = L"Kesto手机助手运行错误，应用将退出。我们会尽快改进!";
constexpr const wchar_t* kCrashNoticeCaption = L"结束提醒";

// The notice box: the standard message box with its own caption, shown without an owner; the
// loop that shows it ends when it is closed.
class CrashNoticeDialog : public PopupDialog {
public:
    // The base receives only an address here: answer_ gets its value 1 after the base constructor
    // has run.
    CrashNoticeDialog() : PopupDialog(&answer_, kCrashNoticeText, PopupDialog::kNotice) {}
    void InitWindow() override {
        PopupDialog::InitWindow();
        if (auto* caption = m_PaintManager.FindControl(L"dialogTitleText")) caption->SetText(kCrashNoticeCaption);
    }
    void OnFinalMessage(DuiLib::HWND hWnd) override {
        // Ends the loop in ShowCrashNoticeBox; without it RunCrashNotice would not get past the
        // box. It comes before the base call because that call destroys this object.
        DuiLib::PostQuitMessage(0);
        PopupDialog::OnFinalMessage(hWnd);  // deletes the dialog
    }

protected:
    bool IsModalOnly() const override { return false; }

private:
    int answer_ = 1;
};

// Reads the code as decimal: "3221225477" is 0xC0000005. Ten characters are enough for the largest
// 32-bit value, 4294967295.
std::optional<uint32_t> ParseCode(const std::string& text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // The end check refuses "12x", the range check refuses 4294967296, which also has ten digits,
    // and the sign check refuses "-0", which strtoull would take as 0.
    if (errno != 0 || *end != '\0' || value > UINT32_MAX || text[0] == '-') return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace

void ShowCrashNoticeBox() {
    if (!DuiLib::UseGtkBackend()) {
        KLOG_ERROR("no display for the crash notice");
        return;
    }
    DuiLib::CPaintManagerUI::SetInstancePath(platform::WideFromPath(platform::ProgramDirectory()).c_str());
    // The pointer is not kept, since the dialog deletes itself in its final message.
    PopupDialogImplBase::ShowPopup(0, new CrashNoticeDialog, false);
    DuiLib::RunMessageLoop();
}

std::optional<CrashNoticeRequest> ParseCrashNoticeArguments(const std::vector<std::string>& arguments) {
    if (arguments.size() != 4 || arguments[1] != kCrashNoticeSwitch || arguments[2].empty()) return std::nullopt;
    const std::optional<uint32_t> code = ParseCode(arguments[3]);
    if (!code) return std::nullopt;
    return CrashNoticeRequest{arguments[2], *code};
}

bool InstallProgramCrashHandler() {
    std::error_code error;
    // The link names the running executable whatever argv[0] or the current folder is. If it
    // cannot be read, the handler is still installed, with a dump folder but no notice command.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    platform::CrashHandlerSettings settings;
    settings.dumpFolder = platform::ProgramDirectory();
    if (!error) settings.noticeCommand = {self.string(), kCrashNoticeSwitch};
    const bool installed = platform::InstallCrashHandler(settings);
    if (!installed) KLOG_ERROR("the crash handler could not be installed");
    return installed;
}

int RunCrashNotice(const CrashNoticeRequest& request, NoticeMode mode) {
    ProgramSteps reporting;
    // The server address and the reporter are set up first because DescribeExceptionCode below
    // sends a report.
    reporting.InstallAssistantServerAddress();
    reporting.InstallErrorReporter();
    KLOG_DEBUG("...Terminate ADB tool in uncaught exception...");
    kesto::connection::TerminateAdbServer();
    kesto::connection::KillAaptProcesses();
    DescribeExceptionCode(request.code);
    KLOG_ERROR("the crash dump is %s", request.dump.c_str());
    if (mode == NoticeMode::Dialog) ShowCrashNoticeBox();
    kesto::services::StatisticsReport::GetInstance().Stop();
    return 0;
}

}  // namespace kesto::shell
