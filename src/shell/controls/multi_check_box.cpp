/*
 * Tells the listener of a tick only when the state differs, which keeps box and row from calling
 * each other endlessly.
 */
#include "shell/controls/multi_check_box.h"

namespace kesto::shell {

using namespace DuiLib;

void CMultiCheckBoxUI::SetCheckState(bool checked) {
    if (checked != IsSelected()) Selected(checked);
}

void CMultiCheckBoxUI::Selected(bool selected) {
    if (selected == IsSelected()) return;
    CCheckBoxUI::Selected(selected);
    if (m_listener) m_listener->OnSelectChanged(selected);
}

}  // namespace kesto::shell
