/*
 * Implements a list row with content built from a skin and a checked state shared by m_bSelected,
 * the check box and the list's selection. Presses lead to Select or SetChecked, and a tick in the
 * box arrives through OnSelectChanged. Both setters change m_bSelected first, then tell the list
 * where needed, then the box; calls that come back find the state equal and end there. The icon
 * and text are painted over the base row.
 */
#include "shell/controls/multi_select_list_item.h"
#include "platform/ui/ui_clip_scope.h"

#include "shell/controls/multi_check_box.h"
#include "shell/controls/wrap_label.h"

#include <cwchar>

namespace kesto::shell {

using namespace DuiLib;

namespace {
bool Is(LPCTSTR name, LPCTSTR expected) { return name && std::wcscmp(name, expected) == 0; }
constexpr int kIconOffsetX = 30;
constexpr int kIconOffsetY = 12;
constexpr int kIconSide = 50;
}  // namespace

bool IsCtrlKeyDown() { return CPaintManagerUI::IsKeyDown(VK_CONTROL); }

void MultiSelectListItemUI::Init() {
    CListContainerElementUI::Init();
    // With m_contentInSight set, building waits for SetPos to bring the row into view.
    if (!m_contentInSight) BuildContent();
}

void MultiSelectListItemUI::SetPos(RECT rc, bool bNeedInvalidate) {
    if (m_contentInSight && !HasContent()) {
        RECT seen;
        // Touching edges do not intersect: in a parent spanning 0 to 400 in height, a row from 390
        // to 460 is built and one from 400 to 470 is not. Building before the base SetPos lets the
        // new content be laid out in the same pass.
        const bool inSight = !m_pParent || IntersectRect(&seen, &rc, &m_pParent->GetPos());
        if (inSight && m_pManager) BuildContent();
    }
    CListContainerElementUI::SetPos(rc, bNeedInvalidate);
}

void MultiSelectListItemUI::BuildContent() {
    if (HasContent()) return;
    CDialogBuilder builder;
    // The row is passed as the builder's callback, so CreateControl supplies the check box and
    // label classes.
    CControlUI* content = builder.Create(SkinFile(), L"xml", this, nullptr, nullptr);
    if (!content) {
        RemoveAll();
        return;
    }
    Add(content);
    m_checker = ControlAs<CMultiCheckBoxUI>(FindSubControl(L"item_checker"), L"item_checker");
    // A skin may lack the box or the header, so both pointers can stay null. The row may also have
    // been checked before its content existed, hence the sync.
    if (m_checker) {
        m_checker->SetSelectListener(this);
        SyncChecker();
    }
    m_header = FindSubControl(L"catagory_header");
    if (m_header) {
        m_header->SetText(m_headerText.c_str());
        m_header->SetVisible(m_headerShown);
    }
    OnContentBuilt();
}

void MultiSelectListItemUI::Reload() {
    // The pointers are dropped first, since RemoveAll takes away the controls they point to.
    m_checker = nullptr;
    m_header = nullptr;
    RemoveAll();
    Init();
}

CControlUI* MultiSelectListItemUI::CreateControl(LPCTSTR pstrClass) {
    if (Is(pstrClass, L"MultiCheckBox")) return new CMultiCheckBoxUI();
    if (Is(pstrClass, L"WrapLabel")) return new WrapLabel();
    return nullptr;
}

void MultiSelectListItemUI::SetOwner(CControlUI* pOwner) {
    CListContainerElementUI::SetOwner(pOwner);
    // An owner without one of these interfaces leaves a null pointer, and the row then does not
    // report to it.
    m_ownerList = pOwner ? static_cast<IListUI*>(pOwner->GetInterface(L"IList")) : nullptr;
    m_ownerMulti = pOwner ? static_cast<IMSListOwnerUI*>(pOwner->GetInterface(IMSListOwnerUI::kInterfaceName)) : nullptr;
}

void MultiSelectListItemUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent(event) || DoActivateEvent(event)) return;
    if ((event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_RBUTTONDOWN) && IsEnabled()) {
        OnPress(event);
        return;
    }
    if (DoSelectEvent(event)) return;
    PassToOwner(event);
}

void MultiSelectListItemUI::OnPress(const TEventUI& event) {
    // Sent before the selection changes, so a handler still finds the old one.
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK);
    if ((event.wKeyState & MK_CONTROL) != 0) SetChecked(!IsSelected(), false);
    else Select(true);
    Invalidate();
}

bool MultiSelectListItemUI::Select(bool bSelect) {
    if (!IsEnabled()) return false;
    // Lets a plain click on a selected row through when others are selected too. With rows 2 and 5
    // selected, a click on 5 reaches SelectItem, which unselects 2; the list has emptied its
    // selection by the time it calls back, so that inner call returns at once.
    const bool multi = m_ownerMulti && m_ownerMulti->IsMultiSelected();
    if (!multi && bSelect == m_bSelected) return true;
    m_bSelected = bSelect;
    if (bSelect && m_ownerList) m_ownerList->SelectItem(m_iIndex, false);
    SyncChecker();
    Invalidate();
    return true;
}

bool MultiSelectListItemUI::SetChecked(bool checked, bool fromOwner) {
    if (!IsEnabled()) return false;
    if (checked == m_bSelected) return true;
    // Set before the list is told: AddToSelection and RemoveFromSelection call SetChecked again,
    // and the equal state ends that call.
    m_bSelected = checked;
    if (!fromOwner && m_ownerMulti) {
        if (checked) m_ownerMulti->AddToSelection(m_iIndex, false);
        else m_ownerMulti->RemoveFromSelection(m_iIndex);
    }
    SyncChecker();
    Invalidate();
    return true;
}

void MultiSelectListItemUI::OnSelectChanged(bool selected) { SetChecked(selected, false); }

void MultiSelectListItemUI::SyncChecker() {
    if (m_checker) m_checker->SetCheckState(m_bSelected);
}

void MultiSelectListItemUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT clip;
    if (!IntersectRect(&clip, &rcPaint, &m_rcItem)) return;
    CListContainerElementUI::DoPaint(hDC, rcPaint);
    const CClipScope inside(hDC, clip);  // a row scrolled under the header is cut like its children
    PaintIcon(hDC, m_rcItem);
    DrawItemText(hDC, m_rcItem);
}

bool MultiSelectListItemUI::PaintIcon(HDC hDC, const RECT& rcItem) {
    const std::wstring path = GetIconPath();
    if (path.empty() || !m_ownerList) return false;
    const TListInfoUI* info = m_ownerList->GetListInfo();
    // Measured from the first column if there are columns, else from the row. With a column at 10
    // and the row's top at 100, the icon spans 40 to 90 across and 112 to 162 down, whatever the
    // image's own size.
    const int left = (info->nColumns > 0 ? info->rcColumn[0].left : rcItem.left) + kIconOffsetX;
    const RECT dest{left, rcItem.top + kIconOffsetY, left + kIconSide, rcItem.top + kIconOffsetY + kIconSide};
    std::shared_ptr<TImageInfo> image = m_pManager ? m_pManager->GetImage(path.c_str()) : nullptr;  // held: not decoded per paint
    if (!image) return false;
    const RECT whole{0, 0, image->nX, image->nY};
    CRenderEngine::DrawImage(hDC, image->surface, dest, m_rcPaint, whole, RECT{}, image->alphaChannel);
    return true;
}

void MultiSelectListItemUI::DrawItemText(HDC, const RECT&) {}

void MultiSelectListItemUI::SetIconPath(const std::wstring& path) {
    m_iconPath = path;
    Invalidate();
}

void MultiSelectListItemUI::SetCategoryHeaderText(const std::wstring& text) {
    m_headerText = text;
    if (m_header) m_header->SetText(text.c_str());
    // Setting a text also shows the header; text and visibility are kept in fields for content
    // built later.
    ShowCategoryHeader(true);
}

void MultiSelectListItemUI::ShowCategoryHeader(bool show) {
    m_headerShown = show;
    if (m_header) m_header->SetVisible(show);
}

DWORD MultiSelectListItemUI::StateTextColor() const {
    // Call this only for a row whose owner is a list, as m_ownerList must be set.
    return DuiLib::RowTextColor(*m_ownerList->GetListInfo(), m_uButtonState.Has(DuiLib::UISTATE_HOT), IsSelected(), IsEnabled());
}

}  // namespace kesto::shell
