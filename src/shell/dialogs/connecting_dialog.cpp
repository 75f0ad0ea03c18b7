#include "shell/dialogs/connecting_dialog.h"

#include "shell/controls/window_shape.h"

namespace kesto::shell {

using namespace DuiLib;

ConnectingDialog::ConnectingDialog(std::wstring text) : m_text(std::move(text)) {
    SetStandardCaptionButtons(false);  // "closebtn" is handled below
    DeclareHandlers<ConnectingDialog>(this, kHandlers);
}

LRESULT ConnectingDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_NCLBUTTONDBLCLK) return 0;
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void ConnectingDialog::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

void ConnectingDialog::InitWindow() {
    m_textLabel = m_PaintManager.FindControl(L"ConnectingTextContent");
    if (m_textLabel) m_textLabel->SetText(m_text.c_str());
}

void ConnectingDialog::SetText(const std::wstring& text) {
    m_text = text;
    if (m_textLabel) m_textLabel->SetText(m_text.c_str());
}

void ConnectingDialog::OnWindowInit(TNotifyUI&) {
    RECT rc;
    GetWindowRect(m_hWnd, &rc);
    const int w = RectWidth(rc), h = RectHeight(rc);
    SetWindowShapeUnion(m_hWnd, RECT{10, 67, w - 10, h - 15}, CreateRoundRectRgn(43, 48, 114, 98, 13, 13));
}

void ConnectingDialog::OnCloseButton(TNotifyUI&) { Close(1); }

}  // namespace kesto::shell
