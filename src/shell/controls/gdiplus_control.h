#pragma once
// An image control that draws a picture file (a phone's photo, an app's icon) stretched over
// itself. Files from outside are bounded: larger than 100 KiB, or larger than 400 x 400 pixels in
// both directions, or not JPEG, PNG, BMP or GIF by their first bytes, or of more than 64 million
// pixels (read from the header before decoding), they are not drawn and the control's background
// image shows instead. A file that cannot be drawn is forgotten.

#include "platform/ui/UIlib.h"

#include <string>

namespace kesto::shell {

class GdiplusControlUI : public DuiLib::CControlUI {
public:
    static constexpr std::uintmax_t kMaxFileBytes = 102400;
    static constexpr int kMaxSide = 400;

    void SetImageFile(const std::wstring& path);
    const std::wstring& GetImageFile() const { return m_imageFile; }

    void PaintBkImage(DuiLib::HDC hDC) override;
    // Draws the file stretched into the control; false when it is missing, out of bounds or not a
    // picture.
    virtual bool DrawImageFile(DuiLib::HDC hDC, const std::wstring& path);

private:
    std::wstring m_imageFile;
    std::wstring m_checkedFile;  // the last file that passed the raster check
};

}  // namespace kesto::shell
