/*
 * Builds driver package names from outside text, and finds such files again in a folder.
 * DriverPackageName and LastLocalPackage reduce the IDs in the same way and use the same prefix,
 * so a file stored under a built name is found later by the same IDs. PackagePathInFolder checks a
 * finished name on its own and does not rely on how it was made.
 */
#include "shell/dialogs/driver_package_name.h"

#include <algorithm>
#include <array>
#include <vector>

namespace fs = std::filesystem;

namespace kesto::shell {
namespace {

constexpr std::array<std::string_view, 3> kKnownExtensions{"inf", "zip", "exe"};

bool IsNameCharacter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

bool HasDoubleDot(std::string_view part) { return part.find("..") != std::string_view::npos; }

// The match is exact and case counts: "zip" is known, "ZIP" is not.
bool IsKnownExtension(std::string_view extension) {
    return std::find(kKnownExtensions.begin(), kKnownExtensions.end(), extension) != kKnownExtensions.end();
}

// Folds only the ASCII letters A to Z, so the result does not depend on the locale.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
        if (lower(text[i]) != lower(prefix[i])) return false;
    }
    return true;
}

}  // namespace

std::string ReduceToNameCharacters(std::string_view text) {
    std::string reduced;
    reduced.reserve(text.size());
    for (char c : text)
        if (IsNameCharacter(static_cast<unsigned char>(c))) reduced.push_back(c);
    return reduced;
}

std::string PackageExtension(std::string_view url) {
    // Everything after the last dot counts, a query string included: "a.zip?v=1" gives "zipv1",
    // which IsKnownExtension then refuses.
    const auto dot = url.rfind('.');
    return ReduceToNameCharacters(dot == std::string_view::npos ? url : url.substr(dot + 1));
}

bool IsHttpAddress(std::string_view url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

std::optional<std::string> DriverPackageName(std::string_view productId, std::string_view vendorId,
                                             std::string_view version, std::string_view url) {
    const std::string parts[] = {ReduceToNameCharacters(productId), ReduceToNameCharacters(vendorId),
                                 ReduceToNameCharacters(version)};
    const std::string extension = PackageExtension(url);
    if (!IsKnownExtension(extension)) return std::nullopt;
    // Checked after the reduction, because dropping characters can bring two dots together:
    // "1./.2" becomes "1..2".
    if (std::any_of(std::begin(parts), std::end(parts), [](const std::string& p) { return HasDoubleDot(p); }))
        return std::nullopt;
    // For example, product "12ab", vendor "34cd", version "1.0" and an address ending in "a.zip"
    // give "drv_12ab_34cd_1.0.zip".
    return "drv_" + parts[0] + "_" + parts[1] + "_" + parts[2] + "." + extension;
}

std::optional<fs::path> PackagePathInFolder(const fs::path& folder, const std::string& name) {
    fs::path base = folder.lexically_normal();
    if (!base.has_filename()) base = base.parent_path();  // "driverfile/" names the folder too
    const fs::path path = (base / name).lexically_normal();
    // The parent test refuses "..", and also "sub/x", whose parent is base/sub. The file name test
    // catches "sub/../x", which normalizes to base/x and so has the right parent but is not the
    // name given.
    if (name.empty() || path.parent_path() != base || path.filename() != name) return std::nullopt;
    return path;
}

std::string LastLocalPackage(const fs::path& folder, std::string_view productId, std::string_view vendorId) {
    const std::string prefix =
        "drv_" + ReduceToNameCharacters(productId) + "_" + ReduceToNameCharacters(vendorId) + "_";
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened sets ec and gives an empty result; an error while stepping on
    // ends the search with the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0 && IsKnownExtension(PackageExtension(name))) names.push_back(name);
    }
    if (names.empty()) return {};
    // All names share the prefix, so the version text decides, compared character by character:
    // "1.3" wins over "1.2".
    return *std::max_element(names.begin(), names.end());
}

}  // namespace kesto::shell
