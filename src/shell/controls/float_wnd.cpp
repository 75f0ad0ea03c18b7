/*
 * Ends a floating window's life: the final window message deletes the object, whose destructor
 * then notifies the listener, if one is set.
 */
#include "shell/controls/float_wnd.h"

namespace kesto::shell {

using namespace DuiLib;

FloatWnd::~FloatWnd() {
    if (IStatusListener* listener = m_closeListener) {
        m_closeListener = nullptr;
        listener->ResetStatus();
    }
}

void FloatWnd::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

}  // namespace kesto::shell
