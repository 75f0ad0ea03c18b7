/*
 * Ties together three parts: m_model keeps row order, selection and check marks, the body keeps
 * the few controls, and the row source fills them. A change goes to the model first, then the body
 * either forgets what its controls show or just lays out again. That layout calls BindRow for each
 * control whose position changed. Calls from the list interface speak in positions and are turned
 * into data rows through the model before they touch row state.
 */
#include "platform/ui/ui_virtual_list.h"

#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_list_rows.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_virtual_list_body.h"

#include <algorithm>

namespace DuiLib {

namespace {
using kit::AsItem;
constexpr int kDefaultRowHeight = 24;
}  // namespace

CVirtualListUI::CVirtualListUI() : CListFrameUI(new CVirtualListBodyUI(this)) {}

CVirtualListUI::~CVirtualListUI() {
    if (m_pManager) m_pManager->RemoveNotifier(this);
}

// The cast holds because the constructor hands the base a CVirtualListBodyUI as its body.
CVirtualListBodyUI* CVirtualListUI::Body() const { return static_cast<CVirtualListBodyUI*>(m_pList); }

// Controls made by the old source are dropped with their measured height; the rows in the model
// stay.
void CVirtualListUI::SetRowSource(IListRowSourceUI* pSource) {
    if (m_pSource == pSource) return;
    m_pSource = pSource;
    Body()->DropControls();
    m_pList->NeedUpdate();
}

void CVirtualListUI::SetRowHeight(int cy) {
    m_cyRow = std::max(0, cy);
    m_pList->NeedUpdate();
}

// Tries the fixed height, then the measured one, then the default, so the result is above zero;
// the body divides by it.
int CVirtualListUI::GetRowHeight() const {
    if (m_cyRow > 0) return m_cyRow;
    const int measured = Body()->GetMeasuredRowHeight();
    return measured > 0 ? measured : kDefaultRowHeight;
}

void CVirtualListUI::AppendRows(int n) {
    CheckUIThread();
    if (n <= 0) return;
    m_model.AppendRows(n);
    if (m_model.IsSorted()) Body()->Unbind();  // the new rows may sit above the ones in view
    else m_pList->NeedUpdate();
}

// A removal can put another row behind a position in view, so every binding is dropped.
void CVirtualListUI::RemoveRows(std::vector<int> rows) {
    CheckUIThread();
    m_model.RemoveRows(std::move(rows));
    Body()->Unbind();
}

void CVirtualListUI::RefreshRows() { Body()->Unbind(); }

void CVirtualListUI::SortRows(CListRowModel::RowLess less) {
    CheckUIThread();
    m_model.Sort(std::move(less));
    Body()->Unbind();
}

int CVirtualListUI::GetRowOf(CControlUI* pControl) const { return m_model.RowAt(Body()->PosOfControl(pControl)); }

// The model changes first because ShowRowState reads the mark from it. A row out of view has no
// control and gets its mark when it is bound.
void CVirtualListUI::CheckRow(int row, bool bCheck) {
    m_model.SetChecked(row, bCheck);
    if (CControlUI* c = Body()->ControlAt(m_model.PosOf(row))) ShowRowState(c);
}

void CVirtualListUI::CheckAllRows(bool bCheck) {
    m_model.CheckAll(bCheck);
    for (CControlUI* c : Body()->ShownControls()) ShowRowState(c);
}

// Choosing the current position again returns true without a notification. An index without a row
// still reaches the model and the shown controls, but returns false and sends no "itemselect".
bool CVirtualListUI::SelectItem(int iIndex, bool bTakeFocus) {
    const int old = GetCurSel();
    if (iIndex == old) return true;
    const int row = m_model.RowAt(iIndex);
    m_model.SelectRow(row);
    for (CControlUI* c : Body()->ShownControls()) ShowRowState(c);
    if (row < 0) return false;
    EnsureVisible(iIndex);
    if (bTakeFocus) SetFocus();
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, iIndex, old);
    return true;
}

void CVirtualListUI::EnsureVisible(int iIndex) {
    if (iIndex < 0 || iIndex >= GetCount()) return;
    // The body scrolls by its current size and row height, so a pending layout has to run first.
    if (m_pManager) m_pManager->LayoutIfNeeded();
    Body()->ScrollToShow(iIndex);
}

void CVirtualListUI::MoveSelection(UINT key) {
    const int to = m_model.NavigateFrom(GetCurSel(), key, Body()->RowsInView());
    if (to >= 0) SelectItem(to, true);
}

CControlUI* CVirtualListUI::GetItemAt(int iIndex) const { return Body()->ControlAt(iIndex); }
int CVirtualListUI::GetItemIndex(CControlUI* pControl) const {
    if (pControl && pControl->GetInterface(L"ListHeader")) return CListFrameUI::GetItemIndex(pControl);
    // Only a row control itself has an index here; for a control inside a row use GetRowOf, which
    // climbs the parents.
    return pControl && pControl->GetParent() == m_pList ? Body()->PosOfControl(pControl) : -1;
}

bool CVirtualListUI::Add(CControlUI* pControl) { return pControl && IsHeaderPart(pControl) && CListFrameUI::Add(pControl); }
bool CVirtualListUI::AddAt(CControlUI* pControl, int iIndex) {
    return pControl && IsHeaderPart(pControl) && CListFrameUI::AddAt(pControl, iIndex);
}

bool CVirtualListUI::RemoveAt(int iIndex) {
    const int row = m_model.RowAt(iIndex);
    if (row < 0) return false;
    RemoveRows({row});
    return true;
}

void CVirtualListUI::RemoveAll() {
    m_model.Clear();
    Body()->Unbind();
}

// With 10 rows, -3 gives 0 and 15 gives 9; an empty list gives -1. The direction is ignored.
int CVirtualListUI::FindSelectable(int iIndex, bool) const {
    return GetCount() > 0 ? std::clamp(iIndex, 0, GetCount() - 1) : -1;
}

void CVirtualListUI::BindRow(CControlUI* control, int pos) {
    // The mouse was over the row the control showed before, not over this one.
    TEventUI leave;
    leave.Type = UIEVENT_MOUSELEAVE;
    leave.pSender = control;
    control->DoEvent(leave);
    // Must come before ShowRowState, which finds the row through the item's index.
    AsItem(control)->SetIndex(pos);
    // The source is set here: without one the body counts no rows and binds nothing.
    m_pSource->BindRow(control, m_model.RowAt(pos));
    ShowRowState(control);
}

void CVirtualListUI::ShowRowState(CControlUI* control) {
    IListItemUI* item = AsItem(control);
    const int row = m_model.RowAt(item->GetIndex());
    // The test for a negative row keeps a control without a row from matching an empty selection.
    item->Select(row >= 0 && row == m_model.GetSelectedRow());
    if (COptionUI* box = RowCheckBox(control)) {
        // Notify ignores messages while this is set; otherwise showing a stored mark could pass
        // for a click and send "itemcheck".
        m_bBinding = true;
        box->Selected(m_model.IsChecked(row));
        m_bBinding = false;
    }
}

COptionUI* CVirtualListUI::RowCheckBox(CControlUI* control) const {
    if (m_sRowCheck.empty() || !m_pManager) return nullptr;
    CControlUI* c = m_pManager->FindSubControlByName(control, m_sRowCheck.c_str());
    return c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
}

void CVirtualListUI::Notify(TNotifyUI& msg) {
    if (m_bBinding || m_sRowCheck.empty() || msg.sType != L"selectchanged" || !msg.pSender) return;
    if (msg.pSender->GetName() != m_sRowCheck) return;
    // Gives -1 for a box of the same name outside this list's rows, which is then ignored.
    const int row = GetRowOf(msg.pSender);
    auto* box = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"));
    if (row < 0 || !box) return;
    m_model.SetChecked(row, box->IsSelected());
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCHECK, row, box->IsSelected() ? 1 : 0);
}

void CVirtualListUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    // Has to run before the base call, while m_pManager still names the old manager.
    if (m_pManager && m_pManager != pManager) m_pManager->RemoveNotifier(this);
    CListFrameUI::SetManager(pManager, pParent, bInit);
    if (pManager) pManager->AddNotifier(this);
}

void CVirtualListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"itemheight") SetRowHeight(static_cast<int>(std::wcstol(pstrValue, nullptr, 10)));
    else if (n == L"rowcheck") SetRowCheckName(pstrValue);
    else CListFrameUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace DuiLib
