#pragma once
// The package manager's install results: a failed "pm install" names one of these between square
// brackets. The code of a result is its position in the table; the message is what the user sees.
// The two arrays are parallel and their order is fixed (codes are stored in download task records).

#include <array>
#include <string_view>

namespace kesto::connection {

inline constexpr int kInstallResultCount = 30;

inline constexpr std::array<std::string_view, kInstallResultCount> kInstallResultNames = {
    "INSTALL_SUCCEEDED",
    "INSTALL_FAILED_ALREADY_EXISTS",
    "INSTALL_FAILED_CONFLICTING_PROVIDER",
    "INSTALL_FAILED_DEXOPT",
    "INSTALL_FAILED_DUPLICATE_PACKAGE",
    "INSTALL_FAILED_INSUFFICIENT_STORAGE",
    "INSTALL_FAILED_INVALID_APK",
    "INSTALL_FAILED_INVALID_URI",
    "INSTALL_FAILED_MISSING_SHARED_LIBRARY",
    "INSTALL_FAILED_NO_SHARED_USER",
    "INSTALL_FAILED_OLDER_SDK",
    "INSTALL_FAILED_REPLACE_COULDNT_DELETE",
    "INSTALL_FAILED_SHARED_USER_INCOMPATIBLE",
    "INSTALL_FAILED_UPDATE_INCOMPATIBLE",
    "INSTALL_PARSE_FAILED_BAD_MANIFEST",
    "INSTALL_PARSE_FAILED_BAD_PACKAGE_NAME",
    "INSTALL_PARSE_FAILED_BAD_SHARED_USER_ID",
    "INSTALL_PARSE_FAILED_CERTIFICATE_ENCODING",
    "INSTALL_PARSE_FAILED_INCONSISTENT_CERTIFICATES",
    "INSTALL_PARSE_FAILED_MANIFEST_EMPTY",
    "INSTALL_PARSE_FAILED_MANIFEST_MALFORMED",
    "INSTALL_PARSE_FAILED_NOT_APK",
    "INSTALL_PARSE_FAILED_NO_CERTIFICATES",
    "INSTALL_PARSE_FAILED_UNEXPECTED_EXCEPTION",
    "REPLACE_EXISTING_PACKAGE",
    "INSTALL_FAILED_MEDIA_UNAVAILABLE",
    "INSTALL_CANCELED_BY_USER",
    "INSTALL_FAILED_INVALID_INSTALL_LOCATION",
    "INSTALL_FAILED_VERSION_DOWNGRADE",
    "DEFAULT",
};

inline constexpr std::array<std::wstring_view, kInstallResultCount> kInstallResultMessages = {
    L"安装成功",
    L"程序已经存在",
    L"存在同名的内容提供者",
    L"dex优化验证失败",
    L"已存在同名程序",
    L"没有足够的存储空间",
    L"无效的APK",
    L"无效的链接",
    L"需求的共享库已丢失",
    L"要求的共享用户不存在",
    L"系统版本过旧",
    L"需求的共享库无效",
    L"需求的共享用户签名错误",
    L"版本不能共存",
    L"错误的MANIFEST配置文件",
    L"错误的包名",
    L"错误的共享用户",
    L"证书编码无效",
    L"证书不一致",
    L"MANIFEST配置文件为空",
    L"MANIFEST配置文件非法",
    L"不是有效的APK文件",
    L"无认证证书",
    L"无期望的异常",
    L"包名已存在",
    L"安装媒介无效",
    L"系统禁止安装未知来源的应用",
    L"无效的安装位置",
    L"安装版本低于现有版本",
    L"未知错误",
};

// Exact, case-sensitive lookup in code order: the code of the name, or -1 when it is not listed.
inline constexpr int InstallResultCode(std::string_view name) {
    for (int code = 0; code < kInstallResultCount; ++code) {
        if (kInstallResultNames[code] == name) return code;
    }
    return -1;
}

// The message of codes 1 to 29; other codes have none (empty).
std::wstring_view InstallResultMessage(int code);

}  // namespace kesto::connection
