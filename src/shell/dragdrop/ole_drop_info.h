#pragma once
// The record of one drag event, sent to the main window with the event's message (wParam points
// to it, lParam 0). It lives on the sender's stack: a handler that wants any of it copies it
// during the message.

#include "platform/ui/ui_drop_target.h"

namespace kesto::shell {

struct COleDropInfo {
    COleDropInfo(const DuiLib::DragData* data, DuiLib::DWORD keyState, DuiLib::DWORD dropEffect,
                 DuiLib::DWORD allowedEffects, DuiLib::POINT point)
        : data(data), keyState(keyState), dropEffect(dropEffect), allowedEffects(allowedEffects), point(point) {}
    ~COleDropInfo() { data = nullptr; }
    COleDropInfo(const COleDropInfo&) = delete;
    COleDropInfo& operator=(const COleDropInfo&) = delete;

    const DuiLib::DragData* data;  // the dragged URI list; not owned, valid during the message only
    DuiLib::DWORD keyState;        // MK_ bits of the mouse buttons and modifier keys (moves only)
    DuiLib::DWORD dropEffect;      // the drop's default effect (drops only)
    DuiLib::DWORD allowedEffects;  // what the source allows (drops only)
    DuiLib::POINT point;           // in the window's client coordinates
};

}  // namespace kesto::shell
