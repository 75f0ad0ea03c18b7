#include "foundation/process/file_association.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "foundation/process/process_runner.h"
#include "platform/os/encoding.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

TEST(FileAssociation, WrittenOnceThenFound) {
    test::TempHome home;
    const std::wstring program = L"/opt/Kesto 手机/KestoApkUtils";
    const std::wstring icon = program + L",0";
    EXPECT_FALSE(IsFileAssociated(icon, L"Kesto手机助手", L".apk", program, L"apkfile"));

    SetFileAssociation(icon, L"Kesto手机助手", L".apk", program, L"apkfile");
    EXPECT_TRUE(IsFileAssociated(icon, L"Kesto手机助手", L".apk", program, L"apkfile"));
    // Another description or program is not the same association.
    EXPECT_FALSE(IsFileAssociated(icon, L"other", L".apk", program, L"apkfile"));
    EXPECT_FALSE(IsFileAssociated(icon, L"Kesto手机助手", L".apk", L"/elsewhere/KestoApkUtils", L"apkfile"));

    const fs::path entry = home.dataHome() / "applications" / "kesto-apkfile.desktop";
    const fs::path mimeApps = home.configHome() / "mimeapps.list";
    const auto entryTime = fs::last_write_time(entry);
    const auto mimeTime = fs::last_write_time(mimeApps);
    SetFileAssociation(icon, L"Kesto手机助手", L".apk", program, L"apkfile");
    EXPECT_EQ(fs::last_write_time(entry), entryTime);
    EXPECT_EQ(fs::last_write_time(mimeApps), mimeTime);
}


// The desktop's own reader (GLib, through its "gio" tool, which the program needs at run time)
// confined to a temporary home: which entry it takes as the ".apk" default and what program an
// entry starts.
class DesktopReader {
public:
    DesktopReader() {
        fs::create_directories(empty_);
        Set("XDG_DATA_DIRS", empty_.string());
        Set("XDG_CONFIG_DIRS", empty_.string());
        Set("XDG_CURRENT_DESKTOP", std::nullopt);
        Set("KESTO_LAUNCH_RECORD", record_.string());
    }
    ~DesktopReader() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

    std::string DefaultForApk() const {
        std::wstring output;
        EXPECT_TRUE(RunProcessAndReadOutput({L"gio", L"mime", L"application/vnd.android.package-archive"}, output,
                                            std::chrono::seconds(30)));
        const std::string text = platform::Utf8(output);
        if (text.rfind("Default application", 0) != 0) return {};
        const size_t colon = text.find(": ");
        const size_t end = text.find('\n');
        return colon == std::string::npos ? std::string() : text.substr(colon + 2, end - colon - 2);
    }

    // The path the entry's program was started by (its $0), or nothing when GLib refused it.
    std::optional<std::string> Launch(const fs::path& entry) const {
        fs::remove(record_);
        std::wstring output;
        RunProcessAndReadOutput({L"gio", L"launch", platform::WideFromPath(entry), L"/tmp/x.apk"}, output,
                                std::chrono::seconds(30));
        if (!test::WaitUntil([&] { return fs::exists(record_); }, std::chrono::seconds(20))) return std::nullopt;
        std::string started;
        // The program writes its record in one go; read once it is whole (it ends with a marker).
        test::WaitUntil(
            [&] {
                std::ifstream in(record_, std::ios::binary);
                started.assign(std::istreambuf_iterator<char>(in), {});
                return started.size() >= 4 && started.compare(started.size() - 4, 4, "|end") == 0;
            },
            std::chrono::seconds(20));
        return started.substr(0, started.size() - 4);
    }

private:
    void Set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }

    test::TempDir dir_{"kesto-desktop"};
    fs::path empty_ = dir_.path() / "system";
    fs::path record_ = dir_.path() / "launched";
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// An installer program that records the path it was started by.
fs::path MakeInstaller(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path program = folder / "KestoApkUtils";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|end' \"$0\" > \"$KESTO_LAUNCH_RECORD.tmp\"\n"
                              "mv \"$KESTO_LAUNCH_RECORD.tmp\" \"$KESTO_LAUNCH_RECORD\"\n";
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

fs::path ApkEntry(const test::TempHome& home) { return home.dataHome() / "applications" / "kesto-apkfile.desktop"; }

// Whatever folder the program is in, the association claimed is the one the desktop uses and it
// starts this very program; a folder no entry can name is refused, not claimed.
TEST(ApkFileAssociation, TheDesktopStartsTheProgramItClaims) {
    struct Case {
        std::string folder;
        bool possible;
    };
    for (const Case& c : {Case{"plain", true}, Case{"my apps;x", true}, Case{"手机助手", true},
                          Case{"a\"b", true}, Case{"d$HOME`id`", true}, Case{"back\\slash", true},
                          Case{"it's", true}, Case{"new\nline", true}, Case{"100%", false},
                          Case{"50%f", false}, Case{"\xff\xfe", false}, Case{"\xe6\x89", false}}) {
        SCOPED_TRACE(c.folder);
        test::TempHome home;
        DesktopReader desktop;
        const fs::path installer = MakeInstaller(home.root() / c.folder);

        EXPECT_EQ(SetApkFileAssociation(installer), c.possible);
        EXPECT_EQ(IsApkFileAssociated(installer), c.possible);
        if (!c.possible) {
            EXPECT_FALSE(fs::exists(ApkEntry(home)));
            EXPECT_EQ(desktop.DefaultForApk(), "");
            continue;
        }
        EXPECT_EQ(desktop.DefaultForApk(), "kesto-apkfile.desktop");
        EXPECT_EQ(desktop.Launch(ApkEntry(home)), std::optional<std::string>(installer.string()));
    }
}

// mimeapps.list as the desktop reads it: a group given twice is one, the last of a key counts.
TEST(ApkFileAssociation, AgreesWithTheDesktopOnDoubledGroupsAndKeys) {
    const std::string key = "application/vnd.android.package-archive";
    const std::string ours = key + "=kesto-apkfile.desktop;\n", other = key + "=other.desktop;\n";
    const std::string group = "[Default Applications]\n", added = "[Added Associations]\ntext/plain=other.desktop;\n";
    for (const std::string& list : {group + ours + other, group + other + ours, group + ours + added + group + other,
                                    group + other + added + group + ours, group + ours + group + other}) {
        SCOPED_TRACE(list);
        test::TempHome home;
        DesktopReader desktop;
        const fs::path installer = MakeInstaller(home.root() / "program");
        ASSERT_TRUE(SetApkFileAssociation(installer));
        std::ofstream(home.dataHome() / "applications" / "other.desktop")
            << "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\nMimeType=" << key << ";\n";
        std::ofstream(home.configHome() / "mimeapps.list") << list;

        EXPECT_EQ(IsApkFileAssociated(installer), desktop.DefaultForApk() == "kesto-apkfile.desktop");
        EXPECT_TRUE(SetApkFileAssociation(installer));
        EXPECT_EQ(desktop.DefaultForApk(), "kesto-apkfile.desktop");
    }
}

// A read-only mimeapps.list is the user's decision: left as it is, and no association claimed.
TEST(ApkFileAssociation, ReadOnlyMimeAppsIsLeftAlone) {
    test::TempHome home;
    const fs::path installer = MakeInstaller(home.root() / "program");
    const fs::path mimeApps = home.configHome() / "mimeapps.list";
    fs::create_directories(mimeApps.parent_path());
    std::ofstream(mimeApps) << "[Default Applications]\ntext/plain=other.desktop;\n";
    fs::permissions(mimeApps, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(SetApkFileAssociation(installer));
    EXPECT_FALSE(IsApkFileAssociated(installer));
    std::ifstream in(mimeApps);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Default Applications]\ntext/plain=other.desktop;\n");
}

}  // namespace
}  // namespace kesto
