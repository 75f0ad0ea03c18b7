#include "platform/os/file_association.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dirs.h"

namespace kesto::platform {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

TEST(DesktopExecLine, QuotesThePathByTheDesktopEntryRules) {
    struct Case {
        std::string path, exec;
    };
    for (const Case& c : {Case{"/opt/kesto/KestoApkUtils", "\"/opt/kesto/KestoApkUtils\" %f"},
                          Case{"/opt/my apps/Kesto;x/KestoApkUtils", "\"/opt/my apps/Kesto;x/KestoApkUtils\" %f"},
                          Case{"/opt/a\"b/$HOME/`id`/KestoApkUtils", "\"/opt/a\\\\\"b/\\\\$HOME/\\\\`id\\\\`/KestoApkUtils\" %f"},
                          Case{"/opt/back\\slash/100%/K", "\"/opt/back\\\\\\\\slash/100%%/K\" %f"},
                          Case{"/opt/手机助手/K", "\"/opt/手机助手/K\" %f"}}) {
        EXPECT_EQ(DesktopExecLine(c.path), c.exec) << c.path;
    }
}

TEST(DesktopEntryId, OnlySafeProgIds) {
    EXPECT_EQ(DesktopEntryId("apkfile"), "kesto-apkfile.desktop");
    for (const std::string bad : {"", "../x", "a/b", ".hidden", "a b"}) EXPECT_EQ(DesktopEntryId(bad), "") << bad;
    EXPECT_EQ(MimeTypeOfExtension(".APK"), "application/vnd.android.package-archive");
    EXPECT_EQ(MimeTypeOfExtension(".exe"), "");
}

class AssociationTest : public ::testing::Test {
protected:
    test::TempHome home;
    FileAssociation association{"/opt/kesto/KestoApkUtils,0", "Kesto手机助手", ".apk", "/opt/kesto/KestoApkUtils",
                                "apkfile"};
    fs::path entry() const { return home.dataHome() / "applications" / "kesto-apkfile.desktop"; }
    fs::path mimeApps() const { return home.configHome() / "mimeapps.list"; }
    bool AllMatch() const {
        auto values = ReadAssociation(association);
        return !values.empty() && std::all_of(values.begin(), values.end(), [](auto& v) { return v.matches(); });
    }
};

TEST_F(AssociationTest, WritesOnceAndFindsItAgain) {
    EXPECT_FALSE(AllMatch());
    EXPECT_EQ(WriteAssociation(association), 2);
    EXPECT_TRUE(AllMatch());
    EXPECT_EQ(Read(entry()),
              "[Desktop Entry]\nType=Application\nName=Kesto手机助手\nIcon=/opt/kesto/KestoApkUtils\n"
              "Exec=\"/opt/kesto/KestoApkUtils\" %f\nMimeType=application/vnd.android.package-archive;\n"
              "NoDisplay=true\nTerminal=false\n");
    EXPECT_EQ(Read(mimeApps()), "[Default Applications]\napplication/vnd.android.package-archive=kesto-apkfile.desktop;\n");

    const auto entryTime = fs::last_write_time(entry());
    const auto mimeTime = fs::last_write_time(mimeApps());
    EXPECT_EQ(WriteAssociation(association), 0);  // all right: nothing written
    EXPECT_EQ(fs::last_write_time(entry()), entryTime);
    EXPECT_EQ(fs::last_write_time(mimeApps()), mimeTime);
}

TEST_F(AssociationTest, WritesOnlyWhatDiffers) {
    ASSERT_EQ(WriteAssociation(association), 2);
    association.program = "/new place/KestoApkUtils";  // the program moved
    EXPECT_FALSE(AllMatch());
    const auto mimeTime = fs::last_write_time(mimeApps());
    EXPECT_EQ(WriteAssociation(association), 1);
    EXPECT_EQ(fs::last_write_time(mimeApps()), mimeTime);
    EXPECT_TRUE(AllMatch());
}

TEST_F(AssociationTest, KeepsEveryOtherLineOfMimeApps) {
    struct Case {
        const char* name;
        std::string before, after;
    };
    const std::string key = "application/vnd.android.package-archive";
    for (const Case& c : {
             Case{"NoGroup", "[Added Associations]\ntext/plain=gedit.desktop;\n",
                  "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n" + key +
                      "=kesto-apkfile.desktop;\n"},
             Case{"GroupWithoutKey", "[Default Applications]\ntext/plain=gedit.desktop;\n[Other]\nx=y\n",
                  "[Default Applications]\ntext/plain=gedit.desktop;\n" + key + "=kesto-apkfile.desktop;\n[Other]\nx=y\n"},
             Case{"OtherDefault", "# mine\n[Default Applications]\n" + key + "=other.desktop;\ntext/plain=gedit.desktop;\n",
                  "# mine\n[Default Applications]\n" + key +
                      "=kesto-apkfile.desktop;other.desktop;\ntext/plain=gedit.desktop;\n"},
             Case{"OursSecond", "[Default Applications]\n" + key + "=other.desktop;kesto-apkfile.desktop;\n",
                  "[Default Applications]\n" + key + "=kesto-apkfile.desktop;other.desktop;\n"}}) {
        Write(mimeApps(), c.before);
        WriteAssociation(association);
        EXPECT_EQ(Read(mimeApps()), c.after) << c.name;
        EXPECT_TRUE(AllMatch()) << c.name;
    }
}

TEST_F(AssociationTest, UnknownTypeOrUnsafeProgIdWritesNothing) {
    for (auto change : {+[](FileAssociation& a) { a.extension = ".exe"; }, +[](FileAssociation& a) { a.progId = "../x"; }}) {
        FileAssociation bad = association;
        change(bad);
        EXPECT_TRUE(ReadAssociation(bad).empty());
        EXPECT_EQ(WriteAssociation(bad), 0);
    }
    EXPECT_FALSE(fs::exists(home.dataHome() / "applications"));
    EXPECT_FALSE(fs::exists(mimeApps()));
}

}  // namespace
}  // namespace kesto::platform
