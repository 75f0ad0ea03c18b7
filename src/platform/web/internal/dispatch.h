#pragma once
// The two queues of the layer: work for the GTK main thread and work for the delegate thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kesto::web::internal {

using Work = std::function<void()>;

// Work for the GTK main thread, run in posting order from an idle source of the default main
// context.
class GtkQueue {
public:
    explicit GtkQueue(std::thread::id gtkThread) : gtkThread_(gtkThread) {}
    ~GtkQueue();
    GtkQueue(const GtkQueue&) = delete;
    GtkQueue& operator=(const GtkQueue&) = delete;

    bool OnGtkThread() const { return std::this_thread::get_id() == gtkThread_; }
    // False once closed.
    bool Post(Work work);
    // Runs what is queued now (GTK thread).
    void Drain();
    // Takes no more work; what was queued still runs at the next Drain.
    void Close();

private:
    static int DrainSource(void* self);

    std::thread::id gtkThread_;
    std::mutex mutex_;
    std::deque<Work> queue_;
    unsigned sourceId_ = 0;
    bool closed_ = false;
};

// The delegate thread: runs posted work in order until stopped.
class DelegateThread {
public:
    // `onFinished` runs on the delegate thread after its last item.
    explicit DelegateThread(Work onFinished);
    ~DelegateThread();
    DelegateThread(const DelegateThread&) = delete;
    DelegateThread& operator=(const DelegateThread&) = delete;

    bool Post(Work work);
    bool OnThread() const { return std::this_thread::get_id() == thread_.get_id(); }
    // No more posts are taken; what was posted before still runs.
    void Stop();
    bool Finished();
    void Join();

private:
    void Run();

    Work onFinished_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> queue_;
    bool stopping_ = false;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace kesto::web::internal
