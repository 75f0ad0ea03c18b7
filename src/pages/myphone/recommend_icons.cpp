#include "pages/myphone/recommend_icons.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "foundation/folders/app_folders.h"
#include "foundation/http/file_download.h"
#include "foundation/log.h"
#include "foundation/text/digest.h"
#include "platform/ui/outside_picture.h"
#include "platform/ui/picture_decoder.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace kesto::pages {

using DuiLib::BoxPictureLimits;
using DuiLib::StoreOutsidePicture;

namespace {

constexpr size_t kMaxPlainId = 64;
// The box an icon is kept in: larger pictures are scaled down to it (the page shows them smaller).
constexpr int kIconBox = 128;

bool IsPlainId(const std::string& appId) {
    if (appId.empty() || appId.size() > kMaxPlainId) return false;
    return std::all_of(appId.begin(), appId.end(), [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

bool IsWebAddress(const std::string& url) {
    std::string protocol, host, port, path;
    return parseDownloadUrl(url, protocol, host, port, path);
}

// A name of its own for each download, so two workers fetching one icon never share a file.
std::filesystem::path PartFileFor(const std::filesystem::path& icon) {
    static std::atomic<unsigned> next{0};
    std::filesystem::path part = icon;
    part += "." + std::to_string(next++) + ".part";
    return part;
}

bool Fetch(const std::string& url, const std::filesystem::path& part) {
    if (!platform::EnsurePrivateFile(part)) return false;
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    return out && download(url, out, nullptr, 0, nullptr, {}, kMaxIconBytes) == 0 && out.flush();
}

}  // namespace

std::string IconFileName(const std::string& appId) {
    return (IsPlainId(appId) ? appId : Sha1Hex(appId)) + ".jpg";
}

std::string GetAppIconPath(const std::string& appId) {
    const std::filesystem::path folder = platform::FsPath(GetDeviceThumbnailFolder(std::string_view()));
    const std::filesystem::path icon = folder / IconFileName(appId);
    return platform::EncodeFromWide(platform::WideFromPath(icon), platform::Charset::Utf8);
}

namespace {

// Checks the picture at `from` as an icon shown in its box and keeps what may be shown at `to`.
bool StoreIcon(const std::filesystem::path& from, const std::filesystem::path& to) {
    return StoreOutsidePicture(platform::WideFromPath(from), platform::WideFromPath(to), kIconBox, kIconBox,
                               BoxPictureLimits(kIconBox, kIconBox));
}

}  // namespace

bool KeptIconShowable(const std::string& path) {
    const std::filesystem::path icon = platform::FsPath(std::string_view(path));
    std::error_code error;
    if (!std::filesystem::exists(icon, error)) return false;
    // Kept by an earlier start, or by an earlier version, which kept icons as they came.
    if (StoreIcon(icon, icon)) return true;
    std::filesystem::remove(icon, error);
    return false;
}

int DownloadAppIcon(const std::string& iconUrl, const std::string& appId, std::string& path) {
    path = GetAppIconPath(appId);
    const std::filesystem::path icon = platform::FsPath(std::string_view(path));
    std::error_code error;
    if (KeptIconShowable(path)) return 0;
    if (!IsWebAddress(iconUrl)) return -1;
    const std::filesystem::path part = PartFileFor(icon);
    // Only a picture within the limits becomes the icon (checked here, on the fetching thread).
    const bool stored = Fetch(iconUrl, part) && StoreIcon(part, icon);
    std::filesystem::remove(part, error);
    if (!stored) {
        KLOG_DEBUG("the icon of a recommended app could not be fetched");
        return -1;
    }
    return 0;
}

}  // namespace kesto::pages
