/*
 * Draws one song row of the downloaded list and keeps its two buttons in line with the list's
 * columns. Init looks the buttons up once the base class has built the row's children. Each paint
 * then places them again from the column rectangles before the base class paints. The texts come
 * from the row's task copy and are drawn straight into the columns.
 */
#include "pages/downloads/downloaded_music_row.h"

#include "pages/apps/control_switches.h"
#include "pages/downloads/downloaded_app_row.h"
#include "pages/size_text.h"
#include "services/apps/phone_app_list.h"
#include "services/download/music_info.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

constexpr int kButtonsColumn = 4;
constexpr DWORD kGreyText = 0xFF666666;

// Rectangle of the button's fixed size, centred on `middle`. With middle 14 and height 20, top is
// 14 - 10 = 4 and bottom is 24.
RECT Placed(CControlUI* button, int left, int middle) {
    const int top = middle - button->GetFixedHeight() / 2;
    return RECT{left, top, left + button->GetFixedWidth(), top + button->GetFixedHeight()};
}

}  // namespace

std::wstring SingerColumnText(const DownloadTaskInfo& task) {
    const auto* song = dynamic_cast<const kesto::services::MusicInfo*>(task.app.get());
    if (!song || song->singer == L"<unknown>") return {};
    return song->singer;
}

void DownloadedMusicListItemUI::Init() {
    MultiSelectListItemUI::Init();
    // Without children there is nothing to look up; both pointers stay null, which PlaceButtons
    // checks before placing them.
    if (GetCount() == 0) return;
    m_push = FindSubControl(L"upload_music");
    m_delete = FindSubControl(L"delete_music");
}

CControlUI* DownloadedMusicListItemUI::CreateControl(LPCTSTR pstrClass) {
    if (std::wstring(pstrClass) == L"FriendButton") return new FriendButtonUI();
    return MultiSelectListItemUI::CreateControl(pstrClass);
}

// The buttons sit in the fifth column, 4 pixels in and 9 apart, centred on the row; a song being
// installed shows none.
void DownloadedMusicListItemUI::PlaceButtons() {
    const bool shown = m_task.status != kesto::services::STATUS_INSTALLING;
    ShowControl(m_push, shown);
    ShowControl(m_delete, shown);
    const TListInfoUI* info = m_ownerList ? m_ownerList->GetListInfo() : nullptr;
    // Column index 4 exists only when the list has at least five columns.
    if (!info || info->nColumns <= kButtonsColumn || !m_push || !m_delete) return;
    const int middle = (m_rcItem.top + m_rcItem.bottom) / 2;
    // A column starting at 400 puts a 60-wide push button at 404 to 464 and the delete button at
    // 473.
    const RECT push = Placed(m_push, info->rcColumn[kButtonsColumn].left + 4, middle);
    m_push->SetPos(push, false);
    m_delete->SetPos(Placed(m_delete, push.right + 9, middle), false);
}

void DownloadedMusicListItemUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    PlaceButtons();
    MultiSelectListItemUI::DoPaint(hDC, rcPaint);
}

// Callers must have checked m_ownerList, as DrawItemText does; it is dereferenced here unchecked.
RECT DownloadedMusicListItemUI::Column(int index, const RECT& rcItem) const {
    const TListInfoUI* info = m_ownerList->GetListInfo();
    return RECT{info->rcColumn[index].left + info->rcTextPadding.left, rcItem.top + info->rcTextPadding.top,
                info->rcColumn[index].right - info->rcTextPadding.right, rcItem.bottom - info->rcTextPadding.bottom};
}

void DownloadedMusicListItemUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    if (!m_ownerList) return;
    const TListInfoUI* info = m_ownerList->GetListInfo();
    if (info->nColumns < 4) return;
    const UINT style = info->uTextStyle | DT_SINGLELINE | DT_END_ELLIPSIS;
    const std::wstring texts[] = {m_task.title, SingerColumnText(m_task), SizeText(static_cast<double>(m_task.size))};
    // Column 0 belongs to the check box, so column 1 takes texts[0]. Index 3 is the highest read,
    // hence the test for four columns above.
    for (int column = 1; column <= 3; ++column) {
        RECT rc = Column(column, rcItem);
        const DWORD colour = column == 1 ? StateTextColor() : kGreyText;
        CRenderEngine::DrawText(hDC, m_pManager, rc, texts[column - 1].c_str(), colour, info->nFont, style);
    }
}

}  // namespace kesto::pages
