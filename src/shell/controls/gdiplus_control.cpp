#include "shell/controls/gdiplus_control.h"

#include "platform/ui/raster_check.h"

namespace kesto::shell {

using namespace DuiLib;

void GdiplusControlUI::SetImageFile(const std::wstring& path) {
    if (path == m_imageFile) return;
    m_imageFile = path;
    Invalidate();
}

void GdiplusControlUI::PaintBkImage(HDC hDC) {
    if (!m_imageFile.empty()) {
        if (DrawImageFile(hDC, m_imageFile)) return;
        m_imageFile.clear();
        PaintBkImage(hDC);
        return;
    }
    if (!m_sBkImage.empty() && !DrawImage(hDC, m_sBkImage.c_str())) m_sBkImage.clear();
}

bool GdiplusControlUI::DrawImageFile(HDC hDC, const std::wstring& path) {
    if (path.empty()) return false;
    const ImageLimits limits{kMaxFileBytes, kMaxSide, kMaxSide};
    const std::string file = WideToUtf8(path);
    // Checked once a file: a raster picture of a bounded size, before the kit decodes it.
    if (path != m_checkedFile) {
        if (!IsRasterPictureWithin(file)) return false;
        m_checkedFile = path;
    }
    std::shared_ptr<TImageInfo> image = CRenderEngine::LoadImage(file, limits);
    if (!image) return false;
    RECT source{0, 0, image->nX, image->nY};
    CRenderEngine::DrawImage(hDC, image->surface, m_rcItem, m_rcPaint, source, RECT{}, image->alphaChannel);
    return true;
}

}  // namespace kesto::shell
