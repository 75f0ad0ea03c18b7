#pragma once
// The program folder and the per-user data folders.
//
// Per-user data lives under $XDG_DATA_HOME/KestoPCAssistant/P2/ (default ~/.local/share). Every
// missing level is created with mode 0700; creation failures are not reported (a later file
// operation in the missing folder fails and reports). A phone serial becomes one safe path
// component (platform::SafePathComponent), so no serial can lead outside the data root. An empty
// serial adds no level.

#include <string>
#include <string_view>

namespace kesto {

// The program folder: the folder of the running executable, ending with '/'.
class AppConfig {
public:
    AppConfig();
    virtual ~AppConfig();

    std::wstring appDirectory;
};

// <data home>/KestoPCAssistant/P2/ (always ends with '/').
std::wstring GetDataRootFolder();

// <data root>PublicAppIcons (no trailing '/').
std::wstring GetPublicAppIconsFolder();

// <data root><serial>/icons/
std::wstring GetDeviceIconsFolder(std::wstring_view serial);
// <data root><serial>/contacts/photo/
std::wstring GetDeviceContactPhotoFolder(std::wstring_view serial);
// <data root><serial>/screenshot/, the serial level left out when the serial is "?".
std::wstring GetDeviceScreenshotFolder(std::wstring_view serial);
// <data root><serial>/thumbnail/
std::wstring GetDeviceThumbnailFolder(std::wstring_view serial);
// <data root><serial>/file/
std::wstring GetDeviceFileFolder(std::wstring_view serial);
// <data root><serial>/album_image/
std::wstring GetDeviceAlbumImageFolder(std::wstring_view serial);

// The same for a serial held as narrow ANSI text.
std::wstring GetDeviceIconsFolder(std::string_view serial);
std::wstring GetDeviceContactPhotoFolder(std::string_view serial);
std::wstring GetDeviceScreenshotFolder(std::string_view serial);
std::wstring GetDeviceThumbnailFolder(std::string_view serial);
std::wstring GetDeviceFileFolder(std::string_view serial);
std::wstring GetDeviceAlbumImageFolder(std::string_view serial);

}  // namespace kesto
