#pragma once
// The report sent at every program start: the installation report about this PC is queued
// (whether the server answers decides, not which network interfaces the PC has); before that
// "appconfig.ini" of the program folder is created, when it is missing, with
// "AppStates.InstallReported" set to false (the key is not consulted). Runs on a thread of its own
// so that start-up does not wait for it.

#include <filesystem>
#include <thread>

namespace kesto::services {
class StatisticsReport;
}

namespace kesto::shell {

// One run on the caller's thread. Returns whether the report was queued.
bool RunStartupReport(const std::filesystem::path& programFolder, kesto::services::StatisticsReport& reports);

// The run on its own thread, joined when the object goes away.
class StartupReportThread {
public:
    StartupReportThread(std::filesystem::path programFolder, kesto::services::StatisticsReport& reports);
    ~StartupReportThread();
    StartupReportThread(const StartupReportThread&) = delete;
    StartupReportThread& operator=(const StartupReportThread&) = delete;

private:
    std::thread thread_;
};

}  // namespace kesto::shell
