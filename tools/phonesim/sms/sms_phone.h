#pragma once
// The simulated phone's messages and the companion app's answers to the SMS commands (cmd 0x30):
//   0x01 list request (on "sms_channel" or a private request): the changes against the PC's
//        {Id, Date, Read} list, in pages of `pageSize` changes (or exactly `forcedPages` pages);
//   0x20 send: queues one record per number of "To" ("n1,n2,...," sends to each), answers with the
//        queued records and pushes each send result (0x70 on "sms_channel"), before or after the
//        answer as scripted; numbers listed in the script fail;
//   0x30 delete batch (on "default"): deletes, then confirms with 0x81 on "sms_channel" (at once,
//        or held until ConfirmDeletes);
//   0x90 mark-read batch (on "default");
//   0x60 restore: the content is GB18030 text (as the PC builds it); members may be JSON strings or
//        numbers. Stores the records under new ids, skipping those equal to a stored message, and
//        answers with the progress meta {"start": records handled so far in this restore, "total":
//        records stored so far, "count": records skipped so far}; the request's meta is the number
//        of commands of the restore, after which the next restore starts counting from 0. The meta
//        "stop" ends a restore: it is recorded and not answered;
// and pushes change sets (0x80). Texts are UTF-8. Thread-safe.
//
// Use: SmsPhone phone = SmsPhone::Generated(100); phone.Attach(server);
//      server.SetRequestHook(phone.Hook());

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "phonesim/link/link_server.h"

namespace kesto::phonesim {

struct SimSms {
    int32_t id = 0;
    std::string address;
    int32_t person = 0;
    double sentDate = 0;
    int32_t protocol = 0;
    int32_t read = 0;
    int32_t status = -1;
    int32_t type = 1;
    int32_t replyPathPresent = 0;
    std::string subject;
    std::string body;
    std::string serviceCenter;
    int32_t locked = 0;
};

struct SmsScript {
    size_t pageSize = 500;       // changes per list page
    int forcedPages = 0;         // > 0: the list reply has exactly this many pages
    bool sentBeforeReply = false;  // the send-result push leaves before the send answer,
    std::chrono::milliseconds pushLead{100};  // ... and this long before it
    int32_t sendResult = -1;       // the pushed result (-1 sent)
    bool confirmDeletes = true;    // false: hold confirmations until ConfirmDeletes
    std::set<std::string> failingNumbers;  // sends to these numbers push the result 5 (failed)
    bool syncSends = false;  // the queued messages are also pushed as a change set (0x80) first,
                             // as a phone's sync reports its outbox
    bool datedNow = false;   // sent messages are dated by the clock (else by a fixed date)
};

struct SmsTraffic {
    int listRequests = 0;
    std::vector<std::vector<int32_t>> deleteBatches;
    std::vector<std::vector<int32_t>> readBatches;
    std::vector<std::string> sends;  // "To" of each send
    std::vector<std::string> restoreMetas;            // meta of each restore command
    std::vector<std::vector<int32_t>> restoreBatches;  // ids given to the records of each one
    std::vector<std::string> restoreStops;             // content of each "stop" request, as it came
};

// One message of the PC's list request.
struct StoredKey {
    double date = 0;
    int32_t id = 0;
    int32_t read = 0;
};

// Reads the PC's list request ({"Id", "Date", "Read"} per object) in one pass, piece by piece as it
// arrives, without building a document: a phone with many messages gets a long list. TakeKeys()
// gives them sorted by id; of a repeated id the last is kept. A text that is not such a list gives
// none (everything is new), as a document that does not parse; a missing member reads as 0.
class StoredKeyReader : public ContentReader {
public:
    explicit StoredKeyReader(uint64_t expectedBytes = 0);
    void Take(std::string_view piece) override;
    void End() override;
    std::vector<StoredKey> TakeKeys();  // after End()

private:
    enum class State { Open, First, Item, Next, Closed, Bad };
    enum class Step { Ok, More, Bad, Done };
    void Scan(bool final);
    Step Expect(char c, State next);
    Step Object(State next);
    Step String(std::string_view& out);
    Step Number(double& out);
    char Peek();
    void Skip();

    State state_ = State::Open;
    std::string pending_;  // the text not read yet: at most a piece and an unfinished object
    size_t at_ = 0;
    bool final_ = false;
    std::vector<StoredKey> keys_;
};
// The list request's messages by id, as StoredKeyReader gives them for the whole text.
std::vector<StoredKey> ReadStoredKeys(std::string_view text);

class SmsPhone {
public:
    SmsPhone() = default;
    ~SmsPhone();
    SmsPhone(const SmsPhone&) = delete;
    SmsPhone& operator=(const SmsPhone&) = delete;

    // `count` generated messages, ids 1..count, sent dates rising with the id.
    void Generate(int count, uint32_t seed = 1);
    void Put(const SimSms& sms);
    bool Remove(int32_t id);
    std::vector<SimSms> All() const;
    size_t Count() const;

    void SetScript(const SmsScript& script);
    SmsTraffic Traffic() const;

    // The server on which pushes and confirmations travel.
    void Attach(LinkServer& server);
    LinkServer::RequestHook Hook(LinkServer::RequestHook next = {});

    // Pushes a change set on "sms_channel".
    bool PushSync(const std::vector<SimSms>& added, const std::vector<int32_t>& deleted,
                  const std::vector<int32_t>& modified);
    bool PushSent(int32_t id, int32_t result);
    // Sends one held delete confirmation per call; false when none is held.
    bool ConfirmDeletes();

    // The list-reply pages for a request body (also used by benchmarks to measure the floor).
    std::vector<LinkPacket> ListReplies(const std::string& requestContent);
    static std::string SmsJson(const SimSms& sms);

private:
    std::vector<LinkPacket> ListRepliesFor(const std::vector<StoredKey>& pc);
    std::vector<LinkPacket> OnSend(const LinkPacket& packet);
    void OnDelete(const LinkPacket& packet);
    void OnRead(const LinkPacket& packet);
    std::vector<LinkPacket> OnRestore(const LinkPacket& packet);
    // Stores a restored record unless an equal message is stored (lock held); whether it stored.
    bool StoreRestored(SimSms s, std::vector<int32_t>& ids);

    mutable std::mutex mutex_;
    std::map<int32_t, SimSms> messages_;
    SmsScript script_;
    SmsTraffic traffic_;
    LinkServer* server_ = nullptr;
    int heldConfirmations_ = 0;
    int32_t nextId_ = 1;
    int restoreCommands_ = 0;  // commands of the current restore
    int handledInRun_ = 0;     // records handled by the current restore
    int storedInRun_ = 0;      // ... stored
    int skippedInRun_ = 0;     // ... skipped as equal to a stored message
    std::vector<std::thread> pushers_;
};

}  // namespace kesto::phonesim
