#pragma once
// A byte stream the simulated phone's link side talks over: a TCP socket it accepted, or a stream
// handed over by the adb side (which bridges "tcp:<port>" to the link).

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace kesto::phonesim {

class LinkStream {
public:
    virtual ~LinkStream() = default;
    // Blocks until at least one byte arrives; 0 at the end of the stream, -1 on error.
    virtual ssize_t Read(char* buffer, size_t size) = 0;
    // Writes everything or fails.
    virtual bool WriteAll(const char* data, size_t size) = 0;
    // Ends the stream in both directions (also wakes a blocked Read on another thread).
    virtual void Close() = 0;
};

// A stream over a connected socket; owns and closes the descriptor.
std::shared_ptr<LinkStream> MakeSocketStream(int fd);

}  // namespace kesto::phonesim
