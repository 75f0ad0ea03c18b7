/*
 * Plays the phone's side of message sync over the link: it keeps a store of messages and answers
 * list, send, delete, read and restore requests through a hook. A list request carries the keys
 * the PC already has; they are parsed piece by piece, and a merge against the store gives the
 * differences, split into pages. Store, script and traffic records are shared between threads
 * under one mutex, which is released before anything is sent to the server. Attach supplies that
 * server; without it requests are still answered, but nothing is pushed.
 */
#include "phonesim/sms/sms_phone.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "foundation/json/elements.h"
#include "foundation/json/number_text.h"
#include "foundation/json/reader.h"
#include "foundation/json/writer.h"
#include "platform/os/encoding.h"

namespace kesto::phonesim {

namespace {

constexpr int kSms = 0x30;
constexpr const char* kSmsChannel = "sms_channel";

template <typename T>
std::string Write(const T& value) {
    std::ostringstream out;
    if constexpr (std::is_same_v<T, json::Object>) json::Writer::WriteObject(value, out);
    else json::Writer::WriteArray(value, out);
    return out.str();
}

// Text that does not parse gives an empty T, not the half-filled value.
template <typename T>
T Read(const std::string& text) {
    T value;
    try {
        std::istringstream in(text);
        if constexpr (std::is_same_v<T, json::Object>) json::Reader::ReadObject(value, in);
        else json::Reader::ReadArray(value, in);
    } catch (const json::Exception&) {
        return T();
    }
    return value;
}

}  // namespace

StoredKeyReader::StoredKeyReader(uint64_t expectedBytes) {
    // An object of the PC's indented list takes some 50 bytes; reserved room is not touched.
    keys_.reserve(static_cast<size_t>(expectedBytes / 40));
}

// Pieces may be cut at any character: Scan consumes the complete elements and leaves the
// unfinished one in pending_, where the next piece continues it.
void StoredKeyReader::Take(std::string_view piece) {
    if (state_ == State::Bad) return;
    pending_.append(piece);
    Scan(false);
}

void StoredKeyReader::End() {
    if (state_ != State::Bad) Scan(true);
    if (state_ != State::Closed) state_ = State::Bad;
}

// Gives the keys in ascending id order without repeats, as ListRepliesFor needs them. A bad or
// unfinished list gives none, which makes the phone report all its messages as new.
std::vector<StoredKey> StoredKeyReader::TakeKeys() {
    if (state_ != State::Closed) return {};
    std::vector<StoredKey> keys = std::move(keys_);
    const auto byId = [](const StoredKey& a, const StoredKey& b) { return a.id < b.id; };
    // The PC sends the highest id first: then the list only needs turning round.
    if (std::adjacent_find(keys.begin(), keys.end(), [](const StoredKey& a, const StoredKey& b) {
            return a.id <= b.id;
        }) == keys.end()) {
        std::reverse(keys.begin(), keys.end());
        return keys;
    }
    std::stable_sort(keys.begin(), keys.end(), byId);
    // Of a repeated id the last one stays.
    size_t kept = 0;
    // For ids 3, 3, 5 the first 3 is skipped because its neighbour has the same id; stable_sort
    // kept the order of arrival, so the later 3 ends its run.
    for (size_t i = 0; i < keys.size(); ++i)
        if (i + 1 == keys.size() || keys[i + 1].id != keys[i].id) keys[kept++] = keys[i];
    keys.resize(kept);
    return keys;
}

// Runs the state machine until the input runs short, ends or fails. A step that runs short is set
// back to its start, so an object cut in two is parsed again from its beginning once more text is
// there. With final set, running short is an error. At the end the consumed text is erased, and
// at_, which counts from the start of pending_, returns to 0.
void StoredKeyReader::Scan(bool final) {
    final_ = final;
    for (;;) {
        const size_t start = at_;
        Step step = Step::Bad;
        switch (state_) {
        case State::Open: step = Expect('[', State::First); break;
        case State::First:
            step = Peek() == ']' ? Expect(']', State::Closed) : Object(State::Next);
            break;
        case State::Item: step = Object(State::Next); break;
        case State::Next:
            step = Peek() == ',' ? Expect(',', State::Item) : Expect(']', State::Closed);
            break;
        case State::Closed:
            Skip();
            step = at_ == pending_.size() ? Step::More : Step::Bad;
            if (step == Step::More && final) step = Step::Done;
            break;
        case State::Bad: break;
        }
        if (step == Step::Ok) continue;
        if (step == Step::More) {
            at_ = start;
            if (final) state_ = State::Bad;
        } else if (step == Step::Bad) {
            state_ = State::Bad;
        }
        break;
    }
    if (state_ == State::Bad) {
        // Keys read so far go too: a partial list would look like a PC that lacks the remaining
        // messages.
        pending_.clear();
        keys_.clear();
    } else {
        pending_.erase(0, at_);
    }
    at_ = 0;
}

// The state changes just when the character is there. Callers in the middle of an object pass the
// current state, which leaves it unchanged.
StoredKeyReader::Step StoredKeyReader::Expect(char c, State next) {
    Skip();
    if (at_ == pending_.size()) return Step::More;
    if (pending_[at_] != c) return Step::Bad;
    ++at_;
    state_ = next;
    return Step::Ok;
}

// A zero character stands for the end of the text so far; the step chosen next then reaches
// Expect, which reports More.
char StoredKeyReader::Peek() {
    Skip();
    return at_ < pending_.size() ? pending_[at_] : '\0';
}

void StoredKeyReader::Skip() {
    const auto space = [](char c) {
        return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
    };
    while (at_ < pending_.size() && space(pending_[at_])) ++at_;
}

// Reads one flat object whose values are all numbers; members with other names are read and
// dropped, and a string or nested value is Bad. state_ and keys_ change only at the closing brace,
// so a retry after More cannot store a key twice.
StoredKeyReader::Step StoredKeyReader::Object(State next) {
    const State here = state_;
    if (const Step s = Expect('{', here); s != Step::Ok) return s;
    StoredKey key;
    if (Peek() != '}') {
        for (;;) {
            std::string_view name;
            double value = 0;
            if (const Step s = String(name); s != Step::Ok) return s;
            if (const Step s = Expect(':', here); s != Step::Ok) return s;
            if (const Step s = Number(value); s != Step::Ok) return s;
            if (name == "Id") key.id = static_cast<int32_t>(value);
            else if (name == "Date") key.date = value;
            else if (name == "Read") key.read = static_cast<int32_t>(value);
            if (Peek() != ',') break;
            ++at_;
        }
    }
    if (const Step s = Expect('}', next); s != Step::Ok) return s;
    keys_.push_back(key);
    return Step::Ok;
}

StoredKeyReader::Step StoredKeyReader::String(std::string_view& out) {
    if (const Step s = Expect('"', state_); s != Step::Ok) return s;
    const size_t start = at_;
    // A backslash takes the next character with it, so an escaped quote does not end the string.
    // At the end of a piece this can step past the size, hence the >= test. Escapes are not
    // decoded: out is the raw text.
    for (; at_ < pending_.size() && pending_[at_] != '"'; ++at_)
        if (pending_[at_] == '\\') ++at_;
    if (at_ >= pending_.size()) return Step::More;
    out = std::string_view(pending_).substr(start, at_ - start);
    ++at_;
    return Step::Ok;
}

// A number has no end mark, so one that touches the end of the text waits for the next piece: "12"
// could become "123". Once final_ is set it is taken as it stands.
StoredKeyReader::Step StoredKeyReader::Number(double& out) {
    Skip();
    size_t end = at_;
    while (end < pending_.size() && pending_[end] != '\0' && std::strchr("0123456789+-.eE", pending_[end]))
        ++end;
    if (end == pending_.size() && !final_) return Step::More;  // the number may go on
    const auto [stop, error] = std::from_chars(pending_.data() + at_, pending_.data() + pending_.size(), out);
    if (error != std::errc()) return Step::Bad;
    at_ = static_cast<size_t>(stop - pending_.data());
    return Step::Ok;
}

std::vector<StoredKey> ReadStoredKeys(std::string_view text) {
    StoredKeyReader reader(text.size());
    reader.Take(text);
    reader.End();
    return reader.TakeKeys();
}

namespace {

double Num(json::Object& o, const char* key) { return o[key].AsNumber().Value(); }

// A restore member: a JSON string (the PC's form) or a number.
double NumberMember(const json::Object& o, const char* key) {
    // Tries the string form first; the exception for an element of another type leads to the
    // number form. A missing member or a text that is no number gives 0.
    const auto it = o.Find(key);
    if (it == o.End()) return 0;
    try {
        return std::strtod(it->element.AsConstString().Value().c_str(), nullptr);
    } catch (const json::Exception&) {
    }
    try {
        return it->element.AsConstNumber().Value();
    } catch (const json::Exception&) {
        return 0;
    }
}
int32_t IntMember(const json::Object& o, const char* key) { return static_cast<int32_t>(NumberMember(o, key)); }
std::string TextMember(const json::Object& o, const char* key) {
    const auto it = o.Find(key);
    try {
        return it == o.End() ? std::string() : it->element.AsConstString().Value();
    } catch (const json::Exception&) {
        return {};
    }
}

// The conversion has to come before the JSON reader: the second byte of a GB18030 character can be
// 0x5C, a backslash, which would be taken for an escape.
std::string Gb18030ToUtf8(const std::string& text) {
    return platform::EncodeFromWide(platform::DecodeToWide(text, platform::Charset::Gb18030), platform::Charset::Utf8);
}

// The record's own id is not taken over; StoreRestored gives a new one.
SimSms RestoredRecord(const json::Object& o) {
    SimSms s;
    s.address = TextMember(o, "Address");
    s.person = IntMember(o, "Person");
    s.sentDate = NumberMember(o, "SentDate");
    s.protocol = IntMember(o, "Protocol");
    s.read = IntMember(o, "Read");
    s.status = IntMember(o, "Status");
    s.type = IntMember(o, "Type");
    s.replyPathPresent = IntMember(o, "RepPathParent");
    s.subject = TextMember(o, "Subject");
    s.body = TextMember(o, "Content");
    s.serviceCenter = TextMember(o, "ServiceCenter");
    s.locked = IntMember(o, "Locked");
    return s;
}

// Read state, status and the other fields do not count, so a message that was read after its
// backup is still recognised.
bool SameMessage(const SimSms& a, const SimSms& b) {
    return a.address == b.address && a.sentDate == b.sentDate && a.type == b.type && a.body == b.body &&
           a.subject == b.subject;
}

// The result is never empty: "1,,2" gives "1" and "2", while "" or "," comes back whole as one
// entry, so a send queues at least one message.
std::vector<std::string> SplitNumbers(const std::string& to) {
    std::vector<std::string> numbers;
    std::stringstream in(to);
    for (std::string number; std::getline(in, number, ',');)
        if (!number.empty()) numbers.push_back(number);
    if (numbers.empty()) numbers.push_back(to);
    return numbers;
}

// AppendSmsJson writes the same members by hand; a member added, renamed or moved here has to
// change there too.
json::Object SmsObject(const SimSms& s) {
    json::Object o;
    o["Id"] = json::Number(s.id);
    o["Address"] = json::String(s.address);
    o["Person"] = json::Number(s.person);
    o["SentDate"] = json::Number(s.sentDate);
    o["Protocol"] = json::Number(s.protocol);
    o["Read"] = json::Number(s.read);
    o["Status"] = json::Number(s.status);
    o["Type"] = json::Number(s.type);
    o["RepPathParent"] = json::Number(s.replyPathPresent);
    o["Subject"] = json::String(s.subject);
    o["Content"] = json::String(s.body);
    o["ServiceCenter"] = json::String(s.serviceCenter);
    o["Locked"] = json::Number(s.locked);
    return o;
}

// SmsObject's members written straight to the text, in its order: a list reply of many messages
// is written without building a document per message.
void AppendSmsJson(std::string& out, const SimSms& s) {
    const auto member = [&](const char* name, double value) {
        out += name;
        json::AppendNumber(out, value);
    };
    member("{\"Id\":", s.id);
    out += ",\"Address\":";
    json::AppendString(out, s.address);
    member(",\"Person\":", s.person);
    member(",\"SentDate\":", s.sentDate);
    member(",\"Protocol\":", s.protocol);
    member(",\"Read\":", s.read);
    member(",\"Status\":", s.status);
    member(",\"Type\":", s.type);
    member(",\"RepPathParent\":", s.replyPathPresent);
    out += ",\"Subject\":";
    json::AppendString(out, s.subject);
    out += ",\"Content\":";
    json::AppendString(out, s.body);
    out += ",\"ServiceCenter\":";
    json::AppendString(out, s.serviceCenter);
    member(",\"Locked\":", s.locked);
    out += '}';
}

json::Array IdArray(const std::vector<int32_t>& ids) {
    json::Array a;
    for (int32_t id : ids) {
        json::Object o;
        o["Id"] = json::Number(id);
        a.Insert(o);
    }
    return a;
}

std::vector<int32_t> ReadIds(const std::string& content) {
    std::vector<int32_t> ids;
    json::Array a = Read<json::Array>(content);
    for (auto it = a.Begin(); it != a.End(); ++it) ids.push_back(static_cast<int32_t>(Num(it->AsObject(), "Id")));
    return ids;
}

LinkPacket SyncPacket(const json::Array& added, const std::vector<int32_t>& deleted, const std::vector<int32_t>& modified) {
    json::Object o;
    o["new_sms_array"] = added;
    o["del_sms_array"] = IdArray(deleted);
    o["mod_sms_array"] = IdArray(modified);
    return LinkPacket{kSms, 0x80, 1, 1, "json", Write(o)};
}

}  // namespace

// Destroying a joinable std::thread ends the program, so the pushers are joined first. They use
// the server by pointer, so it has to live until they are done.
SmsPhone::~SmsPhone() {
    for (auto& t : pushers_)
        if (t.joinable()) t.join();
}

// The same count and seed give the same messages, and ids 1 to count replace stored ones. Every
// third is unread and every fourth has type 2, so message 12 is both; dates rise by one minute per
// id. The modulo keeps the number's tail at eight digits, from 10000000 to 99999999.
void SmsPhone::Generate(int count, uint32_t seed) {
    static const char* const kBodies[] = {"您的验证码是", "明天下午三点开会", "Meeting moved to 4pm",
                                          "快递已到楼下", "Happy birthday!"};
    std::lock_guard<std::mutex> guard(mutex_);
    for (int i = 1; i <= count; ++i) {
        SimSms s;
        s.id = i;
        s.address = "+86138" + std::to_string(10000000 + (i * 7919 + seed) % 90000000);
        s.sentDate = 1400000000000.0 + i * 60000.0;
        s.read = i % 3 == 0 ? 0 : 1;
        s.type = i % 4 == 0 ? 2 : 1;
        s.body = std::string(kBodies[(i + seed) % 5]) + " #" + std::to_string(i);
        s.serviceCenter = "+8613800100500";
        messages_[i] = s;
    }
    nextId_ = std::max(nextId_, count + 1);
}

void SmsPhone::Put(const SimSms& sms) {
    std::lock_guard<std::mutex> guard(mutex_);
    messages_[sms.id] = sms;
    // Keeps nextId_ above the id just stored, or a later send could overwrite this message: id 50
    // makes it at least 51.
    nextId_ = std::max(nextId_, sms.id + 1);
}

bool SmsPhone::Remove(int32_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    return messages_.erase(id) > 0;
}

std::vector<SimSms> SmsPhone::All() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<SimSms> out;
    for (const auto& [id, s] : messages_) out.push_back(s);
    return out;
}

size_t SmsPhone::Count() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return messages_.size();
}

void SmsPhone::SetScript(const SmsScript& script) {
    std::lock_guard<std::mutex> guard(mutex_);
    script_ = script;
}

SmsTraffic SmsPhone::Traffic() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return traffic_;
}

void SmsPhone::Attach(LinkServer& server) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        server_ = &server;
    }
    // A long list request is read as it arrives rather than held whole.
    server.SetContentReader(kSms, 0x01, [](const LinkPacket&, uint64_t contentBytes) {
        return std::make_shared<StoredKeyReader>(contentBytes);
    });
}

std::string SmsPhone::SmsJson(const SimSms& sms) { return Write(SmsObject(sms)); }

LinkServer::RequestHook SmsPhone::Hook(LinkServer::RequestHook next) {
    return [this, next](const ReceivedPacket& received) -> std::optional<std::vector<LinkPacket>> {
        const LinkPacket& p = received.packet;
        if (p.cmd == kSms) {
            switch (p.subcmd) {
            case 0x01:
                // streamed holds the reader made by Attach's factory when the content was read on
                // arrival; otherwise the cast gives null and the plain content is parsed.
                if (auto* reader = dynamic_cast<StoredKeyReader*>(received.streamed.get()))
                    return ListRepliesFor(reader->TakeKeys());
                return ListReplies(p.content);
            case 0x20: return OnSend(p);
            case 0x30: OnDelete(p); return std::vector<LinkPacket>{};
            case 0x90: OnRead(p); return std::vector<LinkPacket>{};
            case 0x60: return OnRestore(p);
            default: break;
            }
        }
        return next ? next(received) : std::nullopt;
    };
}

std::vector<LinkPacket> SmsPhone::ListReplies(const std::string& requestContent) {
    return ListRepliesFor(ReadStoredKeys(requestContent));
}

// pc must be in ascending id order without repeats. The mutex is held to the end because changed
// and added point into messages_.
std::vector<LinkPacket> SmsPhone::ListRepliesFor(const std::vector<StoredKey>& pc) {
    std::vector<int32_t> deleted;
    std::vector<const SimSms*> changed, added;
    std::lock_guard<std::mutex> guard(mutex_);
    ++traffic_.listRequests;
    // Both in id order: one walk finds the deleted, changed and added messages.
    auto known = pc.begin();
    // With PC ids 1, 2, 4 and phone ids 2, 3, 4, the 1 is passed over at 2 and reported deleted, 3
    // finds 4 waiting and is added, and 2 and 4 are compared by date and read state. Keys left
    // after the walk are on the PC alone and count as deleted too.
    for (const auto& [id, s] : messages_) {
        for (; known != pc.end() && known->id < id; ++known) deleted.push_back(known->id);
        if (known == pc.end() || known->id != id) {
            added.push_back(&s);
            continue;
        }
        if (known->date != s.sentDate || known->read != s.read) changed.push_back(&s);
        ++known;
    }
    for (; known != pc.end(); ++known) deleted.push_back(known->id);
    const size_t changes = deleted.size() + changed.size() + added.size();
    // Rounds up, with at least one page, so that even no changes get a reply, with three empty
    // arrays. 25 changes at a pageSize of 10 make 3 pages, which perPage fills with 9, 9 and 7.
    // Four forced pages for 2 changes hold 1, 1, 0 and 0.
    size_t pages = script_.forcedPages > 0 ? static_cast<size_t>(script_.forcedPages)
                                          : std::max<size_t>(1, (changes + script_.pageSize - 1) / script_.pageSize);
    const size_t perPage = (changes + pages - 1) / pages;
    std::vector<LinkPacket> out;
    size_t at = 0;
    for (size_t page = 1; page <= pages; ++page) {
        std::string del, chg, add;
        for (size_t n = 0; n < perPage && at < changes; ++n, ++at) {
            if (at < deleted.size()) {
                del += del.empty() ? "{\"Id\":" : ",{\"Id\":";
                json::AppendNumber(del, deleted[at]);
                del += '}';
            } else if (at < deleted.size() + changed.size()) {
                if (!chg.empty()) chg += ',';
                AppendSmsJson(chg, *changed[at - deleted.size()]);
            } else {
                if (!add.empty()) add += ',';
                AppendSmsJson(add, *added[at - deleted.size() - changed.size()]);
            }
        }
        std::string text = "{\"total\":";
        json::AppendNumber(text, static_cast<double>(pages));
        text += ",\"sequence\":";
        json::AppendNumber(text, static_cast<double>(page));
        text += ",\"del_sms_array\":[" + del + "],\"chg_sms_array\":[" + chg + "],\"new_sms_array\":[" + add + "]}";
        out.push_back(LinkPacket{kSms, 0x01, 1, 1, "json", std::move(text)});
    }
    return out;
}

// Queues one message per number. queued holds copies made before the result is known, so the reply
// shows type 4 while the store gets the final type at once. The script is copied under the lock,
// and the sends and the wait come after its release, so they do not block other users of the
// mutex.
std::vector<LinkPacket> SmsPhone::OnSend(const LinkPacket& packet) {
    json::Object request = Read<json::Object>(packet.content);
    const std::string to = request["To"].AsString().Value();
    std::vector<SimSms> queued;
    std::vector<LinkPacket> pushes;
    LinkServer* server = nullptr;
    SmsScript script;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        script = script_;
        for (const std::string& number : SplitNumbers(to)) {
            SimSms s;
            s.id = nextId_++;
            s.address = number;
            s.body = request["Msg"].AsString().Value();
            s.sentDate = script.datedNow ? static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::system_clock::now().time_since_epoch()).count())
                                             : 1500000000000.0 + s.id;
            s.type = 4;  // outbox, as queued and answered
            s.read = 1;
            queued.push_back(s);
            // -1 is the result of a successful send. A number in failingNumbers gets 5 whatever
            // sendResult says.
            const int32_t result = script.failingNumbers.count(number) ? 5 : script.sendResult;
            // With its result the phone files the message as sent (2) or failed (5), as Android does.
            s.type = result == -1 ? 2 : 5;
            messages_[s.id] = s;
            pushes.push_back(LinkPacket{kSms, 0x70, 1, 1, "json",
                                        "{\"sms_id\":" + std::to_string(s.id) + ",\"sent_result\":" + std::to_string(result) + "}"});
        }
        traffic_.sends.push_back(to);
        server = server_;
    }
    json::Array reply;
    for (const SimSms& s : queued) reply.Insert(SmsObject(s));
    if (server && script.syncSends) server->SendOnChannel(kSmsChannel, SyncPacket(reply, {}, {}));
    // Here the results leave before this function returns its reply, and pushLead widens the gap.
    // Otherwise a thread waits 50 ms first, which gives the reply time to go out ahead of them.
    if (server && script.sentBeforeReply) {
        for (const LinkPacket& push : pushes) server->SendOnChannel(kSmsChannel, push);
        std::this_thread::sleep_for(script.pushLead);
    } else if (server) {
        std::lock_guard<std::mutex> guard(mutex_);
        pushers_.emplace_back([server, pushes] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (const LinkPacket& push : pushes) server->SendOnChannel(kSmsChannel, push);
        });
    }
    return {LinkPacket{kSms, 0x20, 1, 1, "json", Write(reply)}};
}

// The messages go at once; only the confirmation can wait. With confirmDeletes off it is counted
// in heldConfirmations_, and ConfirmDeletes sends one per call.
void SmsPhone::OnDelete(const LinkPacket& packet) {
    const std::vector<int32_t> ids = ReadIds(packet.content);
    LinkServer* server = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (int32_t id : ids) messages_.erase(id);
        traffic_.deleteBatches.push_back(ids);
        if (!script_.confirmDeletes) {
            ++heldConfirmations_;
            return;
        }
        server = server_;
    }
    if (server) server->SendOnChannel(kSmsChannel, LinkPacket{kSms, 0x81, 1, 1, "json", "{}"});
}

bool SmsPhone::ConfirmDeletes() {
    LinkServer* server = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (heldConfirmations_ == 0 || !server_) return false;
        --heldConfirmations_;
        server = server_;
    }
    return server->SendOnChannel(kSmsChannel, LinkPacket{kSms, 0x81, 1, 1, "json", "{}"});
}

void SmsPhone::OnRead(const LinkPacket& packet) {
    const std::vector<int32_t> ids = ReadIds(packet.content);
    std::lock_guard<std::mutex> guard(mutex_);
    for (int32_t id : ids) {
        // find keeps an unknown id from creating an empty message, as [] would; the recorded batch
        // still contains that id.
        auto it = messages_.find(id);
        if (it != messages_.end()) it->second.read = 1;
    }
    traffic_.readBatches.push_back(ids);
}

// The caller must hold mutex_. A stored message joins messages_ at once, so a duplicate within the
// same batch is found as well. ids collects just the new ids.
bool SmsPhone::StoreRestored(SimSms s, std::vector<int32_t>& ids) {
    for (const auto& [id, stored] : messages_)
        if (SameMessage(stored, s)) return false;
    s.id = nextId_++;
    ids.push_back(s.id);
    messages_[s.id] = std::move(s);
    return true;
}

// A restore run spans several commands, and packet.meta tells how many. The counts add up over the
// run and each reply carries the sums: with meta "2", a first batch of 3 records with one
// duplicate answers 3 handled, 2 stored, 1 skipped, and a second of 2 new ones answers 5, 4, 1.
// "stop" ends the run early and gets no reply.
std::vector<LinkPacket> SmsPhone::OnRestore(const LinkPacket& packet) {
    if (packet.meta == "stop") {
        std::lock_guard<std::mutex> guard(mutex_);
        traffic_.restoreStops.push_back(packet.content);
        restoreCommands_ = handledInRun_ = storedInRun_ = skippedInRun_ = 0;
        return {};
    }
    json::Array records = Read<json::Array>(Gb18030ToUtf8(packet.content));
    const int commands = std::max(1, std::atoi(packet.meta.c_str()));
    std::vector<int32_t> ids;
    json::Object meta;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto it = records.Begin(); it != records.End(); ++it) {
            ++handledInRun_;
            if (StoreRestored(RestoredRecord(it->AsObject()), ids)) ++storedInRun_;
            else ++skippedInRun_;
        }
        meta["start"] = json::Number(handledInRun_);
        meta["total"] = json::Number(storedInRun_);
        meta["count"] = json::Number(skippedInRun_);
        // The reset has to follow the lines that copy the counts into meta, or the last reply
        // would show zeros.
        if (++restoreCommands_ >= commands) restoreCommands_ = handledInRun_ = storedInRun_ = skippedInRun_ = 0;
        traffic_.restoreMetas.push_back(packet.meta);
        traffic_.restoreBatches.push_back(std::move(ids));
    }
    return {LinkPacket{kSms, 0x60, 1, 1, Write(meta), ""}};
}

// Changes the store first, so a list request that follows the push agrees with it; without a
// server the store still changes and the result is false. modified marks messages as read, and
// unknown ids in it are sent but not stored.
bool SmsPhone::PushSync(const std::vector<SimSms>& added, const std::vector<int32_t>& deleted,
                        const std::vector<int32_t>& modified) {
    json::Array add;
    LinkServer* server = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& s : added) {
            messages_[s.id] = s;
            add.Insert(SmsObject(s));
        }
        for (int32_t id : deleted) messages_.erase(id);
        for (int32_t id : modified)
            if (messages_.count(id)) messages_[id].read = 1;
        server = server_;
    }
    return server && server->SendOnChannel(kSmsChannel, SyncPacket(add, deleted, modified));
}

// Sends just the result; the stored message keeps its type.
bool SmsPhone::PushSent(int32_t id, int32_t result) {
    LinkServer* server = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        server = server_;
    }
    return server && server->SendOnChannel(kSmsChannel, LinkPacket{kSms, 0x70, 1, 1, "json",
                                                                   "{\"sms_id\":" + std::to_string(id) +
                                                                       ",\"sent_result\":" + std::to_string(result) + "}"});
}

}  // namespace kesto::phonesim
