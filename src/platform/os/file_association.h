#pragma once
// The association of a file type with a program, the desktop way: a desktop entry
// "$XDG_DATA_HOME/applications/kesto-<prog-id>.desktop" that opens the program for the type's
// MIME type, and that entry as the type's default in "$XDG_CONFIG_HOME/mimeapps.list".
// Only the values that differ are written; every other line of mimeapps.list is kept.

#include <filesystem>
#include <string>
#include <vector>

namespace kesto::platform {

struct FileAssociation {
    std::string icon;         // UTF-8; a trailing ",<index>" resource number is dropped
    std::string description;  // UTF-8, the entry's Name
    std::string extension;    // ".apk"
    std::filesystem::path program;
    std::string progId;       // [A-Za-z0-9._-], names the desktop entry
};

// One value of the association as found and as wanted.
struct AssociationValue {
    std::string where;  // file and key, for the log
    std::string found;  // empty when missing
    std::string wanted;
    bool missing = true;
    bool matches() const { return !missing && found == wanted; }
};

// The MIME type of an extension ("" when the program knows none).
std::string MimeTypeOfExtension(const std::string& extension);
// The desktop entry's file name ("kesto-apkfile.desktop"); empty when the prog-id is not safe.
std::string DesktopEntryId(const std::string& progId);
// The Exec value that opens `program` for one file: the path quoted by the desktop-entry rules.
std::string DesktopExecLine(const std::filesystem::path& program);

// Reads every value of the association (nothing is written); empty when it cannot be expressed.
std::vector<AssociationValue> ReadAssociation(const FileAssociation& association);
// Writes the values that differ; returns how many files were written (0 when all was right or on
// failure; see the log).
int WriteAssociation(const FileAssociation& association);

}  // namespace kesto::platform
