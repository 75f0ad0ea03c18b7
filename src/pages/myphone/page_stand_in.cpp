/*
 * Records, in arrival order, the notifications this panel itself sent.
 */
#include "pages/myphone/page_stand_in.h"

namespace kesto::pages {

void PageStandIn::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == this) m_told.push_back(Told{msg.sType, msg.wParam, msg.lParam});
}

}  // namespace kesto::pages
