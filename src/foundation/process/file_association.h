#pragma once
// The file association through which the desktop opens the APK installer program for an .apk
// file: called with the icon value ("<program path>,0"), the description ("Kesto手机助手"), the
// extension (".apk"), the program path and the prog-id ("apkfile").

#include <filesystem>
#include <string>

namespace kesto {

// True when every value of the association already holds the wanted text (a missing value is
// never right). Nothing is written.
bool IsFileAssociated(const std::wstring& icon, const std::wstring& description, const std::wstring& extension,
                      const std::wstring& programPath, const std::wstring& progId);

// Writes each value that differs from the wanted text, and nothing when all are right. True when
// the association is in place afterwards; false (logged) when it cannot be expressed so that the
// desktop reads it back (a program path that is not UTF-8 or holds '%') or a file could not be
// written (a read-only mimeapps.list is left as it is).
bool SetFileAssociation(const std::wstring& icon, const std::wstring& description, const std::wstring& extension,
                        const std::wstring& programPath, const std::wstring& progId);

// The ".apk" association with the APK installer program `installer` ("KestoApkUtils"), as both
// programs write it: prog-id "apkfile", description "Kesto手机助手", and the installer's picture
// "skins/green/apkutils_icon.png" beside it as the desktop entry's icon (a program file is no
// icon a desktop can show). One definition, so that neither program takes the other's entry for
// a missing or different one.
std::filesystem::path ApkAssociationIcon(const std::filesystem::path& installer);
bool IsApkFileAssociated(const std::filesystem::path& installer);
bool SetApkFileAssociation(const std::filesystem::path& installer);

}  // namespace kesto
