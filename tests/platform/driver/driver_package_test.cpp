/*
 * Checks how hardware ids are read from .inf text and which packages the driver installer accepts
 * or refuses. The sample text kInf feeds both halves: the InfHardwareIds tests pass it straight to
 * the reader, while the DriverPackage tests write it to files and hand over their paths. The
 * fixture points the driver folder setting at a temporary directory in SetUp and must reset it in
 * TearDown, because that setting outlives the test object.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/driver/driver_package.h"
#include "support/temp_dirs.h"

namespace fs = std::filesystem;
namespace driver = kesto::platform::driver;

namespace {

// Exactly two ids are expected from this text. The 4EE7 id stands in both Phones sections but
// counts once, CLASS_FF names no vendor and product and is dropped, and [Other] is skipped because
// the [Manufacturer] line does not name it. The trailing "; adb" and the quoted 4EE2 id check that
// comments and quotes are stripped.
const char* kInf =
    "; a phone driver\r\n"
    "[Version]\r\nSignature=\"$Windows NT$\"\r\n"
    "[Manufacturer]\r\n%Vendor% = Phones, NTx86, NTamd64\r\n"
    "[Phones.NTx86]\r\n%Adb% = USB_Install, USB\\VID_18D1&PID_4EE7&MI_01 ; adb\r\n"
    "[Phones.NTamd64]\r\n%Adb% = USB_Install, USB\\VID_18D1&PID_4EE7&MI_01\r\n"
    "%Composite% = USB_Install, \"USB\\VID_18D1&PID_4EE2&MI_01\", USB\\CLASS_FF\r\n"
    "[Other]\r\n%X% = USB_Install, USB\\VID_DEAD&PID_BEEF\r\n"
    "[Strings]\r\nVendor=\"Phones; Inc\"\r\n";

void WriteFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

class DriverPackage : public ::testing::Test {
protected:
    void SetUp() override { driver::SetDriverFolder(dir_ / "driverfile"); }
    void TearDown() override { driver::SetDriverFolder({}); }
    kesto::test::TempDir dir_;
};

}  // namespace

TEST(InfHardwareIds, ModelSectionsOfTheManufacturerOnly) {
    EXPECT_EQ(driver::ReadInfHardwareIds(kInf),
              (std::vector<std::string>{"USB\\VID_18D1&PID_4EE7&MI_01", "USB\\VID_18D1&PID_4EE2&MI_01"}));
}

TEST(InfHardwareIds, Utf16TextIsRead) {
    // Builds little-endian UTF-16: the byte order mark FF FE, then each character with a zero high
    // byte. This simple widening is valid only while kInf stays pure ASCII.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string(kInf)) {
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    EXPECT_EQ(driver::ReadInfHardwareIds(utf16).size(), 2u);
}

TEST(InfHardwareIds, TextsWithoutModelsGiveNothing) {
    for (const char* text : {"", "[Manufacturer]\n", "[Manufacturer]\nX=Missing\n", "garbage\x01\x02", "[Phones]\nA=B,C\n"}) {
        EXPECT_TRUE(driver::ReadInfHardwareIds(text).empty()) << text;
    }
}

TEST_F(DriverPackage, AGoodPackageInstallsWithoutRestart) {
    for (const char* name : {"drv_18D1_4EE7/android_winusb.inf", "usb_driver/ANDROID.INF"}) {
        const fs::path inf = dir_ / "driverfile" / name;
        WriteFile(inf, kInf);
        auto result = driver::InstallDriverPackage(inf);
        EXPECT_TRUE(result.ok) << name << ": " << result.error;
        EXPECT_FALSE(result.needRestart);
        EXPECT_EQ(result.hardwareIds.size(), 2u);
        EXPECT_TRUE(driver::PreinstallDriverPackage(inf).ok);
    }
}

TEST_F(DriverPackage, BadPackagesAreRefusedWithAReason) {
    const fs::path folder = dir_ / "driverfile";
    WriteFile(folder / "drv_1_2" / "empty.inf", "[Version]\n");
    // This file and outside.inf hold the good text, so only the extension or the location can be
    // the reason for refusing them.
    WriteFile(folder / "drv_1_2" / "setup.exe", kInf);
    WriteFile(dir_ / "outside.inf", kInf);
    fs::create_directories(folder / "dir.inf");
    // The link itself lies in the driver folder but its target does not, so the location has to be
    // judged on the resolved path.
    fs::create_symlink(dir_ / "outside.inf", folder / "link.inf");
    struct Case {
        fs::path path;
        const char* reason;
    } cases[] = {
        {"", "no driver package"},
        {folder / "drv_1_2" / "setup.exe", "not an .inf"},
        {folder / "drv_1_2" / "missing.inf", "not a regular file"},
        {folder / "dir.inf", "not a regular file"},
        {dir_ / "outside.inf", "outside the driver folder"},
        {folder / ".." / "outside.inf", "outside the driver folder"},
        {folder / "link.inf", "outside the driver folder"},
        {folder / "drv_1_2" / "empty.inf", "names no hardware"},
    };
    for (const auto& c : cases) {
        auto result = driver::InstallDriverPackage(c.path);
        EXPECT_FALSE(result.ok) << c.path;
        EXPECT_FALSE(result.needRestart);
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.path << ": " << result.error;
    }
}
