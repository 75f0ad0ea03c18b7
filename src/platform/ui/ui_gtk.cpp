// GTK 3 backend: filled in by the GTK layer; until a display is used the headless backend runs.
#include "platform/ui/ui_native.h"

namespace DuiLib {

bool InitGtk() { return false; }
RECT GtkWorkArea() { return RECT{0, 0, 1920, 1080}; }
std::unique_ptr<INativeWindow> CreateGtkNativeWindow(HWND, WindowData&) { return nullptr; }

}  // namespace DuiLib
