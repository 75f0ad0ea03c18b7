#pragma once
// The phone connection's fixed names and numbers, filled once on first use.

#include <string>

namespace kesto::connection {

class DevConnConfiguration {
public:
    static const DevConnConfiguration& getInstance();
    virtual ~DevConnConfiguration() = default;

    int localForwardPort = 35987;   // PC side of the adb port forward; the link connects here over USB
    int remotePort = 26187;         // the companion app's server port on the phone
    std::wstring linkHost;          // "127.0.0.1"
    std::wstring programFolder;     // folder of the running executable, ending with "/"
    std::wstring driverFolder;      // programFolder + "driverfile"
    std::wstring aaptToolName;      // "aaptd"
    std::wstring adbToolName;       // "kestotool"
    std::wstring toolsFolderName;   // "AndroidInterface"
    std::wstring companionApkPath;  // "apk/KestoClient.apk", relative to the program folder
    std::wstring startServerAction;
    std::wstring homeActivity;
    std::wstring companionPackage;

protected:
    DevConnConfiguration();
    void Load();
};

}  // namespace kesto::connection
