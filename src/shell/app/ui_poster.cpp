/*
 * Carries messages from the lower layers into the UI kit's queue. The window target and the
 * process-wide poster both end in the two PostToUiWindow overloads, one for plain numbers and one
 * for owned payloads. An owned payload is moved at each step, so it has one owner until the kit's
 * envelope takes it over.
 */
#include "shell/app/ui_poster.h"

#include <memory>
#include <typeinfo>
#include <utility>

#include "platform/ui/ui_bus.h"

namespace kesto::shell {

namespace {

// A link-side envelope inside the kit's envelope: the kit sees the same object and type.
struct LinkPayload final : DuiLib::bus::Payload {
    explicit LinkPayload(kesto::connection::WindowPayload p) : payload(std::move(p)) {}
    void* Get() override { return payload.Get(); }
    // The receiver asks for its payload by type, so this must name the inner object's type and not
    // LinkPayload.
    const std::type_info& Type() const override { return payload.Type(); }
    void* Release() override { return payload.Release(); }
    kesto::connection::WindowPayload payload;
};

// Looked up again for each post instead of being cached, so a main window created later is still
// found.
DuiLib::HWND MainWindow() { return DuiLib::FindWindow(L"KestoPhoneHelperWnd", L"Kesto手机助手"); }

}  // namespace

bool PostToUiWindow(DuiLib::HWND window, uint32_t message, int32_t wParam, intptr_t lParam) {
    return DuiLib::PostMessage(window, message, static_cast<DuiLib::WPARAM>(wParam), lParam);
}

bool PostToUiWindow(DuiLib::HWND window, uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) {
    if (window == 0) return false;  // the payload is freed on return
    // An empty payload goes out as a plain message with lParam 0, without an envelope; the
    // intptr_t argument selects the other overload.
    if (!payload) return PostToUiWindow(window, message, wParam, intptr_t{0});
    return DuiLib::bus::PostEnvelope(window, message, static_cast<DuiLib::WPARAM>(wParam),
                                     std::make_unique<LinkPayload>(std::move(payload)));
}

// The handler interface returns nothing, so a failed post goes unreported here.
void WindowMessageTarget::PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) {
    PostToUiWindow(window_, message, wParam, lParam);
}

void WindowMessageTarget::PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) {
    PostToUiWindow(window_, message, wParam, std::move(payload));
}

bool UiWindowPoster::PostToMainWindow(uint32_t message, int32_t wParam, intptr_t lParam) {
    return PostToUiWindow(MainWindow(), message, wParam, lParam);
}

bool UiWindowPoster::PostToMainWindow(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) {
    return PostToUiWindow(MainWindow(), message, wParam, std::move(payload));
}

bool UiWindowPoster::IsWindow(WindowHandle window) { return DuiLib::IsWindow(static_cast<DuiLib::HWND>(window)); }

bool UiWindowPoster::PostMessage(WindowHandle window, uint32_t message, int32_t wParam, intptr_t lParam) {
    return PostToUiWindow(static_cast<DuiLib::HWND>(window), message, wParam, lParam);
}

bool UiWindowPoster::PostMessage(WindowHandle window, uint32_t message, int32_t wParam,
                                 kesto::connection::WindowPayload payload) {
    return PostToUiWindow(static_cast<DuiLib::HWND>(window), message, wParam, std::move(payload));
}

}  // namespace kesto::shell
