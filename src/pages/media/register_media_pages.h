#pragma once

namespace kesto::pages {

// Enters the media pages' tags in the kit's control registry: "PictureTab", "VideoTab",
// "MusicTab".
void RegisterMediaPages();

}  // namespace kesto::pages
