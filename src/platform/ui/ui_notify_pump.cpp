/*
 * Routes a notification first by virtual window name to the pump registered for it, then by type
 * and sender name to a handler in that pump's map.
 */
#include "platform/ui/ui_notify_pump.h"

namespace DuiLib {

void CNotifyPump::OnNotify(LPCTSTR type, LPCTSTR control, Handler handler) {
    m_handlers[{type ? type : L"", control ? control : L""}] = std::move(handler);
}

bool CNotifyPump::AddVirtualWnd(LPCTSTR name, CNotifyPump* pump) {
    if (!name || !*name || !pump || pump == this) return false;
    return m_virtualWnds.emplace(name, pump).second;
}

bool CNotifyPump::RemoveVirtualWnd(LPCTSTR name) { return name && m_virtualWnds.erase(name) > 0; }

bool CNotifyPump::LoopDispatch(TNotifyUI& msg) {
    std::wstring control = msg.pSender ? msg.pSender->GetName() : std::wstring();
    auto it = m_handlers.find({msg.sType, control});
    // A row for the named control wins; the row with an empty name is the fallback.
    if (it == m_handlers.end()) it = m_handlers.find({msg.sType, std::wstring()});
    if (it == m_handlers.end()) return false;
    Handler handler = it->second;  // the handler may replace its own row
    handler(msg);
    return true;
}

void CNotifyPump::NotifyPump(TNotifyUI& msg) {
    if (!msg.sVirtualWnd.empty()) {
        auto it = m_virtualWnds.find(msg.sVirtualWnd);
        if (it != m_virtualWnds.end()) {
            // The page's LoopDispatch is called directly, so a notification it does not take is
            // not offered to this pump's handlers.
            it->second->LoopDispatch(msg);
            return;
        }
    }
    LoopDispatch(msg);
}

}  // namespace DuiLib
