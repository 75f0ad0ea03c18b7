#include "shell/controls/wrap_button.h"

#include "shell/controls/font_height.h"

#include <cwchar>

namespace kesto::shell {

using namespace DuiLib;

LPCTSTR WrapButton::GetClass() const { return L"WrapButton"; }

void* WrapButton::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, L"WrapButton") == 0) return this;
    return CButtonUI::GetInterface(pstrName);
}

SIZE WrapButton::EstimateSize(SIZE szAvailable) {
    if (!IsVisible()) return SIZE{0, 0};
    if (m_cxyFixed.cy != 0) return CControlUI::EstimateSize(szAvailable);
    return SIZE{m_cxyFixed.cx, FontHeight(m_pManager, m_iFont) + 8};
}

}  // namespace kesto::shell
