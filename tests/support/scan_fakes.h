/*
 * The two fakes sit at opposite ends of a scan: the service answers the HTTP requests, and the
 * handler notes what the scanner reports back. Each guards its state with one mutex and signals a
 * condition variable, so a test thread can wait for a step made on another thread. A request is
 * decrypted, noted by package name, perhaps held, and then answered with raw bytes, an error or a
 * sealed reply. Choose the service's answers before the request they concern arrives.
 */
#pragma once
// A status handler that records every call, and a virus-scan service on loopback that decrypts
// each request with the shared key, marks chosen packages malicious and fails at a chosen one.

#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "services/virusscan/anti_virus_mrg.h"
#include "services/virusscan/scan_protocol.h"
#include "support/fake_http/fake_http_server.h"

namespace kesto::test {

// Sealed encrypts with this key and the service decrypts with it, so a scanner under test has to
// use the same one for its requests to be readable.
inline const std::string kScanKey = "0123456789abcdef";

// One call of the status handler: items hold the packages of an item or a list.
struct HandlerCall {
    std::string op;  // start, success, failure, finished, status
    std::string kind;
    float progress = 0;
    std::vector<std::string> packages;
    bool virus = false;
    int32_t status = 0;
};

inline std::ostream& operator<<(std::ostream& out, const HandlerCall& call) {
    out << call.op << "(" << call.kind << ", " << call.progress << ", [";
    for (const auto& p : call.packages) out << p << " ";
    return out << "], virus " << call.virus << ", status " << call.status << ")";
}

inline bool operator==(const HandlerCall& a, const HandlerCall& b) {
    return a.op == b.op && a.kind == b.kind && a.packages == b.packages && a.virus == b.virus &&
           a.status == b.status && std::fabs(a.progress - b.progress) < 1e-6f;
}

class RecordingScanHandler : public kesto::services::IAntiVirusStatusHandler {
public:
    using Item = kesto::services::VirusScanItem;

    void OnItemStart(const Item& item, const std::string& kind, float progress) override {
        Add({"start", kind, progress, Packages(item), item.virus, 0}, &item);
    }
    void OnItemSuccess(const Item& item, const std::string& kind, float progress) override {
        // Called without the mutex, so the hook may block or call Calls() without a deadlock.
        // Since recording follows, WaitForCall("success") returns only after the hook has returned
        // for that item. Set the hook before the scan starts, as it is read without a lock.
        if (onSuccess) onSuccess(item);
        Add({"success", kind, progress, Packages(item), item.virus, 0}, &item);
    }
    void OnItemFailure(const Item& item, const std::string& kind, float progress) override {
        Add({"failure", kind, progress, Packages(item), item.virus, 0}, &item);
    }
    void OnFinished(const std::vector<Item>& items, const std::string& kind, float progress) override {
        std::vector<std::string> packages;
        for (const Item& item : items) packages.push_back(item.package);
        // The null item keeps the finished list out of items_, which therefore holds only what the
        // start, success and failure calls passed.
        Add({"finished", kind, progress, packages, false, 0}, nullptr);
    }
    void SendStatus(const std::string& kind, int32_t status) override {
        Add({"status", kind, 0, {}, false, status}, nullptr);
    }

    std::vector<HandlerCall> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<Item> Items() const {
        std::lock_guard lock(mutex_);
        return items_;
    }
    bool WaitForCall(const std::string& op,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        std::unique_lock lock(mutex_);
        // Looks at the whole history, so a call made before the wait satisfies it at once. It
        // can't be used to wait for a second call with the same op.
        return changed_.wait_for(lock, limit, [&] {
            for (const auto& call : calls_)
                if (call.op == op) return true;
            return false;
        });
    }

    // Runs on the scan thread inside OnItemSuccess, before the call is recorded.
    std::function<void(const Item&)> onSuccess;

private:
    static std::vector<std::string> Packages(const Item& item) {
        // An item without a package gives an empty list, not a list holding one empty name, so
        // expected calls for it are written with {}.
        return item.package.empty() ? std::vector<std::string>{} : std::vector<std::string>{item.package};
    }
    // The call and its item are stored under one lock, so both lists keep the same order. An app
    // that starts and then succeeds is in items_ twice, once as it was at each call.
    void Add(HandlerCall call, const Item* item) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        if (item) items_.push_back(*item);
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<HandlerCall> calls_;
    std::vector<Item> items_;
};

// The reply document for one app with the given result.
inline std::string ScanReply(const std::string& result) {
    // The result is inserted without escaping, so it must be valid XML text. The md5 and the
    // header stay the same whichever package was asked about.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><virusscanresp><msgheader><retcode>0</retcode>"
           "<rettype>1</rettype><retmsg>ok</retmsg></msgheader><msgbody><applist><app><md5>aa</md5><result>" +
           result + "</result></app></applist></msgbody></virusscanresp>";
}

inline std::string Sealed(const std::string& plain) {
    std::string out;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns a string. If encryption fails, the test is marked failed and the
    // function still returns.
    EXPECT_TRUE(kesto::services::Encrypt(kScanKey, plain, out));
    return out;
}

class FakeScanService {
public:
    FakeScanService() {
        server_.route(kesto::services::kScanServicePath, [this](const RecordedRequest& request) {
            std::string plain;
            std::string package;
            // A request that can't be decrypted isn't dropped: it is noted below with an empty
            // package name.
            if (kesto::services::Decrypt(kScanKey, request.body, plain)) {
                std::istringstream in(plain);
                boost::property_tree::ptree tree;
                boost::property_tree::read_xml(in, tree);
                package = tree.get<std::string>("virusscanreq.msgbody.applist.app.appname", "");
            }
            std::unique_lock lock(mutex_);
            // Noted before the hold, so WaitUntilScanned returns while the answer is still being
            // held and the test can act in between, for example by cancelling.
            scanned_.push_back(package);
            changed_.notify_all();
            if (package == holdPackage_) {
                // Held until the test releases it (bounded, so a broken test cannot hang).
                changed_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
            }
            // The raw answer wins over a failing package, and that wins over a malicious one. All
            // three are read after the hold, during which the wait gives up the mutex, so a
            // MarkMalicious made while the answer is held still takes effect.
            if (rawAnswer_) return FakeResponse{200, {}, *rawAnswer_};
            if (package == failPackage_) return FakeResponse{502, {}, "bad gateway"};
            return FakeResponse{200, {}, Sealed(ScanReply(malicious_.count(package) ? "1" : "0"))};
        });
    }

    // Wakes a held request first, so that stopping the server afterwards need not sit out the rest
    // of the 20 seconds.
    ~FakeScanService() { Release(); }
    FakeScanService(const FakeScanService&) = delete;
    FakeScanService& operator=(const FakeScanService&) = delete;

    std::string address() const { return server_.url(""); }
    void MarkMalicious(const std::string& package) {
        std::lock_guard lock(mutex_);
        malicious_.insert(package);
    }
    // Every answer is these bytes instead of a sealed reply.
    void AnswerRaw(const std::string& bytes) {
        std::lock_guard lock(mutex_);
        rawAnswer_ = bytes;
    }
    // The service gives no usable answer for this package (a failure on the way to it).
    void FailAt(const std::string& package) {
        std::lock_guard lock(mutex_);
        failPackage_ = package;
    }
    // Keeps one package only: a second call replaces the first.
    void HoldAnswerFor(const std::string& package) {
        std::lock_guard lock(mutex_);
        holdPackage_ = package;
    }
    bool WaitUntilScanned(const std::string& package) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
            for (const auto& p : scanned_)
                if (p == package) return true;
            return false;
        });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        // Never reset, so after one Release later requests for the held package are answered
        // without waiting.
        released_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> Scanned() const {
        std::lock_guard lock(mutex_);
        return scanned_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> malicious_;
    std::optional<std::string> rawAnswer_;
    std::string holdPackage_;
    std::string failPackage_;
    bool released_ = false;
    std::vector<std::string> scanned_;
    FakeHttpServer server_;  // last: stopped first, while the members its handler uses still live
};

}  // namespace kesto::test
