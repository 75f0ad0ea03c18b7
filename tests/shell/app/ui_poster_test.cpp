// The UI side of the message bus: what the lower layers post with an owned payload reaches a window
// of the UI kit as the same object, which the window takes with its type; a payload that no window
// takes is freed.

#include "shell/app/ui_poster.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "platform/ui/ui_bus.h"

namespace kesto::shell {
namespace {

// Counts its living objects, so a payload that was never freed shows as alive above 0 and one
// freed twice as below 0.
struct Counted {
    static inline int alive = 0;
    explicit Counted(int v) : value(v) { ++alive; }
    ~Counted() { --alive; }
    int value;
};

// A registered window whose handler is a function; unregistered when it goes.
class Window final : public DuiLib::IWindowMessageSink {
public:
    explicit Window(const wchar_t* className = L"TestWnd", const wchar_t* title = L"test")
        : handle(DuiLib::bus::RegisterWindow(className, title, this)) {}
    ~Window() override { Close(); }
    // The handle keeps its value after closing, so a test can go on posting to a window that is
    // gone. The destructor calls this again after an explicit Close.
    void Close() {
        if (handle) DuiLib::bus::UnregisterWindow(handle);
    }
    DuiLib::LRESULT DispatchWindowMessage(DuiLib::UINT msg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                          bool) override {
        // A window without a handler drops the message without taking its payload.
        if (onMessage) onMessage(msg, static_cast<int32_t>(wParam), lParam);
        return 0;
    }
    std::function<void(uint32_t, int32_t, intptr_t)> onMessage;
    DuiLib::HWND handle;
};

// Runs on the test's own thread until the queue is empty; handlers are called from here, not from
// the thread that posted.
void Pump() {
    while (DuiLib::bus::PumpPendingMessages()) {
    }
}

TEST(UiPoster, APayloadPostedFromAWorkerArrivesAsTheSameObjectOfItsType) {
    Window window;
    WindowMessageTarget target(window.handle);
    intptr_t posted = 0;
    std::string received;
    intptr_t plain = 0;
    window.onMessage = [&](uint32_t msg, int32_t wParam, intptr_t lParam) {
        if (msg == kesto::WM_FILE_MANAGER_EVENT && wParam == kesto::FILE_LIST_META) {
            EXPECT_EQ(lParam, posted);
            EXPECT_EQ(DuiLib::TakePayload<std::wstring>(lParam), nullptr);  // not a wide text
            return;
        }
        if (msg == kesto::ASYNC_UM_APP_PACKAGE_ADDED) {
            EXPECT_EQ(lParam, posted);
            // Taking the payload with its true type hands over ownership, so the string is freed
            // at the end of this statement.
            if (auto package = DuiLib::TakePayload<std::string>(lParam)) received = *package;
            return;
        }
        // Any other message ends here, which is how the plain integer 42 is seen to pass through
        // unchanged.
        plain = lParam;
    };
    std::thread worker([&] {
        auto text = std::make_unique<std::string>("com.zorvik.kesto");
        // The address has to be noted before the move on the next line, which leaves text empty.
        posted = reinterpret_cast<intptr_t>(text.get());
        target.PostWindowMessage(kesto::ASYNC_UM_APP_PACKAGE_ADDED, 0, std::move(text));
        target.PostWindowMessage(kesto::WM_CONTACTS_EVENT, kesto::CONTACT_ADD_APPLIED, intptr_t{42});
    });
    // The join makes the worker's write to posted visible here before Pump runs the handler that
    // reads it.
    worker.join();
    Pump();
    EXPECT_EQ(received, "com.zorvik.kesto");
    EXPECT_EQ(plain, 42);
}

// In the first two cases the handler would take the payload if it were called, so taken staying 0
// shows that it was not. In the third it is called and leaves the payload alone.
TEST(UiPoster, APayloadThatNoWindowTakesIsFreed) {
    const struct {
        const char* what;
        bool closeBeforePost;
        bool closeBeforePump;
        bool take;
    } cases[] = {
        {"window gone before the post", true, false, true},
        {"window gone while the message waits", false, true, true},
        {"delivered and never taken", false, false, false},
    };
    for (const auto& c : cases) {
        Window window;
        int taken = 0;
        window.onMessage = [&](uint32_t, int32_t, intptr_t lParam) {
            if (!c.take) return;
            if (auto p = DuiLib::TakePayload<Counted>(lParam)) taken = p->value;
        };
        if (c.closeBeforePost) window.Close();
        // The result tells only whether the message was queued: a window that closes later still
        // gives true here.
        const bool queued = PostToUiWindow(window.handle, kesto::WM_CONTACTS_EVENT, kesto::CONTACTS_DELETED,
                                           std::make_unique<Counted>(3));
        EXPECT_EQ(queued, !c.closeBeforePost) << c.what;
        if (c.closeBeforePump) window.Close();
        Pump();
        EXPECT_EQ(taken, 0) << c.what;
        // The window object still exists at this point, so the payload must have been freed by the
        // bus and not by the window's destruction.
        EXPECT_EQ(Counted::alive, 0) << c.what;
    }
}

TEST(UiPoster, TheMainWindowIsFoundByItsClassAndTitle) {
    UiWindowPoster poster;
    kesto::connection::SetMainWindowPoster(&poster);
    // No main window is registered yet, so the post returns false and the payload is already freed
    // when the count is read.
    EXPECT_FALSE(poster.PostToMainWindow(kesto::ASYNC_UM_APP_ERROR, 0, std::make_unique<Counted>(1)));
    EXPECT_EQ(Counted::alive, 0);
    // A second window with another class and title. If the lookup chose it, got would stay 0,
    // because it has no handler.
    Window other;
    Window main(L"KestoPhoneHelperWnd", L"Kesto手机助手");
    int got = 0;
    main.onMessage = [&](uint32_t, int32_t, intptr_t lParam) {
        if (auto p = DuiLib::TakePayload<Counted>(lParam)) got = p->value;
    };
    kesto::connection::PostToMainWindow(kesto::ASYNC_UM_APP_ERROR, 0, std::make_unique<Counted>(5));
    Pump();
    // The poster is a local object behind a global pointer, so it has to be removed before the
    // test returns.
    kesto::connection::SetMainWindowPoster(nullptr);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
}  // namespace kesto::shell
