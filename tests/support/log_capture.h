#pragma once
// Records what the program logs through "kestocategory" while the object lives, at every
// priority, so tests can check log texts (and that secrets never reach the log).

#include <log4cpp/Priority.hh>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kesto::test {

struct LogLine {
    log4cpp::Priority::Value priority;
    std::string message;
    std::thread::id thread;  // the thread that logged it
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    // Whether any recorded message contains `text`.
    bool Contains(std::string_view text) const;

private:
    class Recorder;
    std::unique_ptr<Recorder> recorder_;
    log4cpp::Priority::Value saved_priority_;
};

}  // namespace kesto::test
