#pragma once
// The push thread of the downloaded-music tab. A new push interrupts the one before it; its
// thread first waits for the interrupted one to end (without letting itself be interrupted
// meanwhile) and then runs its job, so that two jobs never share the page's one restore
// processor. The UI thread never waits here except in Stop.

#include <functional>

#include <boost/thread/thread.hpp>

namespace kesto::pages {

class SongPushes {
public:
    SongPushes() = default;
    // Stop().
    ~SongPushes();
    SongPushes(const SongPushes&) = delete;
    SongPushes& operator=(const SongPushes&) = delete;

    // Interrupts the running push, if any, and runs `job` on a new thread once it has ended.
    void Start(std::function<void()> job);
    // Asks the running push to end at its next interruption point.
    void Interrupt();
    // Interrupts the running push and waits until it (and the one it waited for) has ended.
    void Stop();

private:
    boost::thread current_;
};

}  // namespace kesto::pages
