/*
 * Picks a driver package for a device and hands its INF files to the installer program. A zip
 * package is unpacked into the driver folder, its "drv_VID_PID" folder is worked through file by
 * file, and each INF goes to the installer, followed by the after-install step. Looking up a
 * shipped package is a separate path that goes through an INI file and returns a path without
 * installing. Mind the return values: the folder and single-file installers answer 1 for success,
 * while InstallDriverPackage answers 0. The manager also owns the thread that refreshes the
 * special driver list.
 */
#include "connection/driver/usb_driver_manager.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "connection/adb/adb_device.h"
#include "connection/adb/adb_server.h"
#include "connection/driver/cloud_driver_manager.h"
#include "connection/usb/usb_port_map.h"
#include "foundation/http/curl_request.h"
#include "foundation/ini/ini_file.h"
#include "foundation/log.h"
#include "foundation/zip/zip_extract.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"

namespace fs = std::filesystem;

namespace kesto::connection {
namespace {

// Guards both replaceable hooks below. Callers copy a hook under this lock and run the copy after
// releasing it.
std::mutex& HooksMutex() {
    static std::mutex mutex;
    return mutex;
}
// An empty function means that the default adb restart is used.
std::function<void()>& AfterInstallStep() {
    static std::function<void()> step;
    return step;
}
// An empty function means that the refresh goes ahead without asking.
std::function<bool()>& OnlineCheck() {
    static std::function<bool()> check;
    return check;
}

using platform::Utf8;
std::wstring Wide(const std::string& text) { return platform::DecodeToWide(text, platform::Charset::Utf8); }

// Changes just the letters A to Z, so the result doesn't depend on the locale and other characters
// are compared as they are.
std::wstring LowerW(std::wstring text) {
    for (auto& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

std::string Lower(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Upper(std::string text) {
    for (auto& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool ContainsNoCase(const std::wstring& text, const std::wstring& part) {
    return LowerW(text).find(LowerW(part)) != std::wstring::npos;
}

// A name from a shipped list file used as one folder name: no separators, no "." or "..".
bool SafeComponent(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." && name.find(L'/') == std::wstring::npos &&
           name.find(L'\\') == std::wstring::npos && name.find(L'\0') == std::wstring::npos;
}

// A relative path inside its folder (a line of drivers.dil).
bool ConfinedRelative(const std::wstring& line) {
    if (line.empty()) return true;  // refused later as a file of no known kind
    const fs::path p = platform::FsPath(line);
    if (p.is_absolute()) return false;
    // Compares whole path components, so "sub/../x.inf" is refused while "a..b.inf" is accepted.
    for (const auto& part : p) {
        if (part == "..") return false;
    }
    return true;
}

// An empty folder stays empty; adding a slash would turn it into the file system root.
std::wstring WithSlash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'/') folder.push_back(L'/');
    return folder;
}

void RunAfterInstallStep() {
    // The hook is copied so that it runs without the lock. A step may then take its time or
    // install another hook without blocking or deadlocking.
    std::function<void()> step;
    {
        std::lock_guard lock(HooksMutex());
        step = AfterInstallStep();
    }
    if (step) {
        step();
        return;
    }
    // The stops come before the start, so that the new server doesn't meet one that is still
    // running.
    KillOtherAdbServers();
    KillAdbServer();
    StartAdbServer();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

}  // namespace

void SetAfterDriverInstallStep(std::function<void()> step) {
    std::lock_guard lock(HooksMutex());
    AfterInstallStep() = std::move(step);
}

void SetNetworkOnlineCheck(std::function<bool()> check) {
    std::lock_guard lock(HooksMutex());
    OnlineCheck() = std::move(check);
}

// The IDs become parts of folder names, so this check also keeps separators and dots out of those
// paths. "18D1" and "18d1" pass; "18D" is too short and "0x18" fails on the "x". The unsigned char
// parameter matters because isxdigit is undefined for negative values.
bool IsHexId(const std::string& id) {
    return id.size() == 4 && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

CUsbAdbDriverManager& CUsbAdbDriverManager::getInstance() {
    static CUsbAdbDriverManager manager;
    return manager;
}

// The first call of getInstance therefore also starts the list refresh, unless the online check
// declines it.
CUsbAdbDriverManager::CUsbAdbDriverManager() { SyncSpecialDriverList(); }

std::wstring CUsbAdbDriverManager::driverFolder() const { return WithSlash(GetConnectionDriverFolder()); }

// Destroying a std::thread that is still joinable terminates the program, hence the join. It can't
// deadlock on syncMutex_, because the refresh itself never takes that lock, but it can wait as
// long as a running request takes.
CUsbAdbDriverManager::~CUsbAdbDriverManager() {
    std::lock_guard lock(syncMutex_);
    if (syncThread_.joinable()) syncThread_.join();
}

void CUsbAdbDriverManager::SyncSpecialDriverList() {
    std::function<bool()> check;
    {
        std::lock_guard lock(HooksMutex());
        check = OnlineCheck();
    }
    // Whether the server answers decides, not which network interfaces the PC has.
    if (check && !check()) {
        KLOG_DEBUG("special driver list refresh not wanted");
        return;
    }
    // The refresh uses the cloud manager and the HTTP library's global state, both function-local
    // statics. Built here, before this manager is complete, they are destroyed after it; its
    // destructor waits for the refresh, so the refresh never runs on into their destruction.
    auto& cloud = CCloudDriverManager::getInstance();
    CurlGlobalInstance();
    std::lock_guard lock(syncMutex_);
    // Assigning to a joinable thread would terminate the program, and a thread that has finished
    // stays joinable until it is joined. A second call therefore blocks until the earlier refresh
    // is done.
    if (syncThread_.joinable()) syncThread_.join();
    // The refresh result is dropped; when it fails, the list already in memory goes on being used.
    // The captured reference stays valid because the cloud manager outlives this one.
    syncThread_ = std::thread([&cloud] { cloud.SyncList(); });
}

// The table is in upper case and the IDs are raised to match it, so "18d1" with "dddd" is known as
// well.
bool CUsbAdbDriverManager::IsKnownAdbDevice(const std::string& vid, const std::string& pid) {
    static const char* const kPairs[][2] = {{"1782", "5D01"}, {"18D1", "DDDD"}, {"1BBB", "015A"}};
    for (const auto& pair : kPairs) {
        if (Upper(vid) == pair[0] && Upper(pid) == pair[1]) return true;
    }
    return false;
}

// The stored keys are compared exactly, so the key is tried in all lower and all upper case:
// "18D1_4ee7" is looked up as "18d1_4ee7" and then as "18D1_4EE7".
bool CUsbAdbDriverManager::IsInSpecialDriverList(const std::string& vid, const std::string& pid) {
    auto& cloud = CCloudDriverManager::getInstance();
    if (cloud.Empty()) return false;
    const std::string key = vid + "_" + pid;
    return cloud.Contains(Lower(key)) || cloud.Contains(Upper(key));
}

int CUsbAdbDriverManager::InstallDriverFile(const std::wstring& path) { return InstallDriver(path); }

std::wstring CUsbAdbDriverManager::FindDriverPackage(const CAdbDevice& device) {
    return ResolveDriverPackagePath(device, GetConnectionDriverFolder());
}

int CUsbAdbDriverManager::RunSetupProgram(const std::wstring& path) {
    KLOG_ERROR("a setup program is never run: %s", Utf8(path).c_str());
    return 2;
}

int CUsbAdbDriverManager::InstallDriversFromFolder(const std::wstring& base, const std::string& vid,
                                                   const std::string& pid) {
    if (!IsHexId(vid) || !IsHexId(pid)) {
        KLOG_ERROR("failed to install driver!");
        return 0;
    }
    // For base "driverfile" and the IDs 18D1 and 4EE7 this is "driverfile/drv_18D1_4EE7/". The
    // case of the IDs is kept, which matters on a case-sensitive file system.
    const std::wstring folder = WithSlash(base) + L"drv_" + Wide(vid) + L"_" + Wide(pid) + L"/";
    const fs::path list = platform::FsPath(folder + L"drivers.dil");
    std::error_code ec;
    if (fs::exists(list, ec)) {
        std::istringstream in(
            platform::ReadRegularFile(list, platform::kMaxSettingsFileBytes).value_or(std::string()));
        std::string line;
        std::list<std::wstring> lines;
        while (std::getline(in, line)) {
            // Drops the carriage return of Windows line ends, which would otherwise become part of
            // the file name.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(Wide(line));
        }
        for (const auto& entry : lines) {
            // The first refused or failed line ends the run with 0. Files handled before it aren't
            // rolled back, so a package can be partly installed.
            if (!ConfinedRelative(entry) || InstallDriver(folder + entry) == 0) {
                KLOG_ERROR("failed to install driver!");
                return 0;
            }
        }
        return 1;
    }
    return InstallDriver(folder + L"android_winusb.inf");
}

int CUsbAdbDriverManager::InstallDriverPackage(const std::wstring& file, const std::string& vid,
                                               const std::string& pid) {
    const auto dot = file.rfind(L'.');
    if (dot == std::wstring::npos) {
        KLOG_DEBUG("failed to get file extension when install driver!");
        return 3;
    }
    const std::wstring extension = file.substr(dot + 1);
    if (extension == L"exe") return RunSetupProgram(file);
    if (extension != L"zip") return 0;
    // The archive is unpacked into the driver folder itself, so it has to bring its own
    // "drv_VID_PID" folder for the step below to find anything.
    if (!UnzipToFolder(file, driverFolder())) {
        KLOG_ERROR("failed to unpack the driver package %s", Utf8(file).c_str());
        return 1;
    }
    // This block just logs that setup programs were found. The IDs are checked first because they
    // form the path.
    if (IsHexId(vid) && IsHexId(pid)) {
        const std::wstring packageFolder = driverFolder() + L"drv_" + Wide(vid) + L"_" + Wide(pid) + L"/";
        for (const wchar_t* setup : {L"setup.exe", L"setup_x86.exe", L"setup_x64.exe"}) {
            if (PathFound(packageFolder + setup)) KLOG_DEBUG("the package's setup program is not run: %s", Utf8(std::wstring(setup)).c_str());
        }
    }
    // Turns the folder installer's 1 for success into this method's 0, and its 0 into 1.
    return InstallDriversFromFolder(driverFolder(), vid, pid) == 1 ? 0 : 1;
}

int InstallDriver(const std::wstring& path) {
    if (path.empty()) return 0;
    if (ContainsNoCase(path, L".inf")) {
        KLOG_DEBUG("Start to install the driver %s", Utf8(path).c_str());
        std::error_code ec;
        // A missing file or a folder is refused here, so neither the installer nor the
        // after-install step runs for it.
        if (!fs::is_regular_file(platform::FsPath(path), ec)) {
            KLOG_ERROR("failed to install the driver %s", Utf8(path).c_str());
            return 0;
        }
        std::wstring output;
        if (!RunDriverPackageInstaller(path, output)) KLOG_ERROR("failed to install the driver %s", Utf8(path).c_str());
        // Runs once for each INF, not once for each package. A drivers.dil with three files
        // restarts the adb server three times, and the default step's half-second pauses alone add
        // 1.5 seconds.
        RunAfterInstallStep();
        return 1;
    }
    if (ContainsNoCase(path, L".exe") || ContainsNoCase(path, L".msi")) {
        KLOG_ERROR("a setup program is never run: %s", Utf8(path).c_str());
        return 0;
    }
    return 0;
}

// output is set only when the program was started; on false it keeps the caller's value.
bool RunDriverPackageInstaller(const std::wstring& infPath, std::wstring& output) {
    const fs::path program = platform::ProgramDirectory() / "DrvPkgInstall64";
    platform::RunOptions options;
    options.captureOutput = true;
    // Limits the run to a minute, since the caller waits here for the installer.
    options.timeout = std::chrono::seconds(60);
    auto result = platform::RunChildProcess({program.string(), Utf8(infPath)}, options);
    if (!result) return false;
    output = Wide(result->output);
    KLOG_DEBUG("driver installer answered %s", result->output.c_str());
    return true;
}

// Looks in drvplist.ini under the vendor ID's section for the product ID, then for "default", and
// falls back to "usb_driver". With "4EE7=phone_a" in section 18D1, that pair gives base +
// "/phone_a", while another product of the vendor gets the section's default. The folder isn't
// checked for existence.
std::wstring LookupDriverFolder(const std::wstring& base, const std::string& vid, const std::string& pid) {
    CIni ini(WithSlash(base) + L"drvplist.ini");
    const std::wstring section = Wide(vid);
    std::wstring value = ini.GetString(section.c_str(), Wide(pid).c_str());
    if (value.empty()) value = ini.GetString(section.c_str(), L"default");
    // A value such as "../other" is treated like a missing one, so the result stays directly below
    // base.
    if (value.empty() || !SafeComponent(value)) return WithSlash(base) + L"usb_driver";
    return WithSlash(base) + value;
}

// Returns an empty string when the folder doesn't exist, the chosen file when a finder matches,
// and otherwise the folder itself. Callers must be ready for a file or a folder.
std::wstring ResolveDriverPackagePath(const CAdbDevice& device, const std::wstring& base) {
    std::wstring folder = LookupDriverFolder(base, Utf8(device.GetVid()), Utf8(device.GetPid()));
    if (!PathFound(folder)) return {};
    // Both finders take the folder by reference and replace it with the full file path on a match,
    // so returning folder returns that file. Setup programs are preferred to INF files.
    if (FindSetupPackage(folder)) return folder;
    if (FindInfPackage(folder)) return folder;
    return folder;
}

// The extension order outranks the name order: with "a.msi" and "b.exe" the result is "b.exe". On
// false the folder is left unchanged.
bool FindSetupPackage(std::wstring& folder) {
    for (const wchar_t* extension : {L"exe", L"msi"}) {
        auto files = ListFilesWithExtension(folder, extension);
        if (!files.empty()) {
            folder = WithSlash(folder) + files.front();
            return true;
        }
    }
    return false;
}

// The first file by name that contains one of the words wins, and the order of the words doesn't
// matter: "a_usb.inf" is chosen before "b_adb.inf".
bool FindInfPackage(std::wstring& folder) {
    for (const auto& name : ListFilesWithExtension(folder, L"inf")) {
        for (const wchar_t* word : {L"adb", L"android", L"usb"}) {
            if (name.find(word) != std::wstring::npos) {
                folder = WithSlash(folder) + name;
                return true;
            }
        }
    }
    return false;
}

std::list<std::wstring> ListFilesWithExtension(const std::wstring& folder, const std::wstring& extension) {
    std::list<std::wstring> names;
    std::error_code ec;
    // The error code forms are used so that nothing is thrown for file system errors: a missing
    // folder gives an empty list, and an error on the way ends the walk with the names found so
    // far.
    for (fs::directory_iterator it(platform::FsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::wstring name = platform::WideFromPath(it->path().filename());
        // Only the part after the last dot counts, so "phone.v2.INF" matches "inf", and a name
        // without a dot is skipped.
        const auto dot = name.rfind(L'.');
        if (dot != std::wstring::npos && LowerW(name.substr(dot + 1)) == LowerW(extension)) names.push_back(name);
    }
    // Directory order is unspecified; sorting makes the finders' choice repeatable. Comparison is
    // by character value, so "B.inf" comes before "a.inf".
    names.sort();
    return names;
}

// True for files and folders alike; an empty path or a failed query counts as not found.
bool PathFound(const std::wstring& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(platform::FsPath(path), ec);
}

std::wstring GetConnectionDriverFolder() { return platform::WideFromPath(platform::ProgramDirectory() / "driverfile"); }

}  // namespace kesto::connection
