#include "platform/os/file_association.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/os/folders.h"

namespace kesto::platform {
namespace {

namespace fs = std::filesystem;

const char* const kDesktopGroup = "[Desktop Entry]";
const char* const kDefaultsGroup = "[Default Applications]";

struct KnownType {
    const char* extension;
    const char* mimeType;
};
constexpr KnownType kKnownTypes[] = {{".apk", "application/vnd.android.package-archive"}};

fs::path ConfigHome() {
    const char* value = std::getenv("XDG_CONFIG_HOME");
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / ".config";
}

fs::path DesktopEntryPath(const FileAssociation& a) {
    return UserDataHome() / "applications" / DesktopEntryId(a.progId);
}
fs::path MimeAppsPath() { return ConfigHome() / "mimeapps.list"; }

// The escapes of a key-file string value.
std::string EscapeValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string WithoutIconIndex(const std::string& icon) {
    auto comma = icon.rfind(',');
    if (comma == std::string::npos || comma + 1 == icon.size()) return icon;
    bool digits = std::all_of(icon.begin() + static_cast<long>(comma) + 1, icon.end(),
                              [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
    return digits ? icon.substr(0, comma) : icon;
}

std::vector<std::pair<std::string, std::string>> WantedEntry(const FileAssociation& a) {
    return {{"Type", "Application"},
            {"Name", EscapeValue(a.description)},
            {"Icon", EscapeValue(WithoutIconIndex(a.icon))},
            {"Exec", DesktopExecLine(a.program)},
            {"MimeType", MimeTypeOfExtension(a.extension) + ";"},
            {"NoDisplay", "true"},
            {"Terminal", "false"}};
}

std::string DesktopEntryText(const FileAssociation& a) {
    std::string text = std::string(kDesktopGroup) + "\n";
    for (const auto& [key, value] : WantedEntry(a)) text += key + "=" + value + "\n";
    return text;
}

std::optional<std::string> ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The raw value of `key` in `group` (first occurrence); nullopt when absent.
std::optional<std::string> FindValue(const std::vector<std::string>& lines, const std::string& group,
                                     const std::string& key) {
    bool inGroup = false;
    for (const std::string& raw : lines) {
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inGroup = line == group;
            continue;
        }
        auto eq = line.find('=');
        if (inGroup && eq != std::string::npos && Trim(line.substr(0, eq)) == key) return Trim(line.substr(eq + 1));
    }
    return std::nullopt;
}

std::string FirstListItem(const std::string& list) { return list.substr(0, list.find(';')); }

// Replaces the file's content through a temporary file in the same folder and a rename.
bool ReplaceFile(const fs::path& file, const std::string& text) {
    std::error_code error;
    fs::path target = fs::weakly_canonical(file, error);
    if (error) target = file;
    fs::create_directories(target.parent_path(), error);
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = std::rename(pattern.c_str(), target.c_str()) == 0;
    if (!ok) unlink(pattern.c_str());
    return ok;
}

// mimeapps.list with `mimeType` defaulting to `id` first; every other line kept.
std::string WithDefault(const std::vector<std::string>& lines, const std::string& mimeType, const std::string& id) {
    std::vector<std::string> out;
    bool inGroup = false, sawGroup = false, done = false;
    for (const std::string& raw : lines) {
        const std::string line = Trim(raw);
        if (!line.empty() && line[0] == '[') {
            if (inGroup && !done) {
                out.push_back(mimeType + "=" + id + ";");
                done = true;
            }
            inGroup = line == kDefaultsGroup;
            sawGroup = sawGroup || inGroup;
            out.push_back(raw);
            continue;
        }
        auto eq = line.find('=');
        if (inGroup && !done && eq != std::string::npos && Trim(line.substr(0, eq)) == mimeType) {
            std::string value = id + ";";
            std::istringstream items(Trim(line.substr(eq + 1)));
            for (std::string item; std::getline(items, item, ';');)
                if (!item.empty() && item != id) value += item + ";";
            out.push_back(mimeType + "=" + value);
            done = true;
            continue;
        }
        out.push_back(raw);
    }
    if (!done) {
        if (!sawGroup) {
            if (!out.empty() && !Trim(out.back()).empty()) out.push_back("");
            out.push_back(kDefaultsGroup);
        }
        out.push_back(mimeType + "=" + id + ";");
    }
    std::string text;
    for (const std::string& line : out) text += line + "\n";
    return text;
}

}  // namespace

std::string MimeTypeOfExtension(const std::string& extension) {
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const KnownType& type : kKnownTypes)
        if (lower == type.extension) return type.mimeType;
    return {};
}

std::string DesktopEntryId(const std::string& progId) {
    if (progId.empty() || progId[0] == '.') return {};
    for (unsigned char c : progId)
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return {};
    return "kesto-" + progId + ".desktop";
}

std::string DesktopExecLine(const fs::path& program) {
    // Quoted as a whole; inside the quotes '"', '`', '$' and '\' take a backslash, '%' is doubled
    // (it starts field codes). Then the key file's own escaping doubles every backslash again.
    std::string quoted = "\"";
    for (char c : program.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += "\" %f";
    return EscapeValue(quoted);
}

std::vector<AssociationValue> ReadAssociation(const FileAssociation& a) {
    const std::string id = DesktopEntryId(a.progId);
    const std::string mimeType = MimeTypeOfExtension(a.extension);
    if (id.empty() || mimeType.empty()) return {};

    std::vector<AssociationValue> values;
    const fs::path entryPath = DesktopEntryPath(a);
    const auto entryLines = SplitLines(ReadText(entryPath).value_or(""));
    for (const auto& [key, wanted] : WantedEntry(a)) {
        AssociationValue value{entryPath.string() + " " + key, "", wanted};
        if (auto found = FindValue(entryLines, kDesktopGroup, key)) {
            value.found = *found;
            value.missing = false;
        }
        values.push_back(value);
    }
    const fs::path mimeApps = MimeAppsPath();
    AssociationValue defaultValue{mimeApps.string() + " " + mimeType, "", id};
    if (auto found = FindValue(SplitLines(ReadText(mimeApps).value_or("")), kDefaultsGroup, mimeType)) {
        defaultValue.found = FirstListItem(*found);
        defaultValue.missing = false;
    }
    values.push_back(defaultValue);
    return values;
}

int WriteAssociation(const FileAssociation& a) {
    const auto values = ReadAssociation(a);
    if (values.empty()) return 0;
    int written = 0;
    const bool entryRight =
        std::all_of(values.begin(), values.end() - 1, [](const AssociationValue& v) { return v.matches(); });
    if (!entryRight && ReplaceFile(DesktopEntryPath(a), DesktopEntryText(a))) ++written;
    if (!values.back().matches()) {
        const auto lines = SplitLines(ReadText(MimeAppsPath()).value_or(""));
        if (ReplaceFile(MimeAppsPath(), WithDefault(lines, MimeTypeOfExtension(a.extension), DesktopEntryId(a.progId))))
            ++written;
    }
    return written;
}

}  // namespace kesto::platform
