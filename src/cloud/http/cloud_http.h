#pragma once
// One libcurl transfer for the cloud clients: redirects followed (never from https down to http),
// TLS verification on (an extra trusted CA file may come from the settings), connect and whole
// transfer time-outs of 60 s, abandoned below 1 byte/s for 3 s, replies limited in size.

#include <string>
#include <vector>

namespace kesto::cloud {

struct CloudTransfer {
    std::string url;
    std::vector<std::string> headers;  // whole header lines
    bool post = false;
    std::string body;
    // HTTP Digest credentials; never sent again to another host after a redirect.
    std::string digestUser;
    std::string digestPassword;
    long timeoutSeconds = 60;  // the whole transfer
};

// True when the transfer completed; `reply` holds the body. On failure `error` holds libcurl's text.
bool PerformCloudTransfer(const CloudTransfer& transfer, std::string& reply, std::string& error);

}  // namespace kesto::cloud
