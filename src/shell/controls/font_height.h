#pragma once
// The line height of a font of a paint manager (the default font for -1), 0 without a manager.

#include "platform/ui/UIlib.h"

namespace kesto::shell {

inline int FontHeight(DuiLib::CPaintManagerUI* manager, int font) {
    if (!manager) return 0;
    DuiLib::TFontInfo* info = manager->GetFontInfo(font);
    return info ? info->tmHeight : 0;
}

}  // namespace kesto::shell
