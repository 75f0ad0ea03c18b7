// The APK badging reader: canned aapt outputs and APKs built here with aapt.

#include "connection/adb/apk_badging.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "platform/os/encoding.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "support/temp_dirs.h"

namespace kesto::connection {
namespace {

// Checks the APK badging reader at three levels: parsing of canned tool output, full reads of real
// APKs with the staged tool, and runs of a shell script put in the tool's place. Canned text goes
// to ParseApkBadging, which fills an ApkInfo; the fixture's tests go through GetApkInfo, which
// also writes an icon file into the folder it is given. Tests that run a tool first point the
// program directory at a folder holding AndroidInterface/aaptbd and reset it afterwards, because
// the override outlasts the test. The verdict on a read APK and the limits on icon file names are
// checked without a tool.
const wchar_t kModernOutput[] =
    L"package: name='com.zorvik.kesto' versionCode='100217' versionName='2.3.0' "
    L"platformBuildVersionName='10.0.0' "
    L"compileSdkVersion='29' compileSdkVersionCodename='10.0.0'\n"
    L"sdkVersion:'8'\n"
    L"targetSdkVersion:'19'\n"
    L"application-label:'Kesto手机助手'\n"
    L"application-label-zh-CN:'别的名字'\n"
    L"application-icon-160:'res/drawable-mdpi-v4/ic_launcher.png'\n"
    L"application-icon-240:'res/drawable-hdpi-v4/ic_launcher.png'\n"
    L"application: label='Kesto手机助手' icon='res/drawable-mdpi-v4/ic_launcher.png'\n"
    L"launchable-activity: name='com.zorvik.kesto.KestoHomeActivity'  label='Kesto手机助手' icon=''\n"
    L"densities: '160' '240'\n";

// A missing package or label line fails the parse, but an empty label or a missing icon does not.
// The plain application-label line gives the label, not the zh-CN one after it.
TEST(ApkBadging, ParsesCannedOutputs) {
    struct Case {
        std::string name;
        std::wstring output;
        // When this is false, the fields below it are not compared.
        bool ok;
        std::wstring package;
        int versionCode;
        std::wstring versionName;
        std::wstring label;
        // Here this is still the path inside the APK; the GetApkInfo tests further down see the
        // path of an extracted file instead.
        std::wstring icon;
    };
    // Icons are chosen by distance from 160. Of 240, 120 and 65534 the distances are 80, 40 and
    // 65374, so 120 wins; 120 and 200 are both 40 away, so the larger wins. A version code is read
    // up to its first non-digit: '12abc' gives 12 and 'abc' gives 0, without failing the parse. In
    // 1.0'b the inner quote belongs to the name, so a value cannot simply end at the first quote.
    const Case cases[] = {
        {"today's aapt", kModernOutput, true, L"com.zorvik.kesto", 100217, L"2.3.0", L"Kesto手机助手",
         L"res/drawable-mdpi-v4/ic_launcher.png"},
        {"older aapt with CRLF",
         L"package: name='a.b' versionCode='12' versionName='1.2 beta'\r\napplication-label:'AB'\r\n"
         L"application-icon-160:'res/i.png'\r\n",
         true, L"a.b", 12, L"1.2 beta", L"AB", L"res/i.png"},
        {"no 160 icon: the nearest density",
         L"package: name='a.b' versionCode='1' versionName='1'\napplication-label:'A'\n"
         L"application-icon-240:'res/h.png'\napplication-icon-120:'res/l.png'\napplication-icon-65534:'res/"
         L"any.xml'\n",
         true, L"a.b", 1, L"1", L"A", L"res/l.png"},
        {"no 160 icon: a tie takes the larger",
         L"package: name='a.b' versionCode='1' versionName='1'\napplication-label:'A'\n"
         L"application-icon-120:'res/l.png'\napplication-icon-200:'res/m.png'\n",
         true, L"a.b", 1, L"1", L"A", L"res/m.png"},
        {"empty package name",
         L"package: name='' versionCode='3' "
         L"versionName='x'\napplication-label:'A'\napplication-icon-160:'i.png'\n",
         true, kUnrecognizablePackageName, 3, L"x", L"A", L"i.png"},
        {"version code with letters",
         L"package: name='a.b' versionCode='12abc' "
         L"versionName=''\napplication-label:''\napplication-icon-160:'i.png'\n",
         true, L"a.b", 12, L"", L"", L"i.png"},
        {"version code not a number",
         L"package: name='a.b' versionCode='abc' "
         L"versionName='1'\napplication-label:'A'\napplication-icon-160:'i.png'\n",
         true, L"a.b", 0, L"1", L"A", L"i.png"},
        // A quote inside the version name (aapt does not escape it), escapes undone.
        {"quote in version", L"package: name='a.b' versionCode='5' versionName='1.0'b \\\"x\\\"' "
         L"platformBuildVersionName='10'\napplication-label:'A\\\\B'\n", true, L"a.b", 5, L"1.0'b \"x\"", L"A\\B",
         L""},
        {"no label", L"package: name='a.b' versionCode='1' versionName='1'\napplication-icon-160:'i.png'\n",
         false, L"", 0, L"", L"", L""},
        // No launcher icon: a valid APK all the same (label and version read, no icon).
        {"no icon",
         L"package: name='a.b' versionCode='1' versionName='1'\napplication-label:'A'\n"
         L"application: label='A' icon=''\n",
         true, L"a.b", 1, L"1", L"A", L""},
        {"no package line", L"application-label:'A'\napplication-icon-160:'i.png'\n", false, L"", 0, L"", L"",
         L""},
        {"not badging", L"ERROR: dump failed because no AndroidManifest.xml found\n", false, L"", 0, L"", L"",
         L""},
        {"empty", L"", false, L"", 0, L"", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApkInfo info;
        // Set beforehand to show that a failed parse leaves the caller's package name as it was.
        info.packageName = L"kept";
        EXPECT_EQ(ParseApkBadging(c.output, info), c.ok);
        if (!c.ok) {
            EXPECT_EQ(info.packageName, L"kept");
            continue;
        }
        EXPECT_EQ(info.packageName, c.package);
        EXPECT_EQ(info.versionCode, c.versionCode);
        EXPECT_EQ(info.versionName, c.versionName);
        EXPECT_EQ(info.label, c.label);
        EXPECT_EQ(info.icon, c.icon);
    }
}

TEST(ApkBadging, LongOutputParses) {
    std::wstring output = L"package: name='a.b' versionCode='7' versionName='7.0'\n";
    // More than 200 KiB of permission lines stand between the package line and the label, so a
    // reader that stopped early would miss the label and fail.
    while (output.size() < 200 * 1024)
        output += L"uses-permission: name='android.permission.SOME_PERMISSION_NAME'\n";
    output += L"application-label:'Big'\napplication-icon-160:'res/i.png'\n";
    ApkInfo info;
    ASSERT_TRUE(ParseApkBadging(output, info));
    EXPECT_EQ(info.label, L"Big");
    EXPECT_EQ(info.versionCode, 7);
}

// A file that cannot be opened gives an empty string, which PngWidth turns into -1.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The width of a PNG file (aapt recompresses icons, so the bytes differ from the source).
int PngWidth(const std::filesystem::path& path) {
    std::string bytes = ReadAll(path);
    // A PNG opens with an 8-byte signature, then the 4-byte length and 4-byte type of its header
    // chunk, so the width is in bytes 16 to 19 and the height ends at byte 23.
    if (bytes.size() < 24 || bytes.compare(0, 4, "\x89PNG") != 0) return -1;
    // The width is big-endian: 00 00 00 30 gives 48. Without the casts, a byte of 0x80 or more
    // could be a negative char and spread its sign bits over the result.
    return (uint8_t(bytes[16]) << 24) | (uint8_t(bytes[17]) << 16) | (uint8_t(bytes[18]) << 8) |
           uint8_t(bytes[19]);
}

class ApkBadgingWithAapt : public ::testing::Test {
protected:
    void SetUp() override { platform::SetProgramDirectoryOverride(test::StagedProgramDir()); }
    // TearDown runs even when an ASSERT ends the test body early, so the override does not reach
    // later tests.
    void TearDown() override { platform::SetProgramDirectoryOverride(std::nullopt); }

    // Builds an APK with aapt from a manifest and icons of the given density folders (none: no
    // launcher icon).
    std::filesystem::path BuildApk(const std::string& package, const std::string& label,
                                   const std::vector<std::string>& densities) {
        auto root = dir_ / package;
        std::filesystem::create_directories(root / "res" / "values");
        // Each temporary stream closes at the end of its statement, so the files are complete
        // before the tool reads them. The icon attribute is left out without densities, as it
        // would name a drawable that does not exist.
        std::ofstream(root / "AndroidManifest.xml")
            << "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" package=\"" << package
            << "\" android:versionCode=\"42\" android:versionName=\"4.2\">"
            << "<application android:label=\"@string/n\"" << (densities.empty() ? "" : " android:icon=\"@drawable/ic\"")
            << "/></manifest>";
        // The label goes into the XML as it is, so callers must pass text already escaped for
        // strings.xml.
        std::ofstream(root / "res" / "values" / "strings.xml")
            << "<resources><string name=\"n\">" << label << "</string></resources>";
        for (const auto& density : densities) {
            std::filesystem::create_directories(root / "res" / ("drawable-" + density));
            // Only xhdpi gets the 72-pixel picture; hdpi gets the 48-pixel one. The width of an
            // extracted icon therefore tells which folder it came from.
            std::filesystem::copy_file(Icon(density == "xhdpi" ? "hdpi" : "mdpi"),
                                       root / "res" / ("drawable-" + density) / "ic.png");
        }
        auto apk = dir_ / (package + ".apk");
        // The -I package defines the android: attributes used in the manifest, so it has to be
        // present on the machine. -f lets a second build replace an APK of the same name.
        auto result = platform::RunChildProcess(
            {(test::StagedProgramDir() / "AndroidInterface" / "aaptbd").string(), "package", "-f", "-M",
             (root / "AndroidManifest.xml").string(), "-S", (root / "res").string(), "-I",
             "/usr/share/android-framework-res/framework-res.apk", "-F", apk.string()});
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed build is
        // recorded here and the path is returned all the same.
        EXPECT_TRUE(result && result->exitCode == 0);
        return apk;
    }
    // 48 x 48 (mdpi) or 72 x 72 (hdpi).
    static std::filesystem::path Icon(const std::string& density = "mdpi") {
        return test::TestsSourceDir().parent_path() / "tools" / "staging" / "companion" / "res" /
               ("drawable-" + density) / "ic_launcher.png";
    }

    test::TempDir dir_;
};

TEST_F(ApkBadgingWithAapt, ReadsTheCompanionApkAndExtractsItsIconOnce) {
    const auto apk = test::StagedProgramDir() / "apk" / "KestoClient.apk";
    const auto icons = dir_ / "icons";
    std::filesystem::create_directories(icons);
    ApkInfo info;
    ASSERT_TRUE(GetApkInfo(apk.wstring(), info, icons.wstring()));
    EXPECT_EQ(info.apkPath, apk.wstring());
    EXPECT_EQ(info.packageName, L"com.zorvik.kesto");
    EXPECT_EQ(info.versionCode, 100217);
    EXPECT_EQ(info.versionName, L"2.3.0");
    EXPECT_EQ(info.label, L"Kesto手机助手");
    // The file is named after the package, not the APK file, so a later read of the same package
    // meets the same file.
    const auto iconFile = icons / "com.zorvik.kesto.png";
    EXPECT_EQ(info.icon, iconFile.wstring());
    EXPECT_EQ(PngWidth(iconFile), 48);  // the 160 dpi icon

    // A later read of the package puts its APK's icon in place of an earlier one, and leaves no
    // other file behind.
    std::ofstream(iconFile, std::ios::binary) << "earlier";
    ApkInfo again;
    ASSERT_TRUE(GetApkInfo(apk.wstring(), again, icons.wstring()));
    // The text "earlier" is too short for a PNG and would give -1, so 48 shows that the icon was
    // written again.
    EXPECT_EQ(PngWidth(iconFile), 48);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(icons), {}), 1);
}

// aapt writes '\\', a line break and '"' of a value escaped, a quote and other control characters
// as they are: the names read are the APK's, each on one line.
TEST_F(ApkBadgingWithAapt, NamesAreReadAsTheApkHasThem) {
    struct Case {
        const char* name;
        std::string label;  // as strings.xml has it
        std::wstring shown;
    };
    // The backslash case passes through several layers: the C++ literal puts a\\b\\n into the XML,
    // the APK then holds a\b\n with plain backslashes, and the label must show just that, not a
    // line break. In the third case the APK holds a real line break and a real tab, and each is
    // shown as one space.
    for (const Case& c : {Case{"quotes", "\"Ann's \\\"A\\\"\"", L"Ann's \"A\""},
                          Case{"backslash", "a\\\\b\\\\n", L"a\\b\\n"},
                          Case{"line break and tab", "\"a\\nb\\tc\"", L"a b c"},
                          Case{"control character", "a\\u0001b\\u007fc", L"a b c"}}) {
        SCOPED_TRACE(c.name);
        const auto apk = BuildApk("com.example.names", c.label, {"mdpi"});
        ApkInfo info;
        ASSERT_TRUE(GetApkInfo(apk.wstring(), info, dir_.path().wstring()));
        EXPECT_EQ(info.label, c.shown);
        // Every case builds the same package, and copy_file throws when its target exists, so the
        // source folder must go before the next build.
        std::filesystem::remove_all(dir_ / "com.example.names");
    }
}

TEST_F(ApkBadgingWithAapt, TakesTheNearestDensityWhenThereIsNo160Icon) {
    // xhdpi is 320 dpi, 160 away from the wanted 160, and hdpi is 240 dpi, only 80 away.
    const auto apk = BuildApk("com.example.hd", "高清", {"xhdpi", "hdpi"});
    ApkInfo info;
    ASSERT_TRUE(GetApkInfo(apk.wstring(), info, dir_.path().wstring()));
    EXPECT_EQ(info.packageName, L"com.example.hd");
    EXPECT_EQ(info.versionCode, 42);
    EXPECT_EQ(info.versionName, L"4.2");
    EXPECT_EQ(info.label, L"高清");
    EXPECT_EQ(info.icon, (dir_ / "com.example.hd.png").wstring());
    EXPECT_EQ(PngWidth(dir_ / "com.example.hd.png"), 48);  // the 240 dpi one, not the 320 dpi one
}

// An APK without a launcher icon: aapt writes no icon line; its label and version are read, no icon
// file is made, and the file is installable.
TEST_F(ApkBadgingWithAapt, AnApkWithoutALauncherIconIsReadAndInstallable) {
    const auto apk = BuildApk("com.example.noicon", "无图标", {});
    ApkInfo info;
    ASSERT_TRUE(GetApkInfo(apk.wstring(), info, dir_.path().wstring()));
    EXPECT_EQ(info.packageName, L"com.example.noicon");
    EXPECT_EQ(info.versionCode, 42);
    EXPECT_EQ(info.versionName, L"4.2");
    EXPECT_EQ(info.label, L"无图标");
    EXPECT_TRUE(info.icon.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "com.example.noicon.png"));
    EXPECT_EQ(JudgeApk(true, info), ApkVerdict::kInstallable);
}

// A failed read outweighs a good package name. After a successful read the name itself is judged:
// path characters or a name without a dot are refused just like the unrecognizable constant.
TEST(ApkVerdicts, RefusedFilesAndTheirTexts) {
    struct Case {
        bool read;
        std::wstring package;
        ApkVerdict verdict;
        std::wstring text;
    } cases[] = {{true, L"com.example.a", ApkVerdict::kInstallable, L""},
                 {false, L"com.example.a", ApkVerdict::kUnreadable, L"安装文件非法或已损坏!"},
                 {true, kUnrecognizablePackageName, ApkVerdict::kUnrecognizablePackage, L"应用程序包名不可识别!"},
                 {true, L"../../evil", ApkVerdict::kUnrecognizablePackage, L"应用程序包名不可识别!"},
                 {true, L"single", ApkVerdict::kUnrecognizablePackage, L"应用程序包名不可识别!"}};
    for (const Case& c : cases) {
        ApkInfo info;
        info.packageName = c.package;
        EXPECT_EQ(JudgeApk(c.read, info), c.verdict) << platform::EncodeFromWide(c.package, platform::Charset::Utf8);
        EXPECT_EQ(ApkRefusalText(c.verdict), c.text);
    }
}

TEST_F(ApkBadgingWithAapt, NotAnApkGivesFalseAndKeepsThePath) {
    const auto bogus = dir_ / "bogus.apk";
    std::ofstream(bogus) << "not a zip";
    ApkInfo info;
    EXPECT_FALSE(GetApkInfo(bogus.wstring(), info, dir_.path().wstring()));
    // A failed read still fills in the path, so the caller can tell which file it was about.
    EXPECT_EQ(info.apkPath, bogus.wstring());
    EXPECT_TRUE(info.packageName.empty());
}

// The badging tool is outside input: what it writes and how long it runs are bounded. A stand-in
// tool in a program folder of the test's own prints the badging of a real APK and then misbehaves.
TEST(ApkBadgingTool, KeepsTheFirstBytesAndEndsAToolThatRunsTooLong) {
    test::TempDir program;
    std::filesystem::create_directories(program / "AndroidInterface");
    const auto tool = program / "AndroidInterface" / "aaptbd";
    // Inside the shell's double quotes the single quotes are plain text, and printf turns each \n
    // into a line break.
    const std::string badging =
        "printf \"package: name='a.b' versionCode='7' versionName='7.0'\\napplication-label:'Big'\\n"
        "application-icon-160:'res/i.png'\\n\"\n";
    // The hung script uses exec so that sleep takes over the shell's process: ending that process
    // ends the sleep too, rather than leaving it behind with the output open.
    struct Case {
        const char* name;
        std::string script;      // after the badging lines
        bool read;               // the call succeeds
        std::wstring label;      // and gives this label
    } cases[] = {
        {"a well-formed tool", "exit 0\n", true, L"Big"},
        // 16 MiB of filler after the badging: only the first bytes are kept, the rest drained.
        {"endless output", "head -c 16777216 /dev/zero | tr '\\0' 'x'\nexit 0\n", true, L"Big"},
        // A tool that hangs is ended once the time limit passes.
        {"a hung tool", "exec sleep 30\n", false, L""},
    };
    // Only EXPECT checks stand between here and the reset at the end, so a failed check does not
    // skip the reset.
    platform::SetProgramDirectoryOverride(program.path());
    for (const Case& c : cases) {
        // Opening the file drops the previous script, and the stream closes with the statement, so
        // the tool is complete before it is started.
        std::ofstream(tool) << "#!/bin/sh\n" << badging << c.script;
        // A file made by ofstream has no execute permission, and the tool could not be started
        // without it.
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        std::wstring output;
        const auto start = std::chrono::steady_clock::now();
        const bool ran = RunAaptBadging(L"/nowhere/x.apk", output, std::chrono::seconds(5));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(ran, c.read) << c.name;
        // The limit passed is 5 seconds. Allowing 15 leaves room for a slow machine but still
        // catches a call that waits out the 30-second sleep.
        EXPECT_LT(took, std::chrono::seconds(15)) << c.name;
        EXPECT_LE(output.size(), kBadgingOutputBytes) << c.name;
        ApkInfo info;
        // Nothing is parsed after a failed run, so the hung tool gives no label although it had
        // already printed one.
        EXPECT_EQ(ran && ParseApkBadging(output, info), c.read) << c.name;
        EXPECT_EQ(info.label, c.label) << c.name;
    }
    platform::SetProgramDirectoryOverride(std::nullopt);
}

// The package name becomes a file name, so joined unchecked to a folder a/b/icons, ../../evil
// would name a file directly in a. The refusal leaves the icon field as it was and the folder
// empty.
TEST(ApkBadgingIcon, PackageNameFromTheApkNeverLeavesTheIconFolder) {
    test::TempDir dir;
    ApkInfo info;
    info.packageName = L"../../evil";
    info.icon = L"res/i.png";
    EXPECT_FALSE(ExtractApkIcon(dir.path().wstring(), info, L"/nonexistent.apk"));
    EXPECT_EQ(info.icon, L"res/i.png");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace kesto::connection
