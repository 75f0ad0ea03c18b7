#pragma once
// The desktop services of a GTK desktop: GTK's file chooser and application chooser, GIO's
// "gio open" (started with an argument vector) for default applications, and the file manager's
// ShowItems call on the session bus to show a file in its folder.

#include "platform/desktop/desktop_services.h"

namespace kesto::platform {

class GtkDesktopServices final : public DesktopServices {
public:
    std::vector<std::wstring> OpenFiles(DuiLib::HWND owner, const OpenFileRequest& request) override;
    std::optional<std::wstring> SaveFile(DuiLib::HWND owner, const SaveFileRequest& request) override;
    FolderChoice PickFolder(DuiLib::HWND owner, const std::wstring& title) override;
    std::wstring DesktopFolder() override;
    std::wstring PicturesFolder() override;
    bool Open(const std::wstring& uriOrPath) override;
    bool OpenWith(DuiLib::HWND owner, const std::wstring& path) override;
    bool RevealInFolder(const std::wstring& path) override;
};

}  // namespace kesto::platform
