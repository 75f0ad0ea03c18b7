#pragma once
// Small helpers the my-phone and file manager pages share.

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

// Builds the skin file into the page, with the page's paint manager and `callback` for the tags
// the registry does not know, the first time the page has a manager. True when it was built now;
// false when there is no manager yet, the page was built before, or the skin failed to build (the
// page is then left empty).
inline bool BuildPageSkin(DuiLib::CContainerUI& page, DuiLib::LPCTSTR skin, DuiLib::IDialogBuilderCallback& callback) {
    if (page.GetCount() > 0 || !page.GetManager()) return false;
    DuiLib::CDialogBuilder builder;
    DuiLib::CControlUI* root = builder.Create(skin, L"xml", &callback, page.GetManager(), nullptr);
    if (!root) {
        page.RemoveAll();
        return false;
    }
    page.Add(root);
    return true;
}

// Notification types and control names are compared without regard to case.
inline bool SameName(const DuiLib::CDuiString& a, DuiLib::LPCTSTR b) { return DuiLib::EqualsNoCase(a, b); }

}  // namespace kesto::pages
