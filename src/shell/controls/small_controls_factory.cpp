#include "shell/controls/gdiplus_control.h"
#include "shell/controls/hot_button.h"
#include "shell/controls/hot_layout.h"
#include "shell/controls/shell_controls.h"
#include "shell/controls/wrap_button.h"
#include "shell/controls/wrap_label.h"

#include <map>
#include <string_view>

namespace kesto::shell {

using namespace DuiLib;

CControlUI* CreateSmallShellControl(LPCTSTR tag) {
    using Factory = CControlUI* (*)();
    static const std::map<std::wstring_view, Factory> factories = {
        {L"HotHorizontalLayout", [] () -> CControlUI* { return new CHotHorizontalLayoutUI(); }},
        {L"HotVerticalLayout", [] () -> CControlUI* { return new CHotVerticalLayoutUI(); }},
        {L"HotButton", [] () -> CControlUI* { return new HotButton(); }},
        {L"WrapButton", [] () -> CControlUI* { return new WrapButton(); }},
        {L"WrapLabel", [] () -> CControlUI* { return new WrapLabel(); }},
        {L"GdiplusControl", [] () -> CControlUI* { return new GdiplusControlUI(); }},
    };
    if (!tag) return nullptr;
    auto it = factories.find(tag);
    return it == factories.end() ? nullptr : it->second();
}

}  // namespace kesto::shell
