// Picture files, the post recorder and the fixture of the contact crop tests.
#include "crop_test_support.h"

#include "connection/adb/adb_device.h"
#include "connection/bus/window_messages.h"
#include "foundation/folders/app_folders.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/shell_controls.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <png.h>

#include <cstdio>
#include <fstream>

namespace kesto::test {

using namespace DuiLib;

// Makes the pictures the crop tests open, feeds scripted input into a running loop, records posts
// to windows and sets up the shared fixture. The pattern takes red from x, green from y and blue
// from both, so a pixel seen on screen or in a saved file can be traced to its place in the
// picture. SetUp installs the fixture's two recorders as posters and TearDown takes them out; in
// between, Open, Click and Control work a dialog, with the loop pumped after it opens and after
// each click.
std::uint32_t PatternRgb(int x, int y) {
    return (static_cast<std::uint32_t>(x & 0xFF) << 16) | (static_cast<std::uint32_t>(y & 0xFF) << 8) |
           static_cast<std::uint32_t>((x * 3 + y * 5) & 0xFF);
}

namespace {

GdkPixbuf* NewPixbuf(int width, int height, bool alpha) {
    return gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha ? TRUE : FALSE, 8, width, height);
}

// Takes over the caller's reference to the pixbuf and drops it whether or not the save worked.
void Save(GdkPixbuf* pixbuf, const std::filesystem::path& path, const char* type) {
    GError* error = nullptr;
    // The options are a variadic list that ends at nullptr. Quality is a JPEG option, so other
    // types get an empty list; 100 keeps the loss low.
    const bool saved = std::string(type) == "jpeg"
                           ? gdk_pixbuf_save(pixbuf, path.c_str(), type, &error, "quality", "100", nullptr)
                           : gdk_pixbuf_save(pixbuf, path.c_str(), type, &error, nullptr);
    EXPECT_TRUE(saved) << (error ? error->message : "");
    if (error) g_error_free(error);
    g_object_unref(pixbuf);
}

}  // namespace

void WritePatternPicture(const std::filesystem::path& path, int width, int height, const char* type) {
    GdkPixbuf* pixbuf = NewPixbuf(width, height, false);
    guchar* data = gdk_pixbuf_get_pixels(pixbuf);
    // Rows may be padded at the end, so a row's start must be computed from the stride and not
    // from width * 3.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t rgb = PatternRgb(x, y);
            guchar* p = data + y * stride + x * 3;
            p[0] = static_cast<guchar>(rgb >> 16);
            p[1] = static_cast<guchar>(rgb >> 8);
            p[2] = static_cast<guchar>(rgb);
        }
    }
    Save(pixbuf, path, type);
}

void WriteHalfTransparentPng(const std::filesystem::path& path, int width, int height) {
    GdkPixbuf* pixbuf = NewPixbuf(width, height, true);
    guchar* data = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            guchar* p = data + y * stride + x * 4;
            // The transparent half carries white colour bytes, so a reader that drops the alpha
            // shows white and can be told from one that blends over black. At a width of 300,
            // columns 0 to 149 are red.
            const bool opaque = x < width / 2;
            p[0] = 255;
            p[1] = opaque ? 0 : 255;
            p[2] = opaque ? 0 : 255;
            p[3] = opaque ? 255 : 0;
        }
    }
    Save(pixbuf, path, "png");
}

void WriteGreyPng(const std::filesystem::path& path, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    // This leaves the helper alone, not the test that called it, and it compiles only while the
    // function returns void.
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One byte a pixel, and the same row is written for the whole height. A 10,000 x 10,000
    // picture thus needs 10,000 bytes of pixels in memory instead of 100 MB.
    std::vector<png_byte> row(static_cast<size_t>(width), 0x80);
    for (int y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void Truncate(const std::filesystem::path& path, size_t bytes) { std::filesystem::resize_file(path, bytes); }

// The GLib source holds this object's address, so the object must stay in place while the source
// exists. Nothing is injected here: Tick runs when the loop next turns.
ScriptedInput::ScriptedInput(HWND window, std::vector<Step> steps)
    : window_(window), steps_(std::move(steps)), source_(g_timeout_add(1, reinterpret_cast<GSourceFunc>(&ScriptedInput::Tick), this)) {}

ScriptedInput::~ScriptedInput() {
    if (source_) g_source_remove(source_);
}

int ScriptedInput::Tick(void* self) {
    auto* script = static_cast<ScriptedInput*>(self);
    if (script->Done()) {
        // Returning G_SOURCE_REMOVE destroys the source. The id is cleared so that the destructor
        // does not ask GLib to remove a source that is gone.
        script->source_ = 0;
        return G_SOURCE_REMOVE;
    }
    // The index moves on before the input goes in, so Done() already holds while the last step is
    // being handled.
    const Step step = script->steps_[script->next_++];
    InjectInput(script->window_, step.msg, step.wParam, MAKELPARAM(step.pt.x, step.pt.y));
    return G_SOURCE_CONTINUE;
}

bool RecordingWindowPoster::PostMessage(kesto::shell::WindowHandle window, uint32_t message, int32_t wParam, intptr_t) {
    posts.push_back(Post{window, message, wParam, false, {}});
    return true;
}

bool RecordingWindowPoster::PostMessage(kesto::shell::WindowHandle window, uint32_t message, int32_t wParam,
                                        kesto::connection::WindowPayload payload) {
    const std::wstring* text = payload.As<std::wstring>();
    // hasText tells an owned empty string from a post without text, which matters when an empty
    // path is itself the message.
    posts.push_back(Post{window, message, wParam, text != nullptr, text ? *text : std::wstring()});
    return true;
}

void ContactCropTest::SetUp() {
    kesto::shell::RegisterShellControls();
    if (Headless()) {
        UseHeadlessBackend();
        CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string()).c_str());
    }
    kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"CROP0001", L"phone");
    kesto::connection::SetMainWindowPoster(&mainBus_);
    kesto::shell::SetWindowPoster(&windowPoster_);
}

void ContactCropTest::TearDown() {
    // Work still queued runs while the recorders and the current device are in place; after the
    // next lines it would find neither.
    Pump();
    kesto::shell::SetWindowPoster(nullptr);
    kesto::connection::SetMainWindowPoster(nullptr);
    kesto::connection::AdbDeviceList::getInstance().clearCurrentDevice();
}

HWND ContactCropTest::Open(WindowImplBase* dialog) {
    const HWND h = dialog->Create(0, L"dialog", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
    EXPECT_NE(h, 0u);
    // The window is created with no size. The layout must be done before Click, which aims at the
    // positions the controls have by then.
    if (h) dialog->GetPaintManager()->LayoutIfNeeded();
    Pump();
    return h;
}

CControlUI* ContactCropTest::Control(HWND window, const wchar_t* name) {
    CWindowWnd* wnd = CWindowWnd::FromHandle(window);
    return wnd ? wnd->GetPaintManager()->FindControl(name) : nullptr;
}

void ContactCropTest::Click(HWND window, const wchar_t* name) {
    CControlUI* control = Control(window, name);
    ASSERT_NE(control, nullptr) << WideToUtf8(name);
    // Copied before the press, since a click may close the window and take the control with it.
    const RECT r = control->GetPos();
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    InjectButtonPress(window, centre, false);
    InjectInput(window, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    Pump();
}

std::wstring ContactCropTest::PhotoFolder() const { return GetDeviceContactPhotoFolder(std::wstring_view(L"CROP0001")); }

}  // namespace kesto::test
