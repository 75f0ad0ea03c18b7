/*
 * Draws one song as a row of text columns and turns mouse presses into selection changes. The rows
 * share one anchor index: plain, Ctrl and selecting right presses move it, and a Shift press
 * selects from it to the pressed row. A double click hands the song to OpenPhoneFileOnPc and tells
 * the page to show its waiting state.
 */
#include "pages/media/music_list_item.h"

#include "foundation/text/text_convert.h"
#include "pages/media/media_link.h"
#include "shell/controls/multi_select_list.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace kesto::pages {

using namespace DuiLib;

namespace {

std::atomic<int> g_anchor{0};

constexpr double kKiB = 1024.0;
constexpr double kMiB = 1048576.0;
constexpr double kGiB = 1073741824.0;
constexpr DWORD kDetailColor = 0xFF666666;

}  // namespace

// The comparisons are strict, so a value equal to a unit stays in the smaller one: 1048576 bytes
// gives "1024.00 KB", while 1572864 gives "1.50 MB". Zero and negative sizes give "0 Bytes".
std::string MusicSizeText(double bytes) {
    char text[64];
    if (bytes > kGiB) std::snprintf(text, sizeof text, "%.2f GB", bytes / kGiB);
    else if (bytes > kMiB) std::snprintf(text, sizeof text, "%.2f MB", bytes / kMiB);
    else if (bytes > kKiB) std::snprintf(text, sizeof text, "%.2f KB", bytes / kKiB);
    else if (bytes > 0) std::snprintf(text, sizeof text, "%d Bytes", static_cast<int>(bytes));
    else std::snprintf(text, sizeof text, "0 Bytes");
    return text;
}

// Each new row resets the shared anchor, so rebuilding the list also drops an anchor that pointed
// into the old rows.
MusicListItemUI::MusicListItemUI() { g_anchor = 0; }

int MusicListItemUI::Anchor() { return g_anchor; }

std::wstring MusicListItemUI::ColumnText(int column) const {
    switch (column) {
    case 1: return kesto::AnsiToUnicode(m_song.name);
    case 2: return kesto::AnsiToUnicode(m_song.duration);
    case 3: return m_song.artist == "<unknown>" ? std::wstring() : kesto::AnsiToUnicode(m_song.artist);
    case 4: return kesto::AnsiToUnicode(m_song.album);
    case 5: return kesto::AnsiToUnicode(m_song.mimeType);
    case 6: return kesto::AnsiToUnicode(MusicSizeText(m_song.size));
    default: return {};
    }
}

void MusicListItemUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    if (!m_ownerList) return;
    const TListInfoUI* info = m_ownerList->GetListInfo();
    // Starts at 1 because ColumnText has no text for column 0; with seven columns it draws 1 to 6.
    for (int column = 1; column < info->nColumns; ++column) {
        RECT rc{info->rcColumn[column].left, rcItem.top, info->rcColumn[column].right, rcItem.bottom};
        rc.left += info->rcTextPadding.left;
        rc.right -= info->rcTextPadding.right;
        rc.top += info->rcTextPadding.top;
        rc.bottom -= info->rcTextPadding.bottom;
        // The name alone follows the row's state colour; the other columns keep one fixed grey.
        const DWORD colour = column == 1 ? StateTextColor() : kDetailColor;
        CRenderEngine::DrawText(hDC, m_pManager, rc, ColumnText(column).c_str(), colour, info->nFont,
                                info->uTextStyle | DT_SINGLELINE);
    }
}

void MusicListItemUI::DoEvent(TEventUI& event) {
    // Comes first, so an event that PassOnMouseEvent takes changes neither selection nor anchor.
    if (PassOnMouseEvent(event)) return;
    if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled() && m_ownerMulti) {
        OnLeftPress(event);
        return;
    }
    if (event.Type == UIEVENT_RBUTTONDOWN && IsEnabled() && m_ownerMulti) {
        // A right press on a selected row leaves the selection and the anchor as they are, so a
        // selection of several rows survives it.
        if (!IsSelected()) {
            Select(true);
            g_anchor = m_iIndex;
        }
        return;
    }
    if (event.Type == UIEVENT_DBLCLICK && IsEnabled()) {
        OnDoubleClick();
        return;
    }
    MultiSelectListItemUI::DoEvent(event);
}

void MusicListItemUI::OnLeftPress(const TEventUI& event) {
    // Ctrl is tested before Shift, so with both held the press toggles this one row.
    if ((event.wKeyState & MK_CONTROL) != 0) {
        SetChecked(!IsSelected(), false);
        g_anchor = m_iIndex;
    } else if ((event.wKeyState & MK_SHIFT) != 0) {
        auto* list = dynamic_cast<kesto::shell::MultiSelectListUI*>(m_ownerList);
        if (list) list->UnselectAllItems();
        // The anchor may lie on either side: anchor 7 and row 3 select 3 to 7. It is not moved
        // here, so the next Shift press extends from the same row.
        const int from = std::min(m_iIndex, g_anchor.load());
        const int to = std::max(m_iIndex, g_anchor.load());
        for (int index = from; index <= to; ++index) m_ownerMulti->AddToSelection(index, false);
    } else {
        Select(true);
        g_anchor = m_iIndex;
    }
    Invalidate();
}

void MusicListItemUI::OnDoubleClick() {
    Activate();
    if (IsSelected()) SetChecked(false, false);
    // An empty song is not copied, and it must not start the waiting state either, since no
    // transfer would follow.
    if (m_song.size <= 0) return;
    OpenPhoneFileOnPc(m_song.path, m_song.size);
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MUSIC_START_WAITING);
}

}  // namespace kesto::pages
