/*
 * Routes a window's drag events to the CDropTarget registered for it. Registration files the
 * target under its HWND; the Deliver functions look it up there, turn motions into enter or over
 * calls, and pass the real data on at the drop. A callback may revoke its target, so drag state is
 * written before the call.
 */
#include "platform/ui/ui_drop_target.h"

#include "platform/ui/ui_bus.h"

#include <map>

namespace DuiLib {

namespace {

struct Registration {
    CDropTarget* target = nullptr;
    bool dragOver = false;  // a drag entered and has not left or dropped yet
    DWORD keyState = 0;     // of the last move
};

// UI thread only.
std::map<HWND, Registration>& Registrations() {
    static std::map<HWND, Registration> registrations;
    return registrations;
}

// A window that no longer exists counts as unregistered, even while its entry remains.
Registration* Find(HWND hWnd) {
    auto it = Registrations().find(hWnd);
    return it == Registrations().end() || !IsWindow(hWnd) ? nullptr : &it->second;
}

}  // namespace

CDropTarget::~CDropTarget() { Revoke(); }

bool CDropTarget::Register(HWND hWnd) {
    if (!IsWindow(hWnd)) return false;
    Revoke();
    Registrations()[hWnd] = Registration{this};
    m_hWnd = hWnd;
    return true;
}

void CDropTarget::Revoke() {
    auto it = Registrations().find(m_hWnd);
    // Another target may have registered for this window since; its entry must stay.
    if (it != Registrations().end() && it->second.target == this) Registrations().erase(it);
    m_hWnd = 0;
}

DWORD CDropTarget::OnDragEnter(HWND, const DragData&, DWORD, POINT) { return DROPEFFECT_NONE; }
DWORD CDropTarget::OnDragOver(HWND, const DragData&, DWORD, POINT) { return DROPEFFECT_NONE; }
DWORD CDropTarget::OnDropEx(HWND, const DragData&, DWORD, DWORD, POINT) { return DROPEFFECT_NONE; }
void CDropTarget::OnDragLeave(HWND) {}

DWORD DeliverDragMotion(HWND hWnd, DWORD keyState, POINT client) {
    Registration* r = Find(hWnd);
    if (!r) return DROPEFFECT_NONE;
    const bool entering = !r->dragOver;
    r->dragOver = true;
    r->keyState = keyState;
    // Motions carry no data: enter and over get an empty DragData until the drop.
    const DragData nothingYet;
    CDropTarget* target = r->target;  // the call may revoke it
    return entering ? target->OnDragEnter(hWnd, nothingYet, keyState, client)
                    : target->OnDragOver(hWnd, nothingYet, keyState, client);
}

void DeliverDragLeave(HWND hWnd) {
    Registration* r = Find(hWnd);
    if (!r || !r->dragOver) return;
    // Cleared first, so the next motion is an enter again.
    r->dragOver = false;
    r->target->OnDragLeave(hWnd);
}

DWORD DeliverDrop(HWND hWnd, const DragData& data, DWORD dropDefault, DWORD dropList, POINT client) {
    Registration* r = Find(hWnd);
    if (!r) return DROPEFFECT_NONE;
    r->dragOver = false;
    CDropTarget* target = r->target;
    // Shows the target the real data before the drop, with the key state of the last motion.
    target->OnDragOver(hWnd, data, r->keyState, client);
    if (!Find(hWnd) || Find(hWnd)->target != target) return DROPEFFECT_NONE;  // revoked meanwhile
    return target->OnDropEx(hWnd, data, dropDefault, dropList, client);
}

}  // namespace DuiLib
