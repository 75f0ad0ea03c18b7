/*
 * Takes a connected phone through the steps that end in a usable socket link, with the device
 * record as the shared state and the host as the place outcomes go. The small functions each open
 * their own CAdb for the phone's serial and report through a code. prepareAdbClient strings them
 * together: model name, companion check and install, then server start and forward. Between steps
 * it looks again whether the host was stopped or the phone removed, and then leaves without a
 * report.
 */
#include "connection/adb/companion_app.h"

#include "connection/adb/adb_client.h"
#include "connection/adb/adb_server.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"

namespace kesto::connection {
namespace {

bool Stopped(const IAdbPreparationHost& host) { return host.IsStopped(); }
bool StoppedOrRemoved(const IAdbPreparationHost& host, const CAdbDevice& device) {
    return host.IsStopped() || device.GetStatus() == DEVICE_STATUS_REMOVED;
}

// Posts a notification unless the step was stopped or the phone removed meanwhile.
void Post(IAdbPreparationHost& host, int32_t code, const AdbDevicePtr& device) {
    if (StoppedOrRemoved(host, *device)) return;
    host.PostDeviceEvent(code, device);
}

// DEVICE_STATUS_REMOVED is final for this step: a later "installing" or "ready" must not hide it,
// since StoppedOrRemoved reads that same status to end the work.
void SetStatusUnlessRemoved(CAdbDevice& device, int status) {
    if (device.GetStatus() != DEVICE_STATUS_REMOVED) device.SetStatus(status);
}

}  // namespace

// The name and the code are independent: an empty model leaves the old name in place, and the
// caller judges success by the code alone.
int ReadDeviceModelName(CAdbDevice& device) {
    CAdb adb(device.GetSerial());
    int code = 0;
    std::wstring model = adb.GetModel(code);
    if (!model.empty()) device.SetName(model);
    return code;
}

// False has two meanings, told apart by `code`: with 0 the package is absent, otherwise the phone
// could not be asked. Callers must test both before installing.
bool IsClientApkInstalled(const CAdbDevice& device, int& code) {
    CAdb adb(device.GetSerial());
    return adb.IsPackageInstalled(CompanionPackageName(), code);
}

bool InstallClientApk(const CAdbDevice& device, int& code) {
    CAdb adb(device.GetSerial());
    return InstallApkWithAdb(platform::WideFromPath(CompanionApkPath()), code, adb,
                             /*companionRecovery=*/true);
}

bool UninstallClientApk(const CAdbDevice& device) {
    CAdb adb(device.GetSerial());
    return UninstallPackageWithAdb(CompanionPackageName(), adb);
}

// The steps run in order and the first failure ends the sequence, so the forward is set only after
// the activity and the broadcast went through. Whenever the result is false, `code` is non-zero.
bool StartClientServer(const CAdbDevice& device, int& code) {
    code = 0;
    CAdb adb(device.GetSerial());
    adb.StartActivity(CompanionHomeActivity(), code);
    if (code != 0) {
        KLOG_DEBUG("failed to start Kesto activity of phone! - %d", code);
        return false;
    }
    adb.SendBroadcast(CompanionStartServerAction(), code);
    if (code != 0) {
        KLOG_DEBUG("failed to send broadcast to phone! - %d", code);
        return false;
    }
    bool forwarded = adb.Forward(LinkLocalForwardPort(), LinkRemotePort(), code);
    if (!forwarded || code != 0) {
        KLOG_DEBUG("failed to forward with phone! - %d", code);
        // Forward can fail without a code of its own; kAdbFailed keeps a false result from
        // travelling with a code of 0.
        if (code == 0) code = kAdbFailed;
        return false;
    }
    return true;
}

void prepareAdbClient(const AdbDevicePtr& device, IAdbPreparationHost& host) {
    if (!device || Stopped(host)) return;
    // A phone already gone is still reported, with message 0 and cause 0, unlike the later removal
    // checks, which return silently.
    if (device->GetConnectionState() == DEVICE_CONNECTION_REMOVED) {
        host.OnConnectFinished(device, 0, 0);
        return;
    }
    KLOG_DEBUG("prepare ADB client......");
    if (StoppedOrRemoved(host, *device)) return;

    // Skipped once the record has a real name, so a repeated run goes straight to the companion
    // check.
    if (!HasRealDeviceName(device.get())) {
        KLOG_DEBUG("prepareAdbClient get phone name");
        int code = ReadDeviceModelName(*device);
        // Tested before the general failure because it has its own message; any other non-zero
        // code is reported as message 0 with the same cause 4.
        if (code == kAdbUnauthorized) {
            KLOG_DEBUG("start send ADB_DEVICE_UNAUTHORIZED message when prepare adb client......");
            host.OnConnectFinished(device, ADB_DEVICE_UNAUTHORIZED, 4);
            return;
        }
        if (code != 0) {
            host.OnConnectFinished(device, 0, 4);
            KLOG_DEBUG("failed to prepared ADB client! - error code is %d.", code);
            return;
        }
        KLOG_DEBUG("start send ADB_DEVICE_NAME_CHANGED message when prepare adb client......");
        AdbDeviceList::getInstance().setCurrentDevice(device);
        if (Stopped(host)) return;
        Post(host, ADB_DEVICE_NAME_CHANGED, device);
    }

    if (StoppedOrRemoved(host, *device)) return;
    KLOG_DEBUG("prepareAdbClient check client apk");
    int code = 0;
    bool installed = IsClientApkInstalled(*device, code);
    // Installs only on a definite "absent". Failed checks other than kAdbSystemNotRunning go on to
    // the server start, whose result then decides.
    if (!installed && code == 0) {
        if (StoppedOrRemoved(host, *device)) return;
        KLOG_DEBUG("prepareAdbClient will install apk");
        SetStatusUnlessRemoved(*device, DEVICE_STATUS_INSTALLING_CLIENT);
        Post(host, ADB_DEVICE_INSTALLING_CLIENT, device);
        int installCode = 0;
        bool done = InstallClientApk(*device, installCode);
        // Only a failure with code 0 ends here. With a non-zero code the second check below
        // decides, by whether the package is on the phone.
        if (!done && installCode == 0) {
            KLOG_DEBUG("isInstallClientApk 1 return false");
            // Posted directly because the record is null here, and Post dereferences its device.
            if (!Stopped(host)) host.PostDeviceEvent(ADB_DEVICE_CLIENT_INSTALL_FAILED, nullptr);
            KLOG_DEBUG("start send ADB_DEVICE_ERROR message when prepare adb client......");
            host.OnConnectFinished(device, ADB_DEVICE_ERROR, 104);
            return;
        }
        if (StoppedOrRemoved(host, *device)) return;
        int checkCode = 0;
        if (!IsClientApkInstalled(*device, checkCode) && checkCode == 0) {
            KLOG_DEBUG("isInstallClientApk 2 return false");
            KLOG_DEBUG("start send ADB_DEVICE_ERROR message when prepare adb client......");
            host.OnConnectFinished(device, ADB_DEVICE_ERROR, 104);
            return;
        }
    } else if (!installed && code == kAdbSystemNotRunning) {
        return;  // the package manager is not up yet: a later check tries again
    }

    if (StoppedOrRemoved(host, *device)) return;
    KLOG_DEBUG("prepareAdbClient start server");
    int startCode = 0;
    if (!StartClientServer(*device, startCode)) {
        KLOG_DEBUG("start send ADB_DEVICE_ERROR message when prepare adb client......");
        host.OnConnectFinished(device, ADB_DEVICE_ERROR, 3);
        return;
    }
    KLOG_DEBUG("start send ADB_DEVICE_READY message when prepare adb client......");
    // The status is set before the report, so a host that reads the record in OnConnectFinished
    // finds it ready.
    SetStatusUnlessRemoved(*device, DEVICE_STATUS_READY);
    host.OnConnectFinished(device, ADB_DEVICE_READY, 0);
}

}  // namespace kesto::connection
