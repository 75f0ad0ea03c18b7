#include "foundation/process/file_association.h"

#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "platform/os/file_association.h"

namespace kesto {
namespace {

platform::FileAssociation Make(const std::wstring& icon, const std::wstring& description, const std::wstring& extension,
                               const std::wstring& programPath, const std::wstring& progId) {
    using platform::Charset;
    return {platform::EncodeFromWide(icon, Charset::Utf8), platform::EncodeFromWide(description, Charset::Utf8),
            platform::EncodeFromWide(extension, Charset::Utf8), platform::FsPath(programPath),
            platform::EncodeFromWide(progId, Charset::Utf8)};
}

// Reads every value (it does not stop at the first difference) and logs what it found.
bool AllRight(const platform::FileAssociation& association) {
    const auto values = platform::ReadAssociation(association);
    if (values.empty()) {
        KLOG_DEBUG("file association: no association for %s with prog-id %s", association.extension.c_str(),
                   association.progId.c_str());
        return false;
    }
    bool right = true;
    for (const auto& value : values) {
        KLOG_DEBUG("%s = %s", value.where.c_str(), value.missing ? "<missing>" : value.found.c_str());
        right = right && value.matches();
    }
    return right;
}

}  // namespace

bool IsFileAssociated(const std::wstring& icon, const std::wstring& description, const std::wstring& extension,
                      const std::wstring& programPath, const std::wstring& progId) {
    return AllRight(Make(icon, description, extension, programPath, progId));
}

void SetFileAssociation(const std::wstring& icon, const std::wstring& description, const std::wstring& extension,
                        const std::wstring& programPath, const std::wstring& progId) {
    const auto association = Make(icon, description, extension, programPath, progId);
    if (AllRight(association)) return;
    const int written = platform::WriteAssociation(association);
    KLOG_DEBUG("file association: %d file(s) written", written);
}

namespace {

constexpr const wchar_t* kApkDescription = L"Kesto手机助手";
constexpr const wchar_t* kApkExtension = L".apk";
constexpr const wchar_t* kApkProgId = L"apkfile";

}  // namespace

std::filesystem::path ApkAssociationIcon(const std::filesystem::path& installer) {
    return installer.parent_path() / "skins" / "green" / "apkutils_icon.png";
}

bool IsApkFileAssociated(const std::filesystem::path& installer) {
    return IsFileAssociated(platform::WideFromPath(ApkAssociationIcon(installer)), kApkDescription, kApkExtension,
                            platform::WideFromPath(installer), kApkProgId);
}

void SetApkFileAssociation(const std::filesystem::path& installer) {
    SetFileAssociation(platform::WideFromPath(ApkAssociationIcon(installer)), kApkDescription, kApkExtension,
                       platform::WideFromPath(installer), kApkProgId);
}

}  // namespace kesto
