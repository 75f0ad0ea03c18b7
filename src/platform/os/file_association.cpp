#include "platform/os/file_association.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/os/files.h"
#include "platform/os/folders.h"

namespace kesto::platform {
namespace {

namespace fs = std::filesystem;

const char* const kDesktopGroup = "Desktop Entry";
const char* const kDefaultsGroup = "Default Applications";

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
    std::string text = "[" + std::string(kDesktopGroup) + "]\n";
    for (const auto& [key, value] : WantedEntry(a)) text += key + "=" + value + "\n";
    return text;
}

std::optional<std::string> ReadText(const fs::path& file) {
    return ReadRegularFile(file, kMaxSettingsFileBytes, LinkAtName::kFollow);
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

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One line of a key file as the desktop's reader (GLib's key file) takes it: blanks before the
// line dropped; "[name]" with only blanks after it is a group; "key = value" a value (blanks at the
// end of the key and at the start of the value dropped, the rest of the value kept).
struct KeyFileLine {
    enum Kind { kOther, kGroup, kValue } kind = kOther;
    std::string name;  // the group or the key
    std::string value;
};

KeyFileLine ParseKeyFileLine(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = 0;
    while (start < line.size() && IsAsciiSpace(line[start])) ++start;
    const std::string_view text = std::string_view(line).substr(start);
    KeyFileLine parsed;
    if (text.empty() || text[0] == '#') return parsed;
    if (text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return parsed;
        if (text.find_first_not_of(" \t", close + 1) != std::string_view::npos) return parsed;
        parsed.kind = KeyFileLine::kGroup;
        parsed.name = std::string(text.substr(1, close - 1));
        return parsed;
    }
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) return parsed;
    size_t keyEnd = eq;
    while (keyEnd > 0 && IsAsciiSpace(text[keyEnd - 1])) --keyEnd;
    size_t valueStart = eq + 1;
    while (valueStart < text.size() && IsAsciiSpace(text[valueStart])) ++valueStart;
    parsed.kind = KeyFileLine::kValue;
    parsed.name = std::string(text.substr(0, keyEnd));
    parsed.value = std::string(text.substr(valueStart));
    return parsed;
}

// The value of `key` in `group` as the desktop reads it: a group given twice is one group, and of
// a key given twice the last value counts. nullopt when absent.
std::optional<std::string> FindValue(const std::vector<std::string>& lines, const std::string& group,
                                     const std::string& key) {
    bool inGroup = false;
    std::optional<std::string> found;
    for (const std::string& raw : lines) {
        const KeyFileLine line = ParseKeyFileLine(raw);
        if (line.kind == KeyFileLine::kGroup) inGroup = line.name == group;
        else if (line.kind == KeyFileLine::kValue && inGroup && line.name == key) found = line.value;
    }
    return found;
}

std::string FirstListItem(const std::string& list) { return list.substr(0, list.find(';')); }

// Whether the user has made `file` read-only for us: its owner's write bit when it is ours (root
// passes every access check), else the access check.
bool IsReadOnly(const fs::path& file, const struct stat& info) {
    if (info.st_uid == geteuid()) return (info.st_mode & S_IWUSR) == 0;
    return access(file.c_str(), W_OK) != 0;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Rewrites a file that has other names (hard links) where it is, so that every name keeps seeing it.
bool RewriteInPlace(const fs::path& file, const std::string& text) {
    const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text) && ftruncate(fd, static_cast<off_t>(text.size())) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    return ok;
}

// Replaces the file's content through a temporary file in the same folder and a rename (a link is
// followed). An existing file keeps its mode and its other names (one with several is rewritten
// where it is); a read-only one is left alone. `problem` tells why it was not written.
bool ReplaceFile(const fs::path& file, const std::string& text, std::string& problem) {
    std::error_code error;
    fs::path target = fs::weakly_canonical(file, error);
    if (error) target = file;
    mode_t mode = 0644;
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            problem = target.string() + " is not a regular file";
            return false;
        }
        if (IsReadOnly(target, info)) {
            problem = target.string() + " is read-only: left as it is";
            return false;
        }
        if (info.st_nlink > 1) {
            if (RewriteInPlace(target, text)) return true;
            problem = target.string() + " could not be rewritten";
            return false;
        }
        mode = info.st_mode & 07777;
    }
    fs::create_directories(target.parent_path(), error);
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(pattern.data());
    bool ok = fd >= 0;
    if (ok) {
        ok = WriteAll(fd, text) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
        ok = close(fd) == 0 && ok;
        if (ok) ok = std::rename(pattern.c_str(), target.c_str()) == 0;
        if (!ok) unlink(pattern.c_str());
    }
    if (!ok) problem = target.string() + " could not be written";
    return ok;
}

// Strict UTF-8 (no overlong forms, no surrogates), as the desktop's reader wants a string value.
bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        unsigned min = 0, code = 0;
        if (c < 0x80) length = 1, code = c;
        else if ((c & 0xE0) == 0xC0) length = 2, code = c & 0x1F, min = 0x80;
        else if ((c & 0xF0) == 0xE0) length = 3, code = c & 0x0F, min = 0x800;
        else if ((c & 0xF8) == 0xF0) length = 4, code = c & 0x07, min = 0x10000;
        else return false;
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// mimeapps.list with `mimeType` defaulting to `id` first; every other line kept. Every line of
// the type in every "[Default Applications]" group is set, so that readers which take the first
// of a key given twice agree with the desktop's, which takes the last.
std::string WithDefault(const std::vector<std::string>& lines, const std::string& mimeType, const std::string& id) {
    std::vector<std::string> out;
    bool inGroup = false, set = false;
    std::optional<size_t> groupEnd;  // where a missing line goes: the end of the first group
    for (const std::string& raw : lines) {
        const KeyFileLine line = ParseKeyFileLine(raw);
        if (line.kind == KeyFileLine::kGroup) {
            if (inGroup && !groupEnd) groupEnd = out.size();
            inGroup = line.name == kDefaultsGroup;
        } else if (line.kind == KeyFileLine::kValue && inGroup && line.name == mimeType) {
            std::string value = id + ";";
            std::istringstream items(line.value);
            for (std::string item; std::getline(items, item, ';');)
                if (!item.empty() && item != id) value += item + ";";
            out.push_back(mimeType + "=" + value);
            set = true;
            continue;
        }
        out.push_back(raw);
    }
    if (inGroup && !groupEnd) groupEnd = out.size();
    if (!set) {
        if (groupEnd) {
            out.insert(out.begin() + static_cast<long>(*groupEnd), mimeType + "=" + id + ";");
        } else {
            if (!out.empty() && !Trim(out.back()).empty()) out.push_back("");
            out.push_back("[" + std::string(kDefaultsGroup) + "]");
            out.push_back(mimeType + "=" + id + ";");
        }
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

std::string AssociationProblem(const FileAssociation& a) {
    if (MimeTypeOfExtension(a.extension).empty()) return "no MIME type known for " + a.extension;
    if (DesktopEntryId(a.progId).empty()) return "prog-id " + a.progId + " names no desktop entry";
    const std::string program = a.program.string();
    // The desktop reads only UTF-8 values, and expands '%' in Exec even inside quotes while it
    // looks the program up unexpanded: no Exec line names such a program both ways.
    if (!IsUtf8(program)) return "the program path is not UTF-8: " + program;
    if (program.find('%') != std::string::npos) return "the program path holds '%': " + program;
    if (!IsUtf8(a.icon) || !IsUtf8(a.description)) return "the icon or the description is not UTF-8";
    return {};
}

std::vector<AssociationValue> ReadAssociation(const FileAssociation& a) {
    if (!AssociationProblem(a).empty()) return {};
    const std::string id = DesktopEntryId(a.progId);
    const std::string mimeType = MimeTypeOfExtension(a.extension);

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

AssociationWrite WriteAssociation(const FileAssociation& a) {
    AssociationWrite result;
    result.problem = AssociationProblem(a);
    if (!result.problem.empty()) return result;
    const auto values = ReadAssociation(a);
    const bool entryRight =
        std::all_of(values.begin(), values.end() - 1, [](const AssociationValue& v) { return v.matches(); });
    bool ok = true;
    if (!entryRight) {
        if (ReplaceFile(DesktopEntryPath(a), DesktopEntryText(a), result.problem)) ++result.written;
        else ok = false;
    }
    if (ok && !values.back().matches()) {
        const auto lines = SplitLines(ReadText(MimeAppsPath()).value_or(""));
        if (ReplaceFile(MimeAppsPath(), WithDefault(lines, MimeTypeOfExtension(a.extension), DesktopEntryId(a.progId)),
                        result.problem))
            ++result.written;
        else ok = false;
    }
    result.inPlace = ok;
    return result;
}

}  // namespace kesto::platform
