#pragma once
// The record of one phone seen on USB (or the phone of a Wi-Fi link) and the process-wide list of
// these records with its "current device". Records are shared-owned: a record handed to another
// thread or to a posted message stays valid after the list lets go of it.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "connection/bus/window_message_ids.h"

namespace kesto::connection {

// The phone-frame picture drawn around the screenshot, and the screen rectangle inside it.
struct DeviceShellInfo {
    std::wstring name;
    std::wstring path;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The frame shipped in the skin: "skins/green/default_shell.png", screen at 7, 19, 160 x 286.
DeviceShellInfo DefaultDeviceShellInfo();

// Status values of a record.
enum AdbDeviceStatus : int {
    DEVICE_STATUS_NEW = -1,
    DEVICE_STATUS_ARRIVAL = 0,
    DEVICE_STATUS_DRIVER_AWAITED = 1,
    DEVICE_DRIVER_READY = 2,
    DEVICE_STATUS_REMOVED = 4,
    DEVICE_STATUS_INSTALLING_CLIENT = 5,
    DEVICE_STATUS_READY = 6,
};

// Connection states of a record.
enum AdbDeviceConnectionState : int {
    DEVICE_CONNECTION_IDLE = 1,
    DEVICE_CONNECTION_ANNOUNCED = 2,
    DEVICE_CONNECTION_REMOVED = 3,
};

inline constexpr const wchar_t* kGenericDeviceName = L"Android 设备";

class CAdbDevice {
public:
    CAdbDevice();
    virtual ~CAdbDevice() = default;

    std::wstring GetVid() const;
    std::wstring GetPid() const;
    std::wstring GetDeviceId() const;
    std::wstring GetName() const;
    std::wstring GetSerial() const;
    void SetVid(const std::wstring& vid);
    void SetPid(const std::wstring& pid);
    void SetDeviceId(const std::wstring& id);
    void SetName(const std::wstring& name);
    void SetSerial(const std::wstring& serial);

    bool HasStatus() const;
    int GetStatus() const;
    // Stores the value when it is -1 or 0, or when the record is not removed (4).
    void SetStatus(int status);

    int GetErrorCause() const;
    void SetErrorCause(int cause);
    int GetConnectionState() const;
    void SetConnectionState(int state);
    DeviceShellInfo GetShellInfo() const;
    void SetShellInfo(const DeviceShellInfo& info);

    // A new record with every field copied except the device ID and the connection state.
    std::shared_ptr<CAdbDevice> Clone() const;
    void CopyFrom(const CAdbDevice* other);
    // Same vendor and product IDs, compared without regard to case.
    bool IsSameUsbDevice(const CAdbDevice* other) const;

private:
    mutable std::mutex fieldsMutex_;  // guards the text fields and the frame
    int errorCause_ = 0;
    int status_ = DEVICE_STATUS_NEW;  // under the process-wide status mutex
    std::wstring vid_;
    std::wstring pid_;
    std::wstring deviceId_;
    std::wstring name_;
    std::wstring serial_ = L"xXxX";
    DeviceShellInfo shell_;
    int connectionState_ = DEVICE_CONNECTION_IDLE;
};

using AdbDevicePtr = std::shared_ptr<CAdbDevice>;

bool HasRealDeviceName(const CAdbDevice* device);

// What the device list needs of the USB device manager: its connection type (0 Wi-Fi, 1 USB) and
// the announcement of attached and removed phones (message 2525 with the record).
class IAdbDeviceListEvents {
public:
    virtual int ConnectionType() const = 0;
    virtual void SetConnectionType(int type) = 0;
    virtual void SetSwitchingToUsb() = 0;
    virtual void PostDeviceEvent(int32_t code, AdbDevicePtr device) = 0;

protected:
    ~IAdbDeviceListEvents() = default;
};

inline constexpr int32_t ADB_DEVICE_ATTACHED = 1;
inline constexpr int32_t ADB_DEVICE_READY = 2;
inline constexpr int32_t ADB_DEVICE_REMOVED = 3;
inline constexpr int32_t ADB_DEVICE_INSTALLING_CLIENT = 4;
inline constexpr int32_t ADB_DEVICE_NAME_CHANGED = 5;
inline constexpr int32_t ADB_DEVICE_UNAUTHORIZED = 13;
inline constexpr int32_t ADB_DEVICE_ERROR = 20;
inline constexpr int32_t ADB_DEVICE_CLIENT_INSTALL_FAILED = 40;
inline constexpr int kConnectionTypeWifi = 0;
inline constexpr int kConnectionTypeUsb = 1;

class AdbDeviceList {
public:
    static AdbDeviceList& getInstance();
    ~AdbDeviceList();
    AdbDeviceList(const AdbDeviceList&) = delete;
    AdbDeviceList& operator=(const AdbDeviceList&) = delete;

    // Installs the USB device manager's side (null: USB, announcements dropped). Not owned.
    void setEvents(IAdbDeviceListEvents* events);

    AdbDevicePtr getFirstDevice();
    AdbDevicePtr getCurrentDevice();
    bool hasCurrentDevice();
    bool hasCurrentSerial();
    std::wstring getCurrentSerial();
    void setCurrentDevice(AdbDevicePtr device);
    void clearCurrentDevice();
    void deleteCurrentDevice();
    AdbDevicePtr createCurrentDevice(const std::wstring& serial, const std::wstring& name);
    AdbDevicePtr getADevice(int status);
    AdbDevicePtr findPendingDevice(const CAdbDevice* device);
    void addNewDevice(const CAdbDevice* device);
    // A phone reported by USB detection: added (and announced) like addNewDevice unless a record
    // of the same USB device that has not gone is already listed. False when it was.
    bool addArrivedDevice(const CAdbDevice* device);
    bool removeDevice(const CAdbDevice* device);
    void deleteDevice(const CAdbDevice* device);
    void removeHeadIfSame(const CAdbDevice* device);
    void ClearDevicesList();
    std::size_t size();

    // Announces an attached phone.
    void notify2Connect(const AdbDevicePtr& device);

private:
    AdbDeviceList();
    AdbDevicePtr findDeviceLocked(const CAdbDevice* device);
    void addNewDeviceLocked(const CAdbDevice* device);
    void postEvent(int32_t code, AdbDevicePtr device);

    std::mutex lock_;
    std::list<AdbDevicePtr> devices_;
    AdbDevicePtr current_;
    IAdbDeviceListEvents* events_ = nullptr;
};

// The first listed record; its display name, read from the phone when it has no real one yet.
AdbDevicePtr GetFirstAdbDevice();
std::wstring GetFirstAdbDeviceName();

}  // namespace kesto::connection
