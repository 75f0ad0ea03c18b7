#pragma once
// The hit test of the program's own windows (the main window and the popups): edges and corners
// as the kit's size box gives them; in the caption band a point over a control of exactly the
// class "ButtonUI", "OptionUI" or "TextUI" clicks, over any other control it drags the window, and
// where no control is it clicks. (The kit's own rule, `captionclick`, is not used here.)

#include "platform/ui/UIlib.h"

namespace kesto::shell {

// `kitAnswer` is WindowImplBase::OnNcHitTest's answer for the same screen point.
DuiLib::LRESULT CaptionHitTest(DuiLib::CPaintManagerUI& manager, DuiLib::HWND hWnd, DuiLib::LPARAM screenPoint,
                               DuiLib::LRESULT kitAnswer);

}  // namespace kesto::shell
