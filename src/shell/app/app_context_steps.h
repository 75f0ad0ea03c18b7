#pragma once
// The single steps of the program's start-up and shutdown, in the order AppContext and
// AppContextShutdown call them. ProgramSteps runs them on the process-wide managers.

#include <chrono>
#include <filesystem>
#include <string>

namespace kesto::shell {

// One sync source, in the order the sources are registered.
enum class SyncSourceKind { Contacts, Sms, Applications };

class AppContextSteps {
public:
    virtual ~AppContextSteps() = default;

    // ---- start-up ----
    // The assistant server's base address, read before any manager that asks the server.
    virtual void InstallAssistantServerAddress() = 0;
    // The report sender becomes the phone link's error reporter.
    virtual void InstallErrorReporter() = 0;
    // Appends "default" and the nine data channels to the channel-name list.
    virtual void AppendChannelNames() = 0;
    virtual void ObtainConnectionManager() = 0;
    virtual void ObtainDownloadManager() = 0;
    virtual void KillOtherAdbServers() = 0;
    virtual void KillAaptProcesses() = 0;
    virtual void EnsureAdbServerStarted() = 0;
    virtual void ObtainSyncManager() = 0;
    // Creates the source and hands it to the sync manager; false when it could not be created.
    virtual bool AddSyncSource(SyncSourceKind kind) = 0;
    virtual void StartSyncThread() = 0;
    virtual void ObtainContactsManager() = 0;
    virtual void ObtainAppsController() = 0;

    // ---- shutdown ----
    // Waits for the passport workers of the sign-in dialog and the user window still running.
    virtual void JoinSignInWorkers() = 0;
    // Waits for the authorisation wizard's adb server restarts still running, so that none starts
    // a server after the program's own has been ended.
    virtual void JoinAdbServerRestarts() = 0;
    virtual void StopUsbDeviceManager() = 0;
    virtual void ReleaseDeviceChangeNotifier() = 0;
    virtual void TerminateAdbServer() = 0;
    // Waits (bounded) for the threads nobody joins (workers of windows and jobs gone before them),
    // which may use the managers released below; the link and our adb server are down, so what
    // they wait on has failed. Those still running are logged.
    virtual void WaitForLooseThreads() = 0;
    // Explicit releases before the libraries they use are shut down: threads stopped and joined,
    // processors removed from the link.
    virtual void ReleaseAppsController() = 0;
    virtual void ReleaseDownloadManager() = 0;
    virtual void ReleaseConnectionManager() = 0;
    virtual void StopReportSender() = 0;
    virtual void ShutdownProtobuf() = 0;
    virtual void ShutdownBrowser() = 0;
    virtual void ReleaseUpdateManager() = 0;
    virtual void ReleaseSyncManager() = 0;
    virtual void ReleaseContactsManager() = 0;
    virtual void ReleaseDatabase() = 0;
    virtual void ShutdownLogger() = 0;
};

// Where the program's steps take their settings.
struct ProgramStepsSettings {
    // The program folder; empty: platform::ProgramDirectory().
    std::filesystem::path programFolder;
    // How long start-up waits for the adb server it started to listen.
    std::chrono::milliseconds adbServerWait{std::chrono::seconds(10)};
};

// "[Server] AssistantServer" of the program folder's "services.ini" ("scheme://host[:port]";
// empty when missing, which means no request goes to the server).
std::string LoadAssistantServerAddress(const std::filesystem::path& programFolder);

// The steps over the program's process-wide managers.
class ProgramSteps : public AppContextSteps {
public:
    explicit ProgramSteps(ProgramStepsSettings settings = {});

    void InstallAssistantServerAddress() override;
    void InstallErrorReporter() override;
    void AppendChannelNames() override;
    void ObtainConnectionManager() override;
    void ObtainDownloadManager() override;
    void KillOtherAdbServers() override;
    void KillAaptProcesses() override;
    void EnsureAdbServerStarted() override;
    void ObtainSyncManager() override;
    bool AddSyncSource(SyncSourceKind kind) override;
    void StartSyncThread() override;
    void ObtainContactsManager() override;
    void ObtainAppsController() override;

    void JoinSignInWorkers() override;
    void JoinAdbServerRestarts() override;
    void StopUsbDeviceManager() override;
    void ReleaseDeviceChangeNotifier() override;
    void TerminateAdbServer() override;
    void WaitForLooseThreads() override;
    void ReleaseAppsController() override;
    void ReleaseDownloadManager() override;
    void ReleaseConnectionManager() override;
    void StopReportSender() override;
    void ShutdownProtobuf() override;
    void ShutdownBrowser() override;
    void ReleaseUpdateManager() override;
    void ReleaseSyncManager() override;
    void ReleaseContactsManager() override;
    void ReleaseDatabase() override;
    void ShutdownLogger() override;

private:
    std::filesystem::path ProgramFolder() const;
    ProgramStepsSettings settings_;
};

}  // namespace kesto::shell
