/*
 * Checks that a driver package is an .inf file inside the driver folder and lists the hardware it
 * names. Both package entry points go through CheckPackage, which tests the path first, then reads
 * the file with a size limit and passes its bytes to ReadInfHardwareIds. That parser decodes the
 * text, groups its lines by section and follows the manufacturer section to the model sections.
 * The driver folder is the only shared state; it can be overridden, and a mutex guards it.
 */
#include "platform/driver/driver_package.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/os/encoding.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"

namespace fs = std::filesystem;

namespace kesto::platform::driver {
namespace {

constexpr std::size_t kMaxInfBytes = 4 * 1024 * 1024;

std::mutex& FolderMutex() {
    static std::mutex mutex;
    return mutex;
}
// Reach this only with FolderMutex held. An empty optional means that the default folder applies.
std::optional<fs::path>& FolderOverride() {
    static std::optional<fs::path> folder;
    return folder;
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through untouched
// and the locale plays no part.
std::string Lower(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string Unquote(std::string text) {
    text = Trim(text);
    // The size test keeps a lone quote from counting as both ends. One pair is removed, and spaces
    // inside it stay.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

// Drops a ';' comment that is not inside double quotes.
std::string StripComment(const std::string& line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ';' && !quoted) return line.substr(0, i);
    }
    return line;
}

// Commas inside quotes do not split. Empty fields are kept so that positions hold: "a,,b" gives
// "a", "" and "b", and an empty text gives one empty field.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            parts.push_back(Unquote(part));
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    parts.push_back(Unquote(part));
    return parts;
}

std::string ToUtf8Text(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xff && static_cast<unsigned char>(bytes[1]) == 0xfe) {
        std::u16string units;
        // After the FF FE mark the text is little-endian UTF-16: bytes 41 00 become 0x0041. An odd
        // byte at the end is ignored.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        return EncodeFromWide(U16ToWide(units), Charset::Utf8);
    }
    // The UTF-8 mark has to go, or the first line would not start with "[" and its section would
    // be missed.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    return bytes;
}

// The checks run from cheap to costly, and the first that fails sets the error and returns. The
// file is opened only after its path has passed.
DriverPackageResult CheckPackage(const fs::path& inf) {
    DriverPackageResult result;
    if (inf.empty()) {
        result.error = "no driver package given";
        return result;
    }
    if (Lower(inf.extension().string()) != ".inf") {
        result.error = "the driver package is not an .inf file: " + inf.string();
        return result;
    }
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(DriverFolder(), ec);
    // Links and ".." are resolved before the comparison, so the folder test below works on the
    // real location rather than on the spelling of the path.
    const fs::path real = fs::weakly_canonical(fs::absolute(inf, ec), ec);
    if (ec || real.empty()) {
        result.error = "the driver package path cannot be resolved: " + inf.string();
        return result;
    }
    // With the folder "/d", "/d/x/a.inf" gives "x/a.inf" and passes, while "/a.inf" gives
    // "../a.inf" and is refused.
    const auto rel = real.lexically_relative(folder);
    if (folder.empty() || rel.empty() || *rel.begin() == "..") {
        result.error = "the driver package is outside the driver folder: " + inf.string();
        return result;
    }
    // symlink_status looks at the given name itself, so a link is refused even when its target is
    // a regular file inside the folder.
    if (!fs::is_regular_file(fs::symlink_status(inf, ec)) || !fs::is_regular_file(real, ec)) {
        result.error = "the driver package is not a regular file: " + inf.string();
        return result;
    }
    FileRefusal refusal = FileRefusal::kNone;
    const std::optional<std::string> text =
        ReadRegularFile(real, kMaxInfBytes, LinkAtName::kRefuse, &refusal);
    if (!text) {
        result.error = (refusal == FileRefusal::kTooLarge ? "the driver package is too large or unreadable: "
                                                          : "the driver package cannot be read: ") +
                       inf.string();
        return result;
    }
    result.hardwareIds = ReadInfHardwareIds(*text);
    if (result.hardwareIds.empty()) {
        result.error = "the driver package names no hardware: " + inf.string();
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace

// Returns a copy, so the caller can use the path after the lock is released.
fs::path DriverFolder() {
    std::lock_guard lock(FolderMutex());
    if (FolderOverride()) return *FolderOverride();
    return ProgramDirectory() / "driverfile";
}

void SetDriverFolder(const fs::path& folder) {
    std::lock_guard lock(FolderMutex());
    if (folder.empty()) FolderOverride().reset();
    else FolderOverride() = folder;
}

// For "[Manufacturer]" with "%M%=Acme,NTamd64", the sections "acme" and "acme.ntamd64" are
// searched. A line "%D%=Inst,USB\VID_1234" there yields "USB\VID_1234". A file without a
// manufacturer section yields nothing.
std::vector<std::string> ReadInfHardwareIds(const std::string& bytes) {
    // Sections by lower-case name, each a list of (key, value) lines.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections;
    std::istringstream lines(ToUtf8Text(bytes));
    std::string line;
    std::string current;
    while (std::getline(lines, line)) {
        line = Trim(StripComment(line));
        if (line.empty()) continue;
        if (line.front() == '[') {
            const auto end = line.find(']');
            // A header without "]" sends its lines to the section with the empty name, as do lines
            // before the first header; the search below never asks for that name. Sections that
            // repeat a name are merged.
            current = end == std::string::npos ? std::string() : Lower(Trim(line.substr(1, end - 1)));
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) sections[current].emplace_back(std::string(), line);
        else sections[current].emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
    std::vector<std::string> ids;
    auto manufacturer = sections.find("manufacturer");
    if (manufacturer == sections.end()) return ids;
    for (const auto& [key, value] : manufacturer->second) {
        const auto parts = SplitCommas(value);
        if (parts.empty() || parts[0].empty()) continue;
        const std::string models = Lower(parts[0]);
        std::vector<std::string> names{models};
        for (std::size_t i = 1; i < parts.size(); ++i) {
            // Each further field is a suffix of the section name. All of them are searched,
            // whatever system the program runs on.
            if (!parts[i].empty()) names.push_back(models + "." + Lower(parts[i]));
        }
        for (const auto& name : names) {
            auto section = sections.find(name);
            if (section == sections.end()) continue;
            for (const auto& entry : section->second) {
                const auto fields = SplitCommas(entry.second);
                // Field 0 is the install section and field 1 the hardware ID; fields after that
                // are not collected.
                if (fields.size() < 2 || fields[1].empty()) continue;
                // Repeats are dropped by exact comparison, so IDs that differ only in letter case
                // both stay, in the order found.
                if (std::find(ids.begin(), ids.end(), fields[1]) == ids.end()) ids.push_back(fields[1]);
            }
        }
    }
    return ids;
}

DriverPackageResult PreinstallDriverPackage(const fs::path& inf) { return CheckPackage(inf); }

DriverPackageResult InstallDriverPackage(const fs::path& inf) {
    DriverPackageResult result = CheckPackage(inf);
    result.needRestart = false;
    return result;
}

}  // namespace kesto::platform::driver
