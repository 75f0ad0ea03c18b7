#pragma once
// One phone number of a contact in the recipient picker (skin "CheckLabelListItem.xml"): a check
// box, the name in the list's second column and the number in its third, under a sort-letter
// header when it starts a letter.

#include <string>

#include "shell/controls/multi_select_list_item.h"

namespace kesto::pages {

class ChooseContactItemUI : public shell::MultiSelectListItemUI {
public:
    static constexpr int kRowHeight = 30;
    static constexpr int kHeaderRowHeight = 60;

    // The row's box and header are built when it first comes into sight.
    ChooseContactItemUI() { BuildContentInSight(); }

    DUI_DECLARE_CONTROL(ChooseContactItemUI, shell::MultiSelectListItemUI, L"ChooseContactItemUI", L"ChooseContactItemUI")

    DuiLib::LPCTSTR SkinFile() const override { return L"CheckLabelListItem.xml"; }

    void SetContactName(const std::wstring& name);
    const std::wstring& GetContactName() const { return m_name; }
    void SetContactNumber(const std::wstring& number);
    const std::wstring& GetContactNumber() const { return m_number; }

    void DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;
    bool PaintIcon(DuiLib::HDC, const DuiLib::RECT&) override { return false; }
    void DrawItemText(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;

private:
    std::wstring m_name;
    std::wstring m_number;
};

}  // namespace kesto::pages
