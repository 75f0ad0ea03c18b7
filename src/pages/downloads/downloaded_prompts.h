#pragma once
// The message boxes of the downloaded tabs, shown modally over the tab's window.

#include "platform/ui/UIlib.h"

namespace kesto::pages {

// Asks `question` with yes and no; true only for yes.
bool AskToDeleteDownloaded(DuiLib::HWND owner, const wchar_t* question);
// Tells that a downloaded file could not be deleted (it keeps its row).
void TellDeleteFailed(DuiLib::HWND owner);

}  // namespace kesto::pages
