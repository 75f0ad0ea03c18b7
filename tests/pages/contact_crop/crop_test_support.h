#pragma once
// What the contact crop tests share: picture files made for the test (a pattern whose pixels a
// test can predict, transparent, truncated, huge), a recorder of the posts the dialogs make, and
// a fixture with the production skins, a temporary home, a current phone and both posters.

#include "connection/bus/window_payload.h"
#include "platform/ui/UIlib.h"
#include "shell/app/post_helpers.h"
#include "support/recording_bus.h"
#include "support/temp_dirs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kesto::test {

// The test pattern's colour (0xRRGGBB) at a pixel.
std::uint32_t PatternRgb(int x, int y);
// Writes a picture of the test pattern through gdk-pixbuf: type "png", "jpeg" or "bmp".
void WritePatternPicture(const std::filesystem::path& path, int width, int height, const char* type);
// A 32-bit PNG whose pixels are white and fully transparent, with an opaque red left half.
void WriteHalfTransparentPng(const std::filesystem::path& path, int width, int height);
// A complete grey PNG of the given size, written row by row (cheap even at 10,000 x 10,000).
void WriteGreyPng(const std::filesystem::path& path, int width, int height);
// Cuts a file to its first `bytes` bytes.
void Truncate(const std::filesystem::path& path, size_t bytes);

// Input a backend would deliver while a drag's loop runs: one message per UI loop turn (from a
// GLib source), starting with the next turn. The source goes with the object.
class ScriptedInput {
public:
    struct Step {
        DuiLib::UINT msg;
        DuiLib::WPARAM wParam;
        DuiLib::POINT pt;
    };
    ScriptedInput(DuiLib::HWND window, std::vector<Step> steps);
    ~ScriptedInput();
    ScriptedInput(const ScriptedInput&) = delete;
    ScriptedInput& operator=(const ScriptedInput&) = delete;
    bool Done() const { return next_ == steps_.size(); }

private:
    static int Tick(void* self);

    DuiLib::HWND window_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    unsigned source_ = 0;
};

// Records PostToWindow calls; every handle counts as a window.
class RecordingWindowPoster final : public kesto::shell::IWindowPoster {
public:
    struct Post {
        kesto::shell::WindowHandle window;
        uint32_t message;
        int32_t wParam;
        bool hasText;
        std::wstring text;  // the owned std::wstring payload
    };
    bool IsWindow(kesto::shell::WindowHandle) override { return true; }
    bool PostMessage(kesto::shell::WindowHandle window, uint32_t message, int32_t wParam, intptr_t) override;
    bool PostMessage(kesto::shell::WindowHandle window, uint32_t message, int32_t wParam,
                     kesto::connection::WindowPayload payload) override;
    std::vector<Post> posts;
};

class ContactCropTest : public ::testing::Test {
protected:
    static constexpr DuiLib::HWND kEditorWindow = 4242;  // the parent the photo dialog posts to

    void SetUp() override;
    void TearDown() override;
    // Real windows (gui tests) keep the backend their environment chose.
    virtual bool Headless() const { return true; }

    // Creates a dialog without a modal loop and lays it out; it deletes itself when closed.
    DuiLib::HWND Open(DuiLib::WindowImplBase* dialog);
    static void Click(DuiLib::HWND window, const wchar_t* name);
    static DuiLib::CControlUI* Control(DuiLib::HWND window, const wchar_t* name);
    std::wstring PhotoFolder() const;

    TempHome home_;
    TempDir pictures_{"kesto-crop"};
    RecordingBus mainBus_;
    RecordingWindowPoster windowPoster_;
};

}  // namespace kesto::test
