#pragma once
// The APK path as KestoApkUtils knows it: the single-instance name and the window's title.

#include <string>
#include <vector>

namespace kesto::apkutils {

inline constexpr const wchar_t* kNoApk = L"no apk";
inline constexpr const wchar_t* kApkUtilsWndClass = L"KestoApkUtilsWnd";

// Every "\" becomes "/".
std::wstring NormalizeApkPathSeparators(std::wstring path);

// The arguments after the program, each as a path: a file name that is not UTF-8 keeps its bytes
// (platform/os/encoding.h).
std::vector<std::wstring> ApkArguments(int argc, char** argv);
// The normalised first argument, or "no apk" without one.
std::wstring ApkTitleFromArguments(int argc, char** argv);

}  // namespace kesto::apkutils
