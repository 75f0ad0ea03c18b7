/*
 * Carries window messages into the UI kit's controls. TranslateMessage finds the paint manager
 * attached to a window and gives it the message ahead of normal handling: kit messages are
 * answered on the spot, the others go to the pre-message filters. MessageHandler then offers a
 * message to the ordinary filters, unpacks it into an InputMessage and calls the member that
 * HandlerFor picks, which turns it into TEventUI events for DispatchEvent. Hover, pressed and
 * focused control and last mouse position persist between messages, while the set of held keys is
 * shared by all managers. Filters and event handlers may change these lists and controls while
 * they run, so much of the ordering here exists for re-entry.
 */
#include "platform/ui/ui_manager.h"

#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager_internal.h"
#include "platform/ui/ui_window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace DuiLib {

namespace {
using kit::Contains;
using kit::kMsgAsyncNotify;
using kit::kMsgCleanup;
using kit::Managers;

// A copy of a list taken before it is walked (what is called may add or remove entries); short
// lists stay on the stack, so a message costs no allocation.
template <class T, size_t N = 32>
class Snapshot {
public:
    // With the default N, 32 entries fit in the object and a 33rd moves the whole copy to the
    // heap. first_ may point into the object itself, so a snapshot is used where it was built.
    // Only the pointers are copied: an entry can die while the snapshot lives, hence StillListed.
    explicit Snapshot(const std::vector<T*>& list) : count_(list.size()) {
        if (count_ <= N) {
            std::copy(list.begin(), list.end(), inline_.begin());
            first_ = inline_.data();
        } else {
            heap_ = list;
            first_ = heap_.data();
        }
    }
    size_t size() const { return count_; }
    T* operator[](size_t i) const { return first_[i]; }

private:
    std::array<T*, N> inline_;
    std::vector<T*> heap_;
    T* const* first_ = nullptr;
    size_t count_ = 0;
};

// Whether `item`, the i-th entry of a snapshot of `list`, is still in it (usually at the same place).
template <class T>
bool StillListed(const std::vector<T*>& list, size_t i, const T* item) {
    // The comparison by index settles the common case without a search. If an earlier entry was
    // removed, say the item moved from place 2 to 1, the full search still finds it. The item is
    // never dereferenced, so a dangling pointer may be passed.
    return (i < list.size() && list[i] == item) || Contains(list, item);
}

// The paint manager of a window, or that it has several (each is then looked up as it is offered
// the message, since one may free another).
struct ManagerOfWindow {
    HWND hWnd = 0;
    // Value of kit::g_managersGeneration at the lookup; a different current value makes this
    // answer stale.
    std::uint64_t generation = 0;
    // Null when the window has no manager, an answer that is cached like any other.
    CPaintManagerUI* only = nullptr;
    bool several = false;
};

// Stops at the second match, since beyond one manager the caller walks the list itself and no
// longer uses `only`.
ManagerOfWindow FindManagerOf(HWND hWnd) {
    ManagerOfWindow found{hWnd, kit::g_managersGeneration, nullptr, false};
    for (CPaintManagerUI* pm : Managers()) {
        if (pm->GetPaintWindow() != hWnd) continue;
        if (found.only) {
            found.several = true;
            break;
        }
        found.only = pm;
    }
    return found;
}

// One set for the whole process, so a key pressed in one window counts as down for the managers of
// the others. It is never freed and so stays usable while statics are destroyed.
std::set<WPARAM>& KeysDown() {
    static auto* keys = new std::set<WPARAM>();
    return *keys;
}
}  // namespace

// A filter may destroy the list from inside Offer, even from a nested one. Every walk in progress,
// from the innermost outwards, is told so, and each then returns without touching a member.
CMessageFilterList::~CMessageFilterList() {
    for (Walk* walk = m_walk; walk; walk = walk->outer) walk->listGone = true;
}

// Refuses null and duplicates. Null also marks a removed place during a walk, so it must never be
// a real entry.
bool CMessageFilterList::Add(IMessageFilterUI* filter) {
    if (!filter || Contains(m_filters, filter)) return false;
    m_filters.push_back(filter);
    return true;
}

// Outside a walk the entry is erased at once; during one it is only blanked, and Offer closes the
// gap later. With A, B, C and B removed while A runs, the list becomes A, null, C, so C is still
// reached at index 2.
bool CMessageFilterList::Remove(IMessageFilterUI* filter) {
    auto it = filter ? std::find(m_filters.begin(), m_filters.end(), filter) : m_filters.end();
    if (it == m_filters.end()) return false;
    if (m_walk) {
        *it = nullptr;  // a walk counts on the places of the others
        m_holes = true;
    } else {
        m_filters.erase(it);
    }
    return true;
}

// Offers the message to the filters in order until one sets `handled`; lRes is written only in
// that case. Calls may nest when a filter causes another message, and the Walk records on the
// stack form a chain through `outer`.
bool CMessageFilterList::Offer(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    const size_t count = m_filters.size();  // those added from here on hear the next message
    if (count == 0) return false;
    Walk walk{m_walk, false};
    m_walk = &walk;
    bool handled = false;
    // Goes by index because a filter that adds another may make the vector reallocate. The list
    // cannot get shorter than `count` meanwhile, as removal only blanks entries while m_walk is
    // set.
    for (size_t i = 0; i < count; ++i) {
        IMessageFilterUI* filter = m_filters[i];
        if (!filter) continue;
        const LRESULT r = filter->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled || walk.listGone) [[unlikely]] {
            if (handled) lRes = r;
            if (walk.listGone) return handled;  // the filter closed the window: nothing here is ours
            break;
        }
    }
    m_walk = walk.outer;
    // Only the outermost walk compacts the list; doing it in a nested one would shift the places
    // an outer walk still counts on.
    if (!m_walk && m_holes) {
        m_filters.erase(std::remove(m_filters.begin(), m_filters.end(), nullptr), m_filters.end());
        m_holes = false;
    }
    return handled;
}

// Returns true when the message was consumed here. False means that no manager of the window, or
// no filter of one, took it.
bool CPaintManagerUI::TranslateMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    const auto offer = [&](CPaintManagerUI* pm) {
        // The kit's own messages are its business: no filter or window handler sees them.
        if (uMsg == kMsgAsyncNotify) return pm->OnAsyncNotify(InputMessage{uMsg, wParam, lParam, {}, 0}, lRes);
        if (uMsg == kMsgCleanup) return pm->OnCleanup(InputMessage{uMsg, wParam, lParam, {}, 0}, lRes);
        if (uMsg == kit::kMsgPicturesChecked) {
            pm->Invalidate();  // what waited for a picture draws it now
            return true;
        }
        return pm->PreMessageHandler(uMsg, wParam, lParam, lRes);
    };
    // A window has one manager as a rule, and a run of messages goes to one window: the manager is
    // looked up once for the run (the answer stands until a manager comes, goes or is attached).
    static ManagerOfWindow cached;
    if (cached.hWnd != hWnd || cached.generation != kit::g_managersGeneration) cached = FindManagerOf(hWnd);
    if (!cached.several) return cached.only && offer(cached.only);
    // Several: each is looked up again as it is offered the message (one may free another).
    const Snapshot<CPaintManagerUI> list(Managers());
    for (size_t i = 0; i < list.size(); ++i) {
        CPaintManagerUI* pm = list[i];
        // The list check must come first: only a manager still listed may be dereferenced. The
        // window is compared again because a manager may have been attached elsewhere since the
        // snapshot.
        if (!StillListed(Managers(), i, pm) || pm->m_hWndPaint != hWnd) continue;  // gone managers are never touched
        // A kit message goes to the first live manager of the window and ends there, whatever the
        // result; other messages go on until one manager takes them.
        if (uMsg == kMsgAsyncNotify || uMsg == kMsgCleanup || uMsg == kit::kMsgPicturesChecked) return offer(pm);
        if (offer(pm)) return true;
    }
    return false;
}

bool CPaintManagerUI::IsKeyDown(WPARAM vk) { return KeysDown().count(vk) != 0; }
void CPaintManagerUI::SetKeyState(WPARAM vk, bool down) {
    if (down) KeysDown().insert(vk);
    else KeysDown().erase(vk);
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    return m_aPreMessageFilters.Offer(uMsg, wParam, lParam, lRes);
}

// Sends the leave event before the enter event. m_pEventHover is cleared before the first and set
// before the second, so a handler that gets back here sees the current state and the old control
// is not told twice.
void CPaintManagerUI::SetHover(CControlUI* pNew, POINT pt, WPARAM wParam) {
    if (pNew == m_pEventHover) return;
    TEventUI ev;
    ev.ptMouse = pt;
    ev.wParam = wParam;
    if (m_pEventHover) {
        ev.Type = UIEVENT_MOUSELEAVE;
        ev.pSender = m_pEventHover;
        CControlUI* old = m_pEventHover;
        m_pEventHover = nullptr;
        DispatchEvent(old, ev);
    }
    if (pNew) {
        ev.Type = UIEVENT_MOUSEENTER;
        ev.pSender = pNew;
        m_pEventHover = pNew;
        DispatchEvent(pNew, ev);
    }
}

// ----- window messages, one handler each -----

CPaintManagerUI::InputHandler CPaintManagerUI::HandlerFor(UINT uMsg) {
    // A null result makes MessageHandler return false. A double click shares the button-down
    // handler so that it also sets the pressed control its button-up will need.
    switch (uMsg) {
    case kMsgAsyncNotify: return &CPaintManagerUI::OnAsyncNotify;
    case kMsgCleanup: return &CPaintManagerUI::OnCleanup;
    case WM_PAINT: return &CPaintManagerUI::OnPaint;
    case WM_SIZE: return &CPaintManagerUI::OnSize;
    case WM_TIMER: return &CPaintManagerUI::OnTimer;
    case WM_MOUSEMOVE: return &CPaintManagerUI::OnMouseMove;
    case WM_MOUSELEAVE: return &CPaintManagerUI::OnMouseLeave;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return &CPaintManagerUI::OnButtonDown;
    case WM_LBUTTONUP: return &CPaintManagerUI::OnButtonUp;
    case WM_RBUTTONDOWN: return &CPaintManagerUI::OnRightButtonDown;
    case WM_CONTEXTMENU: return &CPaintManagerUI::OnContextMenu;
    case WM_MOUSEWHEEL: return &CPaintManagerUI::OnMouseWheel;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: return &CPaintManagerUI::OnKey;
    case WM_CLOSE: return &CPaintManagerUI::OnClose;
    default: return nullptr;
    }
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    if (m_aMessageFilters.Offer(uMsg, wParam, lParam, lRes)) return true;
    InputHandler handler = HandlerFor(uMsg);
    if (!handler) return false;
    // The point is unpacked for every message but means something only for those with coordinates
    // in lParam: 0x00140032 gives x = 50, y = 20. OnPaint reads the raw lParam instead.
    InputMessage msg{uMsg, wParam, lParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)},
                     static_cast<std::uint16_t>(wParam & 0xFFFF)};
    // Control and Shift are added from the tracked keys; bits already in wParam are kept.
    if (IsKeyDown(VK_CONTROL)) msg.keyState |= MK_CONTROL;
    if (IsKeyDown(VK_SHIFT)) msg.keyState |= MK_SHIFT;
    return (this->*handler)(msg, lRes);
}

// The event's wParam is passed separately because the wheel handler sends a direction in place of
// the message's own value.
void CPaintManagerUI::SendMouseEvent(const InputMessage& msg, CControlUI* c, int type, WPARAM eventWParam) {
    TEventUI ev;
    ev.Type = type;
    ev.pSender = c;
    ev.ptMouse = msg.pt;
    ev.wParam = eventWParam;
    ev.lParam = msg.lParam;
    ev.wKeyState = msg.keyState;
    DispatchEvent(c, ev);
}

// Layout is brought up to date first, so that the hit test uses current positions. A control that
// belongs to another manager counts as none.
CControlUI* CPaintManagerUI::OwnControlAt(POINT pt) {
    LayoutIfNeeded();
    CControlUI* c = FindControl(pt);
    return c && c->GetManager() == this ? c : nullptr;
}

bool CPaintManagerUI::OnAsyncNotify(const InputMessage&, LRESULT&) {
    FlushAsyncNotify();
    return true;
}

bool CPaintManagerUI::OnCleanup(const InputMessage&, LRESULT&) {
    // Deleting now could free a control that the running delivery still uses.
    if (m_deliveries > 0) {  // the delivery's end posts it again
        m_cleanupWaits = true;
        return true;
    }
    std::vector<CControlUI*> cleanup;
    // The list is swapped out first, so a destructor that queues another control adds to the
    // member and not to the vector being walked.
    cleanup.swap(m_aDelayedCleanup);
    for (CControlUI* c : cleanup) delete c;
    return true;
}

bool CPaintManagerUI::OnPaint(const InputMessage& msg, LRESULT& lRes) {
    // A non-zero lParam carries the cairo context to draw on. Without one, the whole client area
    // is painted into a temporary image that is then dropped, so the painting code still runs.
    if (msg.lParam != 0) {
        auto* cr = reinterpret_cast<cairo_t*>(msg.lParam);
        double x1, y1, x2, y2;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        // Rounds outwards to whole pixels so that partly covered ones are included: a clip from
        // 3.7 to 10.2 becomes 3 to 11, while an exact 10.0 stays 10.
        Paint(cr, RECT{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 + 0.999), static_cast<int>(y2 + 0.999)});
    } else {
        SIZE client = GetClientSize();
        // The image is at least 1 by 1, even for an empty client area.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, client.cx), std::max(1, client.cy));
        cairo_t* cr = cairo_create(s);
        Paint(cr, RECT{0, 0, client.cx, client.cy});
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    lRes = 0;
    return true;
}

bool CPaintManagerUI::OnSize(const InputMessage&, LRESULT&) {
    if (m_pFocus) {
        TEventUI ev;
        ev.Type = UIEVENT_WINDOWSIZE;
        ev.pSender = m_pFocus;
        DispatchEvent(m_pFocus, ev);
    }
    // Only marks the layout as outdated. Returning false lets the window go on handling the size
    // message.
    if (m_pRoot) m_pRoot->NeedUpdate();
    m_bUpdateNeeded = true;
    return false;
}

bool CPaintManagerUI::OnTimer(const InputMessage& msg, LRESULT&) {
    // Walks a copy, as the handler may set or kill timers. One message serves one timer: the
    // function returns after the first dispatch.
    for (const TimerInfo& t : std::vector<TimerInfo>(m_aTimers)) {
        if (t.uWinTimer != msg.wParam || t.bKilled) continue;
        bool alive = false;
        for (const TimerInfo& live : m_aTimers)
            if (live.uWinTimer == t.uWinTimer) alive = true;
        if (!alive) continue;
        TEventUI ev;
        ev.Type = UIEVENT_TIMER;
        ev.pSender = t.pSender;
        ev.wParam = t.nLocalID;
        DispatchEvent(t.pSender, ev);
        return true;
    }
    return false;
}

bool CPaintManagerUI::OnMouseMove(const InputMessage& msg, LRESULT&) {
    m_ptLastMousePos = msg.pt;
    CControlUI* c = OwnControlAt(msg.pt);
    // While a button is held, hover stays as it was and moves go to the pressed control, even
    // outside its bounds, so a drag keeps its target.
    if (!m_pEventClick) SetHover(c, msg.pt, msg.wParam);
    CControlUI* target = m_pEventClick ? m_pEventClick : c;
    if (target) SendMouseEvent(msg, target, UIEVENT_MOUSEMOVE, msg.wParam);
    return false;
}

bool CPaintManagerUI::OnMouseLeave(const InputMessage& msg, LRESULT&) {
    // OnButtonUp compares this counter to learn whether the pointer left during its event.
    ++m_pointerLeaves;
    SetHover(nullptr, m_ptLastMousePos, msg.wParam);
    return false;
}

bool CPaintManagerUI::OnButtonDown(const InputMessage& msg, LRESULT&) {
    m_ptLastMousePos = msg.pt;
    CControlUI* c = OwnControlAt(msg.pt);
    if (!c) return false;
    SetHover(c, msg.pt, msg.wParam);
    // Set before SetFocus, whose handlers may remove the control; the check below relies on this.
    m_pEventClick = c;
    c->SetFocus();
    SetCapture();
    if (m_pEventClick != c) return false;  // removed by a focus handler
    SendMouseEvent(msg, c, msg.uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, msg.wParam);
    return false;
}

bool CPaintManagerUI::OnButtonUp(const InputMessage& msg, LRESULT&) {
    m_ptLastMousePos = msg.pt;
    if (!m_pEventClick) return false;
    ReleaseCapture();
    CControlUI* c = m_pEventClick;
    // Cleared before the event goes out, so that a handler that runs further messages no longer
    // finds a pressed control.
    m_pEventClick = nullptr;
    // A click may open a modal window that takes the pointer away; once it left, the release point
    // no longer says where the pointer is, and the next move over the window says it again.
    const unsigned leaves = m_pointerLeaves;
    SendMouseEvent(msg, c, UIEVENT_BUTTONUP, msg.wParam);
    if (m_pointerLeaves == leaves) SetHover(OwnControlAt(msg.pt), msg.pt, msg.wParam);
    return false;
}

bool CPaintManagerUI::OnRightButtonDown(const InputMessage& msg, LRESULT&) {
    m_ptLastMousePos = msg.pt;
    CControlUI* c = OwnControlAt(msg.pt);
    if (!c) return false;
    c->SetFocus();
    SendMouseEvent(msg, c, UIEVENT_RBUTTONDOWN, msg.wParam);
    return false;
}

bool CPaintManagerUI::OnContextMenu(const InputMessage& msg, LRESULT&) {
    // Uses the last known mouse position, not the message's lParam; the event's wParam carries the
    // control itself.
    CControlUI* c = OwnControlAt(m_ptLastMousePos);
    if (!c) return false;
    TEventUI ev;
    ev.Type = UIEVENT_CONTEXTMENU;
    ev.pSender = c;
    ev.ptMouse = m_ptLastMousePos;
    ev.wParam = reinterpret_cast<WPARAM>(c);
    ev.lParam = msg.lParam;
    DispatchEvent(c, ev);
    return false;
}

bool CPaintManagerUI::OnMouseWheel(const InputMessage& msg, LRESULT&) {
    m_ptLastMousePos = msg.pt;
    CControlUI* c = OwnControlAt(msg.pt);
    if (!c) return false;
    // The cast to short restores the sign: a high word of 0xFF88 is -120, not 65416. Only the
    // direction is passed on, 1 for negative and 0 otherwise.
    int delta = static_cast<short>(HIWORD(msg.wParam));
    SendMouseEvent(msg, c, UIEVENT_SCROLLWHEEL, static_cast<WPARAM>(MAKELPARAM(delta < 0 ? 1 : 0, 0)));
    return true;
}

bool CPaintManagerUI::OnKey(const InputMessage& msg, LRESULT&) {
    // WM_CHAR is left out because its wParam is a character, not a key code.
    if (msg.uMsg != WM_CHAR) SetKeyState(msg.wParam, msg.uMsg == WM_KEYDOWN);
    // Tab moves the focus unless the focused control has UIFLAG_WANTRETURN; such a control gets
    // Tab as an ordinary key event.
    if (msg.uMsg == WM_KEYDOWN && msg.wParam == VK_TAB && m_pFocus && !(m_pFocus->GetControlFlags() & UIFLAG_WANTRETURN)) {
        SetNextTabControl(!IsKeyDown(VK_SHIFT));
        return true;
    }
    if (!m_pFocus) return false;
    TEventUI ev;
    ev.Type = msg.uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN : msg.uMsg == WM_KEYUP ? UIEVENT_KEYUP : UIEVENT_CHAR;
    ev.pSender = m_pFocus;
    ev.chKey = static_cast<TCHAR>(msg.wParam);
    ev.wParam = msg.wParam;
    ev.lParam = msg.lParam;
    // Built from the tracked keys, since msg.keyState starts from wParam, which is a key code
    // here. The set is already updated, so pressing Control reports MK_CONTROL on its own key-down
    // but not on its key-up.
    ev.wKeyState = static_cast<std::uint16_t>((IsKeyDown(VK_CONTROL) ? static_cast<unsigned>(MK_CONTROL) : 0u) |
                                              (IsKeyDown(VK_SHIFT) ? static_cast<unsigned>(MK_SHIFT) : 0u));
    m_pEventKey = m_pFocus;
    DispatchEvent(m_pFocus, ev);
    m_pEventKey = nullptr;
    return false;
}

bool CPaintManagerUI::OnClose(const InputMessage&, LRESULT&) {
    // Focus goes through SetFocus, while the hovered and pressed controls are just forgotten, with
    // no leave or button-up event. False lets the closing go on.
    SetFocus(nullptr);
    m_pEventHover = m_pEventClick = nullptr;
    return false;
}

}  // namespace DuiLib
