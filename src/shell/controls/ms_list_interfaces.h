#pragma once
// What ties a multi-select list, its rows and the rows' check boxes together: the list keeps the
// selection (IMSListOwnerUI), a row is checked by the list or by its box (IMSListItemUI), and a
// box tells its row when the user ticked it (ISelectListener).

#include "platform/ui/UIlib.h"

#include <vector>

namespace kesto::shell {

class IMSListOwnerUI {
public:
    static constexpr const wchar_t* kInterfaceName = L"MSListOwnerUI";
    virtual ~IMSListOwnerUI() = default;
    // Checks the row at `index` as one more selected row.
    virtual bool AddToSelection(int index, bool takeFocus) = 0;
    virtual bool RemoveFromSelection(int index) = 0;
    virtual int GetSelectedCount() const = 0;
    virtual bool IsMultiSelected() const = 0;
    // The selected row indexes in the order they were selected.
    virtual const std::vector<int>& GetSelection() const = 0;
};

class IMSListItemUI {
public:
    static constexpr const wchar_t* kInterfaceName = L"MSListItem";
    virtual ~IMSListItemUI() = default;
    // Checks or unchecks the row; `fromOwner` when the list does it (the list is not told back).
    virtual bool SetChecked(bool checked, bool fromOwner) = 0;
};

class ISelectListener {
public:
    virtual ~ISelectListener() = default;
    virtual void OnSelectChanged(bool selected) = 0;
};

}  // namespace kesto::shell
