#pragma once
// Pieces the picture, video and music pages share: posting to the main window as a file-list
// updater, the reply processors of a list page, and the waiting animation over the list.

#include <cstdint>

#include "phonedata/files/file_updaters.h"
#include "platform/ui/UIlib.h"

namespace kesto::phonedata {
class CFileRestoreProcessor;
}

namespace kesto::pages {

class RegisteredProcessors;

// A file-list updater whose posts go to the main window.
class MainWindowUpdater : public kesto::phonedata::IFileListUpdater {
public:
    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override;
    void PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) override;

protected:
    ~MainWindowUpdater() = default;
};

// The list replies of `listSubcmd` on the file channel, the delete answers (0x30) on
// `deleteChannel`, and the import's restore processor (returned) for `page`.
kesto::phonedata::CFileRestoreProcessor* RegisterListPageProcessors(RegisteredProcessors& processors,
                                                                    kesto::phonedata::IFileListUpdater* page,
                                                                    int32_t listSubcmd, const char* deleteChannel);

// Asks "是否确认删除选中选项？" modally over `owner`; true only for yes.
bool AskToDelete(DuiLib::HWND owner);

// Shows the waiting animation as a `side` × `side` square centred over `list` (or hides it), and
// turns the list's mouse input off while it shows.
void ShowWaitingOver(DuiLib::CControlUI* waiting, DuiLib::CContainerUI* list, bool show, int side = 48);

}  // namespace kesto::pages
