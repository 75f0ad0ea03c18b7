/*
 * Turns the command line into path text: the raw arguments for work on the file, and a
 * slash-normalised title that tells one APK from another.
 */
#include "apkutils/apk_path.h"

#include <algorithm>
#include <filesystem>

#include "platform/os/encoding.h"

namespace kesto::apkutils {

std::wstring NormalizeApkPathSeparators(std::wstring path) {
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

std::vector<std::wstring> ApkArguments(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    // Backslashes stay here: one may belong to the file's real name.
    for (int i = 1; i < argc; ++i) arguments.push_back(platform::WideFromPath(std::filesystem::path(argv[i])));
    return arguments;
}

std::wstring ApkTitleFromArguments(int argc, char** argv) {
    if (argc < 2) return kNoApk;
    return NormalizeApkPathSeparators(platform::WideFromPath(std::filesystem::path(argv[1])));
}

}  // namespace kesto::apkutils
