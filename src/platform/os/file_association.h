#pragma once
// The association of a file type with a program, the desktop way: a desktop entry
// "$XDG_DATA_HOME/applications/kesto-<prog-id>.desktop" that opens the program for the type's
// MIME type, and that entry as the type's default in "$XDG_CONFIG_HOME/mimeapps.list".
// Only the values that differ are written; every other line of mimeapps.list is kept. Both files
// are read as the desktop (GLib's key file) reads them: a group given twice is one group, and of a
// key given twice the last value counts.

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

// Why the association cannot be expressed so that the desktop reads it back (an unknown type, an
// unsafe prog-id, a program path that is not UTF-8 or holds '%'); empty when it can.
std::string AssociationProblem(const FileAssociation& association);
// Reads every value of the association (nothing is written); empty when it cannot be expressed.
std::vector<AssociationValue> ReadAssociation(const FileAssociation& association);

struct AssociationWrite {
    int written = 0;       // files written
    bool inPlace = false;  // every value holds the wanted text now
    std::string problem;   // why not, for the log
};
// Writes the values that differ. An existing file keeps its mode and its other names (hard links);
// a read-only one is left alone, and the association is then not in place.
AssociationWrite WriteAssociation(const FileAssociation& association);

}  // namespace kesto::platform
