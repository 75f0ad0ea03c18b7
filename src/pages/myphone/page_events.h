#pragma once
// Shared event handling of the my-phone pages.

#include "platform/ui/UIlib.h"

namespace kesto::pages {

// A page whose mouse is off passes mouse events (move through wheel) to its parent: true when it
// did, and the page then handles nothing itself.
inline bool PassMouseToParent(DuiLib::CControlUI& page, DuiLib::TEventUI& event) {
    const bool mouse = event.Type > DuiLib::UIEVENT__MOUSEBEGIN && event.Type < DuiLib::UIEVENT__MOUSEEND;
    if (!mouse || page.IsMouseEnabled() || !page.GetParent()) return false;
    page.GetParent()->DoEvent(event);
    return true;
}

// Notification types and control names are compared without regard to case.
inline bool SameName(const DuiLib::CDuiString& a, DuiLib::LPCTSTR b) { return DuiLib::EqualsNoCase(a, b); }

}  // namespace kesto::pages
