#pragma once
// Where the photo dialog puts a picture in its edit area: fitted with its aspect (equal bands on
// the two free sides), the first crop square centred, and the dimmed copy behind the crop.

#include "pages/contacts/cairo_surface_ptr.h"
#include "platform/ui/ui_types.h"

namespace kesto::pages {

inline constexpr int kCropStartSide = 100;

// The picture's rectangle inside `edit` (single-precision aspects, margins truncated).
DuiLib::RECT FitPicture(const DuiLib::RECT& edit, int pictureWidth, int pictureHeight);
// The 100 x 100 square centred in `edit` (integer halves).
DuiLib::RECT CenteredCropSquare(const DuiLib::RECT& edit);
// A copy with every colour channel b turned into the integer part of b * 0.5 + 2.5.
CairoSurfacePtr DimmedCopy(cairo_surface_t* bright);

}  // namespace kesto::pages
