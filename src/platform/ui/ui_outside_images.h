#pragma once
// Picture files from outside the program folder (the phone's app icons and contact photos, the
// store's icons of download tasks) as the kit draws them: never decoded on the UI thread. The first
// paint that asks for one queues it to the kit's picture worker, which checks it as DecodePicture
// does, with the caller's limits (a regular file within the byte limits, JPEG, PNG, BMP or GIF by
// its first bytes, each side and the pixel count within the limits as its header announces them,
// every row delivered; limits without sides refuse every picture) and keeps a small copy, scaled
// down to fit the box it is shown in; the window that asked is then repainted and draws the copy.
// A file replaced under the same path (another modification time or size) is checked anew. The
// copies are kept up to kOutsideCopyBytes, the least recently drawn dropped first; a copy drawn in
// the last seconds is never dropped, so pictures shown together beyond the budget are all kept
// while they are drawn.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/picture_decoder.h"
#include "platform/ui/ui_render.h"

namespace DuiLib {

inline constexpr std::size_t kOutsideCopyBytes = 64u << 20;

enum class OutsideImageState { kPending, kReady, kRefused };

struct OutsideImage {
    OutsideImageState state = OutsideImageState::kPending;
    std::shared_ptr<TImageInfo> image;  // the small copy, when ready
};

// True for an absolute path outside the program's instance and resource folders: the image
// descriptions of the skins and pages (`CRenderEngine::DrawImageString`) draw such a file only
// through LoadOutsideImage, as a copy the size of where it is drawn.
bool IsOutsideProgramFolder(const std::wstring& path);

// UI thread. The checked copy of `path` for a box of `box` pixels (at least 1 x 1), or where its
// check stands. `window` is repainted once the check of a pending picture has ended (nothing is
// posted when the window is gone by then).
OutsideImage LoadOutsideImage(HWND window, const std::wstring& path, const ImageLimits& limits, SIZE box);

// Ends the picture worker: a check under way finishes first, and nothing of the worker runs once
// this returns. CPaintManagerUI::Term calls it; every program that draws ends the kit so before
// main returns (the program, KestoApkUtils, and each test program through the test support's
// environment). The next picture asked for starts it again.
void StopOutsidePictureWorker();

// Tests: the decoder the worker runs instead of DecodePicture (null: DecodePicture again).
using OutsidePictureDecoder =
    std::function<DecodedPicture(const std::wstring& path, int boxWidth, int boxHeight, const ImageLimits& limits)>;
void SetOutsidePictureDecoderForTest(OutsidePictureDecoder decoder);

}  // namespace DuiLib
