// The downloader's progress posts: a percentage of a known total, nothing for an unknown one.

#include "connection/bus/window_messages.h"
#include "shell/app/post_helpers.h"
#include "shell/dialogs/driver_downloader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Every window exists; posts are kept as (id, wParam).
class RecordingPoster : public kesto::shell::IWindowPoster {
public:
    bool IsWindow(kesto::shell::WindowHandle) override { return true; }
    bool PostMessage(kesto::shell::WindowHandle, uint32_t message, int32_t wParam, intptr_t) override {
        // Both overloads keep the same pair, so the test does not depend on which one the
        // downloader calls.
        posts.emplace_back(message, wParam);
        return true;
    }
    bool PostMessage(kesto::shell::WindowHandle, uint32_t message, int32_t wParam,
                     kesto::connection::WindowPayload) override {
        posts.emplace_back(message, wParam);
        return true;
    }
    std::vector<std::pair<uint32_t, int32_t>> posts;
};

TEST(DriverDownloaderProgress, PostsAPercentageOnlyForAKnownTotal) {
    struct Case {
        std::int64_t total, downloaded;
        std::vector<std::pair<uint32_t, int32_t>> posts;
    };
    // 50 of 200 gives 25. The row with 200 shifted by 30 bits needs 64-bit arithmetic to reach 50.
    // A total of 0 or less posts nothing, which also avoids dividing by zero, and 150 of 100 is
    // passed on without a cap.
    const Case cases[] = {
        {0, 5, {}},
        {-1, 5, {}},
        {200, 50, {{kesto::WM_DRIVER_DOWNLOAD_PROGRESS, 25}}},
        {200LL << 30, 100LL << 30, {{kesto::WM_DRIVER_DOWNLOAD_PROGRESS, 50}}},
        {100, 150, {{kesto::WM_DRIVER_DOWNLOAD_PROGRESS, 150}}},  // the dialog ignores it
    };
    RecordingPoster poster;
    kesto::shell::SetWindowPoster(&poster);
    auto downloader = std::make_shared<kesto::shell::DriverDownloader>(7, L"18D1", L"4EE2");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.downloaded));
        // The poster is shared by the rows, so it is emptied before each call.
        poster.posts.clear();
        downloader->OnDownloadProgress(c.total, c.downloaded, 0);
        EXPECT_EQ(poster.posts, c.posts);
    }
    // The registered pointer refers to a local object and has to be withdrawn before that object
    // goes out of scope.
    kesto::shell::SetWindowPoster(nullptr);
}

}  // namespace
