#pragma once
// The window in which the user chooses what an export covers (the selected items or all) and
// the file it writes (the desktop and today's date by default, or a file chosen in the save
// dialog). It only collects the choice: the page hears the path (18234/18235 for SMS,
// 18344/18345 for contacts, an owned std::wstring) and writes the file.
//
//     PopupDialogImplBase::ShowPopup(pageWindow, new ImportExportWnd(ImportExportWnd::kSms, all, selected), true);

#include <cstdint>
#include <string>

#include "shell/controls/kesto_base_popup_dialog.h"

namespace kesto::pages {

class ImportExportWnd final : public kesto::shell::KestoBasePopupDialog {
public:
    enum Mode : int32_t { kSms = 0, kContacts = 1 };

    ImportExportWnd(int32_t mode, int32_t allCount, int32_t selectedCount)
        : mode_(mode), allCount_(allCount), selectedCount_(selectedCount) {}

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"ImportExportWnd"; }
    DuiLib::UINT GetClassStyle() const override { return DuiLib::CS_DBLCLKS; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"import_export_wnd.xml"; }

private:
    void ShowChoices();
    void ShowPath(const std::wstring& path);
    void OnControlClick(const DuiLib::CDuiString& name);
    void ChoosePath();
    void Export();

    const int32_t mode_;
    const int32_t allCount_;
    const int32_t selectedCount_;

    DuiLib::CControlUI* title_ = nullptr;
    DuiLib::CControlUI* question_ = nullptr;
    DuiLib::COptionUI* selectedOption_ = nullptr;
    DuiLib::COptionUI* allOption_ = nullptr;
    DuiLib::CControlUI* selectedCaption_ = nullptr;
    DuiLib::CControlUI* allCaption_ = nullptr;
    DuiLib::CControlUI* path_ = nullptr;
};

}  // namespace kesto::pages
