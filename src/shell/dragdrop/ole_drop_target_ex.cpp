/*
 * Turns drag callbacks into synchronous window messages, leaving the window to decide what the
 * dragged data means. Enter, move and drop share SendRecord, while leaving needs no record.
 */
#include "shell/dragdrop/ole_drop_target_ex.h"

#include "connection/bus/window_message_ids.h"
#include "platform/ui/ui_bus.h"
#include "shell/dragdrop/ole_drop_info.h"

namespace kesto::shell {

using namespace DuiLib;

namespace {

void SendRecord(HWND hWnd, UINT message, const COleDropInfo& info) {
    // SendMessage returns only after the window has handled the message, which keeps the caller's
    // temporary record alive. A posted message would arrive with a dangling pointer.
    SendMessage(hWnd, message, reinterpret_cast<WPARAM>(&info), 0);
}

}  // namespace

DWORD COleDropTargetEx::OnDragEnter(HWND hWnd, const DragData& data, DWORD keyState, POINT point) {
    SendRecord(hWnd, kesto::UM_DRAG_ENTER, COleDropInfo(&data, keyState, 0, 0, point));
    return DROPEFFECT_COPY;
}

DWORD COleDropTargetEx::OnDragOver(HWND hWnd, const DragData& data, DWORD keyState, POINT point) {
    SendRecord(hWnd, kesto::UM_DRAG_OVER, COleDropInfo(&data, keyState, 0, 0, point));
    return DROPEFFECT_COPY;
}

DWORD COleDropTargetEx::OnDropEx(HWND hWnd, const DragData& data, DWORD dropDefault, DWORD dropList, POINT point) {
    // A drop brings no key state, so that field is 0; the effects are filled in instead.
    SendRecord(hWnd, kesto::UM_DROP, COleDropInfo(&data, 0, dropDefault, dropList, point));
    return DROPEFFECT_COPY;
}

void COleDropTargetEx::OnDragLeave(HWND hWnd) { SendMessage(hWnd, kesto::UM_DRAG_LEAVE, 0, 0); }

}  // namespace kesto::shell
