#pragma once
// The APK path as KestoApkUtils knows it: the single-instance name and the window's title.

#include <string>

namespace kesto::apkutils {

inline constexpr const wchar_t* kNoApk = L"no apk";
inline constexpr const wchar_t* kApkUtilsWndClass = L"KestoApkUtilsWnd";

// Every "\" becomes "/".
std::wstring NormalizeApkPathSeparators(std::wstring path);

// The normalised first argument, or "no apk" without one.
std::wstring ApkTitleFromArguments(int argc, char** argv);

}  // namespace kesto::apkutils
