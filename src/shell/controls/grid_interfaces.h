#pragma once
// What a selectable grid and its cells say to each other: the grid's side (the cell styles, the
// current cell, selecting) and the cell's side (its index, owner and selection).

#include "platform/ui/UIlib.h"

namespace kesto::shell {

// The look of the grid's cells by state; the skin sets it through the grid's "item…" attributes.
struct TGridInfoUI {
    DuiLib::DWORD dwTextColor = 0xFF000000;
    DuiLib::DWORD dwBkColor = 0;
    DuiLib::CDuiString sBkImage;
    DuiLib::DWORD dwSelectedTextColor = 0xFF000000;
    DuiLib::DWORD dwSelectedBkColor = 0xFFC1E3FF;
    DuiLib::CDuiString sSelectedImage;
    DuiLib::DWORD dwHotTextColor = 0xFF000000;
    DuiLib::DWORD dwHotBkColor = 0xFFE9F5FF;
    DuiLib::CDuiString sHotImage;
    DuiLib::DWORD dwDisabledTextColor = 0xFFCCCCCC;
    DuiLib::DWORD dwDisabledBkColor = 0xFFFFFFFF;
    DuiLib::CDuiString sDisabledImage;
};

class IGridOwnerUI {
public:
    static constexpr const wchar_t* kInterfaceName = L"IGridOwner";
    virtual ~IGridOwnerUI() = default;
    virtual TGridInfoUI* GetGridInfo() = 0;
    virtual int GetCurSel() const = 0;
    // Selects or unselects the cell at `index` and makes it the current one.
    virtual bool SelectItem(int index, bool select, bool takeFocus) = 0;
    virtual void DoEvent(DuiLib::TEventUI& event) = 0;
};

class IGridItemUI {
public:
    static constexpr const wchar_t* kInterfaceName = L"GridItem";
    virtual ~IGridItemUI() = default;
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int index) = 0;
    virtual IGridOwnerUI* GetOwner() = 0;
    virtual void SetOwner(DuiLib::CControlUI* grid) = 0;
    virtual bool IsSelected() const = 0;
    virtual bool Select(bool select = true) = 0;
};

}  // namespace kesto::shell
