#pragma once
// Limits and times of the phone link. The defaults are the program's; tests shorten the times.

#include <chrono>
#include <cstdint>

#include "connection/socket/transport_frame.h"

namespace kesto::connection {

struct LinkSettings {
    // Largest frame accepted on a channel or a private connection; a larger length closes the
    // channel or fails the request.
    uint64_t maxFrameBytes = kDefaultMaxFrameBytes;
    // A channel that has no session this long after its connect started is released.
    std::chrono::milliseconds connectDeadline{30000};
    // Channels that dropped with "not connected" are re-created this long after the last drop.
    std::chrono::milliseconds reconnectDelay{5000};
    // Private connections (requests and file transfers): time allowed to connect, and longest
    // silence of the phone before the request fails.
    std::chrono::milliseconds requestConnectTimeout{10000};
    std::chrono::milliseconds requestIdleTimeout{60000};
};

}  // namespace kesto::connection
