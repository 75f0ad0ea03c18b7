#pragma once
// What a window tells the window manager beyond its place: its title there, and whether (and down
// to which size) its size may change.

#include "platform/ui/ui_types.h"

#include <string>

namespace DuiLib {

// The title the window manager shows for the window (the program keeps finding the window by the
// title it was created with). A skin's `title` gives it to its window.
void SetWindowManagerTitle(HWND hWnd, const std::wstring& title);
// The title last given by SetWindowManagerTitle (empty when none was).
std::wstring GetWindowManagerTitle(HWND hWnd);
// Whether the window's size may change: a resizable window keeps at least `min` and at most `max`
// (0 for no limit) and maximises on a caption double-click; a fixed one keeps the size the program
// gives it. A window with a skin is resizable when its skin gives it resize borders (`sizebox`),
// with the skin's `mininfo` and `maxinfo` as its limits; one without follows its maximise box.
void SetWindowSizeLimits(HWND hWnd, bool resizable, SIZE min, SIZE max);
bool IsWindowResizable(HWND hWnd);

}  // namespace DuiLib
