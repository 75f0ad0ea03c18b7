/*
 * Builds the data folder paths as wide strings and creates the folders on the way, so asking for a
 * path also makes it. A device folder starts from GetDataRootFolder, gets the serial as one level
 * and then its fixed levels. Nothing is cached: each call builds the path and requests the folder
 * again. The narrow overloads only convert the serial and call the wide ones.
 */
#include "foundation/folders/app_folders.h"

#include <initializer_list>

#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "platform/os/safe_name.h"

namespace kesto {
namespace {

constexpr wchar_t kProductFolder[] = L"KestoPCAssistant";
constexpr wchar_t kDataFolder[] = L"P2";

// Appends each level (with a '/' after it) and creates the folder.
std::wstring AppendLevels(std::wstring path, std::initializer_list<std::wstring_view> levels) {
    for (std::wstring_view level : levels) {
        // Skipping an empty level keeps a missing serial from leaving a double slash in the path.
        if (level.empty()) continue;
        path.append(level);
        path.push_back(L'/');
    }
    platform::EnsurePrivateFolder(platform::FsPath(path));
    return path;
}

std::wstring SerialLevel(std::wstring_view serial) {
    // Returned empty on purpose: AppendLevels then drops the level, and SafePathComponent is not
    // asked to name an empty serial.
    if (serial.empty()) return {};
    return platform::SafePathComponent(serial);
}

std::wstring DeviceFolder(std::wstring_view serial, std::initializer_list<std::wstring_view> levels) {
    // With the serial level "A1" and the levels "contacts" and "photo", the result is <data
    // root>A1/contacts/photo/. The serial folder is created first, then the folders below it.
    std::wstring path = AppendLevels(GetDataRootFolder(), {SerialLevel(serial)});
    return AppendLevels(std::move(path), levels);
}

}  // namespace

AppConfig::AppConfig() {
    appDirectory = platform::WideFromPath(platform::ProgramDirectory());
    if (appDirectory.empty() || appDirectory.back() != L'/') appDirectory.push_back(L'/');
}

AppConfig::~AppConfig() = default;

std::wstring GetDataRootFolder() {
    std::wstring home = platform::WideFromPath(platform::UserDataHome());
    if (!home.empty() && home.back() != L'/') home.push_back(L'/');
    return AppendLevels(std::move(home), {kProductFolder, kDataFolder});
}

std::wstring GetPublicAppIconsFolder() {
    // Not built with AppendLevels, which would end the path with a '/'.
    std::wstring path = GetDataRootFolder() + L"PublicAppIcons";
    platform::EnsurePrivateFolder(platform::FsPath(path));
    return path;
}

std::wstring GetDeviceIconsFolder(std::wstring_view serial) { return DeviceFolder(serial, {L"icons"}); }

std::wstring GetDeviceContactPhotoFolder(std::wstring_view serial) {
    return DeviceFolder(serial, {L"contacts", L"photo"});
}

std::wstring GetDeviceScreenshotFolder(std::wstring_view serial) {
    // The serial "?" is passed on as an empty one, which gives <data root>screenshot/.
    return DeviceFolder(serial == L"?" ? std::wstring_view() : serial, {L"screenshot"});
}

std::wstring GetDeviceThumbnailFolder(std::wstring_view serial) {
    return DeviceFolder(serial, {L"thumbnail"});
}

std::wstring GetDeviceFileFolder(std::wstring_view serial) { return DeviceFolder(serial, {L"file"}); }

std::wstring GetDeviceAlbumImageFolder(std::wstring_view serial) {
    return DeviceFolder(serial, {L"album_image"});
}

std::wstring GetDeviceIconsFolder(std::string_view serial) {
    // The converted text lives until the end of this statement, so a view of it stays valid during
    // the call.
    return GetDeviceIconsFolder(AnsiToUnicode(serial));
}
std::wstring GetDeviceContactPhotoFolder(std::string_view serial) {
    return GetDeviceContactPhotoFolder(AnsiToUnicode(serial));
}
std::wstring GetDeviceScreenshotFolder(std::string_view serial) {
    return GetDeviceScreenshotFolder(AnsiToUnicode(serial));
}
std::wstring GetDeviceThumbnailFolder(std::string_view serial) {
    return GetDeviceThumbnailFolder(AnsiToUnicode(serial));
}
std::wstring GetDeviceFileFolder(std::string_view serial) {
    return GetDeviceFileFolder(AnsiToUnicode(serial));
}
std::wstring GetDeviceAlbumImageFolder(std::string_view serial) {
    return GetDeviceAlbumImageFolder(AnsiToUnicode(serial));
}

}  // namespace kesto
