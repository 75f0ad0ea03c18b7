/*
 * Makes sure the configuration file exists, reads it and then asks the statistics service for the
 * user report. StartupReportThread runs the same sequence in the background and waits for it on
 * destruction.
 */
#include "shell/app/startup_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "foundation/ini/ini_file.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "services/reports/statistics_report.h"

namespace kesto::shell {
namespace {

constexpr char kAppConfigFile[] = "appconfig.ini";
constexpr char kAppConfigText[] = "[AppStates]\r\nInstallReported=false\r\n";

// Creates the file only when it does not exist (an existing one, or a link, is left as it is).
void CreateAppConfigWhenMissing(const std::filesystem::path& file) {
    // O_EXCL joins the existence test and the creation in one step. An existing file and a real
    // failure, such as a read-only folder, both return quietly and the report still goes ahead.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    const std::string text = kAppConfigText;
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        KLOG_ERROR("failed to write %s", kAppConfigFile);
    close(fd);
}

}  // namespace

bool RunStartupReport(const std::filesystem::path& programFolder,
                      kesto::services::StatisticsReport& reports) {
    const std::filesystem::path file = programFolder / kAppConfigFile;
    CreateAppConfigWhenMissing(file);
    CIni ini(platform::WideFromPath(file));
    ini.GetString(L"AppStates", L"InstallReported");  // read, never consulted
    reports.ReportUser();
    return true;
}

// The folder is moved into the thread, but the report service is held by reference and must
// outlive this object.
StartupReportThread::StartupReportThread(std::filesystem::path programFolder,
                                         kesto::services::StatisticsReport& reports)
    : thread_([folder = std::move(programFolder), &reports] { RunStartupReport(folder, reports); }) {}

StartupReportThread::~StartupReportThread() {
    // Destroying a std::thread that is still joinable would terminate the program.
    if (thread_.joinable()) thread_.join();
}

}  // namespace kesto::shell
