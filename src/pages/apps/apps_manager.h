#pragma once
// The apps manager page of the my-phone tab (skin "apps_manager.xml", tag "Panel_apps_manager"):
// the connected phone's apps in four modes (all, installed, system, upgradable) with their counts,
// install from the PC, uninstall one or many, upgrade, cancel an upgrade, and a details panel.
// The page owns no data: it mirrors the apps controller's list into two lists of rows and follows
// the controller's messages to the main window (it is a message filter of that window).
//
// Everything runs on the UI thread.

#include <functional>
#include <map>
#include <string>

#include "foundation/records/download_task_info.h"
#include "pages/apps/app_list_item.h"
#include "shell/controls/basic_panel.h"

namespace kesto::services {
class AppsManagerController;
}
namespace kesto::shell {
class GdiplusControlUI;
class MultiSelectListUI;
}  // namespace kesto::shell

namespace kesto::pages {

// The controller the pages use (null: the process-wide one). Tests install their own.
void SetAppsController(kesto::services::AppsManagerController* controller);
kesto::services::AppsManagerController& AppsController();

// "安装日期: %d-%d-%d" of a time in ms since 1970 (UTC); "安装日期: 未知" for none.
std::wstring InstallDateText(double milliseconds);

class AppsManager : public kesto::shell::BasicPanel, public DuiLib::IDialogBuilderCallback {
public:
    DUI_DECLARE_CONTROL(AppsManager, DuiLib::CContainerUI, L"AppsManager", L"AppsManager")
    static constexpr int kWaitingSide = 48;

    void Init() override;
    // Lays the page out and keeps a shown waiting animation centred over the lists.
    void SetPos(DuiLib::RECT rc, bool bNeedInvalidate = true) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;

    void SetMode(int mode);
    int GetMode() const { return mode_; }
    bool IsRefreshing() const { return refreshing_; }
    const std::string& DetailPackage() const { return detailPackage_; }
    void ReloadList();
    void UpdateModeTexts();
    void SelectEmptyPage();
    void UpdateMenuButtons();
    bool HasSystemAppSelected();
    void UpdateDetailsBySelection();
    void UpdateDetailPanel(const DownloadTaskInfo& record);
    void OnAppAdded(const std::string& package);
    void OnStatusChanged(const std::string& package);
    void OnIconReady(const std::string& package);
    void OnUpgradeInfo();
    void Refresh();
    void StartWaiting();
    void StopWaiting();
    void InstallFromPC();
    void UninstallOne(const std::string& package);
    void UninstallSelected();
    void UpgradeOne(const std::string& package);
    void UpgradeItem(AppListItemUI* item);
    void CancelUpgrade(AppListItemUI* item);
    void ShowDetailPage(const std::string& package);
    void ResetPage();
    AppListItemUI* ItemOf(const std::string& package) const;

private:
    void FindControls();
    bool OnClick(const std::wstring& sender, DuiLib::CControlUI* control);
    bool OnToolClick(const std::wstring& sender);
    bool OnItemButtonClick(const std::wstring& sender, DuiLib::CControlUI* control);
    void OnCheckAll(kesto::shell::MultiSelectListUI* list, DuiLib::CControlUI* box, bool updateButton);
    void OnListNotify(const std::wstring& type, DuiLib::CControlUI* sender, DuiLib::WPARAM wParam);
    void OnItemSelected(kesto::shell::MultiSelectListUI* list, int index, bool selected);
    void OnSelectAll(bool selected);
    void OnPackageMessage(DuiLib::UINT uMsg, const std::string& package);
    void OnItemRemoved(const std::string& package, bool uninstalled);
    void OnInstalled(const std::string& package);
    void OnUninstallState(const std::string& package);
    void OnOneKeyUpdate();
    void OnQueryFailed();
    void ShowAppMessage(const std::wstring& text);
    void DrainUpgradeQueue();
    // Makes a row of the current mode and puts it at `index` of `list` (-1: at the end).
    AppListItemUI* AddItem(kesto::shell::MultiSelectListUI* list, const DownloadTaskInfo& record, int index);
    void RemoveItem(AppListItemUI* item);
    bool Shows(const DownloadTaskInfo& record) const;
    kesto::shell::MultiSelectListUI* ShownList() const;
    DuiLib::CControlUI* ShownCheckAll() const;
    DuiLib::CControlUI* ModeLabel(int mode) const;
    void SetCheckAll(DuiLib::CControlUI* box, bool checked);
    void SelectedCountChanged(kesto::shell::MultiSelectListUI* list, int selected);
    void ClearDetails();
    void SendPageNotify(const wchar_t* type);
    DuiLib::HWND OwnerWindow() const;

    int mode_ = kAppsModeNone;
    DuiLib::CControlUI* dropdown_ = nullptr;
    DuiLib::CControlUI* modeLabels_[4] = {};
    DuiLib::CControlUI* modeTextBtn_ = nullptr;
    DuiLib::CControlUI* waiting_ = nullptr;
    DuiLib::CControlUI* install_ = nullptr;
    DuiLib::CControlUI* uninstall_ = nullptr;
    DuiLib::CControlUI* update_ = nullptr;
    DuiLib::CControlUI* refresh_ = nullptr;
    kesto::shell::GdiplusControlUI* detailIcon_ = nullptr;
    DuiLib::CControlUI* detailName_ = nullptr;
    DuiLib::CControlUI* detailSize_ = nullptr;
    DuiLib::CControlUI* detailVersion_ = nullptr;
    DuiLib::CControlUI* detailNewVersion_ = nullptr;
    DuiLib::CControlUI* detailDate_ = nullptr;
    DuiLib::CControlUI* detailLocation_ = nullptr;
    DuiLib::CControlUI* detailLink_ = nullptr;
    DuiLib::CControlUI* detailUninstall_ = nullptr;
    DuiLib::CControlUI* detailUpdate_ = nullptr;
    DuiLib::CControlUI* detailStatus_ = nullptr;
    DuiLib::CControlUI* detailPanel_ = nullptr;
    DuiLib::CTabLayoutUI* listTab_ = nullptr;
    DuiLib::CTabLayoutUI* emptyTab_ = nullptr;
    kesto::shell::MultiSelectListUI* commonList_ = nullptr;
    kesto::shell::MultiSelectListUI* systemList_ = nullptr;
    DuiLib::CControlUI* commonCheckAll_ = nullptr;
    DuiLib::CControlUI* systemCheckAll_ = nullptr;
    bool listEmpty_ = true;
    bool refreshing_ = false;
    int selectedSystem_ = 0;
    std::map<std::string, AppListItemUI*> items_;
    std::string detailPackage_;
};

}  // namespace kesto::pages
