#pragma once
// Message maps: a window or a page declares, as a table, which handler takes which notification
// (notification type, control name), and a window hands the notifications of a page's controls to
// that page's pump (virtual windows).

#include "platform/ui/ui_control.h"

#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>

namespace DuiLib {

// One row of a page's table: the handler of `type` notifications from the control named `control`
// (an empty name: from any control that has no row of its own).
template <typename Page>
struct NotifyEntry {
    LPCTSTR type;
    LPCTSTR control;
    void (Page::*handler)(TNotifyUI& msg);
};

class CNotifyPump {
public:
    using Handler = std::function<void(TNotifyUI& msg)>;

    virtual ~CNotifyPump() = default;

    // Declares the handler of `type` notifications from `control` (empty: any control); a second
    // declaration for the same pair replaces the first.
    void OnNotify(LPCTSTR type, LPCTSTR control, Handler handler);
    // Declares a page's table of handlers, each called on `page`.
    template <typename Page>
    void DeclareHandlers(Page* page, std::span<const NotifyEntry<Page>> table) {
        for (const NotifyEntry<Page>& e : table)
            OnNotify(e.type, e.control, [page, h = e.handler](TNotifyUI& msg) { (page->*h)(msg); });
    }

    // Notifications from controls whose virtual window (the `virtualwnd` attribute of the control
    // or of its nearest ancestor that has one) is `name` go to `pump` instead of this pump's map.
    // False when the name is taken or empty. A page removes its pump before it goes.
    bool AddVirtualWnd(LPCTSTR name, CNotifyPump* pump);
    bool RemoveVirtualWnd(LPCTSTR name);

    // Offers a notification to the handler declared for its type and sender; true when one took it.
    virtual bool LoopDispatch(TNotifyUI& msg);
    // Hands a notification to the pump of its virtual window, or to this pump when it has none or
    // that window was not added.
    void NotifyPump(TNotifyUI& msg);

private:
    std::map<std::pair<std::wstring, std::wstring>, Handler> m_handlers;
    std::map<std::wstring, CNotifyPump*> m_virtualWnds;
};

}  // namespace DuiLib
