/*
 * Checks the two helpers that post window messages: one goes through the main window poster, the
 * other through a poster for any window handle. Both posters are global pointers, so each test
 * installs its own recorder and removes it before the recorder is destroyed. With no poster
 * installed, both helpers return false.
 */
#include "shell/app/post_helpers.h"

#include <gtest/gtest.h>

#include <set>

#include "support/recording_bus.h"

using namespace kesto::shell;

namespace {

// Windows 1 and 2 exist; 3 has been destroyed.
struct FakeWindows : IWindowPoster {
    bool IsWindow(WindowHandle window) override { return open.count(window) != 0; }
    bool PostMessage(WindowHandle window, uint32_t message, int32_t wParam, intptr_t lParam) override {
        posted.push_back({window, message, wParam, lParam});
        return true;
    }
    bool PostMessage(WindowHandle window, uint32_t message, int32_t wParam,
                     kesto::connection::WindowPayload payload) override {
        // Only the numeric lParam is kept, so the log can be compared but must not be used to
        // reach the payload.
        posted.push_back({window, message, wParam, payload.LParam()});
        return true;
    }
    std::set<WindowHandle> open{1, 2};
    struct Post {
        WindowHandle window;
        uint32_t message;
        int32_t wParam;
        intptr_t lParam;
    };
    std::vector<Post> posted;
};

}  // namespace

TEST(PostHelpers, MainWindowMessagesGoThroughTheBusOnlyWhenThereIsOne) {
    kesto::connection::SetMainWindowPoster(nullptr);
    EXPECT_FALSE(PostToMainWindow(18125, 1, 2));
    kesto::test::RecordingBus bus;
    kesto::connection::SetMainWindowPoster(&bus);
    EXPECT_TRUE(PostToMainWindow(18125, 1, 2));
    kesto::connection::SetMainWindowPoster(nullptr);
    // Just one message is recorded: the post made before the bus was installed was dropped, not
    // kept for later.
    EXPECT_EQ(bus.Messages(), (std::vector<kesto::test::PostedMessage>{{18125, 1, 2}}));
}

TEST(PostHelpers, PostToWindowSkipsWindowsThatAreGone) {
    FakeWindows windows;
    EXPECT_FALSE(PostToWindow(1, 2244, 0, 0));  // no poster installed yet
    SetWindowPoster(&windows);
    const std::pair<WindowHandle, bool> cases[] = {{1, true}, {2, true}, {3, false}, {0, false}};
    for (const auto& [window, delivered] : cases) EXPECT_EQ(PostToWindow(window, 2244, 7, 9), delivered) << window;
    SetWindowPoster(nullptr);
    ASSERT_EQ(windows.posted.size(), 2u);
    // Index 1 is the second delivery. Handles 3 and 0 were turned away before the poster was
    // called.
    EXPECT_EQ(windows.posted[1].window, 2);
    EXPECT_EQ(windows.posted[1].wParam, 7);
}
