#pragma once
// One row of the apps manager page ("AppManagerItem.xml", 61 pixels high): check box and icon,
// title, size, version, location on the phone, and the operations column with uninstall, upgrade
// and cancel buttons or a status text. The row keeps only its package and the page mode it was
// made for; whatever it shows it reads from the apps controller's list each time.

#include <string>

#include "foundation/records/download_task_info.h"
#include "shell/controls/multi_select_list_item.h"

namespace kesto::services {
class PhoneAppList;
}
namespace kesto::shell {
class GdiplusControlUI;
class MultiSelectListUI;
}  // namespace kesto::shell

namespace kesto::pages {

// The page modes.
enum AppsMode : int { kAppsModeNone = 0, kAppsModeAll = 1, kAppsModeInstalled = 2, kAppsModeSystem = 3, kAppsModeUpdatable = 4 };

// "SD卡" for a phone path under /mnt/ (the first of 'm', 'n', 't' stands at index 1), else "内存".
bool IsOnSdCard(const std::string& phonePath);
// The version column: one line, or in the updatable mode the current and the offered version.
std::wstring VersionLine(const std::string& name);
std::wstring CurrentVersionLine(const AppInfo& app);
std::wstring OfferedVersionLine(const AppInfo& app);
// The operations column's text ("" when none is shown): "下载中(42%)" while downloading.
std::wstring OperationText(const DownloadTaskInfo& record);

class AppListItemUI;
// The row at `index` of `list`; null when there is none or it is another kind of row.
AppListItemUI* AppItemAt(const kesto::shell::MultiSelectListUI* list, int index);

class AppListItemUI : public kesto::shell::MultiSelectListItemUI {
public:
    static constexpr int kHeight = 61;
    static constexpr const wchar_t* kSkinFile = L"AppManagerItem.xml";

    DUI_DECLARE_CONTROL(AppListItemUI, kesto::shell::MultiSelectListItemUI, L"AppListItemUI", L"AppListItemUI")

    AppListItemUI(int mode, const kesto::services::PhoneAppList* apps) : m_mode(mode), m_apps(apps) {}

    DuiLib::LPCTSTR SkinFile() const override { return kSkinFile; }
    void Init() override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    void DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;
    bool PaintIcon(DuiLib::HDC, const DuiLib::RECT&) override { return false; }
    void DrawItemText(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;

    void SetPackage(const std::string& package);
    const std::string& GetPackage() const { return m_package; }
    int GetMode() const { return m_mode; }
    void SetIcon(const std::wstring& path);
    // Shows the buttons the record's status calls for.
    void RefreshState();
    // The buttons of an idle record, by mode.
    void UpdateButtons();

    DuiLib::CControlUI* UninstallButton() const { return m_uninstall; }
    DuiLib::CControlUI* UpgradeButton() const { return m_upgrade; }
    DuiLib::CControlUI* CancelButton() const { return m_cancel; }

private:
    DownloadTaskInfo Record() const;
    void PlaceButtons();
    void ShowButtons(bool uninstall, bool upgrade, bool cancel);
    void DrawColumnText(DuiLib::HDC hDC, DuiLib::RECT rc, const std::wstring& text, DuiLib::DWORD colour) const;
    void DrawVersion(DuiLib::HDC hDC, DuiLib::RECT rc, const AppInfo& app) const;

    std::string m_package;
    DuiLib::CControlUI* m_uninstall = nullptr;
    DuiLib::CControlUI* m_upgrade = nullptr;
    DuiLib::CControlUI* m_cancel = nullptr;
    kesto::shell::GdiplusControlUI* m_icon = nullptr;
    DuiLib::CControlUI* m_progress = nullptr;
    int m_mode;
    const kesto::services::PhoneAppList* m_apps;
};

}  // namespace kesto::pages
