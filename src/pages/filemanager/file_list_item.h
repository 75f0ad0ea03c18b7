#pragma once
// A row of the phone file manager's list: the file's type icon and name, size, date and type in
// the list's columns (2 to 5). A click selects the row alone, Ctrl+click adds or removes it,
// Shift+click selects the run from the last plainly clicked row (one anchor for all rows of this
// class); a right click on an unselected row selects it alone. Double-clicking a folder lists it;
// double-clicking a file fetches it into the phone's file folder on the PC and opens it there.
// The row is built from "DigitalContentListItem.xml"; its check box stays hidden.

#include "phonedata/files/file_list.h"
#include "shell/controls/multi_select_list_item.h"

namespace kesto::pages {

class FileListItemUI : public shell::MultiSelectListItemUI {
public:
    static constexpr const wchar_t* kSkinFile = L"DigitalContentListItem.xml";

    DUI_DECLARE_CONTROL(FileListItemUI, shell::MultiSelectListItemUI, L"FileListItemUI", L"FileListItemUI")

    FileListItemUI();

    DuiLib::LPCTSTR SkinFile() const override { return kSkinFile; }
    void Init() override;
    void DoEvent(DuiLib::TEventUI& event) override;
    bool PaintIcon(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;
    void DrawItemText(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;

    // The record stays the page's; it must outlive the row.
    void SetFileInfo(const phonedata::PhoneFileInfo* info) { m_info = info; }
    const phonedata::PhoneFileInfo* GetFileInfo() const { return m_info; }

    // The text of a column (2 name, 3 size, 4 date, 5 type; others empty).
    std::wstring ColumnText(int column) const;
    void HandleSelectionClick(const DuiLib::TEventUI& event);

private:
    void OnDoubleClick();
    void OpenFolder();
    void OpenFile();
    DuiLib::DWORD ColumnColor(int column) const;

    const phonedata::PhoneFileInfo* m_info = nullptr;
};

}  // namespace kesto::pages
