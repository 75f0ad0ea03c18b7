#pragma once
// Drag and drop onto a window. A drop target registered for a window hears, synchronously on the
// UI thread, a drag entering the window (its first move), moving over it, leaving it (or being
// cancelled) and being dropped on it (one more move, then the drop). The GTK backend feeds the
// targets from its drag signals; tests feed them through the Deliver functions below.
//
// Files dropped on a window that accepts them also arrive as WM_DROPFILES (ui_window.h); a drop
// target is told of every drag, whatever it carries.

#include "platform/ui/ui_types.h"

#include <string>
#include <vector>

namespace DuiLib {

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;

// What is dragged. The desktop hands the data over only at the drop: while the drag moves, `uris`
// is empty.
struct DragData {
    std::vector<std::wstring> uris;  // the text/uri-list entries, as the source gave them
};

class CDropTarget {
public:
    CDropTarget() = default;
    virtual ~CDropTarget();
    CDropTarget(const CDropTarget&) = delete;
    CDropTarget& operator=(const CDropTarget&) = delete;

    // Makes this the window's drop target (replacing any other); false when there is no such
    // window. A target serves one window at a time.
    bool Register(HWND hWnd);
    void Revoke();
    HWND GetWindow() const { return m_hWnd; }

    // The effect answered goes back to the drag's source.
    virtual DWORD OnDragEnter(HWND hWnd, const DragData& data, DWORD keyState, POINT point);
    virtual DWORD OnDragOver(HWND hWnd, const DragData& data, DWORD keyState, POINT point);
    virtual DWORD OnDropEx(HWND hWnd, const DragData& data, DWORD dropDefault, DWORD dropList, POINT point);
    virtual void OnDragLeave(HWND hWnd);

private:
    HWND m_hWnd = 0;
};

// The backend's side, on the UI thread. A move enters the window when no drag is over it yet;
// a drop reports one more move, then the drop, and ends the drag. Without a target they do
// nothing and answer DROPEFFECT_NONE.
DWORD DeliverDragMotion(HWND hWnd, DWORD keyState, POINT client);
void DeliverDragLeave(HWND hWnd);
DWORD DeliverDrop(HWND hWnd, const DragData& data, DWORD dropDefault, DWORD dropList, POINT client);

}  // namespace DuiLib
