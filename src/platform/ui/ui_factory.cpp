#include "platform/ui/ui_builder.h"
#include "platform/ui/ui_combo.h"
#include "platform/ui/ui_list_items.h"
#include "platform/ui/ui_virtual_list.h"

#include <functional>
#include <map>
#include <string>

namespace DuiLib {

CControlUI* CDialogBuilder::CreateStandardControl(LPCTSTR tag) {
    using Factory = CControlUI* (*)();
    static const std::map<std::wstring, Factory> factories = {
        {L"Control", [] () -> CControlUI* { return new CControlUI(); }},
        {L"Container", [] () -> CControlUI* { return new CContainerUI(); }},
        {L"VerticalLayout", [] () -> CControlUI* { return new CVerticalLayoutUI(); }},
        {L"HorizontalLayout", [] () -> CControlUI* { return new CHorizontalLayoutUI(); }},
        {L"TileLayout", [] () -> CControlUI* { return new CTileLayoutUI(); }},
        {L"TabLayout", [] () -> CControlUI* { return new CTabLayoutUI(); }},
        {L"ChildLayout", [] () -> CControlUI* { return new CChildLayoutUI(); }},
        {L"Label", [] () -> CControlUI* { return new CLabelUI(); }},
        {L"Text", [] () -> CControlUI* { return new CTextUI(); }},
        {L"Button", [] () -> CControlUI* { return new CButtonUI(); }},
        {L"Option", [] () -> CControlUI* { return new COptionUI(); }},
        {L"CheckBox", [] () -> CControlUI* { return new CCheckBoxUI(); }},
        {L"Progress", [] () -> CControlUI* { return new CProgressUI(); }},
        {L"Slider", [] () -> CControlUI* { return new CSliderUI(); }},
        {L"Edit", [] () -> CControlUI* { return new CEditUI(); }},
        {L"RichEdit", [] () -> CControlUI* { return new CRichEditUI(); }},
        {L"Combo", [] () -> CControlUI* { return new CComboUI(); }},
        {L"ScrollBar", [] () -> CControlUI* { return new CScrollBarUI(); }},
        {L"List", [] () -> CControlUI* { return new CListUI(); }},
        {L"VirtualList", [] () -> CControlUI* { return new CVirtualListUI(); }},
        {L"ListHeader", [] () -> CControlUI* { return new CListHeaderUI(); }},
        {L"ListHeaderItem", [] () -> CControlUI* { return new CListHeaderItemUI(); }},
        {L"ListLabelElement", [] () -> CControlUI* { return new CListLabelElementUI(); }},
        {L"ListContainerElement", [] () -> CControlUI* { return new CListContainerElementUI(); }},
        {L"GifAnim", [] () -> CControlUI* { return new CGifAnimUI(); }},
    };
    if (!tag) return nullptr;
    auto it = factories.find(tag);
    return it == factories.end() ? nullptr : it->second();
}

}  // namespace DuiLib
