#pragma once
// An image control that draws a picture file (a phone's photo, an app's icon) stretched over
// itself. The files come from outside: the kit's picture worker checks each one
// (ui_outside_images.h) and the control draws the small copy it keeps, never the file itself.
// Outside an icon's limits (DuiLib::kIconLimits: larger than 100 KiB, wider or taller than 400
// pixels) or not JPEG, PNG, BMP or GIF by their first bytes, they are not drawn and the control's
// background image shows instead, as it does while the worker has not yet answered. A file that
// cannot be drawn is forgotten.

#include "platform/ui/UIlib.h"

#include <string>

namespace kesto::shell {

class GdiplusControlUI : public DuiLib::CControlUI {
public:
    void SetImageFile(const std::wstring& path);
    const std::wstring& GetImageFile() const { return m_imageFile; }

    void PaintBkImage(DuiLib::HDC hDC) override;
    // Draws the file's checked copy stretched into the control (the background while it is being
    // checked); false when it is missing, out of bounds or not a picture.
    virtual bool DrawImageFile(DuiLib::HDC hDC, const std::wstring& path);

private:
    std::wstring m_imageFile;
};

}  // namespace kesto::shell
