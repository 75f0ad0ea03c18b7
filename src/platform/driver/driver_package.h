#pragma once
// The driver-package functions on Linux. Phones need no kernel driver here (adb talks to the
// device node through usbfs), so "installing" a package means checking it: the package must be a
// regular file with the extension ".inf" (any case) inside the driver folder, readable, not too
// large, and must name at least one hardware ID. A good package installs without a restart.
// Nothing a package names is ever run.

#include <filesystem>
#include <string>
#include <vector>

namespace kesto::platform::driver {

// The folder driver packages must live in: the program folder's "driverfile" unless set (tests).
std::filesystem::path DriverFolder();
void SetDriverFolder(const std::filesystem::path& folder);

struct DriverPackageResult {
    bool ok = false;
    bool needRestart = false;
    std::string error;                     // English, for standard error and the log
    std::vector<std::string> hardwareIds;  // as the package writes them
};

// Checks the package and copies nothing: what preparing the driver store amounts to here.
DriverPackageResult PreinstallDriverPackage(const std::filesystem::path& inf);
// Checks the package; success never asks for a restart.
DriverPackageResult InstallDriverPackage(const std::filesystem::path& inf);

// The hardware IDs of the model sections that the [Manufacturer] section names (with their
// target-decorated variants), in file order, without duplicates. The text may be UTF-8/ANSI or
// UTF-16LE with its byte-order mark.
std::vector<std::string> ReadInfHardwareIds(const std::string& bytes);

}  // namespace kesto::platform::driver
