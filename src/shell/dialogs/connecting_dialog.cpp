/*
 * Shows one text in a shaped window; the text is kept in a member as well, so it can be set before
 * the label exists and InitWindow puts it in.
 */
#include "shell/dialogs/connecting_dialog.h"

namespace kesto::shell {

using namespace DuiLib;

ConnectingDialog::ConnectingDialog(std::wstring text) : m_text(std::move(text)) {
    DeclareHandlers<ConnectingDialog>(this, kHandlers);
}

void ConnectingDialog::InitWindow() {
    m_textLabel = m_PaintManager.FindControl(L"ConnectingTextContent");
    if (m_textLabel) m_textLabel->SetText(m_text.c_str());
}

void ConnectingDialog::SetText(const std::wstring& text) {
    m_text = text;
    if (m_textLabel) m_textLabel->SetText(m_text.c_str());
}

ShapeFigures ConnectingDialog::OutlineFigures(int width, int height) const {
    // For a window of 400 x 200 the panel runs from (10, 67) to (390, 185), while the badge keeps
    // its place at any size.
    return {CreateRectRgn(10, 67, width - 10, height - 15), CreateRoundRectRgn(43, 48, 114, 98, 13, 13)};
}

void ConnectingDialog::OnCloseButton(TNotifyUI&) { Close(1); }

}  // namespace kesto::shell
