/*
 * Draws one file row and turns mouse events into selection changes, folder requests or file
 * transfers. DoEvent sorts the events: presses go to HandleSelectionClick, double-clicks to
 * OpenFolder or OpenFile. Drawing reads the column layout from the owning list and the content
 * from the file record, and does nothing until both are set. All rows share one anchor, which the
 * selection code moves and Shift runs start from.
 */
#include "pages/filemanager/file_list_item.h"

#include <algorithm>
#include <memory>

#include "connection/adb/adb_device.h"
#include "connection/bus/window_message_ids.h"
#include "connection/socket/request_command.h"
#include "foundation/folders/app_folders.h"
#include "foundation/text/text_convert.h"
#include "pages/filemanager/file_link.h"
#include "pages/filemanager/file_row_texts.h"
#include "pages/filemanager/file_type_icons.h"
#include "phonedata/export/backup_thread.h"
#include "platform/os/threads.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

constexpr int kNameColumn = 2;
constexpr int kFirstGreyColumn = 3;
// Moves the name to the right of the icon, which PaintIcon draws at the same column's left edge.
constexpr int kNameIndent = 24;
constexpr int kIconTop = 5;
constexpr DWORD kGreyText = 0xFF666666;

// The row last clicked without Shift, shared by every file row.
int g_anchor = 0;

bool ShiftHeld(const TEventUI& event) { return (event.wKeyState & MK_SHIFT) != 0; }
// The press's own key state, or the keyboard's when the press did not carry it.
bool CtrlHeld(const TEventUI& event) { return (event.wKeyState & MK_CONTROL) != 0 || shell::IsCtrlKeyDown(); }

}  // namespace

// Building any row resets the shared anchor, so after a list is refilled a Shift+click runs from
// the first row.
FileListItemUI::FileListItemUI() { g_anchor = 0; }

void FileListItemUI::Init() {
    MultiSelectListItemUI::Init();
    if (m_checker) m_checker->SetVisible(false);
    ShowCategoryHeader(!GetCategoryHeaderText().empty());
}

std::wstring FileListItemUI::ColumnText(int column) const {
    if (!m_info) return {};
    switch (column) {
        case 2: return AnsiToUnicode(m_info->name);
        // A folder has no size to show; the empty text makes DrawItemText skip the cell.
        case 3: return m_info->isDir ? std::wstring() : FormatFileSize(m_info->size);
        case 4: return FormatFileDate(m_info->lastModified);
        case 5: return AnsiToUnicode(m_info->mimeType);
        default: return {};
    }
}

DWORD FileListItemUI::ColumnColor(int column) const {
    // Only the columns after the name are always grey; the name keeps the colour of the row's
    // state.
    return column >= kFirstGreyColumn ? kGreyText : StateTextColor();
}

void FileListItemUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    if (!m_ownerList || !m_info) return;
    const TListInfoUI* info = m_ownerList->GetListInfo();
    // Column 0 is left out, and column 1 draws nothing because ColumnText has no text for it.
    for (int column = 1; column < info->nColumns; ++column) {
        const std::wstring text = ColumnText(column);
        if (text.empty()) continue;
        RECT rc{info->rcColumn[column].left + info->rcTextPadding.left, rcItem.top + info->rcTextPadding.top,
                info->rcColumn[column].right - info->rcTextPadding.right, rcItem.bottom - info->rcTextPadding.bottom};
        if (column == kNameColumn) rc.left += kNameIndent;
        CRenderEngine::DrawText(hDC, m_pManager, rc, text.c_str(), ColumnColor(column), info->nFont,
                                DT_SINGLELINE | info->uTextStyle);
    }
}

bool FileListItemUI::PaintIcon(HDC hDC, const RECT& rcItem) {
    if (!m_ownerList || !m_info) return false;
    const TListInfoUI* info = m_ownerList->GetListInfo();
    // The name column's rectangle is read below, so the list needs at least three columns.
    if (info->nColumns <= kNameColumn) return false;
    const std::shared_ptr<TImageInfo> icon = FileTypeIcon(m_info->name, m_info->isDir);
    if (!icon) return false;
    const int left = info->rcColumn[kNameColumn].left, top = rcItem.top + kIconTop;
    const RECT dest{left, top, left + kFileIconSize, top + kFileIconSize};
    CRenderEngine::DrawImage(hDC, icon->surface, dest, m_rcPaint, RECT{0, 0, icon->nX, icon->nY}, RECT{}, icon->alphaChannel);
    return true;
}

void FileListItemUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent(event)) return;
    if (event.Type == UIEVENT_DBLCLICK) {
        if (IsEnabled()) {
            Activate();
            Invalidate();
        }
        OnDoubleClick();
        return;
    }
    if (DoActivateEvent(event)) return;
    // Presses are taken before DoSelectEvent and return, so this class's own selection rules apply
    // to them. A disabled row keeps its selection but still passes the press to its owner.
    if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_RBUTTONDOWN) {
        if (IsEnabled()) HandleSelectionClick(event);
        PassToOwner(event);
        return;
    }
    if (DoSelectEvent(event)) return;
    PassToOwner(event);
}

void FileListItemUI::HandleSelectionClick(const TEventUI& event) {
    auto* list = m_ownerMulti ? dynamic_cast<shell::MultiSelectListUI*>(m_ownerMulti) : nullptr;
    if (event.Type == UIEVENT_RBUTTONDOWN) {
        // A right click inside an existing selection leaves it alone, so a context menu can act on
        // all the selected rows.
        if (!IsSelected()) {
            Select(true);
            g_anchor = m_iIndex;
        }
    } else if (CtrlHeld(event)) {
        // Ctrl is tested before Shift, so with both held the row is toggled and becomes the
        // anchor.
        SetChecked(!IsSelected(), false);
        g_anchor = m_iIndex;
    } else if (ShiftHeld(event) && list) {
        list->UnselectAllItems();
        // Works in both directions: anchor 5 and a click on row 2 select rows 2 to 5. The anchor
        // stays at 5, so a following Shift+click on row 8 selects 5 to 8 instead.
        for (int i = std::min(g_anchor, m_iIndex); i <= std::max(g_anchor, m_iIndex); ++i) list->AddToSelection(i, false);
    } else {
        // Also reached by a Shift+click when the owner is not a MultiSelectListUI, as there is no
        // list to select a run in.
        Select(true);
        g_anchor = m_iIndex;
    }
    Invalidate();
}

void FileListItemUI::OnDoubleClick() {
    if (!m_info) return;
    if (m_info->isDir) OpenFolder();
    else OpenFile();
}

void FileListItemUI::OpenFolder() {
    // The request carries the path as UTF-8, while the message below carries the record's own
    // unconverted bytes.
    CurrentFileLink().send(connection::CFileCommand(AnsiToUtf8(m_info->path)), kFileChannel);
    shell::PostToMainWindow(WM_FILE_MANAGER_EVENT, FILE_LIST_META, std::make_unique<std::string>(m_info->path));
    if (m_pManager) m_pManager->SendNotify(this, L"file_start_waiting");
}

void FileListItemUI::OpenFile() {
    // The first press of the double-click has normally selected the row, so opening the file takes
    // that selection back.
    if (IsSelected()) SetChecked(false, false);
    // An empty file starts no transfer, and therefore no waiting notice is sent for it either.
    if (m_info->size == 0) return;
    phonedata::FileTransferJob job;
    job.files = {m_info->path};
    job.target = GetDeviceFileFolder(connection::AdbDeviceList::getInstance().getCurrentSerial());
    job.total = static_cast<uint64_t>(m_info->size);
    // The job holds its own copies of the path and target, so the thread needs neither the row nor
    // its record. The lambda is mutable because Run takes the job by move.
    platform::StartLooseThread([job = std::move(job)]() mutable { phonedata::BackupThread::GetInstance()->Run(std::move(job)); });
    if (m_pManager) m_pManager->SendNotify(this, L"file_start_waiting");
}

}  // namespace kesto::pages
