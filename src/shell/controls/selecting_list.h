#pragma once
// What the program's multi-select lists share: the selection as a list of row indexes kept on the
// same rows when rows are inserted or removed above them, typed access to a row's interface,
// notifications sent from the list, and the eased wheel.

#include <vector>

#include "platform/ui/UIlib.h"
#include "shell/controls/smooth_wheel.h"

namespace kesto::shell {

class SelectingListUI : public DuiLib::CListUI {
public:
    SelectingListUI(DuiLib::UINT wheelTimer, DuiLib::UINT wheelPeriodMs) : m_wheel(wheelTimer, wheelPeriodMs) {}

    void DoEvent(DuiLib::TEventUI& event) override;
    bool AddAt(DuiLib::CControlUI* pControl, int iIndex) override;
    // When the removed row was the current one, CurrentAfterRemoval names the new current row.
    bool RemoveAt(int iIndex) override;
    void RemoveAll() override;

    // Lays the rows out again; the pages call it after filling the list.
    void RelayoutList() { m_pList->NeedUpdate(); }
    // Rows inserted between these two calls are numbered once, by EndRowBatch, instead of after
    // every insertion: a batch of k rows into n costs one pass over the rows, not k. Nothing may
    // read the rows' indexes meanwhile.
    void BeginRowBatch() { ++m_batchDepth; }
    void EndRowBatch();
    const SmoothWheel& Wheel() const { return m_wheel; }

protected:
    // The current index after the current row was removed (the selection already moved).
    virtual int CurrentAfterRemoval() const = 0;

    // The row at `index` as its interface `name`; null when there is none.
    template <typename Interface>
    Interface* RowAs(int index, DuiLib::LPCTSTR name) const {
        DuiLib::CControlUI* row = index >= 0 ? GetItemAt(index) : nullptr;
        return row ? static_cast<Interface*>(row->GetInterface(name)) : nullptr;
    }
    // The same, only for a visible and enabled row.
    template <typename Interface>
    Interface* SelectableRow(int index, DuiLib::LPCTSTR name) const {
        DuiLib::CControlUI* row = index >= 0 ? GetItemAt(index) : nullptr;
        if (!row || !row->IsVisible() || !row->IsEnabled()) return nullptr;
        return static_cast<Interface*>(row->GetInterface(name));
    }
    void Notify(DuiLib::LPCTSTR type, int wParam, int lParam);

    std::vector<int> m_selection;

private:
    SmoothWheel m_wheel;
    int m_batchDepth = 0;
    int m_batchFrom = -1;  // the first index a batch inserted at; -1: none
};

}  // namespace kesto::shell
