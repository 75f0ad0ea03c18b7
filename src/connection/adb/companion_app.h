#pragma once
// Getting the phone ready for the socket link: read its model, check and install the companion
// app, start its activity and server, and forward the PC's link port to the app's port.

#include <cstdint>
#include <filesystem>
#include <string>

#include "connection/adb/adb_device.h"

namespace kesto::connection {

// The companion app's identity and the ports of the forward (from the connection settings).
std::wstring CompanionPackageName();
std::filesystem::path CompanionApkPath();
std::wstring CompanionHomeActivity();
std::wstring CompanionStartServerAction();
int LinkLocalForwardPort();
int LinkRemotePort();
// Tests forward a free port instead of 35987.
void SetLinkForwardPorts(int localPort, int remotePort);

// Reads "ro.product.model" (line end removed); a non-empty answer becomes the display name.
// Returns the code of the shell command.
int ReadDeviceModelName(CAdbDevice& device);
bool IsClientApkInstalled(const CAdbDevice& device, int& code);
bool InstallClientApk(const CAdbDevice& device, int& code);
bool UninstallClientApk(const CAdbDevice& device);
// Starts the activity, sends the start broadcast and sets the forward; false when any of them
// failed (a phone is never reported ready with a dead link).
bool StartClientServer(const CAdbDevice& device, int& code);

// The device manager's side of the preparation step.
class IAdbPreparationHost {
public:
    virtual bool IsStopped() const = 0;
    // Message 2525 with wParam `code` and the record (null for a plain 0 lParam).
    virtual void PostDeviceEvent(int32_t code, AdbDevicePtr device) = 0;
    virtual void OnConnectFinished(const AdbDevicePtr& device, int32_t message, int32_t cause) = 0;

protected:
    ~IAdbPreparationHost() = default;
};

// The pipeline step: runs the steps above in order and reports the outcome to the host.
void prepareAdbClient(const AdbDevicePtr& device, IAdbPreparationHost& host);

}  // namespace kesto::connection
