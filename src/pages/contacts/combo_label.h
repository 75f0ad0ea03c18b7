#pragma once
// The label of a contact editor row's combo box: an empty label selects the first item; a label
// equal to an item's text selects that item; any other label becomes a new item just before the
// last one ("custom") and is selected.

#include "platform/ui/UIlib.h"

#include <string>

namespace kesto::pages {

void SetComboLabel(DuiLib::CComboUI* combo, const std::wstring& label);

}  // namespace kesto::pages
