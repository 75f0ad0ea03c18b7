/*
 * Opens a popup as soon as it is constructed, then sizes it from the skin and fills its labels
 * from the stored phone properties.
 */
#include "pages/myphone/phone_info_float_wnd.h"

#include "pages/myphone/phone_info_texts.h"

namespace kesto::pages {

using namespace DuiLib;

PhoneInfoFloatWnd::PhoneInfoFloatWnd(RECT rect, connection::PhoneProperties properties)
    : m_rect(rect), m_properties(std::move(properties)) {
    // Both members are set before this call, because InitWindow reads them.
    Create(0, L"Phone_Info_Float_Window", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT);
    ShowWindow(true, true);
}

void PhoneInfoFloatWnd::InitWindow() {
    const SIZE size = m_PaintManager.GetInitSize();
    MoveWindow(m_hWnd, m_rect.left, m_rect.top, size.cx, size.cy, false);
    // A label the skin does not have is skipped.
    for (const DetailText& line : PhoneDetailTexts(m_properties))
        if (CControlUI* label = m_PaintManager.FindControl(line.label)) label->SetText(line.text.c_str());
}

}  // namespace kesto::pages
