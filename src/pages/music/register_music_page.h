#pragma once

namespace kesto::pages {

// Enters the music centre page in the control registry under the main window's tag "MusicCenter".
void RegisterMusicPage();

}  // namespace kesto::pages
