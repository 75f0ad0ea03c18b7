/*
 * Draws one app row and decides which of its buttons show. Each refresh and each paint fetches a
 * fresh record by package name, so the row holds no state that could grow stale. The record's
 * status picks the buttons, and for an idle record the page mode decides. Painting first moves the
 * buttons into the operations column and then draws the texts column by column from the list's own
 * layout. A row whose record has no app info shows no texts and keeps its buttons as they are.
 */
#include "pages/apps/app_list_item.h"

#include "foundation/text/text_convert.h"
#include "pages/apps/app_manager_button.h"
#include "pages/apps/control_switches.h"
#include "pages/apps/page_names.h"
#include "pages/size_text.h"
#include "services/apps/phone_app_list.h"
#include "shell/controls/gdiplus_control.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"

#include <cstdio>

namespace kesto::pages {

using namespace DuiLib;
using kesto::services::PhoneAppList;

namespace {

constexpr DWORD kDetailColor = 0xFF666666;
constexpr DWORD kOfferColor = 0xFFFFA21E;
constexpr int kColumnGap = 10;
// Counted from zero, so the operations column exists only in a list of at least six columns.
constexpr int kOperationsColumn = 5;

RECT Placed(CControlUI* button, int left, int top) {
    return RECT{left, top, left + button->GetFixedWidth(), top + button->GetFixedHeight()};
}

}  // namespace

AppListItemUI* AppItemAt(const kesto::shell::MultiSelectListUI* list, int index) {
    CControlUI* row = list && index >= 0 ? list->GetItemAt(index) : nullptr;
    // The row is asked for the interface by name before the cast, so a row of another class gives
    // null and not a wrongly typed pointer.
    return row ? static_cast<AppListItemUI*>(row->GetInterface(AppListItemUI::kInterfaceName)) : nullptr;
}

bool IsOnSdCard(const std::string& phonePath) { return phonePath.find_first_of("mnt") == 1; }

std::wstring VersionLine(const std::string& name) { return name.empty() ? L"未知" : kesto::AnsiToUnicode(name); }

std::wstring CurrentVersionLine(const AppInfo& app) { return L"当前: " + VersionLine(app.versionName); }

std::wstring OfferedVersionLine(const AppInfo& app) { return L"新版: " + VersionLine(app.offerVersionName); }

std::wstring OperationText(const DownloadTaskInfo& record) {
    if (record.status == 0 || record.statusText.empty()) return {};
    if (record.status != kesto::services::STATUS_DOWNLOADING) return kesto::AnsiToUnicode(record.statusText);
    wchar_t text[32];
    std::swprintf(text, 32, L"下载中(%2.0f%%)", static_cast<double>(record.progress) * 100.0);
    return text;
}

void AppListItemUI::Init() {
    MultiSelectListItemUI::Init();
    // No children means the skin gave nothing to look up; the control pointers then stay null,
    // which their users here check for.
    if (GetCount() == 0) return;
    m_uninstall = FindSubControl(L"app_item_btn_uninstall");
    m_upgrade = FindSubControl(L"app_item_btn_update");
    m_cancel = FindSubControl(L"app_item_btn_cancel");
    m_icon = dynamic_cast<kesto::shell::GdiplusControlUI*>(FindSubControl(L"item_image"));
    m_progress = FindSubControl(L"install_progress");
    RefreshState();
}

// Maps the class names written in the skin to controls; names not known here go on to the base
// row.
CControlUI* AppListItemUI::CreateControl(LPCTSTR pstrClass) {
    if (SameName(pstrClass, L"FriendButton")) return new AppManagerButton();
    if (SameName(pstrClass, L"GdiplusControl")) return new kesto::shell::GdiplusControlUI();
    return MultiSelectListItemUI::CreateControl(pstrClass);
}

// Only repaints; the buttons keep their state until the next RefreshState.
void AppListItemUI::SetPackage(const std::string& package) {
    m_package = package;
    Invalidate();
}

void AppListItemUI::SetIcon(const std::wstring& path) {
    if (m_icon) m_icon->SetImageFile(path);
}

// Returned by value, so the caller's record does not change under it; without a list the record is
// a default one.
DownloadTaskInfo AppListItemUI::Record() const { return m_apps ? m_apps->GetTaskInfo(m_package) : DownloadTaskInfo(); }

void AppListItemUI::ShowButtons(bool uninstall, bool upgrade, bool cancel) {
    ShowControl(m_uninstall, uninstall);
    ShowControl(m_upgrade, upgrade);
    ShowControl(m_cancel, cancel);
}

void AppListItemUI::RefreshState() {
    const DownloadTaskInfo record = Record();
    if (!record.GetAppInfo()) return;
    using namespace kesto::services;
    // Waiting, installing and uninstalling rows offer nothing, while a download that runs, is
    // paused or has failed to install can be cancelled. A status not named here leaves the buttons
    // as they were.
    switch (record.status) {
    case STATUS_NONE: UpdateButtons(); break;
    case STATUS_INSTALLING:
    case STATUS_DOWNLOAD_SUCCEEDED:
    case STATUS_WAITING_INSTALL:
    case STATUS_UNINSTALLING:
    case STATUS_WAITING_DOWNLOAD: ShowButtons(false, false, false); break;
    case STATUS_INSTALL_FAILED:
    case STATUS_DOWNLOADING:
    case STATUS_PAUSED: ShowButtons(false, false, true); break;
    default: break;
    }
    Invalidate();
}

void AppListItemUI::UpdateButtons() {
    const DownloadTaskInfo record = Record();
    const AppInfo* app = record.GetAppInfo();
    if (!app) return;
    // Needed because this method can also be called directly: a record with a non-zero status then
    // gets no button.
    const bool idle = record.status == 0;
    switch (m_mode) {
    case kAppsModeAll:
    // Uninstalling is offered for idle apps that are not system apps.
    case kAppsModeInstalled: ShowButtons(app->systemApp == 0 && idle, false, false); break;
    case kAppsModeSystem: ShowButtons(false, false, false); break;
    case kAppsModeUpdatable: ShowButtons(false, idle, false); break;
    default: break;
    }
}

// Runs at each paint, so the buttons follow the current column positions. With the column's left
// at 600 and the row's top at 122, uninstall and upgrade go to (610, 138) and cancel to (690,
// 148). Uninstall and upgrade can share a place because they are never shown together.
void AppListItemUI::PlaceButtons() {
    const TListInfoUI* info = m_ownerList ? m_ownerList->GetListInfo() : nullptr;
    if (!info || info->nColumns < 6) return;
    const int left = info->rcColumn[kOperationsColumn].left;
    if (m_uninstall) m_uninstall->SetPos(Placed(m_uninstall, left + 10, m_rcItem.top + 16), false);
    if (m_upgrade) m_upgrade->SetPos(Placed(m_upgrade, left + 10, m_rcItem.top + 16), false);
    if (m_cancel) m_cancel->SetPos(Placed(m_cancel, left + 90, m_rcItem.top + 26), false);
}

void AppListItemUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    // Comes before the base paint, which would otherwise draw the buttons at their old positions.
    PlaceButtons();
    MultiSelectListItemUI::DoPaint(hDC, rcPaint);
}

// Needs an owner list; DrawItemText checks for one before any drawing.
void AppListItemUI::DrawColumnText(HDC hDC, RECT rc, const std::wstring& text, DWORD colour) const {
    const TListInfoUI* info = m_ownerList->GetListInfo();
    CRenderEngine::DrawText(hDC, m_pManager, rc, text.c_str(), colour, info->nFont,
                            info->uTextStyle | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void AppListItemUI::DrawVersion(HDC hDC, RECT rc, const AppInfo& app) const {
    // Two lines appear only in the updatable mode and only when the offered version code is higher
    // than the installed one.
    if (m_mode != kAppsModeUpdatable || app.versionCode >= app.offerVersionCode) {
        DrawColumnText(hDC, rc, VersionLine(app.versionName), kDetailColor);
        return;
    }
    // Splits the row at its middle: a row from 122 to 183 gives 152, with the current version
    // above and the offered one below.
    const int middle = (m_rcItem.top + m_rcItem.bottom) / 2;
    DrawColumnText(hDC, RECT{rc.left, rc.top + 8, rc.right, middle}, CurrentVersionLine(app), kDetailColor);
    DrawColumnText(hDC, RECT{rc.left, middle, rc.right, rc.bottom - 8}, OfferedVersionLine(app), kOfferColor);
}

void AppListItemUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    if (!m_ownerList) return;
    const DownloadTaskInfo record = Record();
    const AppInfo* app = record.GetAppInfo();
    const TListInfoUI* info = m_ownerList->GetListInfo();
    // Five columns are enough for the texts up to index 4; the operations text has its own check
    // further down.
    if (!app || info->nColumns < kOperationsColumn) return;
    // The shift adds to the left padding only: a column starting at 300 with padding 5 and shift
    // 10 puts its text at 315.
    auto column = [&](int index, int shift) {
        return RECT{info->rcColumn[index].left + info->rcTextPadding.left + shift, rcItem.top + info->rcTextPadding.top,
                    info->rcColumn[index].right - info->rcTextPadding.right, rcItem.bottom - info->rcTextPadding.bottom};
    };
    DrawColumnText(hDC, column(1, 0), record.title, StateTextColor());
    DrawColumnText(hDC, column(2, kColumnGap), SizeText(static_cast<double>(record.size)), kDetailColor);
    DrawVersion(hDC, column(3, kColumnGap), *app);
    DrawColumnText(hDC, column(4, kColumnGap), IsOnSdCard(record.phoneLocation) ? L"SD卡" : L"内存", kDetailColor);
    // A visible progress control takes the place of the status text.
    if (info->nColumns <= kOperationsColumn || (m_progress && m_progress->IsVisible())) return;
    const int left = info->rcColumn[kOperationsColumn].left;
    // The text ends at left + 90, exactly where PlaceButtons starts the cancel button, so the two
    // do not overlap.
    DrawColumnText(hDC, RECT{left + 10, rcItem.top, left + 90, rcItem.bottom}, OperationText(record), kDetailColor);
}

}  // namespace kesto::pages
