/*
 * Answers three HTTP routes from memory: a login, an upload of messages and a ranged read of them.
 * The constructor wires the routes, and each handler takes the one mutex, checks its request and
 * notes what it saw so that a test can ask later. The login reply hands out the account and token
 * from which the Basic header is rebuilt and compared on uploads and reads. Accepted uploads and
 * messages stored directly by a test end up in the same list, which the read route serves.
 */
#include "support/fake_cloud/fake_message_service.h"

// Crypto++ offers MD5 as CryptoPP::Weak::MD5 only when this is defined before md5.h is included.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/aes.h>
#include <crypto++/base64.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <crypto++/md5.h>
#include <crypto++/modes.h>

#include <algorithm>
#include <regex>

namespace kesto::test {
namespace {

std::string Md5Upper(const std::string& text) {
    std::string hex;
    CryptoPP::Weak::MD5 md5;
    // The first `true` pumps the whole text through in the constructor, so `hex` is complete at
    // once. Each filter owns the one attached to it, but `md5` is held by reference and must
    // outlive the source.
    CryptoPP::StringSource source(
        text, true,
        new CryptoPP::HashFilter(md5, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), true)));
    return hex;
}

// Text of the first element with that name, up to the next '<'. A missing element, one with
// attributes and one with child elements all give an empty string. The name goes into the pattern
// unescaped, so pass plain letters.
std::string Value(const std::string& body, const std::string& name) {
    const std::regex pattern("<" + name + ">([^<]*)</" + name + ">");
    std::smatch match;
    return std::regex_search(body, match, pattern) ? match[1].str() : std::string();
}

std::vector<std::string> Messages(const std::string& body) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = body.find("<UniMsg>", at)) != std::string::npos) {
        const auto end = body.find("</UniMsg>", at);
        // An element that is never closed ends the scan; those found before it are kept.
        if (end == std::string::npos) break;
        // 9 is the length of "</UniMsg>". For "<UniMsg>a</UniMsg>" `end` is 9, so 18 characters
        // are cut and the search goes on at 18.
        out.push_back(body.substr(at, end + 9 - at));
        at = end + 9;
    }
    return out;
}

}  // namespace

FakeMessageService::FakeMessageService(std::string artifact, std::string salt, std::string account,
                                       std::string authToken, std::uint16_t port)
    : server_(port),
      artifact_(std::move(artifact)),
      salt_(std::move(salt)),
      account_(std::move(account)),
      authToken_(std::move(authToken)) {
    // Counted before the wait, so a test can see a held login arrive. The wait comes before
    // login() takes the mutex; otherwise a held login would block uploads, reads and the accessors
    // too.
    server_.route("/varden/thirdlogin.do", [this](const RecordedRequest& r) {
        ++logins_;
        hold_.Wait();
        return login(r);
    });
    server_.route("/lumeriaApp/extIntf/IMessage", [this](const RecordedRequest& r) { return upload(r); });
    server_.route("/lumeriaApp/devapp/IMessage", [this](const RecordedRequest& r) { return read(r); });
}

std::vector<std::string> FakeMessageService::stored() const {
    std::lock_guard lock(mutex_);
    return stored_;
}
// Appends without any check and leaves the batch sizes alone, as no upload took place.
void FakeMessageService::store(std::vector<std::string> messages) {
    std::lock_guard lock(mutex_);
    stored_.insert(stored_.end(), messages.begin(), messages.end());
}
std::vector<std::size_t> FakeMessageService::batches() const {
    std::lock_guard lock(mutex_);
    return batches_;
}
std::vector<std::pair<int, int>> FakeMessageService::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}
std::vector<std::string> FakeMessageService::problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}
void FakeMessageService::hold(std::chrono::milliseconds limit) { hold_.Hold(limit); }
void FakeMessageService::release() { hold_.Release(); }
int FakeMessageService::logins() const { return logins_; }
void FakeMessageService::refuse(std::string oid) {
    std::lock_guard lock(mutex_);
    refused_.push_back(std::move(oid));
}

// Call with the mutex held: it writes the problem list, and locking again here would deadlock. It
// does not stop at the first mismatch, so one request can add up to three problems.
bool FakeMessageService::authorized(const RecordedRequest& request) {
    std::string encoded;
    // `false` turns off the encoder's line breaks, which would otherwise end up in the expected
    // header and spoil the comparison.
    CryptoPP::StringSource("pc:" + account_ + ":" + authToken_, true,
                           new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded), false));
    bool ok = true;
    if (request.header("x-tessaro-channelSrc").value_or("") != "52954024") {
        problems_.push_back("channel header");
        ok = false;
    }
    if (request.header("Authorization").value_or("") != "Basic " + encoded) {
        problems_.push_back("authorization");
        ok = false;
    }
    if (request.header("Content-Type").value_or("") != "text/xml;charset=utf-8") {
        problems_.push_back("content type");
        ok = false;
    }
    return ok;
}

FakeResponse FakeMessageService::login(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    // A malformed login, or one that already carries an Authorization header, is noted but still
    // gets the normal reply.
    if (request.body.find("<root><msisdn>") == std::string::npos || request.header("Authorization")) {
        problems_.push_back("login request");
    }
    const std::string plain =
        "<?xml version=\"1.0\" "
        "encoding=\"utf-8\"?><root><return>0</return><imspwd>x</imspwd><token>session</token>"
        "<account>" +
        account_ + "</account><authToken>" + authToken_ + "</authToken></root>";
    // The key is text, not digest bytes: the first 16 of the 32 upper-case hex characters, used as
    // ASCII. The inner digest's case matters as well, since its text is hashed again.
    const std::string key = Md5Upper(Md5Upper(artifact_) + salt_);
    CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption cipher(reinterpret_cast<const CryptoPP::byte*>(key.data()),
                                                         16);
    std::string hex;
    // The filter pads ECB input to whole blocks by default, so the reply may have any length.
    CryptoPP::StringSource(plain, true,
                           new CryptoPP::StreamTransformationFilter(
                               cipher, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), true)));
    return {200, {{"Content-Type", "text/plain"}}, hex};
}

FakeResponse FakeMessageService::upload(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    if (!authorized(request)) return {401, {}, "<result resultCode=\"401\" desc=\"unauthorized\"/>"};
    const auto messages = Messages(request.body);
    // Counts refused messages too; an authorized upload without messages records 0.
    batches_.push_back(messages.size());
    std::string succ, fail;
    int succCount = 0, failCount = 0;
    // Messages are judged one by one. With oID 1, 2 and 3 sent and 2 refused, the batch is 3, the
    // reply lists two successes and one failure, and 1 and 3 are stored. A repeated oID is stored
    // again.
    for (const auto& message : messages) {
        const std::string oid = Value(message, "oID");
        if (std::find(refused_.begin(), refused_.end(), oid) != refused_.end()) {
            fail +=
                "<FailMsgRt><seq>" + oid + "</seq><errorCode>9</errorCode><desc>refused</desc></FailMsgRt>";
            ++failCount;
        } else {
            stored_.push_back(message);
            succ += "<SuccAddMsgRt><seq>" + oid + "</seq></SuccAddMsgRt>";
            ++succCount;
        }
    }
    return {200,
            {},
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><result resultCode=\"0\" desc=\"ok\"><addMultiMsg>"
            "<succMsgRtList length=\"" +
                std::to_string(succCount) + "\">" + succ +
                "</succMsgRtList>"
                "<failMsgRtList length=\"" +
                std::to_string(failCount) + "\">" + fail +
                "</failMsgRtList>"
                "<dupMsgRtList length=\"0\"/></addMultiMsg></result>"};
}

void FakeMessageService::stateListLength(int length) {
    std::lock_guard lock(mutex_);
    statedLength_ = length;
}

FakeResponse FakeMessageService::read(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    if (!authorized(request)) return {401, {}, "<result resultCode=\"401\" desc=\"unauthorized\"/>"};
    // A missing number reads as 0. The pair is recorded as asked, before the range is clamped.
    const int begin = std::atoi(Value(request.body, "bNum").c_str());
    const int end = std::atoi(Value(request.body, "eNum").c_str());
    reads_.emplace_back(begin, end);
    std::string list;
    int count = 0;
    // Positions start at 1 and both ends are included. With five stored messages, a read of 4 to 9
    // returns the fourth and fifth, and `count` ends at 2.
    for (int i = std::max(begin, 1); i <= end && i <= static_cast<int>(stored_.size()); ++i, ++count) {
        list += stored_[static_cast<std::size_t>(i - 1)];
    }
    // <count> is the total stored, while the list's length covers this range alone unless a test
    // has stated another.
    return {200,
            {},
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><result resultCode=\"0\"><UniMsgSet><count>" +
                std::to_string(stored_.size()) +
                "</count><unrdMsgSum>0</unrdMsgSum><ctlgList length=\"0\"/>"
                "<msgLst length=\"" +
                std::to_string(statedLength_ < 0 ? count : statedLength_) + "\">" + list + "</msgLst></UniMsgSet></result>"};
}

}  // namespace kesto::test
