/*
 * Makes a control for kTag alone, compared case-sensitively, through the control registry; a null
 * tag gives null.
 */
#include "pages/media/music_webkit_callback.h"

#include <cwchar>

namespace kesto::pages {

DuiLib::CControlUI* CMusicWebKitDialogBuilderCallback::CreateControl(DuiLib::LPCTSTR pstrClass) {
    if (!pstrClass || std::wcscmp(pstrClass, kTag) != 0) return nullptr;
    return DuiLib::CControlFactory::Instance().Create(kTag);
}

}  // namespace kesto::pages
