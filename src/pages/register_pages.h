#pragma once
// The skin tags of the main window's pages. The program enters them in the kit's control registry
// once at start-up, after the shell's own controls and before the main window is built, so the
// window creates its pages by tag without including any of them.

namespace kesto::pages {

void RegisterPages();

}  // namespace kesto::pages
