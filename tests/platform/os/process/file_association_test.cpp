/*
 * Checks how the program registers itself as the default for .apk files on a Linux desktop.
 * WriteAssociation keeps two files: a desktop entry that holds the program's path, and the user's
 * mimeapps.list, which names that entry as the default. ReadAssociation reports whether both hold
 * the expected values, and the tests combine the two calls to show that only differing parts are
 * written and that the user's other lines stay. AssociationTest runs under a TempHome, so the
 * paths it compares lie in a temporary home.
 */
#include "platform/os/file_association.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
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

// Replaces the whole file and creates its parent folders first, since a fresh temporary home may
// have no config folder yet.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

TEST(DesktopExecLine, QuotesThePathByTheDesktopEntryRules) {
    struct Case {
        std::string path, exec;
    };
    // Two layers of escaping add up. Inside the quotes a double quote, dollar sign, backtick or
    // backslash gets a backslash, and then each backslash is doubled for the entry file. So a
    // quote ends up behind two backslashes, and one backslash in the path becomes four. A percent
    // sign is doubled because a single one starts a field code such as %f; spaces and semicolons
    // need only the quotes.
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
    // An id becomes part of a file name, so separators, a leading dot, blanks and an empty id give
    // an empty result, which stands for refusal.
    for (const std::string bad : {"", "../x", "a/b", ".hidden", "a b"}) EXPECT_EQ(DesktopEntryId(bad), "") << bad;
    // The extension is matched without regard to case, and an unknown one gives an empty type.
    EXPECT_EQ(MimeTypeOfExtension(".APK"), "application/vnd.android.package-archive");
    EXPECT_EQ(MimeTypeOfExtension(".exe"), "");
}

class AssociationTest : public ::testing::Test {
protected:
    test::TempHome home;
    // The icon carries a ",0" index suffix, which must not appear in the Icon line of the desktop
    // entry.
    FileAssociation association{"/opt/kesto/KestoApkUtils,0", "Kesto手机助手", ".apk", "/opt/kesto/KestoApkUtils",
                                "apkfile"};
    fs::path entry() const { return home.dataHome() / "applications" / "kesto-apkfile.desktop"; }
    fs::path mimeApps() const { return home.configHome() / "mimeapps.list"; }
    // A refused association reads back as an empty list. The emptiness check is needed because
    // all_of is true for an empty range and would report a match.
    bool AllMatch() const {
        auto values = ReadAssociation(association);
        return !values.empty() && std::all_of(values.begin(), values.end(), [](auto& v) { return v.matches(); });
    }
};

TEST_F(AssociationTest, WritesOnceAndFindsItAgain) {
    EXPECT_FALSE(AllMatch());
    // The count is 2 because both the desktop entry and mimeapps.list are new.
    EXPECT_EQ(WriteAssociation(association).written, 2);
    EXPECT_TRUE(AllMatch());
    EXPECT_EQ(Read(entry()),
              "[Desktop Entry]\nType=Application\nName=Kesto手机助手\nIcon=/opt/kesto/KestoApkUtils\n"
              "Exec=\"/opt/kesto/KestoApkUtils\" %f\nMimeType=application/vnd.android.package-archive;\n"
              "NoDisplay=true\nTerminal=false\n");
    EXPECT_EQ(Read(mimeApps()), "[Default Applications]\napplication/vnd.android.package-archive=kesto-apkfile.desktop;\n");

    const auto entryTime = fs::last_write_time(entry());
    const auto mimeTime = fs::last_write_time(mimeApps());
    // Unchanged modification times back up the count: a file rewritten with the same content would
    // normally get a new time.
    EXPECT_EQ(WriteAssociation(association).written, 0);  // all right: nothing written
    EXPECT_EQ(fs::last_write_time(entry()), entryTime);
    EXPECT_EQ(fs::last_write_time(mimeApps()), mimeTime);
}

TEST_F(AssociationTest, WritesOnlyWhatDiffers) {
    ASSERT_EQ(WriteAssociation(association).written, 2);
    association.program = "/new place/KestoApkUtils";  // the program moved
    EXPECT_FALSE(AllMatch());
    const auto mimeTime = fs::last_write_time(mimeApps());
    // Only the desktop entry holds the program path. mimeapps.list refers to it by the entry's
    // file name, which comes from the progId and has not changed, so one write is enough.
    EXPECT_EQ(WriteAssociation(association).written, 1);
    EXPECT_EQ(fs::last_write_time(mimeApps()), mimeTime);
    EXPECT_TRUE(AllMatch());
}

TEST_F(AssociationTest, KeepsEveryOtherLineOfMimeApps) {
    struct Case {
        const char* name;
        std::string before, after;
    };
    const std::string key = "application/vnd.android.package-archive";
    // Our entry goes to the front of the type's list and other programs stay behind it. When it is
    // already in the list, as in OursSecond, it moves instead of appearing twice. A missing key is
    // added at the end of its group, before [Other], and a missing group is appended after a blank
    // line.
    for (const Case& c : {
             Case{"NoGroup", "[Added Associations]\ntext/plain=sample-editor.desktop;\n",
                  "[Added Associations]\ntext/plain=sample-editor.desktop;\n\n[Default Applications]\n" + key +
                      "=kesto-apkfile.desktop;\n"},
             Case{"GroupWithoutKey", "[Default Applications]\ntext/plain=sample-editor.desktop;\n[Other]\nx=y\n",
                  "[Default Applications]\ntext/plain=sample-editor.desktop;\n" + key + "=kesto-apkfile.desktop;\n[Other]\nx=y\n"},
             Case{"OtherDefault", "# mine\n[Default Applications]\n" + key + "=other.desktop;\ntext/plain=sample-editor.desktop;\n",
                  "# mine\n[Default Applications]\n" + key +
                      "=kesto-apkfile.desktop;other.desktop;\ntext/plain=sample-editor.desktop;\n"},
             Case{"OursSecond", "[Default Applications]\n" + key + "=other.desktop;kesto-apkfile.desktop;\n",
                  "[Default Applications]\n" + key + "=kesto-apkfile.desktop;other.desktop;\n"}}) {
        Write(mimeApps(), c.before);
        WriteAssociation(association);
        EXPECT_EQ(Read(mimeApps()), c.after) << c.name;
        EXPECT_TRUE(AllMatch()) << c.name;
    }
}

// The desktop merges a group given twice and takes the last of a key given twice: the default it
// uses is the one read, and a write makes every line of the type name this program first.
TEST_F(AssociationTest, ReadsDoubledGroupsAndKeysAsTheDesktopDoes) {
    struct Case {
        const char* name;
        std::string before;
        bool associated;
    };
    const std::string key = "application/vnd.android.package-archive";
    const std::string ours = key + "=kesto-apkfile.desktop;\n", other = key + "=other.desktop;\n";
    // In KeyTwiceOursFirst the later line names other.desktop, so that one is the default and a
    // write is due. With the two lines swapped ours already wins and the file must stay byte for
    // byte. The last two associated cases add blanks around the group header or the key and a
    // carriage return, which must not hide the match.
    for (const Case& c : {
             Case{"KeyTwiceOursFirst", "[Default Applications]\n" + ours + other, false},
             Case{"KeyTwiceOursLast", "[Default Applications]\n" + other + ours, true},
             Case{"GroupTwiceOursFirst", "[Default Applications]\n" + ours + "[Added Associations]\nx=y;\n"
                  "[Default Applications]\n" + other, false},
             Case{"GroupTwiceOursLast", "[Default Applications]\n" + other + "[Added Associations]\nx=y;\n"
                  "  [Default Applications]  \n" + ours, true},
             Case{"BlanksAroundKey", "[Default Applications]\n" + other + "  " + key + " =  kesto-apkfile.desktop;\r\n", true},
         }) {
        SCOPED_TRACE(c.name);
        Write(mimeApps(), c.before);
        // inPlace tells whether the association holds after the call, so it is true even when
        // nothing had to be written to this file.
        ASSERT_EQ(WriteAssociation(association).inPlace, true);
        if (c.associated) {
            EXPECT_EQ(Read(mimeApps()), c.before);  // already right: not rewritten
            continue;
        }
        const std::string after = Read(mimeApps());
        EXPECT_TRUE(AllMatch());
        // Every line of the type names this program first; no other line changed.
        std::istringstream lines(after);
        int typeLines = 0;
        for (std::string line; std::getline(lines, line);) {
            // rfind with position 0 matches only at the start of the line, so this is a prefix
            // test.
            if (line.rfind(key + "=", 0) != 0) continue;
            ++typeLines;
            EXPECT_EQ(line.rfind(key + "=kesto-apkfile.desktop;", 0), 0u) << line;
        }
        // Both original lines of the type must survive: the write corrects each of them instead of
        // merging or deleting one.
        EXPECT_EQ(typeLines, 2);
        std::istringstream kept(c.before);
        for (std::string line; std::getline(kept, line);)
            if (line.find(key) == std::string::npos) EXPECT_NE(after.find(line + "\n"), std::string::npos) << line;
    }
}

// mimeapps.list is the user's: its mode and its other names stay, and a read-only one is left
// alone (the association is then not in place).
TEST_F(AssociationTest, KeepsTheModeAndLinksOfMimeApps) {
    const std::string before = "[Default Applications]\ntext/plain=sample-editor.desktop;\n";
    struct Case {
        const char* name;
        mode_t mode;
        bool linked;
        bool written;
    };
    // The linked cases show that the content has to be written into the existing file. Replacing
    // it by renaming a new file over it would leave "other-name" with the old text and drop the
    // link count to 1.
    for (const Case& c : {Case{"Private", 0600, false, true}, Case{"GroupWritable", 0664, false, true},
                          Case{"HardLinked", 0640, true, true}, Case{"ReadOnly", 0444, false, false},
                          Case{"ReadOnlyLinked", 0400, true, false}}) {
        SCOPED_TRACE(c.name);
        // Clears both names from the previous case. Otherwise a read-only list could not be
        // rewritten by an ordinary user, and creating the hard link would fail because its name is
        // taken.
        fs::remove(mimeApps());
        fs::remove(home.root() / "other-name");
        Write(mimeApps(), before);
        // chmod sets the exact mode, whereas the mode of a newly created file depends on the
        // umask.
        ASSERT_EQ(chmod(mimeApps().c_str(), c.mode), 0);
        if (c.linked) fs::create_hard_link(mimeApps(), home.root() / "other-name");

        const AssociationWrite write = WriteAssociation(association);
        EXPECT_EQ(write.inPlace, c.written);
        EXPECT_EQ(AllMatch(), c.written);
        // A problem text is given exactly when the association could not be put in place.
        EXPECT_EQ(write.problem.empty(), c.written) << write.problem;
        struct stat info {};
        ASSERT_EQ(stat(mimeApps().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(info.st_nlink, c.linked ? 2u : 1u);
        const std::string after = Read(mimeApps());
        // The content changes exactly in the cases that expect a write; a read-only list keeps its
        // old text.
        EXPECT_EQ(after == before, !c.written);
        if (c.linked) EXPECT_EQ(Read(home.root() / "other-name"), after);
    }
}

// Paths the desktop cannot read back from an Exec line: no association is claimed or written.
TEST_F(AssociationTest, ProgramPathsTheDesktopCannotReadBack) {
    // DesktopExecLine can escape a percent sign, yet an association with one in the program path
    // is refused. The other three paths are not valid UTF-8: stray bytes, an overlong sequence and
    // an encoded surrogate.
    for (const std::string& program : {std::string("/opt/100%/KestoApkUtils"), std::string("/opt/\xff\xfe/KestoApkUtils"),
                                      std::string("/opt/\xc0\xaf/KestoApkUtils"), std::string("/opt/\xed\xa0\x80/K")}) {
        SCOPED_TRACE(program);
        association.program = program;
        EXPECT_NE(AssociationProblem(association), "");
        EXPECT_TRUE(ReadAssociation(association).empty());
        const AssociationWrite write = WriteAssociation(association);
        EXPECT_FALSE(write.inPlace);
        EXPECT_EQ(write.written, 0);
    }
    // Checked after all the paths, so not one of the refused writes may have created either file.
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(fs::exists(mimeApps()));
    // Non-ASCII text, blanks and the characters that need escaping are no reason to refuse a path.
    association.program = "/opt/手机 $`\"'\\/KestoApkUtils";
    EXPECT_EQ(AssociationProblem(association), "");
}

TEST_F(AssociationTest, UnknownTypeOrUnsafeProgIdWritesNothing) {
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and could not share one braced list.
    for (auto change : {+[](FileAssociation& a) { a.extension = ".exe"; }, +[](FileAssociation& a) { a.progId = "../x"; }}) {
        FileAssociation bad = association;
        change(bad);
        EXPECT_TRUE(ReadAssociation(bad).empty());
        EXPECT_EQ(WriteAssociation(bad).written, 0);
    }
    // Even the applications folder must not appear, so the refusal has to come before any folder
    // is created.
    EXPECT_FALSE(fs::exists(home.dataHome() / "applications"));
    EXPECT_FALSE(fs::exists(mimeApps()));
}

}  // namespace
}  // namespace kesto::platform
