/*
 * Lets a test stop a transfer at a chosen question, with pause and cancel questions counted
 * together.
 */
#pragma once
// A status controller for the HTTP tests: answers pause or cancel from the n-th question on.

#include <atomic>

#include "foundation/http/transfer_interfaces.h"

namespace kesto::test {

class TestController : public IStatusController {
public:
    enum class Ask { Nothing, Pause, Cancel, Both };
    explicit TestController(Ask ask = Ask::Nothing, int fromQuestion = 1) : ask_(ask), from_(fromQuestion) {}

    // Answer() stands first so that each question counts, whatever ask_ holds.
    bool IsPauseRequested() override { return Answer() && (ask_ == Ask::Pause || ask_ == Ask::Both); }
    bool IsResumeRequested() override { return false; }
    bool IsCancelRequested() override { return Answer() && (ask_ == Ask::Cancel || ask_ == Ask::Both); }
    int questions() const { return questions_; }
    void set(Ask ask, int fromQuestion) {
        ask_ = ask;
        // Counts from now: after 7 questions, a fromQuestion of 3 makes the tenth the first to get
        // a yes.
        from_ = questions_ + fromQuestion;
    }

private:
    bool Answer() { return ++questions_ >= from_; }
    // Atomic because a worker thread may ask while the test calls set().
    std::atomic<Ask> ask_;
    std::atomic<int> from_;
    std::atomic<int> questions_{0};
};

}  // namespace kesto::test
