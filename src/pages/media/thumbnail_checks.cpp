/*
 * Checks thumbnails one after another on a worker thread that the first Add starts. Add queues a
 * file, Run takes it, has it stored, deletes it if refused, and reports the result through the
 * callback. The mutex guards the queue, the stop flag and the thread handle. Stopping is final, as
 * the flag is not reset.
 */
#include "pages/media/thumbnail_checks.h"

#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "platform/ui/outside_picture.h"
#include "platform/ui/picture_decoder.h"

#include <filesystem>
#include <system_error>

namespace kesto::pages {

namespace {

std::mutex g_storeLock;
std::function<bool(const std::wstring&)> g_store;

bool StoreThumbnail(const std::wstring& path) {
    std::function<bool(const std::wstring&)> store;
    {
        std::lock_guard<std::mutex> guard(g_storeLock);
        // Copied so that the store runs outside the lock and may be replaced meanwhile.
        store = g_store;
    }
    if (store) return store(path);
    return DuiLib::StoreOutsidePicture(path, path, kThumbnailBox, kThumbnailBox, DuiLib::kThumbnailLimits);
}

}  // namespace

void SetThumbnailStoreForTest(std::function<bool(const std::wstring& path)> store) {
    std::lock_guard<std::mutex> guard(g_storeLock);
    g_store = std::move(store);
}

ThumbnailChecks::ThumbnailChecks(Checked checked) : checked_(std::move(checked)) {}

ThumbnailChecks::~ThumbnailChecks() { Stop(); }

void ThumbnailChecks::Add(std::string itemName, std::string path) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (stopped_) return;
    queue_.emplace_back(std::move(itemName), std::move(path));
    if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    wake_.notify_one();
}

void ThumbnailChecks::Stop() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopped_ = true;
        queue_.clear();
        // The thread is taken out under the lock but joined after it, because Run needs the mutex
        // to see the flag and return. A second Stop finds no thread to join. The callback must not
        // call Stop, as the worker would then join itself.
        worker = std::move(worker_);
    }
    wake_.notify_all();
    if (worker.joinable()) worker.join();
}

void ThumbnailChecks::Run() {
    for (;;) {
        std::pair<std::string, std::string> next;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopped_ || !queue_.empty(); });
            if (stopped_) return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        // From here the mutex is free, so Add does not wait for the check or the callback.
        const std::wstring file = kesto::AnsiToUnicode(next.second);
        const bool shown = StoreThumbnail(file);
        if (!shown) {
            std::error_code error;
            std::filesystem::remove(kesto::platform::FsPath(file), error);
        }
        checked_(next.first, next.second, shown);
    }
}

}  // namespace kesto::pages
