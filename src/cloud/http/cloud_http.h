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

// A kept-alive connection for the transfers of one client: its open connections (and resolved
// names, TLS sessions) are reused from one transfer to the next. Each transfer sets every option
// afresh, so nothing of one request carries into the next. Used by one thread at a time.
class CloudConnection {
public:
    CloudConnection();
    ~CloudConnection();
    CloudConnection(const CloudConnection&) = delete;
    CloudConnection& operator=(const CloudConnection&) = delete;

private:
    friend bool PerformCloudTransfer(const CloudTransfer&, std::string&, std::string&, CloudConnection*);
    void* handle_;
};

// True when the transfer completed; `reply` holds the body. On failure `error` holds libcurl's text.
// Without a connection the transfer opens and closes its own.
bool PerformCloudTransfer(const CloudTransfer& transfer, std::string& reply, std::string& error,
                          CloudConnection* connection = nullptr);

}  // namespace kesto::cloud
