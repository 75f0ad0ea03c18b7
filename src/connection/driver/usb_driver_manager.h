#pragma once
// The USB driver side of the device manager: which phones it knows, where their driver packages
// live in the program's "driverfile" folder, and installing a package. On Linux a phone needs no
// driver: an INF package is handed to DrvPkgInstall64 (which checks it), and setup programs,
// whether shipped or downloaded, are never run. The manager also keeps the USB port snapshot and
// its lock for the USB detection.

#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kesto::connection {

class CAdbDevice;
struct UsbPortDevice;
using UsbPortMap = std::map<std::string, std::unique_ptr<UsbPortDevice>>;

class CUsbAdbDriverManager {
public:
    static CUsbAdbDriverManager& getInstance();
    virtual ~CUsbAdbDriverManager();

    // Online: refreshes the special driver list on a thread of its own (one at a time), which the
    // destructor waits for.
    void SyncSpecialDriverList();
    static bool IsKnownAdbDevice(const std::string& vid, const std::string& pid);
    static bool IsInSpecialDriverList(const std::string& vid, const std::string& pid);
    int InstallDriverFile(const std::wstring& path);
    std::wstring FindDriverPackage(const CAdbDevice& device);
    int InstallDriversFromFolder(const std::wstring& base, const std::string& vid, const std::string& pid);
    // 0 done, 1 the installation failed, 2 the setup program did not start, 3 no extension.
    int InstallDriverPackage(const std::wstring& file, const std::string& vid, const std::string& pid);
    // Setup programs are never run: always 2 (did not start).
    int RunSetupProgram(const std::wstring& path);

    // The program folder's "driverfile" folder with a trailing separator.
    std::wstring driverFolder() const;

    // The USB port snapshot and its lock (taken by the USB detection and the device manager).
    std::mutex& deviceMutex() { return deviceMutex_; }
    std::unique_ptr<UsbPortMap>& portSnapshot() { return portSnapshot_; }

private:
    CUsbAdbDriverManager();
    std::mutex deviceMutex_;
    std::unique_ptr<UsbPortMap> portSnapshot_;
    std::mutex syncMutex_;
    std::thread syncThread_;  // the special driver list's refresh
};

// 0 for an empty path or one of no known kind (and for setup programs, which are refused),
// else 1 once the package was handed to the installer.
int InstallDriver(const std::wstring& path);
// Runs DrvPkgInstall64 from the program folder with the INF path as its only argument and collects
// its standard output; false when it did not start.
bool RunDriverPackageInstaller(const std::wstring& infPath, std::wstring& output);

std::wstring ResolveDriverPackagePath(const CAdbDevice& device, const std::wstring& base);
std::wstring LookupDriverFolder(const std::wstring& base, const std::string& vid, const std::string& pid);
bool FindSetupPackage(std::wstring& folder);
bool FindInfPackage(std::wstring& folder);
// Plain files of the folder whose extension matches (without regard to case), sorted by name.
std::list<std::wstring> ListFilesWithExtension(const std::wstring& folder, const std::wstring& extension);
bool PathFound(const std::wstring& path);
// The program's driver folder, without a trailing separator.
std::wstring GetConnectionDriverFolder();

// What runs after a driver package was handed over: by default the local adb server is stopped
// and started again. Tests install their own step.
void SetAfterDriverInstallStep(std::function<void()> step);
// Whether the list refresh may start (by default it always does: whether the server answers
// decides); tests install their own answer.
void SetNetworkOnlineCheck(std::function<bool()> check);

// Vendor and product IDs as the device list holds them: exactly four hexadecimal digits.
bool IsHexId(const std::string& id);

}  // namespace kesto::connection
