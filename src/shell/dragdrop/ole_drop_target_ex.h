#pragma once
// The main window's drop target. It does not read what is dragged: each event becomes a message
// sent to the window with a COleDropInfo, and the source always hears "copy".
//   UM_DRAG_ENTER  the drag entered the window          data, key state, point
//   UM_DRAG_OVER   it moved (also once right before a drop)  data, key state, point
//   UM_DROP        it was dropped                       data, default and allowed effects, point
//   UM_DRAG_LEAVE  it left the window or was cancelled  no record (wParam 0)

#include "platform/ui/ui_drop_target.h"

namespace kesto::shell {

class COleDropTargetEx final : public DuiLib::CDropTarget {
public:
    DuiLib::DWORD OnDragEnter(DuiLib::HWND hWnd, const DuiLib::DragData& data, DuiLib::DWORD keyState,
                              DuiLib::POINT point) override;
    DuiLib::DWORD OnDragOver(DuiLib::HWND hWnd, const DuiLib::DragData& data, DuiLib::DWORD keyState,
                             DuiLib::POINT point) override;
    DuiLib::DWORD OnDropEx(DuiLib::HWND hWnd, const DuiLib::DragData& data, DuiLib::DWORD dropDefault,
                           DuiLib::DWORD dropList, DuiLib::POINT point) override;
    void OnDragLeave(DuiLib::HWND hWnd) override;
};

}  // namespace kesto::shell
