#pragma once
// The thumbnails the phone sends, checked as pictures from outside (StoreOutsidePicture under
// kThumbnailLimits, kept for a box of 256) on a thread of the page's own: the link's thread that
// saved them hands each one over and goes on at once. One check at a time, in the order given.
// Stop (the close, the page going) drops what waits, waits for the check under way, and takes no
// more.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace kesto::pages {

// The box a phone's thumbnail is kept in: larger pictures are scaled down to it.
inline constexpr int kThumbnailBox = 256;

class ThumbnailChecks {
public:
    // Called on the checks' thread once a thumbnail was checked: `shown` false when it was refused
    // (its file is then removed).
    using Checked = std::function<void(const std::string& itemName, const std::string& path, bool shown)>;

    explicit ThumbnailChecks(Checked checked);
    // Stop().
    ~ThumbnailChecks();
    ThumbnailChecks(const ThumbnailChecks&) = delete;
    ThumbnailChecks& operator=(const ThumbnailChecks&) = delete;

    // Any thread; never waits for a check. Nothing once stopped.
    void Add(std::string itemName, std::string path);
    void Stop();

private:
    void Run();

    Checked checked_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<std::string, std::string>> queue_;
    bool stopped_ = false;
    std::thread worker_;  // started by the first thumbnail
};

// Tests: what checks and keeps a thumbnail instead of StoreOutsidePicture (null: that again).
void SetThumbnailStoreForTest(std::function<bool(const std::wstring& path)> store);

}  // namespace kesto::pages
