#pragma once
// Driver package files in the program's driver folder, named "drv_<product>_<vendor>_<version>.<ext>".
// The phone gives the IDs and the assistant server the version and the package address, so every
// part is reduced to letters, digits, '.', '_' and '-' before it joins a file name; a part still
// holding ".." is refused, and so is an extension the installer does not know ("inf", "zip",
// "exe"). A name that passes always names a file directly inside the driver folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kesto::shell {

// `text` without the characters outside [A-Za-z0-9._-].
std::string ReduceToNameCharacters(std::string_view text);

// The extension a package address names: the text after its last '.' (the whole address when it
// holds none), reduced as above.
std::string PackageExtension(std::string_view url);

// Whether the address is an http or https one (the only ones the download takes).
bool IsHttpAddress(std::string_view url);

// "drv_<product>_<vendor>_<version>.<extension of url>" from the reduced parts; nullopt when a
// part holds ".." or the extension is not one the installer knows.
std::optional<std::string> DriverPackageName(std::string_view productId, std::string_view vendorId,
                                             std::string_view version, std::string_view url);

// folder/name when that stays directly inside the folder; nullopt otherwise.
std::optional<std::filesystem::path> PackagePathInFolder(const std::filesystem::path& folder, const std::string& name);

// The phone's package downloaded earlier: of the regular files named "drv_<product>_<vendor>_..."
// with a known extension, the last in sorted order. Empty when there is none.
std::string LastLocalPackage(const std::filesystem::path& folder, std::string_view productId,
                             std::string_view vendorId);

}  // namespace kesto::shell
