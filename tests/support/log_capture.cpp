/*
 * Collects the log4cpp events of one category in a vector through an appender of its own. The
 * constructor attaches the appender and lowers the threshold, logging calls then end in _append,
 * and the destructor undoes both. A mutex guards the vector, as logging threads and the reading
 * test may overlap.
 */
#include "support/log_capture.h"

#include <log4cpp/AppenderSkeleton.hh>
#include <log4cpp/Category.hh>
#include <mutex>

namespace kesto::test {
namespace {
log4cpp::Category& Program() { return log4cpp::Category::getInstance("kestocategory"); }
}  // namespace

class LogCapture::Recorder : public log4cpp::AppenderSkeleton {
public:
    Recorder() : AppenderSkeleton("kesto-test-capture") {}
    ~Recorder() override = default;

    bool reopen() override { return true; }
    void close() override {}
    bool requiresLayout() const override { return false; }
    // The caller hands over the layout; it is deleted at once because events are stored
    // unformatted.
    void setLayout(log4cpp::Layout* layout) override { delete layout; }

    std::vector<LogLine> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    void _append(const log4cpp::LoggingEvent& event) override {
        std::lock_guard lock(mutex_);
        lines_.push_back({event.priority, event.message, std::this_thread::get_id()});
    }

private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

LogCapture::LogCapture() : recorder_(std::make_unique<Recorder>()), saved_priority_(Program().getPriority()) {
    Program().setPriority(log4cpp::Priority::DEBUG);
    Program().addAppender(*recorder_);
}

LogCapture::~LogCapture() {
    // Detached first: the category holds a plain pointer, and recorder_ is freed after this body.
    Program().removeAppender(recorder_.get());
    Program().setPriority(saved_priority_);
}

std::vector<LogLine> LogCapture::Lines() const { return recorder_->Lines(); }

bool LogCapture::Contains(std::string_view text) const {
    for (const LogLine& line : recorder_->Lines())
        if (line.message.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace kesto::test
