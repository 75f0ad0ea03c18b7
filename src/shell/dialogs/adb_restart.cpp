/*
 * Runs adb server restarts one after another: each new worker thread takes over the handle of the
 * one before and joins it first, so a single handle behind a mutex stands for the whole queue.
 */
#include "shell/dialogs/adb_restart.h"

#include <mutex>
#include <thread>
#include <utility>

#include "connection/adb/adb_server.h"
#include "connection/bus/window_message_ids.h"
#include "shell/app/post_helpers.h"

namespace kesto::shell {
namespace {

// The last restart asked for; each restart first waits for the one before it.
struct RestartChain {
    std::mutex mutex;
    std::thread last;
    // Destroying a joinable std::thread ends the process, so the static chain joins its last
    // worker at exit.
    ~RestartChain() {
        if (last.joinable()) last.join();
    }
};

RestartChain& Chain() {
    static RestartChain chain;
    return chain;
}

}  // namespace

void RestartAdbServerThenReconnect() {
    RestartChain& chain = Chain();
    std::lock_guard lock(chain.mutex);
    chain.last = std::thread([previous = std::move(chain.last)]() mutable {
        if (previous.joinable()) previous.join();
        kesto::connection::KillAdbServer();
        kesto::connection::StartAdbServer();
        PostToMainWindow(WM_RECONNECT_PHONE, 0, 0);
    });
}

void WaitForAdbServerRestarts() {
    std::thread last;
    {
        RestartChain& chain = Chain();
        std::lock_guard lock(chain.mutex);
        // Joining happens outside the lock, so a new restart can be queued during the wait.
        last = std::move(chain.last);
    }
    if (last.joinable()) last.join();
}

}  // namespace kesto::shell
