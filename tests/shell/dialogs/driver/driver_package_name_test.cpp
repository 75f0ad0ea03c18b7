// Package names built from what the phone and the server say stay plain file names inside the
// driver folder, and the offline fallback picks the phone's last package by name.

#include "shell/dialogs/driver_package_name.h"
#include "support/temp_dirs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace fs = std::filesystem;
using kesto::shell::DriverPackageName;

namespace {

// The tests follow a package name from its making to its use. DriverPackageName joins the cleaned
// product id, vendor id and version with the extension of the address, or gives no name when a
// part is refused. PackagePathInFolder accepts such a name only as a direct child of the folder,
// and LastLocalPackage finds the highest matching name on disk when no server answers.
TEST(DriverPackageName, ReducesEachPartAndRefusesWhatCouldLeaveTheFolder) {
    struct Case {
        const char *productId, *vendorId, *version, *url;
        std::optional<std::string> name;
    };
    // Slashes, backslashes and spaces are dropped, so "2/1\0" becomes 210. Dropping is not enough
    // for "./.", which would turn into "..", and the name is refused. The extension must end the
    // address in lower case, so ".ZIP" and ".zip?t=1" are refused too, while an empty version is
    // accepted.
    const Case cases[] = {
        {"4EE2", "18D1", "2.1", "http://host/p/drv.zip", "drv_4EE2_18D1_2.1.zip"},
        {"4EE2", "18D1", "v1_0-b", "https://host/drv.exe", "drv_4EE2_18D1_v1_0-b.exe"},
        {"4EE2", "18D1", "", "http://host/a.inf", "drv_4EE2_18D1_.inf"},
        {"4E/E2", "18 D1", "2/1\\0", "http://host/drv.zip", "drv_4EE2_18D1_210.zip"},
        {"4EE2", "18D1", "../x", "http://host/drv.zip", std::nullopt},
        {"4EE2", "18D1", "./.", "http://host/drv.zip", std::nullopt},
        {"..", "18D1", "1", "http://host/drv.zip", std::nullopt},
        {"4EE2", "18D1", "1", "http://host/drv.sh", std::nullopt},
        {"4EE2", "18D1", "1", "http://host/drv.ZIP", std::nullopt},
        {"4EE2", "18D1", "1", "http://host/drv.zip?t=1", std::nullopt},
        {"4EE2", "18D1", "1", "http://host/drv", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.url);
        EXPECT_EQ(DriverPackageName(c.productId, c.vendorId, c.version, c.url), c.name);
    }
}

TEST(DriverPackageName, OnlyHttpAddressesAreTaken) {
    // The scheme is matched without regard to case, and "httpx" shows that starting with "http" is
    // not enough.
    for (const char* url : {"http://h/a.zip", "HTTPS://h/a.zip"}) EXPECT_TRUE(kesto::shell::IsHttpAddress(url)) << url;
    for (const char* url : {"ftp://h/a.zip", "file:///a.zip", "/a.zip", "httpx://h"})
        EXPECT_FALSE(kesto::shell::IsHttpAddress(url)) << url;
}

TEST(DriverPackageName, PathsStayDirectlyInTheFolder) {
    const fs::path folder = "/opt/kesto/driverfile";
    EXPECT_EQ(kesto::shell::PackagePathInFolder(folder, "drv_1_2_3.zip"), folder / "drv_1_2_3.zip");
    EXPECT_EQ(kesto::shell::PackagePathInFolder("/opt/kesto/driverfile/", "a.zip"), folder / "a.zip");
    // Refused names give no path at all; they are not shortened to their last part.
    for (const char* name : {"", "..", ".", "../a.zip", "sub/a.zip", "/etc/a.zip"})
        EXPECT_EQ(kesto::shell::PackagePathInFolder(folder, name), std::nullopt) << name;
}

TEST(DriverPackageName, TheLastLocalPackageOfThePhoneByName) {
    kesto::test::TempDir dir;
    // 2.0.inf wins over 1.0.zip by name, whatever the extension. Vendor 18D10 shows that the id
    // must match as a whole, not as a prefix.
    for (const char* name : {"drv_4EE2_18D1_1.0.zip", "drv_4EE2_18D1_2.0.inf", "drv_4EE2_18D1_3.0.zip.temp",
                             "drv_4EE2_18D1_4.0.sh", "drv_4EE2_18D10_9.zip", "drv_AAAA_18D1_9.zip"})
        std::ofstream(dir / name) << "x";
    fs::create_directory(dir / "drv_4EE2_18D1_9.zip");  // a folder is no package
    EXPECT_EQ(kesto::shell::LastLocalPackage(dir.path(), "4EE2", "18D1"), "drv_4EE2_18D1_2.0.inf");
    EXPECT_EQ(kesto::shell::LastLocalPackage(dir.path(), "0000", "18D1"), "");
    // A missing folder counts as one without packages and does not throw.
    EXPECT_EQ(kesto::shell::LastLocalPackage(dir / "missing", "4EE2", "18D1"), "");
}

}  // namespace
