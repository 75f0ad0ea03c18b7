#pragma once
// What the X server of the test display says of the top-level windows of every client: which are
// shown and in what order, and which holds the input focus. With no window manager, a presented
// window is raised and given the focus directly, so this is where a test sees it come to the front.

#include <string>
#include <vector>

namespace kesto::test {

// The titles of the shown top-level windows, bottom to top.
std::vector<std::string> StackedWindowTitles();
// The title of the top-level window that holds the input focus ("" when none does).
std::string FocusedWindowTitle();

}  // namespace kesto::test
