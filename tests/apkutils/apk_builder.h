/*
 * Writes a manifest, one string and an icon into a source tree below the given folder, then has
 * the packaging tool turn the tree into an APK beside it. The tree is left in place, so the
 * caller's folder must be one that is cleared away afterwards.
 */
#pragma once
// Real APKs for the tests, built with the program's aapt copy: a Chinese label and a launcher icon
// (or none).

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/process.h"
#include "support/temp_dirs.h"

namespace kesto::apkutils {

// Builds <dir>/<package><versionName>.apk (no version name when empty); empty path on failure.
inline std::filesystem::path BuildTestApk(const std::filesystem::path& dir, const std::string& package,
                                          const std::string& versionName, const std::string& label = "应用安装",
                                          bool withIcon = true) {
    namespace fs = std::filesystem;
    const auto root = dir / ("src-" + package + versionName);
    fs::create_directories(root / "res" / "values");
    fs::create_directories(root / "res" / "drawable-mdpi");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tool reads it. Values go in unescaped: a label or package with & or < would break the XML.
    std::ofstream(root / "AndroidManifest.xml")
        << "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" package=\"" << package
        << "\" android:versionCode=\"3\"" << (versionName.empty() ? "" : " android:versionName=\"" + versionName + "\"")
        << "><application android:label=\"@string/n\"" << (withIcon ? " android:icon=\"@drawable/ic\"" : "")
        << "/></manifest>";
    std::ofstream(root / "res" / "values" / "strings.xml") << "<resources><string name=\"n\">" << label << "</string></resources>";
    // The picture is copied even without withIcon; only the manifest's reference to it is left
    // out. Overwriting lets the same package and version be built twice in one folder.
    fs::copy_file(test::TestsSourceDir().parent_path() / "tools" / "staging" / "companion" / "res" / "drawable-mdpi" /
                      "ic_launcher.png",
                  root / "res" / "drawable-mdpi" / "ic.png", fs::copy_options::overwrite_existing);
    const auto apk = dir / (package + versionName + ".apk");
    // -f lets the tool replace an APK from an earlier build, and -I supplies the framework
    // resources that define the android: attributes.
    auto result = platform::RunChildProcess(
        {(test::StagedProgramDir() / "AndroidInterface" / "aaptbd").string(), "package", "-f", "-M",
         (root / "AndroidManifest.xml").string(), "-S", (root / "res").string(), "-I",
         "/usr/share/android-framework-res/framework-res.apk", "-F", apk.string()});
    return result && result->exitCode == 0 ? apk : fs::path();
}

}  // namespace kesto::apkutils
