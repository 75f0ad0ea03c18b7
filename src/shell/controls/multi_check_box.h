#pragma once
// The check box of a multi-select row ("MultiCheckBox"): a tick by the user is told to the row.

#include "shell/controls/ms_list_interfaces.h"

namespace kesto::shell {

class CMultiCheckBoxUI : public DuiLib::CCheckBoxUI {
public:
    DUI_DECLARE_CONTROL(CMultiCheckBoxUI, DuiLib::CCheckBoxUI, L"MultiCheckBoxUI", L"MultiCheckBox")

    void SetSelectListener(ISelectListener* listener) { m_listener = listener; }
    // Sets the box without a "selectchanged" when it already shows the state (select-all boxes).
    void SetCheckState(bool checked);
    // Changes the state (a tick, or the row setting it) and tells the listener; nothing when the
    // state is unchanged.
    void Selected(bool selected) override;

private:
    ISelectListener* m_listener = nullptr;
};

}  // namespace kesto::shell
