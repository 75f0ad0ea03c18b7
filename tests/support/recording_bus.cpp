/*
 * Both posting families, to a window and to the main window, end in Record, which appends under
 * the mutex and then wakes the waiters. An owned payload first passes through Owned, which ties it
 * to its recorded message. Readers get copies taken under the same mutex, so a test can walk a
 * result while other threads go on posting. The error reporter keeps its list in the same way but
 * has no wait.
 */
#include "support/recording_bus.h"

#include <algorithm>
#include <utility>

namespace kesto::test {

namespace {
PostedMessage Owned(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) {
    // Read before the move below, because a moved-from payload can't be relied on to give its
    // address. An empty payload is recorded with a null pointer.
    const intptr_t lParam = payload.LParam();
    return {message, wParam, lParam,
            payload ? std::make_shared<kesto::connection::WindowPayload>(std::move(payload)) : nullptr};
}
}  // namespace

void RecordingBus::Record(PostedMessage posted) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        messages_.push_back(std::move(posted));
    }
    // Notified after the lock's scope ends, so a woken waiter can take the mutex at once.
    changed_.notify_all();
}

void RecordingBus::PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) {
    Record({message, wParam, lParam, nullptr});
}

void RecordingBus::PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) {
    Record(Owned(message, wParam, std::move(payload)));
}

bool RecordingBus::PostToMainWindow(uint32_t message, int32_t wParam, intptr_t lParam) {
    Record({message, wParam, lParam, nullptr});
    return true;
}

bool RecordingBus::PostToMainWindow(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) {
    Record(Owned(message, wParam, std::move(payload)));
    return true;
}

std::vector<PostedMessage> RecordingBus::Messages() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return messages_;
}

std::vector<PostedMessage> RecordingBus::Messages(uint32_t message) const {
    std::vector<PostedMessage> out;
    for (const auto& m : Messages())
        if (m.message == message) out.push_back(m);
    return out;
}

void RecordingBus::Clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    messages_.clear();
}

bool RecordingBus::WaitFor(const std::function<bool(const std::vector<PostedMessage>&)>& done,
                           std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(mutex_);
    // The predicate is tested before the first sleep, so messages already recorded count. It runs
    // with the mutex held: `done` must look only at its argument, since calling Messages or Clear
    // from it would deadlock.
    return changed_.wait_for(guard, timeout, [&] { return done(messages_); });
}

bool RecordingBus::WaitForMessage(uint32_t message, int32_t wParam, std::optional<intptr_t> lParam,
                                  std::chrono::milliseconds timeout) const {
    return WaitFor(
        [&](const std::vector<PostedMessage>& all) {
            return std::any_of(all.begin(), all.end(), [&](const PostedMessage& m) {
                return m.message == message && m.wParam == wParam && (!lParam || m.lParam == *lParam);
            });
        },
        timeout);
}

void RecordingErrorReporter::ReportErrorToServer(int32_t code, const char* text) {
    std::lock_guard<std::mutex> guard(mutex_);
    // A std::string can't be built from a null pointer, so null text is kept as an empty string.
    reports_.push_back({code, text ? text : ""});
}

std::vector<RecordingErrorReporter::Report> RecordingErrorReporter::Reports() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return reports_;
}

}  // namespace kesto::test
