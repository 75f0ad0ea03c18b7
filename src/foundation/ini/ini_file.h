#pragma once
// Reading values from INI files (the driver list and the settings files in the program folder).
//
// The rules are those the files were written for: sections and keys match without regard to
// ASCII case, lines and values are trimmed, one pair of matching double or single quotes around a
// value is removed, lines starting with ';' are comments, and the first occurrence of a section
// and of a key inside it wins. The file is read on every call, so changes are seen at once.
//
// Files may be UTF-8 (with or without a byte order mark), UTF-16LE with its mark, or narrow
// "ANSI" text (GB18030).

#include <memory>
#include <string>
#include <string_view>

class CIni {
public:
    explicit CIni(std::wstring_view path);
    virtual ~CIni();

    // A new buffer holding the value; an absent file, section or key gives an empty text. A null
    // section or key gives an empty text without reading the file.
    std::unique_ptr<wchar_t[]> ReadString(const wchar_t* section, const wchar_t* key) const;
    // The same value as a string.
    std::wstring GetString(const wchar_t* section, const wchar_t* key) const;

private:
    std::wstring path_;
};
