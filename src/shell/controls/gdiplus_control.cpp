/*
 * Paints an outside picture over the control, or the background image when there is no picture to
 * show. PaintBkImage asks DrawImageFile first and takes its false as final: the path is dropped
 * and the background drawn instead.
 */
#include "shell/controls/gdiplus_control.h"

#include "platform/ui/ui_outside_images.h"

#include <algorithm>

namespace kesto::shell {

using namespace DuiLib;

void GdiplusControlUI::SetImageFile(const std::wstring& path) {
    // Setting the same path again costs no repaint. A path dropped after a failure no longer
    // matches, so it can be set and tried again.
    if (path == m_imageFile) return;
    m_imageFile = path;
    Invalidate();
}

void GdiplusControlUI::PaintBkImage(HDC hDC) {
    if (!m_imageFile.empty()) {
        if (DrawImageFile(hDC, m_imageFile)) return;
        m_imageFile.clear();
        // The path is empty now, so this second call goes straight to the background and cannot
        // recurse further.
        PaintBkImage(hDC);
        return;
    }
    if (!m_sBkImage.empty() && !DrawImage(hDC, m_sBkImage.c_str())) m_sBkImage.clear();
}

bool GdiplusControlUI::DrawImageFile(HDC hDC, const std::wstring& path) {
    if (path.empty()) return false;
    // The picture worker checks the file and keeps a copy the size of the control (at most the
    // limit's); until then the background shows.
    const SIZE box{std::clamp<LONG>(m_rcItem.right - m_rcItem.left, 1, kIconLimits.maxWidth),
                   std::clamp<LONG>(m_rcItem.bottom - m_rcItem.top, 1, kIconLimits.maxHeight)};
    const HWND window = m_pManager ? m_pManager->GetPaintWindow() : 0;
    const OutsideImage checked = LoadOutsideImage(window, path, kIconLimits, box);
    if (checked.state == OutsideImageState::kRefused) return false;
    if (checked.state == OutsideImageState::kPending) {
        if (!m_sBkImage.empty() && !DrawImage(hDC, m_sBkImage.c_str())) m_sBkImage.clear();
        // True although the picture is not drawn yet: false would make PaintBkImage forget the
        // path before the check has finished.
        return true;
    }
    const std::shared_ptr<TImageInfo>& image = checked.image;
    // The whole kept copy is the source, stretched to the control's rectangle whatever its
    // proportions.
    RECT source{0, 0, image->nX, image->nY};
    CRenderEngine::DrawImage(hDC, image->surface, m_rcItem, m_rcPaint, source, RECT{}, image->alphaChannel);
    return true;
}

}  // namespace kesto::shell
