#pragma once
// The end of every modal popup at the program's close.

namespace kesto::shell {

// Closes every open modal popup (PopupDialogImplBase::ShowPopup with a parent), the most recently
// opened first, whatever it allows (the program is closing). True while a popup's modal loop has
// not returned yet: its dialog, and what the dialog owns, still exists.
bool EndAllPopups();

}  // namespace kesto::shell
