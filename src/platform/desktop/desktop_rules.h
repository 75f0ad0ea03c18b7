#pragma once
// The rules of the desktop services that do not need a desktop: reading file-dialog filters,
// patterns that ignore letter case, the default extension, the desktop folder and what the
// default application is given.

#include <string>
#include <string_view>
#include <vector>

namespace kesto::platform {

// One filter of a file dialog.
struct FileFilter {
    std::wstring name;
    std::vector<std::wstring> patterns;  // "*.csv"
    bool operator==(const FileFilter&) const = default;
};

// "CSV 文件 (*.csv)|*.csv|所有文件|*.*||": name and pattern list pairs separated by "|", patterns
// by ";". An empty name or an unpaired name ends the list.
std::vector<FileFilter> ParseFileFilters(std::wstring_view filters);

// "*.csv" -> "*.[cC][sS][vV]": the desktop's patterns compare letters exactly.
std::wstring CaseInsensitivePattern(std::wstring_view pattern);

// The chosen path with ".extension" added when its file name has no extension.
std::wstring WithDefaultExtension(const std::wstring& path, std::wstring_view extension);

// The desktop (or pictures) folder when it is an existing folder, else the home folder.
std::wstring ChooseDesktopFolder(const std::wstring& desktop, const std::wstring& home);

// What the default application is given: an address with a scheme as it stands, an absolute path
// as a file address; empty for anything else (a relative path, an option-like text).
std::string DefaultHandlerArgument(const std::wstring& uriOrPath);

}  // namespace kesto::platform
