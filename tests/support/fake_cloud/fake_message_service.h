#pragma once
// A fake cloud message service on the fake HTTP server: the service login (reply enciphered with
// AES-128-ECB under the key derived from the artifact and the salt), the upload and the ranged read.
// Uploads and reads must carry "x-tessaro-channelSrc: 52954024" and the Basic header of the login.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_cloud/request_hold.h"
#include "support/fake_http/fake_http_server.h"

namespace kesto::test {

class FakeMessageService {
public:
    // On a free port unless `port` is given.
    FakeMessageService(std::string artifact, std::string salt, std::string account, std::string authToken,
                       std::uint16_t port = 0);

    FakeHttpServer& server() { return server_; }
    std::string base() const { return server_.url(""); }

    // Stored messages: each one "<UniMsg>…</UniMsg>" element as it arrived.
    std::vector<std::string> stored() const;
    void store(std::vector<std::string> messages);
    // Sizes of the uploaded batches and the (bNum, eNum) of the reads.
    std::vector<std::size_t> batches() const;
    std::vector<std::pair<int, int>> reads() const;
    std::vector<std::string> problems() const;
    // The length read replies state on their message list (negative: the true count).
    void stateListLength(int length);
    // Sequence numbers (oID) the service refuses on upload.
    void refuse(std::string oid);
    // While held, logins wait (at most `limit` each) before they answer: a login still running.
    void hold(std::chrono::milliseconds limit = std::chrono::seconds(10));
    void release();
    // The logins that have arrived, held or answered.
    int logins() const;

private:
    FakeResponse login(const RecordedRequest& request);
    FakeResponse upload(const RecordedRequest& request);
    FakeResponse read(const RecordedRequest& request);
    bool authorized(const RecordedRequest& request);

    FakeHttpServer server_;
    RequestHold hold_;
    std::atomic<int> logins_ = 0;
    std::string artifact_, salt_, account_, authToken_;
    mutable std::mutex mutex_;
    std::vector<std::string> stored_;
    std::vector<std::size_t> batches_;
    std::vector<std::pair<int, int>> reads_;
    std::vector<std::string> problems_;
    std::vector<std::string> refused_;
    int statedLength_ = -1;
};

}  // namespace kesto::test
