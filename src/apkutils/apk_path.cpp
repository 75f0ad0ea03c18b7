#include "apkutils/apk_path.h"

#include <algorithm>

#include "platform/os/encoding.h"

namespace kesto::apkutils {

std::wstring NormalizeApkPathSeparators(std::wstring path) {
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

std::wstring ApkTitleFromArguments(int argc, char** argv) {
    if (argc < 2) return kNoApk;
    return NormalizeApkPathSeparators(platform::DecodeToWide(argv[1], platform::Charset::Utf8));
}

}  // namespace kesto::apkutils
