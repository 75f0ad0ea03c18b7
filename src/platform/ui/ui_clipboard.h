#pragma once
// The clipboard the edits copy to and paste from, behind a small interface: the GTK clipboard
// under the GTK backend, a record in memory when headless, a fake in tests.

#include <functional>
#include <string>

namespace DuiLib {

class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual void SetText(const std::wstring& text) = 0;
    // Asks for the clipboard's text; `done` runs on the UI thread, at once or later, with the
    // empty text when the clipboard holds none.
    virtual void RequestText(std::function<void(std::wstring)> done) = 0;
    // Puts the picture of an image file (UTF-8 path) on the clipboard as an image, kept there after
    // the program ends. False, with the clipboard unchanged, when the file cannot be read as an
    // image (or the clipboard takes no images).
    virtual bool SetImageFile(const std::string& path) {
        (void)path;
        return false;
    }
};

// The headless clipboard: keeps the last text copied and the last image's file and size.
class CMemoryClipboard : public IClipboard {
public:
    struct Image {
        std::string path;
        int width = 0;
        int height = 0;
    };

    void SetText(const std::wstring& text) override { text_ = text; }
    void RequestText(std::function<void(std::wstring)> done) override { done(text_); }
    bool SetImageFile(const std::string& path) override;
    const std::wstring& Text() const { return text_; }
    const Image& LastImage() const { return image_; }

private:
    std::wstring text_;
    Image image_;
};

// The clipboard in use: the one installed with SetClipboard, else the backend's own.
IClipboard& Clipboard();
// Installs a clipboard (not owned; null goes back to the backend's own).
void SetClipboard(IClipboard* clipboard);

}  // namespace DuiLib
