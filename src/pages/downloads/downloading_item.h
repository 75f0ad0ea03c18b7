#pragma once
// One row of the downloading tab ("DownloadingListItem.xml", 52 pixels high): check box, icon,
// title, kind, size, progress bar with the speed, the state and the pause/resume/retry and remove
// buttons. The row keeps its own copy of the task and shows what that copy says.

#include <cstdint>
#include <string>

#include "foundation/records/download_task_info.h"
#include "shell/controls/multi_select_list_item.h"

namespace kesto::shell {
class GdiplusControlUI;
}  // namespace kesto::shell

namespace kesto::pages {

// "软件", "游戏", "音乐" for the three categories, else empty.
std::wstring CategoryText(const std::string& category);
// The state line of a downloading task: "正在下载...", "下载完成", "暂停下载", "下载失败",
// "等待中..." or "未知状态".
std::wstring DownloadingStateText(int status);

class DownloadTaskListItemUI : public kesto::shell::MultiSelectListItemUI {
public:
    static constexpr int kHeight = 52;
    DUI_DECLARE_CONTROL(DownloadTaskListItemUI, kesto::shell::MultiSelectListItemUI, L"DownloadTaskListItemUI",
                        L"DownloadTaskListItemUI")

    DuiLib::LPCTSTR SkinFile() const override { return L"DownloadingListItem.xml"; }
    void Init() override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    bool PaintIcon(DuiLib::HDC, const DuiLib::RECT&) override { return false; }
    std::wstring GetDefaultIconPath() const override;

    void SetTask(const DownloadTaskInfo& task);
    const DownloadTaskInfo& GetTask() const { return m_task; }
    void SetStatus(int status) { m_task.status = status; }
    void SetIcon(const std::wstring& path);
    void SetProgress(float fraction);
    void SetSpeed(std::int32_t bytesPerSecond) { m_task.speed = bytesPerSecond; }
    std::int64_t GetSize() const { return m_task.size; }
    void SetSize(std::int64_t size) { m_task.size = size; }
    // Shows the copy's texts, state, button images and progress image.
    void Refresh();

private:
    void ShowOperation(const wchar_t* image, const DuiLib::RECT& inset, const wchar_t* foreImage);

    DownloadTaskInfo m_task;
    kesto::shell::GdiplusControlUI* m_icon = nullptr;
    DuiLib::CControlUI* m_name = nullptr;
    DuiLib::CControlUI* m_kind = nullptr;
    DuiLib::CControlUI* m_size = nullptr;
    DuiLib::CProgressUI* m_progress = nullptr;
    DuiLib::CControlUI* m_speed = nullptr;
    DuiLib::CControlUI* m_stateBox = nullptr;
    DuiLib::CControlUI* m_stateIcon = nullptr;
    DuiLib::CControlUI* m_stateText = nullptr;
    DuiLib::CControlUI* m_operations = nullptr;
    DuiLib::CButtonUI* m_operation = nullptr;
    DuiLib::CControlUI* m_remove = nullptr;
};

// The row of type T at `index` of `list`; null when there is none or it is another kind.
template <class T>
T* ListRowAt(const DuiLib::CListUI* list, int index) {
    DuiLib::CControlUI* row = list && index >= 0 ? list->GetItemAt(index) : nullptr;
    return row ? static_cast<T*>(row->GetInterface(T::kInterfaceName)) : nullptr;
}

// The row of type T holding `control` (a button of the row), null when it sits in none.
template <class T>
T* RowOf(DuiLib::CControlUI* control) {
    for (DuiLib::CControlUI* up = control ? control->GetParent() : nullptr; up; up = up->GetParent())
        if (auto* row = static_cast<T*>(up->GetInterface(T::kInterfaceName))) return row;
    return nullptr;
}

}  // namespace kesto::pages
