#pragma once
// One row of the downloaded-music tab ("DownloadedMusicListItem.xml", 28 pixels high): its check
// box over the first column, then the texts it draws into the list's columns (title, singer,
// size) and its own push and delete buttons in the fifth column. The row keeps its own copy of
// the song's task.

#include <string>

#include "foundation/records/download_task_info.h"
#include "shell/controls/multi_select_list_item.h"

namespace kesto::pages {

// The singer column: the singer of the task's song record; empty without one and for "<unknown>".
std::wstring SingerColumnText(const DownloadTaskInfo& task);

class DownloadedMusicListItemUI : public kesto::shell::MultiSelectListItemUI {
public:
    static constexpr int kHeight = 28;
    DUI_DECLARE_CONTROL(DownloadedMusicListItemUI, kesto::shell::MultiSelectListItemUI, L"DownloadedMusicListItemUI",
                        L"DownloadedMusicListItemUI")

    DuiLib::LPCTSTR SkinFile() const override { return L"DownloadedMusicListItem.xml"; }
    void Init() override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    void DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;
    bool PaintIcon(DuiLib::HDC, const DuiLib::RECT&) override { return false; }
    void DrawItemText(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;

    void SetTaskInfo(const DownloadTaskInfo& task) { m_task = task; }
    const DownloadTaskInfo& GetTaskInfo() const { return m_task; }
    DuiLib::CControlUI* PushButton() const { return m_push; }
    DuiLib::CControlUI* DeleteButton() const { return m_delete; }

private:
    void PlaceButtons();
    DuiLib::RECT Column(int index, const DuiLib::RECT& rcItem) const;

    DuiLib::CControlUI* m_push = nullptr;
    DuiLib::CControlUI* m_delete = nullptr;
    DownloadTaskInfo m_task;
};

}  // namespace kesto::pages
