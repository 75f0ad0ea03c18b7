/*
 * Checks file associations and makes them through the platform layer. The arguments are first
 * gathered into one platform::FileAssociation; AllRight compares it with what the system holds,
 * and Set writes only when that comparison fails. The .apk functions build theirs from the
 * installer's path alone, so checking and setting use the same values. Nothing is remembered
 * between calls.
 */
#include "foundation/process/file_association.h"

#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "platform/os/file_association.h"

namespace kesto {
namespace {

// These texts are part of what AllRight compares, so changing one makes existing .apk associations
// count as different, and the next SetApkFileAssociation writes them again.
constexpr const wchar_t* kApkDescription = L"Kesto手机助手";
constexpr const wchar_t* kApkExtension = L".apk";
constexpr const wchar_t* kApkProgId = L"apkfile";

platform::FileAssociation Make(const std::wstring& icon, const std::wstring& description, const std::wstring& extension,
                               const std::wstring& programPath, const std::wstring& progId) {
    using platform::Charset;
    // The values are given by position, so their order must match platform::FileAssociation. The
    // program becomes a path, the others UTF-8 text.
    return {platform::EncodeFromWide(icon, Charset::Utf8), platform::EncodeFromWide(description, Charset::Utf8),
            platform::EncodeFromWide(extension, Charset::Utf8), platform::FsPath(programPath),
            platform::EncodeFromWide(progId, Charset::Utf8)};
}

// The ".apk" association straight from the installer's path, byte for byte: a path that is not
// UTF-8 must not pass through wide text, where it would come back naming another file.
platform::FileAssociation MakeApk(const std::filesystem::path& installer) {
    // Icon and program are left empty here and filled in below straight from the path.
    platform::FileAssociation association = Make(L"", kApkDescription, kApkExtension, L"", kApkProgId);
    association.icon = ApkAssociationIcon(installer).string();
    association.program = installer;
    return association;
}

// Reads every value (it does not stop at the first difference) and logs what it found.
bool AllRight(const platform::FileAssociation& association) {
    const auto values = platform::ReadAssociation(association);
    // No values means the association cannot be expressed, which counts as not right; otherwise
    // the loop below would run zero times and report success.
    if (values.empty()) {
        KLOG_DEBUG("file association: none can be made for %s: %s", association.extension.c_str(),
                   platform::AssociationProblem(association).c_str());
        return false;
    }
    bool right = true;
    for (const auto& value : values) {
        KLOG_DEBUG("%s = %s", value.where.c_str(), value.missing ? "<missing>" : value.found.c_str());
        right = right && value.matches();
    }
    return right;
}

// Success is judged by write.inPlace, not by the number of files written.
bool Set(const platform::FileAssociation& association) {
    if (AllRight(association)) return true;
    const platform::AssociationWrite write = platform::WriteAssociation(association);
    KLOG_DEBUG("file association: %d file(s) written", write.written);
    if (!write.inPlace)
        KLOG_ERROR("file association for %s not made: %s", association.extension.c_str(), write.problem.c_str());
    return write.inPlace;
}

}  // namespace

bool IsFileAssociated(const std::wstring& icon, const std::wstring& description, const std::wstring& extension,
                      const std::wstring& programPath, const std::wstring& progId) {
    return AllRight(Make(icon, description, extension, programPath, progId));
}

bool SetFileAssociation(const std::wstring& icon, const std::wstring& description, const std::wstring& extension,
                        const std::wstring& programPath, const std::wstring& progId) {
    return Set(Make(icon, description, extension, programPath, progId));
}

// Only the path is computed; whether the picture exists is not checked. "/opt/kesto/KestoApkUtils"
// gives "/opt/kesto/skins/green/apkutils_icon.png".
std::filesystem::path ApkAssociationIcon(const std::filesystem::path& installer) {
    return installer.parent_path() / "skins" / "green" / "apkutils_icon.png";
}

bool IsApkFileAssociated(const std::filesystem::path& installer) { return AllRight(MakeApk(installer)); }

bool SetApkFileAssociation(const std::filesystem::path& installer) { return Set(MakeApk(installer)); }

}  // namespace kesto
