#pragma once
// A window's paint runs inside GTK's draw, where GDK holds every event and frame until it has
// returned: a nested loop (a modal dialog, a pointer grab) started there is never answered.
// DrawScope marks such a stretch on the UI thread; the paint manager delivers notifications sent
// meanwhile once it has ended, and the loop counts (and in debug builds stops at) any nested loop
// asked for inside it.

namespace DuiLib {

class DrawScope {
public:
    DrawScope();
    ~DrawScope();
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;
};

// Whether the UI thread is inside a draw now.
bool IsDrawing();
// How many draws so far had a nested loop asked for inside them (each one a fault of its caller).
int NestedLoopsInDraw();

}  // namespace DuiLib
