#pragma once
// The message boxes of the downloaded tabs, shown modally over the tab's window.

#include "platform/ui/UIlib.h"

namespace kesto::pages {

// Asks `question` with yes and no; true only for yes.
bool AskToDeleteDownloaded(DuiLib::HWND owner, const wchar_t* question);
// Tells that a downloaded file could not be deleted (it keeps its row).
void TellDeleteFailed(DuiLib::HWND owner);
// Tells how songs the user sent to the phone fared: all there, or the phone stopped answering.
// Songs all there whose notice goes unread with the dialog are told through the main window.
void TellSongsImported(DuiLib::HWND owner, bool imported);

}  // namespace kesto::pages
