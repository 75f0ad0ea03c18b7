#pragma once
// A clip for the length of a scope.

#include "platform/ui/ui_types.h"

namespace DuiLib {

// Drawing on `hDC` stays inside `rc` (and any clip already set) until the scope ends. A row that
// draws its own texts and icons after its children does so inside the part it was asked to paint:
// a scrolled list paints a row cut by the list's body, which must not reach the column header.
class CClipScope {
public:
    CClipScope(HDC hDC, const RECT& rc);
    ~CClipScope();
    CClipScope(const CClipScope&) = delete;
    CClipScope& operator=(const CClipScope&) = delete;

private:
    HDC m_hDC;
};

}  // namespace DuiLib
