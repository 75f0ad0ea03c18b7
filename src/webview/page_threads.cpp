/*
 * Runs page work through one task runner, created on first use and shared by both functions, so
 * that draining it covers whatever was started.
 */
#include "webview/page_threads.h"

#include "connection/socket/task_runner.h"

namespace kesto::webview {
namespace {

kesto::connection::TaskRunner& PageRunner() {
    static kesto::connection::TaskRunner runner;
    return runner;
}

}  // namespace

void StartPageThread(std::function<void()> work) { PageRunner().Run(std::move(work)); }

void JoinPageThreads() { PageRunner().Drain(); }

}  // namespace kesto::webview
