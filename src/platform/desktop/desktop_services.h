#pragma once
// What the program asks of the desktop: choosing files and folders, the desktop folder, opening a
// file or address with its default application or one the user picks, and showing a file in its
// folder. Dialogs are modal over their owner window (the UI loop keeps running); opening never
// waits for the application it starts. The program uses the installed services (Desktop()); tests
// install a fake with SetDesktopServices.

#include "platform/ui/ui_types.h"

#include <optional>
#include <string>
#include <vector>

namespace kesto::platform {

struct OpenFileRequest {
    std::wstring title;    // empty: the desktop's own ("打开")
    std::wstring folder;   // where the dialog starts (empty: the user's home folder)
    std::wstring filters;  // "name|pattern;pattern|name|pattern||"
    bool many = false;     // several files may be chosen
};

struct SaveFileRequest {
    std::wstring title;             // empty: the desktop's own ("另存为")
    std::wstring folder;            // where the dialog starts (empty: the user's home folder)
    std::wstring defaultName;       // proposed file name
    std::wstring defaultExtension;  // added when the chosen name has none ("csv", no dot)
    std::wstring filters;
    bool askOverwrite = true;       // an existing file is replaced only after a question
};

struct FolderChoice {
    enum Outcome { kCancelled, kChosen, kNoFileSystemPath } outcome = kCancelled;
    std::wstring path;  // kChosen only
};

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // The chosen files; none when the user cancelled.
    virtual std::vector<std::wstring> OpenFiles(DuiLib::HWND owner, const OpenFileRequest& request) = 0;
    virtual std::optional<std::wstring> SaveFile(DuiLib::HWND owner, const SaveFileRequest& request) = 0;
    // A place without a path of the file system (a network share seen through the desktop)
    // answers kNoFileSystemPath.
    virtual FolderChoice PickFolder(DuiLib::HWND owner, const std::wstring& title) = 0;
    // The user's desktop folder when it exists, else the home folder.
    virtual std::wstring DesktopFolder() = 0;
    // The user's pictures folder when it exists, else the home folder.
    virtual std::wstring PicturesFolder() = 0;
    // Hands an address or a file (absolute path) to the desktop's default application; false when
    // nothing could be started.
    virtual bool Open(const std::wstring& uriOrPath) = 0;
    // Lets the user pick the application that opens the file.
    virtual bool OpenWith(DuiLib::HWND owner, const std::wstring& path) = 0;
    // Shows the file selected in its folder (the folder alone where the desktop cannot select).
    virtual bool RevealInFolder(const std::wstring& path) = 0;
};

// The installed services, else the desktop's own (GTK and GIO).
DesktopServices& Desktop();
// Installs services (null puts the desktop's own back). Not owned; install before use.
void SetDesktopServices(DesktopServices* services);

}  // namespace kesto::platform
