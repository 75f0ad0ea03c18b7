#pragma once
// The main menu's backup and restore entries: the dialog over the program's services, modal over
// the main window (the caller has made sure somebody is signed in).

#include "platform/ui/ui_types.h"

namespace kesto::shell {

void ShowCloudDialog(DuiLib::HWND parent, bool backup);

}  // namespace kesto::shell
