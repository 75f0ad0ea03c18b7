/*
 * Checks how a USB driver package is chosen, unpacked and installed, inside a private copy of the
 * program directory. A list file maps a vid and pid to a folder, the folder yields a package, and
 * INF files go to the installer, whose runs the fixture counts through the after-install hook.
 * Setup programs may be found but must not be run, which a marker file shows. The manager is a
 * singleton that outlives each test, while the driver folder belongs to the test.
 */
#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <fstream>

#include "connection/adb/adb_device.h"
#include "connection/driver/usb_driver_manager.h"
#include "support/program_copy.h"

namespace fs = std::filesystem;
using namespace kesto::connection;

namespace {

// The hardware ID names only 18D1/4EE7, yet the text also fills folders used for other pairs,
// where just the file's name and place matter.
const char* kInf = "[Manufacturer]\n%V%=Phones,NTamd64\n[Phones.NTamd64]\n%A%=Inst,USB\\VID_18D1&PID_4EE7&MI_01\n";

// Creates the parent folders too, so writing a file is enough to make its driver folder. Binary
// mode keeps the \r\n and \n line ends of the list files as written.
void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::wstring W(const fs::path& path) { return path.wstring(); }

// A downloaded driver package: a zip archive of (name, content) entries.
void MakeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile zip = zipOpen64(path.c_str(), 0);
    // An ASSERT returns from this helper only, not from the calling test, and needs the function
    // to return void.
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        // Entry names go in unchanged, including one with "../", which the archive that must be
        // refused depends on.
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // Closing writes the zip's central directory; without it the archive could not be read.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

class UsbDrivers : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook adds up over the whole test, so cases that check the count set it to zero
        // first.
        SetAfterDriverInstallStep([this] { ++installs_; });
        SetNetworkOnlineCheck([] { return false; });
    }
    // The hook captures this fixture, so it must be gone before the fixture is destroyed.
    void TearDown() override { SetAfterDriverInstallStep(nullptr); }
    fs::path drivers() const { return program_.path() / "driverfile"; }

    kesto::test::ProgramDirCopy program_{"DrvPkgInstall64"};
    int installs_ = 0;
};

AdbDevicePtr Device(const wchar_t* vid, const wchar_t* pid) {
    auto device = std::make_shared<CAdbDevice>();
    device->SetVid(vid);
    device->SetPid(pid);
    return device;
}

}  // namespace

// Vid and pid must match as a pair: 18d1 is known with dddd but not with 4EE7. An empty pair is
// unknown.
TEST(UsbDriverList, BuiltInModelsIgnoreCase) {
    struct Case {
        const char* vid;
        const char* pid;
        bool known;
    } cases[] = {{"18d1", "dddd", true}, {"1782", "5D01", true}, {"1bbb", "015a", true},
                 {"18D1", "4EE7", false}, {"", "", false}};
    for (const auto& c : cases) EXPECT_EQ(CUsbAdbDriverManager::IsKnownAdbDevice(c.vid, c.pid), c.known) << c.vid;
}

// An exact pid wins, then the vid's default, then usb_driver. 18d1/0001 finds section 18D1 despite
// the case, has no 0001 key and gets kesto_all; 0BB4 has no section and gets usb_driver. The 6666
// entry points outside the driver folder, so it is dropped for usb_driver as well.
TEST_F(UsbDrivers, DriverFoldersComeFromTheListFileWithASafeFallback) {
    WriteFile(drivers() / "drvplist.ini",
              "[18D1]\n4EE7=kesto_adb\ndefault=kesto_all\n[12D1]\ndefault=tarnow\n[6666]\n1111=../../etc\n");
    const std::wstring base = W(drivers());
    struct Case {
        const char* vid;
        const char* pid;
        const char* folder;
    } cases[] = {{"18D1", "4EE7", "kesto_adb"}, {"18d1", "0001", "kesto_all"}, {"12D1", "9999", "tarnow"},
                 {"0BB4", "0C02", "usb_driver"}, {"6666", "1111", "usb_driver"}};
    for (const auto& c : cases) {
        EXPECT_EQ(LookupDriverFolder(base, c.vid, c.pid), W(drivers() / c.folder)) << c.vid << "/" << c.pid;
    }
}

// 18D1 is not in the list file, so it falls to usb_driver, where setup.exe beats the INF. In
// infonly, my_adb.INF beats readme.inf despite its upper-case extension. A folder with neither is
// returned itself, and a folder that does not exist gives an empty path.
TEST_F(UsbDrivers, PackageSearchPrefersSetupThenNamedInfThenTheFolder) {
    WriteFile(drivers() / "usb_driver" / "setup.exe", "x");
    WriteFile(drivers() / "usb_driver" / "android_winusb.inf", kInf);
    WriteFile(drivers() / "infonly" / "readme.inf", kInf);
    WriteFile(drivers() / "infonly" / "my_adb.INF", kInf);
    fs::create_directories(drivers() / "empty");
    WriteFile(drivers() / "drvplist.ini", "[1111]\ndefault=infonly\n[2222]\ndefault=empty\n[3333]\ndefault=missing\n");
    CUsbAdbDriverManager& manager = CUsbAdbDriverManager::getInstance();
    struct Case {
        const wchar_t* vid;
        std::wstring path;
    } cases[] = {{L"18D1", W(drivers() / "usb_driver" / "setup.exe")},
                 {L"1111", W(drivers() / "infonly" / "my_adb.INF")},
                 {L"2222", W(drivers() / "empty")},
                 {L"3333", L""}};
    for (const auto& c : cases) EXPECT_EQ(manager.FindDriverPackage(*Device(c.vid, L"0001")), c.path) << c.vid;
}

TEST_F(UsbDrivers, OnlyInfPackagesAreHandedOverAndNothingIsRun) {
    WriteFile(drivers() / "drv_18D1_4EE7" / "android_winusb.inf", kInf);
    const fs::path marker = program_.path() / "ran";
    WriteFile(drivers() / "drv_18D1_4EE7" / "setup.exe", "#!/bin/sh\ntouch " + marker.string() + "\n");
    // The script has to be executable; otherwise the missing marker would not show that nobody
    // tried to run it.
    fs::permissions(drivers() / "drv_18D1_4EE7" / "setup.exe", fs::perms::owner_all);
    // Only an existing INF gives 1 and reaches the hook. A missing INF, a setup program, an msi, a
    // text file and an empty path all give 0 with no install.
    struct Case {
        std::wstring path;
        int result;
        int installs;
    } cases[] = {{L"", 0, 0},
                 {W(drivers() / "drv_18D1_4EE7" / "android_winusb.inf"), 1, 1},
                 {W(drivers() / "drv_18D1_4EE7" / "missing.INF"), 0, 0},
                 {W(drivers() / "drv_18D1_4EE7" / "setup.exe"), 0, 0},
                 {W(drivers() / "drv_18D1_4EE7" / "setup.msi"), 0, 0},
                 {W(drivers() / "drv_18D1_4EE7" / "readme.txt"), 0, 0}};
    for (const auto& c : cases) {
        installs_ = 0;
        EXPECT_EQ(InstallDriver(c.path), c.result);
        EXPECT_EQ(installs_, c.installs);
    }
    EXPECT_FALSE(fs::exists(marker));
    // Even when asked directly for a program that exists and could run, the method answers 2 and
    // leaves no marker.
    EXPECT_EQ(CUsbAdbDriverManager::getInstance().RunSetupProgram(W(drivers() / "drv_18D1_4EE7" / "setup.exe")), 2);
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(UsbDrivers, TheInstallerProgramAnswersThroughItsOutput) {
    WriteFile(drivers() / "drv_18D1_4EE7" / "android_winusb.inf", kInf);
    std::wstring output;
    // The return value says only that the installer ran; its verdict is the text, compared whole,
    // so a trailing line break would fail.
    ASSERT_TRUE(RunDriverPackageInstaller(W(drivers() / "drv_18D1_4EE7" / "android_winusb.inf"), output));
    EXPECT_EQ(output, L"restart:false");
}

// Lines are handled in order up to the first one refused, and earlier installs are not undone:
// a.inf, readme.txt, c.inf gives result 0 but one install. A blank line stops the run as well, and
// so does a path that climbs out of the folder or is absolute.
TEST_F(UsbDrivers, DriverListFilesStopAtTheFirstBadLine) {
    const fs::path folder = drivers() / "drv_18D1_4EE7";
    WriteFile(folder / "a.inf", kInf);
    WriteFile(folder / "c.inf", kInf);
    struct Case {
        const char* dil;
        int result;
        int installs;
    } cases[] = {{"a.inf\r\nc.inf\r\n", 1, 2},
                 {"a.inf\nreadme.txt\nc.inf\n", 0, 1},
                 {"a.inf\n\nc.inf\n", 0, 1},
                 {"../../x.inf\na.inf\n", 0, 0},
                 {"/etc/x.inf\n", 0, 0}};
    for (const auto& c : cases) {
        WriteFile(folder / "drivers.dil", c.dil);
        installs_ = 0;
        EXPECT_EQ(CUsbAdbDriverManager::getInstance().InstallDriversFromFolder(W(drivers()), "18D1", "4EE7"), c.result) << c.dil;
        EXPECT_EQ(installs_, c.installs) << c.dil;
    }
    fs::remove(folder / "drivers.dil");
    installs_ = 0;
    // Without a list file a.inf and c.inf are not picked up; the folder counts only once
    // android_winusb.inf is there. A vid containing a path is refused.
    EXPECT_EQ(CUsbAdbDriverManager::getInstance().InstallDriversFromFolder(W(drivers()), "18D1", "4EE7"), 0);
    WriteFile(folder / "android_winusb.inf", kInf);
    EXPECT_EQ(CUsbAdbDriverManager::getInstance().InstallDriversFromFolder(W(drivers()), "18D1", "4EE7"), 1);
    EXPECT_EQ(CUsbAdbDriverManager::getInstance().InstallDriversFromFolder(W(drivers()), "../x", "4EE7"), 0);
}

TEST_F(UsbDrivers, DownloadedPackagesByKind) {
    auto& manager = CUsbAdbDriverManager::getInstance();
    // The test creates none of these three files, so the extension alone sets the result: 3 for
    // none, 2 for exe, 0 for rar.
    EXPECT_EQ(manager.InstallDriverPackage(W(program_.path() / "noextension"), "18D1", "4EE7"), 3);
    EXPECT_EQ(manager.InstallDriverPackage(W(program_.path() / "driver.exe"), "18D1", "4EE7"), 2);
    EXPECT_EQ(manager.InstallDriverPackage(W(program_.path() / "driver.rar"), "18D1", "4EE7"), 0);
    // A zip with the pair's INF installs; its setup program is never run.
    const fs::path marker = program_.path() / "ran";
    MakeZip(program_.path() / "good.zip",
            {{"drv_18D1_4EE7/android_winusb.inf", kInf},
             {"drv_18D1_4EE7/setup.exe", "#!/bin/sh\ntouch " + marker.string() + "\n"}});
    installs_ = 0;
    EXPECT_EQ(manager.InstallDriverPackage(W(program_.path() / "good.zip"), "18D1", "4EE7"), 0);
    // A rar also returns 0, so the install count is what proves that the zip's INF was really
    // installed.
    EXPECT_EQ(installs_, 1);
    EXPECT_TRUE(fs::exists(drivers() / "drv_18D1_4EE7" / "android_winusb.inf"));
    EXPECT_FALSE(fs::exists(marker));
    // An entry that would leave the driver folder refuses the whole archive.
    MakeZip(program_.path() / "slip.zip", {{"drv_1111_2222/android_winusb.inf", kInf}, {"../../evil.inf", kInf}});
    EXPECT_EQ(manager.InstallDriverPackage(W(program_.path() / "slip.zip"), "1111", "2222"), 1);
    // From driverfile, "../../" climbs past the program directory into its parent, which is where
    // the entry would have landed.
    EXPECT_FALSE(fs::exists(program_.path().parent_path() / "evil.inf"));
    // Clears what good.zip unpacked, so its INF cannot serve the steps that follow.
    fs::remove_all(drivers() / "drv_18D1_4EE7");
    // A zip that cannot be unpacked fails; one without an INF for the pair fails too.
    EXPECT_EQ(manager.InstallDriverPackage(W(program_.path() / "missing.zip"), "18D1", "4EE7"), 1);
    const fs::path folder = drivers() / "drv_18D1_4EE7";
    WriteFile(folder / "android_winusb.inf", kInf);
    // Here 1 means success, whereas InstallDriverPackage reports a failed zip with 1.
    EXPECT_EQ(manager.InstallDriversFromFolder(W(drivers()), "18D1", "4EE7"), 1);
}
