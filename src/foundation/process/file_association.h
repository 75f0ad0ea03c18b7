#pragma once
// The file association through which the desktop opens the APK installer program for an .apk
// file: called with the icon value ("<program path>,0"), the description ("Kesto手机助手"), the
// extension (".apk"), the program path and the prog-id ("apkfile").

#include <string>

namespace kesto {

// True when every value of the association already holds the wanted text (a missing value is
// never right). Nothing is written.
bool IsFileAssociated(const std::wstring& icon, const std::wstring& description, const std::wstring& extension,
                      const std::wstring& programPath, const std::wstring& progId);

// Writes each value that differs from the wanted text, and nothing when all are right.
void SetFileAssociation(const std::wstring& icon, const std::wstring& description, const std::wstring& extension,
                        const std::wstring& programPath, const std::wstring& progId);

}  // namespace kesto
