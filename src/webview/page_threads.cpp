#include "webview/page_threads.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace kesto::webview {
namespace {

struct PageThread {
    std::thread thread;
    std::atomic<bool> done{false};
};

std::mutex g_mutex;
std::list<std::unique_ptr<PageThread>> g_threads;

// Joins the finished threads (caller holds the lock; they have returned, so the joins are quick).
void ReapFinished() {
    for (auto it = g_threads.begin(); it != g_threads.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = g_threads.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

void StartPageThread(std::function<void()> work) {
    std::lock_guard lock(g_mutex);
    ReapFinished();
    auto entry = std::make_unique<PageThread>();
    PageThread* raw = entry.get();
    raw->thread = std::thread([raw, work = std::move(work)] {
        work();
        raw->done = true;
    });
    g_threads.push_back(std::move(entry));
}

void JoinPageThreads() {
    std::list<std::unique_ptr<PageThread>> running;
    {
        std::lock_guard lock(g_mutex);
        running.swap(g_threads);
    }
    for (auto& entry : running) entry->thread.join();
}

}  // namespace kesto::webview
