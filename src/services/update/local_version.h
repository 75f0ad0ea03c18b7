/*
 * Gives the build's version in two forms: narrow constants for the report fields, and
 * LocalVersion, which fills a VersionInfo that the update check compares with the server's.
 */
#pragma once
// The running build's version, and the record that carries a version (ours or the server's).

#include <string>

namespace kesto::services {

// Keep this to digits: VersionNumber stops at the first other character of the wide copy.
inline constexpr const char* kLocalVersionCode = "100217";
inline constexpr const char* kLocalVersionName = "V2.3.0.0";
inline constexpr const char* kLocalReleaseDate = "2014.10.28";

// Holds unchecked text, empty until set. An unset version code counts as 0 in VersionNumber.
class VersionInfo {
public:
    void SetVersionCode(const std::wstring& value) { versionCode_ = value; }
    void SetVersionName(const std::wstring& value) { versionName_ = value; }
    void SetReleaseDate(const std::wstring& value) { releaseDate_ = value; }
    const std::wstring& GetVersionCode() const { return versionCode_; }
    const std::wstring& GetVersionName() const { return versionName_; }
    const std::wstring& GetReleaseDate() const { return releaseDate_; }

private:
    std::wstring versionCode_;
    std::wstring versionName_;
    std::wstring releaseDate_;
};

class LocalVersion {
public:
    static void GetVersionInfo(VersionInfo& info);
};

}  // namespace kesto::services
