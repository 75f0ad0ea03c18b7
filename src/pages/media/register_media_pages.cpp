/*
 * Ties the picture, video and music pages to their skin tags, which must happen before a skin
 * using those tags is built.
 */
#include "pages/media/register_media_pages.h"

#include "pages/media/music_manager.h"
#include "pages/media/picture_manager.h"
#include "pages/media/video_manager.h"

namespace kesto::pages {

void RegisterMediaPages() {
    auto& factory = DuiLib::CControlFactory::Instance();
    factory.Register<PictureManagerUI>(L"PictureTab");
    factory.Register<VideoManagerUI>(L"VideoTab");
    factory.Register<MusicManagerUI>(L"MusicTab");
}

}  // namespace kesto::pages
