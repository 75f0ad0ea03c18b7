/*
 * Turns a row's own task copy into what the list shows: texts drawn straight into the columns, and
 * child controls shown, hidden and placed to match. Setters change the copy and ask for a repaint
 * or pass the image on; DoPaint then works out visibility and button positions again before the
 * base class paints. The free functions translate status, install result and version numbers, and
 * have no state of their own.
 */
#include "pages/downloads/downloaded_app_row.h"

#include "connection/adb/install_result_table.h"
#include "pages/apps/control_switches.h"
#include "pages/size_text.h"
#include "services/apps/phone_app_list.h"
#include "shell/controls/gdiplus_control.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::pages {

using namespace DuiLib;
using namespace kesto::services;

namespace {

// Zero-based, so the buttons need a list of at least six columns, while the texts manage with
// five.
constexpr int kButtonsColumn = 5;
constexpr int kColumnShift = 10;

// Uses the button's fixed size, not its present rectangle, so the result does not depend on an
// earlier layout.
RECT Placed(CControlUI* button, int left, int top) {
    return RECT{left, top, left + button->GetFixedWidth(), top + button->GetFixedHeight()};
}

}  // namespace

std::wstring InstalledStateText(int status) {
    switch (status) {
    case STATUS_INSTALLED: return L"已安装";
    case STATUS_NOT_INSTALLED: return L"已卸载";
    case STATUS_INSTALLING: return L"正在安装...";
    case STATUS_INSTALL_FAILED: return L"安装失败";
    case STATUS_DOWNLOADED: return L"未安装";
    case STATUS_INSTALL_CANCELED: return L"安装已取消";
    case STATUS_WAITING_INSTALL: return L"准备安装";
    default: return L"未知状态";
    }
}

std::wstring InstallFailureMarkup(int result) {
    // Keeps the table index in range: 0 and 30 both give an empty string, which DrawState takes to
    // mean that there is no reason line.
    if (result < 1 || result > 29) return {};
    const std::wstring reason(kesto::connection::kInstallResultMessages[result]);
    // The reason is drawn by DrawHtmlText, which would read unescaped markup characters in it as
    // tags.
    return L"<c #FF0000>" + std::wstring(CRenderEngine::EscapeMarkup(reason.c_str())) + L"</c>";
}

// Either version number being higher is enough. With version 12 on the phone, a download with
// versionCode 12 and offerVersionCode 15 is newer; with 12 in both it is not. An app that is
// missing on either side gives false.
bool IsNewerThanPhone(const DownloadTaskInfo& task, const PhoneAppList* phoneApps) {
    const AppInfo* app = task.GetAppInfo();
    if (!app || !phoneApps) return false;
    // Held in a local so that it lives as long as phoneApp, the pointer obtained from it, is in
    // use.
    const DownloadTaskInfo onPhone = phoneApps->GetTaskInfo(app->packageName);
    const AppInfo* phoneApp = onPhone.GetAppInfo();
    return phoneApp && (app->offerVersionCode > phoneApp->versionCode || app->versionCode > phoneApp->versionCode);
}

void DownloadedAppsListItemUI::Init() {
    MultiSelectListItemUI::Init();
    if (GetCount() == 0) return;
    m_icon = dynamic_cast<kesto::shell::GdiplusControlUI*>(FindSubControl(L"item_image"));
    // SetTaskInfo may have run before the icon control existed; the path it stored is applied now.
    if (!m_task.localImage.empty()) SetIcon(m_task.localImage);
    m_progress = FindSubControl(L"install_progress");
    m_install = FindSubControl(L"btn_downloaded_app_install");
    m_delete = FindSubControl(L"btn_downloaded_app_delete");
    ShowStateControls();
}

// "GdiplusControl" has to become a GdiplusControlUI, or the cast in Init leaves the row without an
// icon control.
CControlUI* DownloadedAppsListItemUI::CreateControl(LPCTSTR pstrClass) {
    const std::wstring name = pstrClass;
    if (name == L"FriendButton") return new FriendButtonUI();
    if (name == L"GdiplusControl") return new kesto::shell::GdiplusControlUI();
    return MultiSelectListItemUI::CreateControl(pstrClass);
}

std::wstring DownloadedAppsListItemUI::GetDefaultIconPath() const {
    if (!m_pManager) return {};
    return CPaintManagerUI::GetResourcePath() + L"unkown_app.png";
}

std::string DownloadedAppsListItemUI::GetPackage() const {
    const AppInfo* app = m_task.GetAppInfo();
    return app ? app->packageName : std::string();
}

void DownloadedAppsListItemUI::SetTaskInfo(const DownloadTaskInfo& task) {
    m_task = task;
    SetIcon(m_task.localImage);
}

// An empty path does not overwrite the stored one, though it still goes to the icon control.
// Before Init the path is just stored.
void DownloadedAppsListItemUI::SetIcon(const std::wstring& path) {
    if (!path.empty()) m_task.localImage = path;
    if (m_icon) m_icon->SetImageFile(path);
}

// The state text is painted, not held by a control, so the row has to be invalidated for the new
// status to appear.
void DownloadedAppsListItemUI::SetState(int status) {
    m_task.status = status;
    ShowStateControls();
    Invalidate();
}

// While it installs the row shows its progress and no buttons; an installed row may be
// installed again only when the downloaded version is newer than the phone's.
void DownloadedAppsListItemUI::ShowStateControls() {
    const bool installing = m_task.status == STATUS_INSTALLING;
    ShowControl(m_progress, installing);
    ShowControl(m_install, !installing);
    ShowControl(m_delete, !installing);
    if (m_task.status == STATUS_INSTALLED) EnableControl(m_install, IsNewerThanPhone(m_task, m_phoneApps));
}

// With a column starting at 500 and an install button 60 wide, install spans 504 to 564 and delete
// starts at 573. In a row from 100 to 152 the middle is 126, so a button 24 high starts at 114.
void DownloadedAppsListItemUI::PlaceButtons() {
    const TListInfoUI* info = m_ownerList ? m_ownerList->GetListInfo() : nullptr;
    if (!info || info->nColumns <= kButtonsColumn || !m_install || !m_delete) return;
    const int left = info->rcColumn[kButtonsColumn].left + 4;
    const int middle = (m_rcItem.top + m_rcItem.bottom) / 2;
    const RECT install = Placed(m_install, left, middle - m_install->GetFixedHeight() / 2);
    // False keeps SetPos from requesting another repaint, as this runs inside one.
    m_install->SetPos(install, false);
    m_delete->SetPos(Placed(m_delete, install.right + 9, middle - m_delete->GetFixedHeight() / 2), false);
}

void DownloadedAppsListItemUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    // The task copy can be changed through GetTaskInfo without SetState, and columns can be
    // resized, so both steps run at each paint, before the base class paints the children.
    ShowStateControls();
    PlaceButtons();
    MultiSelectListItemUI::DoPaint(hDC, rcPaint);
}

// The shift moves just the left edge: a column from 200 to 300 with a padding of 4 and a shift of
// 10 gives 214 to 296. The owner list must not be null; DrawItemText checks that first.
RECT DownloadedAppsListItemUI::Column(int index, int shift, const RECT& rcItem) const {
    const TListInfoUI* info = m_ownerList->GetListInfo();
    return RECT{info->rcColumn[index].left + info->rcTextPadding.left + shift, rcItem.top + info->rcTextPadding.top,
                info->rcColumn[index].right - info->rcTextPadding.right, rcItem.bottom - info->rcTextPadding.bottom};
}

void DownloadedAppsListItemUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    if (!m_ownerList) return;
    const TListInfoUI* info = m_ownerList->GetListInfo();
    if (info->nColumns < 5) return;
    const DWORD colour = StateTextColor();
    const UINT style = info->uTextStyle | DT_SINGLELINE | DT_END_ELLIPSIS;
    RECT title = Column(1, 0, rcItem), kind = Column(2, kColumnShift, rcItem), size = Column(3, kColumnShift, rcItem);
    CRenderEngine::DrawText(hDC, m_pManager, title, m_task.title.c_str(), colour, info->nFont, style);
    CRenderEngine::DrawText(hDC, m_pManager, kind, L"应用", colour, info->nFont, style);
    CRenderEngine::DrawText(hDC, m_pManager, size, SizeText(static_cast<double>(m_task.size)).c_str(), colour, info->nFont, style);
    DrawState(hDC, Column(4, kColumnShift, rcItem), colour, info->nFont, style);
}

// With a reason, the two lines meet at the middle of the cell. For a cell from 100 to 152 and text
// 16 high, the state takes 110 to 126 and the reason 126 to 142.
void DownloadedAppsListItemUI::DrawState(HDC hDC, RECT rc, DWORD colour, int font, UINT style) const {
    const std::wstring state = InstalledStateText(m_task.status);
    const std::wstring reason = m_task.status == STATUS_INSTALL_FAILED ? InstallFailureMarkup(m_task.failureReason) : L"";
    if (reason.empty()) {
        CRenderEngine::DrawText(hDC, m_pManager, rc, state.c_str(), colour, font, style);
        return;
    }
    const SIZE text = CRenderEngine::GetTextSize(hDC, m_pManager, state.c_str(), font, style);
    const int middle = (rc.top + rc.bottom) / 2;
    RECT first{rc.left, middle - text.cy, rc.right, middle};
    // Vertical centring is removed so that the state sits on the bottom edge of its half, right
    // above the reason.
    CRenderEngine::DrawText(hDC, m_pManager, first, state.c_str(), colour, font, (style & ~DT_VCENTER) | DT_BOTTOM);
    RECT second{rc.left, middle, rc.right, middle + text.cy};
    // No link rectangles are collected: both arrays are null, so the capacity passed in has to be
    // 0.
    int links = 0;
    CRenderEngine::DrawHtmlText(hDC, m_pManager, second, reason.c_str(), colour, nullptr, nullptr, links,
                                (style & ~DT_VCENTER & ~DT_BOTTOM) | DT_TOP);
}

}  // namespace kesto::pages
