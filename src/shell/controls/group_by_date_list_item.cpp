#include "shell/controls/group_by_date_list_item.h"

#include "shell/controls/grid_layout.h"
#include "shell/controls/multi_check_box.h"

#include <cwchar>

namespace kesto::shell {

using namespace DuiLib;

namespace {
bool Is(LPCTSTR name, LPCTSTR expected) { return name && std::wcscmp(name, expected) == 0; }
}  // namespace

void GroupByDateListItemUI::Init() {
    CListContainerElementUI::Init();
    if (GetCount() > 0) return;
    CDialogBuilder builder;
    CControlUI* content = builder.Create(kSkinFile, L"xml", this, nullptr, nullptr);
    if (!content || !Add(content)) {
        delete content;
        RemoveAll();
        return;
    }
    m_checker = ControlAs<CMultiCheckBoxUI>(FindSubControl(L"item_checker"), L"item_checker");
    if (m_checker) m_checker->SetSelectListener(this);
    m_date = FindSubControl(L"item_date");
    m_grid = ControlAs<GridLayoutUI>(FindSubControl(L"list_item"), L"list_item");
    ShowState(m_bSelected);
}

CControlUI* GroupByDateListItemUI::CreateControl(LPCTSTR pstrClass) {
    if (Is(pstrClass, L"MultiCheckBox")) return new CMultiCheckBoxUI();
    if (Is(pstrClass, L"GridLayoutUI")) return new GridLayoutUI();
    return nullptr;
}

void GroupByDateListItemUI::SetOwner(CControlUI* pOwner) {
    CListContainerElementUI::SetOwner(pOwner);
    m_ownerList = pOwner ? static_cast<IListUI*>(pOwner->GetInterface(L"IList")) : nullptr;
    m_ownerMulti = pOwner ? static_cast<IMSListOwnerUI*>(pOwner->GetInterface(IMSListOwnerUI::kInterfaceName)) : nullptr;
}

void GroupByDateListItemUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent(event) || DoActivateEvent(event)) return;
    if ((event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_RBUTTONDOWN) && IsEnabled()) {
        OnPress(event);
        return;
    }
    if (DoSelectEvent(event)) return;
    PassToOwner(event);
}

void GroupByDateListItemUI::OnPress(const TEventUI& event) {
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK);
    if ((event.wKeyState & MK_CONTROL) != 0) SetChecked(!m_bSelected, false);
    else Select(true);
}

bool GroupByDateListItemUI::Select(bool bSelect) {
    if (!IsEnabled()) return false;
    const bool multi = m_ownerMulti && m_ownerMulti->IsMultiSelected();
    if (!multi && bSelect == m_bSelected) return true;
    m_bSelected = bSelect;
    if (bSelect && m_ownerList) m_ownerList->SelectItem(m_iIndex, false);
    ShowState(bSelect);
    return true;
}

bool GroupByDateListItemUI::SetChecked(bool checked, bool quiet) {
    if (!IsEnabled()) return false;
    if (checked == m_bSelected) return true;
    m_bSelected = checked;
    if (!quiet && m_ownerMulti) {
        if (checked) m_ownerMulti->AddToSelection(m_iIndex, false);
        else m_ownerMulti->RemoveFromSelection(m_iIndex);
    }
    ShowState(checked);
    return true;
}

void GroupByDateListItemUI::ShowState(bool selected) {
    m_bSelected = selected;
    if (m_checker) m_checker->SetCheckState(selected);
    Invalidate();
}

void GroupByDateListItemUI::OnSelectChanged(bool checked) {
    if (!m_grid) return;
    if (checked) m_grid->SelectAllItems();
    else m_grid->ClearSelection();
}

void GroupByDateListItemUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    CListContainerElementUI::DoPaint(hDC, rcPaint);
    DrawItemText(hDC, m_rcItem);
}

void GroupByDateListItemUI::DrawItemText(HDC, const RECT&) {}

}  // namespace kesto::shell
