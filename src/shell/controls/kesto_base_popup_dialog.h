#pragma once
// The base of the program's own popup dialogs: a popup whose skins live in "skins\green\".

#include "shell/controls/popup_dialog_impl_base.h"

namespace kesto::shell {

class KestoBasePopupDialog : public PopupDialogImplBase {
protected:
    DuiLib::CDuiString GetSkinFolder() override { return L"skins\\green\\"; }
};

}  // namespace kesto::shell
