#pragma once
// A gate that calls on other threads stop at until the test opens it, so that a test holds a call
// "under way" while it does something else, then lets it finish. Every wait has a bound: a caller
// whose gate is never opened passes after it (the test then fails on what it sees), and so does
// a test waiting for a call that never comes; nothing hangs.
//
//     kesto::test::Gate gate;
//     ... a fake's method on the worker: gate.Pass(); ...
//     ASSERT_TRUE(gate.WaitForCalls(1));
//     ... what must wait for the call under way ...
//     gate.Open();

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kesto::test {

class Gate {
public:
    explicit Gate(std::chrono::milliseconds limit = std::chrono::seconds(10)) : limit_(limit) {}

    // The caller's side: counts the call and waits until the gate is open; false when the bound
    // passed first.
    bool Pass();
    // The test's side: waits until `calls` calls have come; false when the bound passed first.
    bool WaitForCalls(int calls = 1);
    // Lets every call waiting now or later through.
    void Open();
    int Calls();

private:
    const std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    bool open_ = false;
};

}  // namespace kesto::test
