#pragma once
// One cell of the picture and video pages' day grids: a thumbnail with a check box in its corner,
// holding a copy of the phone file's record. A click toggles the cell's selection; a double click
// copies the file into the phone's file folder on the PC and opens it there.

#include "phonedata/files/file_list.h"
#include "shell/controls/grid_container_element.h"
#include "shell/controls/ms_list_interfaces.h"

#include <string>

namespace kesto::shell {
class CMultiCheckBoxUI;
class GdiplusControlUI;
}  // namespace kesto::shell

namespace kesto::pages {

class PictureGridElementUI : public kesto::shell::GridContainerElementUI,
                             public DuiLib::IDialogBuilderCallback,
                             public kesto::shell::ISelectListener {
public:
    static constexpr DuiLib::DWORD kSelectedColor = 0xFF9CCA3A;
    static constexpr DuiLib::DWORD kNormalColor = 0xFFFFFFFF;
    static constexpr int kWidth = 140;
    static constexpr int kHeight = 106;

    DUI_DECLARE_CONTROL(PictureGridElementUI, kesto::shell::GridContainerElementUI, L"PictureGridElementUI",
                        L"PictureGridElement", kesto::shell::IGridItemUI)

    // Builds "grid_item.xml" (a skin that cannot be built leaves the cell empty).
    void Init() override;
    void DoEvent(DuiLib::TEventUI& event) override;
    // Sets the box and the background to the state, then selects through the grid.
    bool Select(bool select = true) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    void OnSelectChanged(bool selected) override;

    void SetFileInfo(const kesto::phonedata::PhoneFileInfo& info) { m_info = info; }
    const kesto::phonedata::PhoneFileInfo& GetFileInfo() const { return m_info; }
    kesto::phonedata::PhoneFileInfo& GetFileInfo() { return m_info; }
    // A thumbnail file's PC path, or a default picture of the skin folder ("default_image.png").
    void SetThumbnail(const std::wstring& image);
    kesto::shell::GdiplusControlUI* GetThumbnailControl() const { return m_thumbnail; }
    kesto::shell::CMultiCheckBoxUI* GetChecker() const { return m_checker; }

private:
    bool IsChecked() const;
    void OnDoubleClick();
    void Notify(const wchar_t* type);

    kesto::phonedata::PhoneFileInfo m_info;
    kesto::shell::GdiplusControlUI* m_thumbnail = nullptr;
    kesto::shell::CMultiCheckBoxUI* m_checker = nullptr;
};

}  // namespace kesto::pages
