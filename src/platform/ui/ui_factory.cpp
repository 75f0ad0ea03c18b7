/*
 * Maps skin tags to functions that build controls, in one table shared by the whole program. The
 * table receives the kit's own tags while the instance is being constructed, so a later Register
 * of the same tag replaces the kit's entry. The dialog builder's CreateStandardControl ends in
 * Create, which looks the tag up and calls its function. Nothing here locks the table, so
 * registering and building belong on the same thread.
 */
#include "platform/ui/ui_factory.h"

#include "platform/ui/ui_builder.h"
#include "platform/ui/ui_combo.h"
#include "platform/ui/ui_list_items.h"
#include "platform/ui/ui_menu.h"
#include "platform/ui/ui_virtual_list.h"

namespace DuiLib {

CControlFactory& CControlFactory::Instance() {
    static CControlFactory factory;
    return factory;
}

// Fills this object directly: going through Instance() here would re-enter the static's
// initialisation before it has finished.
CControlFactory::CControlFactory() { RegisterKitControls(); }

void CControlFactory::RegisterKitControls() {
    Register<CControlUI>(L"Control");
    Register<CContainerUI>(L"Container");
    Register<CVerticalLayoutUI>(L"VerticalLayout");
    Register<CHorizontalLayoutUI>(L"HorizontalLayout");
    Register<CTileLayoutUI>(L"TileLayout");
    Register<CTabLayoutUI>(L"TabLayout");
    Register<CChildLayoutUI>(L"ChildLayout");
    Register<CLabelUI>(L"Label");
    Register<CTextUI>(L"Text");
    Register<CButtonUI>(L"Button");
    Register<COptionUI>(L"Option");
    Register<CCheckBoxUI>(L"CheckBox");
    Register<CProgressUI>(L"Progress");
    Register<CSliderUI>(L"Slider");
    Register<CEditUI>(L"Edit");
    Register<CRichEditUI>(L"RichEdit");
    Register<CComboUI>(L"Combo");
    Register<CScrollBarUI>(L"ScrollBar");
    Register<CListUI>(L"List");
    Register<CVirtualListUI>(L"VirtualList");
    Register<CListHeaderUI>(L"ListHeader");
    Register<CListHeaderItemUI>(L"ListHeaderItem");
    Register<CListLabelElementUI>(L"ListLabelElement");
    Register<CListContainerElementUI>(L"ListContainerElement");
    Register<CGifAnimUI>(L"GifAnim");
    Register<CMenuUI>(L"Menu");
    Register<CMenuElementUI>(L"MenuElement");
}

// A null or empty tag or an empty factory is dropped and any earlier entry stays, so Create never
// calls an empty std::function, which would throw.
void CControlFactory::Register(LPCTSTR tag, Factory factory) {
    if (!tag || !*tag || !factory) return;
    m_factories[tag] = std::move(factory);
}

bool CControlFactory::Unregister(LPCTSTR tag) { return tag && m_factories.erase(tag) > 0; }

bool CControlFactory::IsRegistered(LPCTSTR tag) const { return tag && m_factories.count(tag) > 0; }

CControlUI* CControlFactory::Create(LPCTSTR tag) const {
    if (!tag) return nullptr;
    // The map's std::less<> compares the view with the stored keys directly, so a lookup builds no
    // temporary wstring.
    auto it = m_factories.find(std::wstring_view(tag));
    return it == m_factories.end() ? nullptr : it->second();
}

CControlUI* CDialogBuilder::CreateStandardControl(LPCTSTR tag) { return CControlFactory::Instance().Create(tag); }

}  // namespace DuiLib
