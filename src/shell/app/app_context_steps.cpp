/*
 * Carries out each start-up and shutdown step as a thin call into the process-wide managers.
 * AppContext's constructor drives the first half and AppContextShutdown the second, and the order
 * lives there, not here. The steps share only settings_, which gives the program folder and the
 * wait for the adb server. Failures of the server address, the adb server and the loose threads
 * are logged and the sequence goes on; only AddSyncSource reports back to its caller.
 */
#include "shell/app/app_context_steps.h"

#include <google/protobuf/stubs/common.h>

#include <memory>
#include <new>

#include "connection/adb/adb_server.h"
#include "connection/adb/apk_badging.h"
#include "connection/driver/cloud_driver_manager.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/usb/adb_connection.h"
#include "connection/usb/device_change_notifier.h"
#include "foundation/ini/ini_file.h"
#include "foundation/log.h"
#include "foundation/logging/logger.h"
#include "phonedata/cache/device_database.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/sync/sync_manager.h"
#include "platform/os/encoding.h"
#include "platform/os/folders.h"
#include "platform/os/threads.h"
#include "platform/web/runtime.h"
#include "services/apps/apps_manager_controller.h"
#include "services/download/download_manager.h"
#include "services/reports/statistics_report.h"
#include "services/update/update_manger.h"
#include "shell/dialogs/adb_restart.h"
#include "shell/dialogs/passport_workers.h"

namespace kesto::shell {

namespace connection = kesto::connection;
namespace phonedata = kesto::phonedata;
namespace services = kesto::services;

std::string LoadAssistantServerAddress(const std::filesystem::path& programFolder) {
    // CIni works in wide text, so the path goes in wide and the value is encoded back to UTF-8 for
    // SetAssistantServerAddress.
    CIni ini(platform::WideFromPath(programFolder / "services.ini"));
    return platform::EncodeFromWide(ini.GetString(L"Server", L"AssistantServer"), platform::Charset::Utf8);
}

ProgramSteps::ProgramSteps(ProgramStepsSettings settings) : settings_(std::move(settings)) {}

std::filesystem::path ProgramSteps::ProgramFolder() const {
    // Resolved at each call. The program's own instance is built with default settings and so
    // takes platform::ProgramDirectory(); a caller that fills programFolder reads its
    // "services.ini" from there.
    return settings_.programFolder.empty() ? platform::ProgramDirectory() : settings_.programFolder;
}

// ---- start-up ----

void ProgramSteps::InstallAssistantServerAddress() {
    const std::string address = LoadAssistantServerAddress(ProgramFolder());
    // An empty address is not an error: it is logged and still installed below.
    if (address.empty()) KLOG_INFO("no assistant server configured, server requests are left out");
    connection::SetAssistantServerAddress(address);
}

void ProgramSteps::InstallErrorReporter() {
    services::StatisticsReport::GetInstance().InstallAsErrorReporter();
}

void ProgramSteps::AppendChannelNames() {
    // Must stay a reference, since the names are appended to the shared list itself. Nothing
    // checks for duplicates, so a second call would add every name again.
    auto& names = connection::SocketChannelNames();
    for (const std::string& name : connection::DataChannelNames()) names.push_back(name);
}

// The returned object is dropped; the call matters for bringing the manager up at this point of
// the order. The other Obtain steps work the same way.
void ProgramSteps::ObtainConnectionManager() { connection::DeviceConnectionManager::getInstance(); }

void ProgramSteps::ObtainDownloadManager() { services::DownloadManager::GetInstance(); }

// The namespace prefix is needed: inside this member the bare name would find the member itself
// and recurse without end. The same holds for KillAaptProcesses, TerminateAdbServer,
// ReleaseDatabase and ShutdownLogger.
void ProgramSteps::KillOtherAdbServers() { connection::KillOtherAdbServers(); }

void ProgramSteps::KillAaptProcesses() { connection::KillAaptProcesses(); }

void ProgramSteps::EnsureAdbServerStarted() {
    // A server that already listens is kept, and neither the tool check nor the wait is run.
    if (connection::IsAdbServerListening()) return;
    std::error_code error;
    // The error_code overload does not throw: a path that is missing or cannot be examined counts
    // as no tool, and start-up goes on without a server.
    if (!std::filesystem::is_regular_file(connection::AdbToolPath(), error)) {
        KLOG_ERROR("the adb tool is missing, no adb server is started");
        return;
    }
    connection::StartAdbServer();
    // The link and the device manager need the server: wait (bounded) until it answers.
    if (!connection::WaitForAdbServerListening(settings_.adbServerWait))
        KLOG_ERROR("the adb server does not listen after it was started");
}

void ProgramSteps::ObtainSyncManager() { phonedata::SyncManager::GetInstance(); }

bool ProgramSteps::AddSyncSource(SyncSourceKind kind) {
    // Stays null when the allocation fails, because nothrow new returns null instead of throwing,
    // or when the kind matches no case. Both end in false, which AppContext logs before it goes on
    // to the next kind.
    std::unique_ptr<phonedata::SyncSource> source;
    switch (kind) {
        case SyncSourceKind::Contacts:
            source.reset(new (std::nothrow) phonedata::ContactsSyncSource());
            break;
        case SyncSourceKind::Sms:
            source.reset(new (std::nothrow) phonedata::SmsSyncSource());
            break;
        case SyncSourceKind::Applications:
            source.reset(new (std::nothrow) phonedata::ApplicationSyncSource());
            break;
    }
    if (!source) return false;
    // release() gives the pointer up, so the source is not deleted when this function returns;
    // from here it belongs to the sync manager.
    phonedata::SyncManager::GetInstance()->AddSource(source.release());
    return true;
}

void ProgramSteps::StartSyncThread() { phonedata::SyncManager::GetInstance()->StartSyncThread(); }

void ProgramSteps::ObtainContactsManager() { phonedata::ContactsManager::GetInstance(); }

void ProgramSteps::ObtainAppsController() { services::AppsManagerController::GetInstance(); }

// ---- shutdown ----

void ProgramSteps::JoinSignInWorkers() { ClosePassportWorkers(); }

void ProgramSteps::JoinAdbServerRestarts() { WaitForAdbServerRestarts(); }

// First half of stopping the device manager; unInit follows in ReleaseDeviceChangeNotifier, once
// the notifier is gone.
void ProgramSteps::StopUsbDeviceManager() { connection::AdbConnection::getInstance().stopAdbConnections(); }

void ProgramSteps::ReleaseDeviceChangeNotifier() {
    connection::DeviceChangeNotifier::releaseInstance();
    // With no USB events left to come, the device manager's threads end and its port snapshot goes
    // now, while the singletons it uses still stand (at exit they may already be gone).
    connection::AdbConnection::getInstance().unInit();
}

void ProgramSteps::TerminateAdbServer() { connection::TerminateAdbServer(); }

void ProgramSteps::WaitForLooseThreads() {
    // The count is read after the wait has run out, so it can be lower than at that moment.
    // Shutdown continues either way.
    if (!platform::WaitForLooseThreads(platform::kLooseThreadsPatience))
        KLOG_ERROR("%d threads nobody joins still run as the managers are released", platform::LooseThreadsRunning());
}

void ProgramSteps::ReleaseAppsController() { services::AppsManagerController::GetInstance()->Release(); }

void ProgramSteps::ReleaseDownloadManager() { services::DownloadManager::GetInstance()->Release(); }

void ProgramSteps::ReleaseConnectionManager() {
    connection::DeviceConnectionManager::getInstance().Release();
}

void ProgramSteps::StopReportSender() { services::StatisticsReport::GetInstance().Stop(); }

// Nothing may use Protocol Buffers after this call, so it has to stay behind the release of the
// managers on the link and the stop of the report sender.
void ProgramSteps::ShutdownProtobuf() { google::protobuf::ShutdownProtobufLibrary(); }

// CEF requires this on the thread that initialised it, which is one reason shutdown must not move
// to a worker.
void ProgramSteps::ShutdownBrowser() { CefShutdown(); }

void ProgramSteps::ReleaseUpdateManager() { services::UpdateManger::ReleaseInstance(); }

void ProgramSteps::ReleaseSyncManager() { phonedata::SyncManager::ReleaseInstance(); }

void ProgramSteps::ReleaseContactsManager() { phonedata::ContactsManager::ReleaseInstance(); }

void ProgramSteps::ReleaseDatabase() { phonedata::ReleaseDatabase(); }

// Has to be the last step, since earlier ones still log, WaitForLooseThreads for example.
void ProgramSteps::ShutdownLogger() { kesto::ShutdownLogger(); }

}  // namespace kesto::shell
