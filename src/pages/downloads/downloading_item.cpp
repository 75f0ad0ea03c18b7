/*
 * Shows one unfinished download from the row's own task copy. Init binds the child controls by
 * name, and Refresh writes the copy's texts, state and images into them. SetStatus, SetSpeed and
 * SetSize change only the copy and need a Refresh to show in the texts, while SetIcon and
 * SetProgress also update their control at once. Control pointers may be null, before Init or when
 * the layout lacks a control, so each use is guarded.
 */
#include "pages/downloads/downloading_item.h"

#include "pages/apps/control_switches.h"
#include "pages/size_text.h"
#include "services/apps/phone_app_list.h"
#include "shell/controls/gdiplus_control.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::pages {

using namespace DuiLib;
using namespace kesto::services;

std::wstring CategoryText(const std::string& category) {
    if (category == "software") return L"软件";
    if (category == "game") return L"游戏";
    if (category == "music") return L"音乐";
    return {};
}

std::wstring DownloadingStateText(int status) {
    switch (status) {
    case STATUS_DOWNLOADING: return L"正在下载...";
    case STATUS_DOWNLOADED: return L"下载完成";
    case STATUS_PAUSED: return L"暂停下载";
    case STATUS_DOWNLOAD_FAILED: return L"下载失败";
    case STATUS_WAITING_DOWNLOAD: return L"等待中...";
    default: return L"未知状态";
    }
}

void DownloadTaskListItemUI::Init() {
    MultiSelectListItemUI::Init();
    if (GetCount() == 0) return;
    m_icon = dynamic_cast<kesto::shell::GdiplusControlUI*>(FindSubControl(L"item_image"));
    // SetTask may have run before the icon control existed; applying the stored path again gives
    // the new control its picture.
    SetIcon(m_task.localImage);
    m_name = FindSubControl(L"download_task_name");
    m_kind = FindSubControl(L"download_task_modal");
    m_size = FindSubControl(L"download_task_size");
    m_progress = dynamic_cast<CProgressUI*>(FindSubControl(L"DownloadTaskProgress"));
    m_speed = FindSubControl(L"DownloadSpeed");
    m_stateBox = FindSubControl(L"DownloadStatus");
    m_stateIcon = FindSubControl(L"download_status_icon");
    m_stateText = FindSubControl(L"download_status_text");
    m_operations = FindSubControl(L"DownloadingListItemOperationsLayout");
    m_operation = dynamic_cast<CButtonUI*>(FindSubControl(L"btn_app_download_operation"));
    m_remove = FindSubControl(L"btn_app_download_remove");
}

CControlUI* DownloadTaskListItemUI::CreateControl(LPCTSTR pstrClass) {
    if (std::wstring(pstrClass) == L"GdiplusControl") return new kesto::shell::GdiplusControlUI();
    return MultiSelectListItemUI::CreateControl(pstrClass);
}

std::wstring DownloadTaskListItemUI::GetDefaultIconPath() const {
    if (!m_pManager) return {};
    return CPaintManagerUI::GetResourcePath() + L"unkown_app.png";
}

void DownloadTaskListItemUI::SetTask(const DownloadTaskInfo& task) {
    m_task = task;
    SetIcon(m_task.localImage);
}

// An empty path shows the default icon but leaves the path stored in the task copy unchanged.
void DownloadTaskListItemUI::SetIcon(const std::wstring& path) {
    if (!path.empty()) m_task.localImage = path;
    if (m_icon) m_icon->SetImageFile(path.empty() ? GetDefaultIconPath() : path);
}

void DownloadTaskListItemUI::SetProgress(float fraction) {
    m_task.progress = fraction;
    // The cast drops the decimals: 0.756 sets the bar to 75.
    if (m_progress) m_progress->SetValue(static_cast<int>(fraction * 100));
}

void DownloadTaskListItemUI::ShowOperation(const wchar_t* image, const RECT& inset, const wchar_t* foreImage) {
    if (m_operation) {
        // The image name is the middle part of three file names: "pause" gives
        // btn_downloading_pause_nor.png, _hot.png and _push.png.
        const std::wstring base = std::wstring(L"btn_downloading_") + image;
        m_operation->SetNormalImage((base + L"_nor.png").c_str());
        m_operation->SetHotImage((base + L"_hot.png").c_str());
        m_operation->SetPushedImage((base + L"_push.png").c_str());
        m_operation->SetTextPadding(inset);
    }
    if (m_progress) m_progress->SetForeImage(foreImage);
}

void DownloadTaskListItemUI::Refresh() {
    // A row outside a list is left alone, so callers refresh after inserting it.
    if (!m_ownerList) return;
    const int status = m_task.status;
    if (m_name) m_name->SetText(m_task.title.c_str());
    if (m_kind) m_kind->SetText(CategoryText(m_task.category).c_str());
    if (m_size) m_size->SetText(SizeText(static_cast<double>(m_task.size)).c_str());
    if (m_speed) {
        // The signed speed is read as unsigned before widening, so a value with the top bit set
        // shows as a large number and not as a negative one.
        m_speed->SetText(SpeedText(static_cast<double>(static_cast<std::uint32_t>(m_task.speed))).c_str());
        m_speed->SetVisible(status == STATUS_DOWNLOADING);
    }
    if (m_stateText) m_stateText->SetText(DownloadingStateText(status).c_str());
    // The state box and the speed take turns: the speed shows while downloading, the state box
    // otherwise.
    ShowControl(m_stateBox, status != STATUS_DOWNLOADING);
    if (status == STATUS_DOWNLOAD_FAILED) ShowControl(m_operation, true);
    // Other statuses, such as waiting, keep the button and bar images of the state before.
    if (status == STATUS_PAUSED) ShowOperation(L"resume", RECT{10, 0, 0, 0}, L"progress_fore_img_disable.png");
    else if (status == STATUS_DOWNLOADING) ShowOperation(L"pause", RECT{10, 0, 0, 0}, L"progress_bar_progress.png");
    else if (status == STATUS_DOWNLOAD_FAILED) {
        ShowOperation(L"retry", RECT{0, 0, 0, 0}, L"progress_bar_progress.png");
        // Only the bar goes back to zero; the progress in the task copy stays until the next
        // SetProgress.
        if (m_progress) m_progress->SetValue(0);
    }
    Invalidate();
}

}  // namespace kesto::pages
