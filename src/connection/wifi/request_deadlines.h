#pragma once
// Whole-request deadlines for a blocking server: a socket watched here is shut down when its
// deadline passes, which ends any read or write blocked on it. Socket time-outs bound each read
// only, so a peer sending a byte now and then would otherwise hold its connection for ever.

#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace kesto::connection {

class RequestDeadlines {
public:
    using Clock = std::chrono::steady_clock;
    using Ticket = uint64_t;

    RequestDeadlines();
    ~RequestDeadlines();
    RequestDeadlines(const RequestDeadlines&) = delete;
    RequestDeadlines& operator=(const RequestDeadlines&) = delete;

    // Watches `socket` until Forget(ticket); shuts it down at `deadline`.
    Ticket Watch(const Poco::Net::StreamSocket& socket, Clock::time_point deadline);
    void Forget(Ticket ticket);
    // Shuts down every watched socket now.
    void CutAll();

private:
    struct Watched {
        Poco::Net::StreamSocket socket;
        Clock::time_point deadline;
    };

    void Run();
    // Shuts down and forgets the sockets whose deadline is not after `now`; the earliest deadline
    // left, or Clock::time_point::max().
    Clock::time_point CutExpired(Clock::time_point now);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Ticket, Watched> watched_;
    Ticket next_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kesto::connection
