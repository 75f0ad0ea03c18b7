#pragma once
// Pointer grabs: a window takes every pointer event (the GTK backend grabs the seat; the logical
// capture of GetCapture names the window) and runs a nested loop that hands the input posted to
// it to one handler, for drags that follow the pointer outside the window. Other messages keep
// flowing. UI thread only.

#include "platform/ui/ui_types.h"

#include <functional>

namespace DuiLib {

enum class GrabStep { Continue, Done };

// Mouse and key messages posted to the grabbing window while the loop runs.
using GrabInputHandler = std::function<GrabStep(UINT msg, WPARAM wParam, LPARAM lParam)>;

// Grabs the pointer for the window and runs the loop until the handler answers Done, the grab is
// lost (ReleaseCapture, the system broke it) or the window is gone. False at once, with nothing
// run, when a capture or grab is already held or the system refuses the grab.
bool RunPointerGrab(HWND hWnd, const GrabInputHandler& handler);

// The system took the grab away from the window (backends call it).
void EndPointerGrab(HWND hWnd);

// Internal: hands a posted input message to the running grab; true when the grab took it.
bool DeliverToPointerGrab(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace DuiLib
