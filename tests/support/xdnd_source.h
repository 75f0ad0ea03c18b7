#pragma once
// Files dragged from another program: a client of its own on the test's X display ($DISPLAY) that
// speaks the dragging side of the X drag-and-drop protocol (XDND 5) to the top-level window under a
// screen point, as a file manager does. It holds no pointer grab and moves no pointer: the target
// hears only what this source sends. It runs on the test's thread: Pump() (called from the loop the
// test runs, e.g. inside a RunUntil condition) reads the target's answers and serves the data.

#include <string>
#include <vector>

namespace kesto::test {

class XdndFileSource {
public:
    // The drag carries `uris` as "text/uri-list".
    explicit XdndFileSource(std::vector<std::string> uris);
    ~XdndFileSource();
    XdndFileSource(const XdndFileSource&) = delete;
    XdndFileSource& operator=(const XdndFileSource&) = delete;

    bool ok() const { return display_ != nullptr; }

    // Enters the drop-aware top-level window under the screen point and moves to it; false when
    // there is none.
    bool Enter(int x, int y);
    // Moves to another screen point over the same window.
    void Move(int x, int y);
    // Drops where the last move went; the target then asks for the data and says when it is done.
    void Drop();
    // Leaves the window without dropping (the mouse went elsewhere or the drag was cancelled).
    void Leave();

    // Handles what came from the target: status answers, requests for the data, the end of the drop.
    void Pump();
    int statusAnswers() const { return statusAnswers_; }
    bool dataServed() const { return dataServed_; }
    bool finished() const { return finished_; }

private:
    void Send(long type, long l1, long l2, long l3, long l4);
    unsigned long ServerTime();

    void* display_ = nullptr;  // Display*
    unsigned long window_ = 0;
    unsigned long target_ = 0;
    unsigned long time_ = 0;
    std::string list_;
    int statusAnswers_ = 0;
    bool dataServed_ = false;
    bool finished_ = false;
};

}  // namespace kesto::test
