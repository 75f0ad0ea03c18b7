#pragma once
// The dialog-builder callback of the music centre's web view: the tag "MusicWebKit" becomes the
// music web view, which the web layer enters in the control registry under that tag.

#include "platform/ui/UIlib.h"

namespace kesto::pages {

class CMusicWebKitDialogBuilderCallback : public DuiLib::IDialogBuilderCallback {
public:
    static constexpr const wchar_t* kTag = L"MusicWebKit";
    // The music web view for "MusicWebKit" (null while no web layer registered it); nothing else.
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
};

}  // namespace kesto::pages
