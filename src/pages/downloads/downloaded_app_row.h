#pragma once
// One row of the downloaded software and games tabs ("DownloadedAppsListItem.xml", 52 pixels
// high): check box and icon, then the texts it draws into the list's columns (title, "应用",
// size, install state with a failed install's reason in red below it), a progress control while
// it installs and its own install and delete buttons in the sixth column. The row keeps its own
// copy of the task; the page changes the copy's status and install result and the row draws it.

#include <string>

#include "foundation/records/download_task_info.h"
#include "shell/controls/multi_select_list_item.h"

namespace kesto::services {
class PhoneAppList;
}
namespace kesto::shell {
class GdiplusControlUI;
}  // namespace kesto::shell

namespace kesto::pages {

// The buttons of the downloaded rows ("FriendButton" in their skins).
class FriendButtonUI : public DuiLib::CButtonUI {};

// The state column: "已安装", "已卸载", "正在安装...", "安装失败", "未安装", "安装已取消",
// "准备安装", else "未知状态".
std::wstring InstalledStateText(int status);
// The red reason under "安装失败" (markup, the reason escaped); empty for results outside 1..29.
std::wstring InstallFailureMarkup(int result);
// Whether the downloaded package is newer than the phone's copy of it.
bool IsNewerThanPhone(const DownloadTaskInfo& task, const kesto::services::PhoneAppList* phoneApps);

class DownloadedAppsListItemUI : public kesto::shell::MultiSelectListItemUI {
public:
    static constexpr int kHeight = 52;
    DUI_DECLARE_CONTROL(DownloadedAppsListItemUI, kesto::shell::MultiSelectListItemUI, L"DownloadedAppsListItemUI",
                        L"DownloadedAppsListItemUI")

    // The phone's app list is read to decide whether an installed row may be installed again.
    explicit DownloadedAppsListItemUI(const kesto::services::PhoneAppList* phoneApps = nullptr) : m_phoneApps(phoneApps) {}

    DuiLib::LPCTSTR SkinFile() const override { return L"DownloadedAppsListItem.xml"; }
    void Init() override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    void DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;
    bool PaintIcon(DuiLib::HDC, const DuiLib::RECT&) override { return false; }
    std::wstring GetDefaultIconPath() const override;
    void DrawItemText(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;

    void SetTaskInfo(const DownloadTaskInfo& task);
    void SetIcon(const std::wstring& path);
    void SetState(int status);
    DownloadTaskInfo& GetTaskInfo() { return m_task; }
    const DownloadTaskInfo& GetTaskInfo() const { return m_task; }
    std::string GetPackage() const;

    DuiLib::CControlUI* InstallButton() const { return m_install; }
    DuiLib::CControlUI* DeleteButton() const { return m_delete; }
    DuiLib::CControlUI* Progress() const { return m_progress; }

private:
    void PlaceButtons();
    void ShowStateControls();
    DuiLib::RECT Column(int index, int shift, const DuiLib::RECT& rcItem) const;
    void DrawState(DuiLib::HDC hDC, DuiLib::RECT rc, DuiLib::DWORD colour, int font, DuiLib::UINT style) const;

    DownloadTaskInfo m_task;
    const kesto::services::PhoneAppList* m_phoneApps;
    DuiLib::CControlUI* m_progress = nullptr;
    DuiLib::CControlUI* m_install = nullptr;
    DuiLib::CControlUI* m_delete = nullptr;
    kesto::shell::GdiplusControlUI* m_icon = nullptr;
};

}  // namespace kesto::pages
