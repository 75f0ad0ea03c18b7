#include "pages/sms/choose_contact_item.h"
#include "platform/ui/ui_clip_scope.h"

namespace kesto::pages {

using namespace DuiLib;

void ChooseContactItemUI::SetContactName(const std::wstring& name) {
    m_name = name;
    Invalidate();
}

void ChooseContactItemUI::SetContactNumber(const std::wstring& number) {
    m_number = number;
    Invalidate();
}

void ChooseContactItemUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT clip;
    if (!IntersectRect(&clip, &rcPaint, &m_rcItem)) return;
    CListContainerElementUI::DoPaint(hDC, rcPaint);
    const CClipScope inside(hDC, clip);  // a row scrolled under the header is cut like its children
    DrawItemText(hDC, m_rcItem);
}

void ChooseContactItemUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    if (!m_ownerList || !m_pManager) return;
    const TListInfoUI& info = *m_ownerList->GetListInfo();
    const DWORD color = StateTextColor();
    const int top = rcItem.top + (IsCategoryHeaderShown() && m_header ? m_header->GetFixedHeight() : 0);
    const UINT style = info.uTextStyle | DT_SINGLELINE | DT_END_ELLIPSIS;
    const std::wstring* texts[] = {&m_name, &m_number};
    for (int column = 1; column <= 2 && column < info.nColumns; ++column) {
        const RECT& col = info.rcColumn[column];
        RECT rc{col.left + info.rcTextPadding.left + 10, top + info.rcTextPadding.top, col.right - info.rcTextPadding.right,
                rcItem.bottom - info.rcTextPadding.bottom};
        CRenderEngine::DrawText(hDC, m_pManager, rc, texts[column - 1]->c_str(), color, info.nFont, style);
    }
}

}  // namespace kesto::pages
