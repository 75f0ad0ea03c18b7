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
};

// The headless clipboard: keeps the last text copied.
class CMemoryClipboard : public IClipboard {
public:
    void SetText(const std::wstring& text) override { text_ = text; }
    void RequestText(std::function<void(std::wstring)> done) override { done(text_); }
    const std::wstring& Text() const { return text_; }

private:
    std::wstring text_;
};

// The clipboard in use: the one installed with SetClipboard, else the backend's own.
IClipboard& Clipboard();
// Installs a clipboard (not owned; null goes back to the backend's own).
void SetClipboard(IClipboard* clipboard);

}  // namespace DuiLib
