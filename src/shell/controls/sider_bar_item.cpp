/*
 * Picks one of the row's three prepared texts, puts it in m_sText and leaves the drawing to the
 * base label row.
 */
#include "shell/controls/sider_bar_item.h"

namespace kesto::shell {

using namespace DuiLib;

void SiderBarItemUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    const std::wstring* text = &m_normalText;
    if (m_uButtonState.Has(UISTATE_HOT) && !m_hotText.empty()) text = &m_hotText;
    // Tested last, so selected wins over hot.
    if (m_bSelected && !m_selectedText.empty()) text = &m_selectedText;
    m_sText = *text;  // painting must not invalidate again
    CListLabelElementUI::DrawItemText(hDC, rcItem);
}

}  // namespace kesto::shell
