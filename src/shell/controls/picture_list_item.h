#pragma once
// The row the picture and video pages put in a date-grouped list: the date is the row's text, a
// key names the group for the page, and presses and double clicks on the row go to the list, so a
// click on a picture row neither selects it nor sends "itemclick" (its cells and box do the work).

#include "shell/controls/group_by_date_list_item.h"

#include <string>

namespace kesto::shell {

class PictureListItemUI : public GroupByDateListItemUI {
public:
    DUI_DECLARE_CONTROL(PictureListItemUI, GroupByDateListItemUI, L"PictureListItemUI", L"PictureListItemUI")

    // Shows `pstrText` in the date label (once the row is built).
    void SetText(DuiLib::LPCTSTR pstrText) override;
    void DoEvent(DuiLib::TEventUI& event) override;
    void DrawItemText(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;

    void SetKey(std::wstring key) { m_key = std::move(key); }
    const std::wstring& GetKey() const { return m_key; }

private:
    std::wstring m_key;
};

}  // namespace kesto::shell
