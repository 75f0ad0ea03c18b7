/*
 * Lets the DuiLib control factory create the music page by its tag.
 */
#include "pages/music/register_music_page.h"

#include "pages/music/music_ui.h"

namespace kesto::pages {

void RegisterMusicPage() { DuiLib::CControlFactory::Instance().Register<MusicUI>(L"MusicCenter"); }

}  // namespace kesto::pages
