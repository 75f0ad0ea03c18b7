#pragma once
// The skin tags of the shell's own controls. RegisterShellControls enters them all in the kit's
// control factory; the program calls it once at start-up, on the UI thread, before it builds any
// window (tests do the same). Each group of controls has its registration function.

namespace kesto::shell {

void RegisterShellControls();

// "HotHorizontalLayout", "HotVerticalLayout", "HotButton", "WrapButton", "WrapLabel",
// "GdiplusControl".
void RegisterSmallShellControls();

// "MultiSelectListUI" and "CommonCIList" (MultiSelectListUI), "MultiCheckBox", "Grid" and
// "GridLayoutUI" (GridLayoutUI).
void RegisterShellListControls();

// The date-grouped media list: "GroupByDateListUI".
void RegisterShellDateListControls();

// The side-bar tree and the group menu: "SiderBarList", "GroupMenu", "GroupMenuElement".
void RegisterShellTreeMenuControls();

}  // namespace kesto::shell
