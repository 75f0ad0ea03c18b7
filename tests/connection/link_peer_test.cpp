// The phone link against the simulated phone on loopback: channels, session, routing, pushes,
// private requests and the link events posted to the main window.

#include <gtest/gtest.h>

#include <algorithm>

#include "connection/socket/device_messages.h"
#include "connection/socket/phone_info.h"
#include "connection/socket/request_command.h"
#include "connection/socket/transport_frame.h"
#include "link_fixture.h"

using namespace kesto;
using namespace kesto::connection;
using kesto::phonesim::LinkPacket;
using kesto::phonesim::LinkScript;
using kesto::test::PostedMessage;

namespace {

// The event of a single channel carries the address of its name in lParam. The event for the whole
// link has 0 there, so callers must rule that out before they dereference the result.
const std::string* NameOf(intptr_t lParam) { return reinterpret_cast<const std::string*>(lParam); }

// Keeps the two kinds of phone information replies apart. The mutex lets a test poll Count while a
// channel delivers.
class StorageRecorder : public IDeviceStorageUpdater {
public:
    void UpdateStorageInfo(const PhoneInfoResponse& r) override {
        std::lock_guard<std::mutex> g(mutex);
        storage.push_back(r);
    }
    void UpdatePhoneInfo(const PhoneInfoResponse& r) override {
        std::lock_guard<std::mutex> g(mutex);
        info.push_back(r);
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(mutex);
        // One phone information request brings one reply of each kind, so the tests wait for a sum
        // of 2.
        return storage.size() + info.size();
    }
    std::mutex mutex;
    std::vector<PhoneInfoResponse> storage, info;
};

// Phone information on a private request: finished once the storage reply has arrived.
class PhoneInfoRequest : public PhoneInfoProcessor {
public:
    // With `finishOnStorage` false the request takes its replies but never declares itself done,
    // which gives the outcome table a handler that does not finish.
    PhoneInfoRequest(IDeviceStorageUpdater* updater, ITransferListener* listener, bool finishOnStorage = true)
        : PhoneInfoProcessor(updater), listener_(listener), finishOnStorage_(finishOnStorage) {}
    void Process(int32_t cmd, int32_t subcmd, int32_t mime, int32_t version, std::string meta,
                 const std::string& content) override {
        // The storage reply is the one with an empty meta. This must be read before the next line,
        // which moves `meta` away.
        const bool storage = meta.empty();
        PhoneInfoProcessor::Process(cmd, subcmd, mime, version, std::move(meta), content);
        // Set after the base class has processed the reply, so the recorder already holds it when
        // the request ends.
        if (storage && finishOnStorage_) SetFinished(true);
    }
    // Just the outcome events are passed on. Start and progress are not, so the expected lists
    // hold "succeeded" or "failed" followed by the code.
    void OnTransferSucceeded() override { listener_->OnTransferSucceeded(); }
    void OnTransferFailed() override { listener_->OnTransferFailed(); }
    void OnTransferFinished(int32_t code) override { listener_->OnTransferFinished(code); }

private:
    ITransferListener* listener_;
    bool finishOnStorage_;
};

// Takes packets of one kind on a channel and counts them.
class CountingProcessor : public ICommandProcessor {
public:
    // Asks for mimetype 1 and version 1, the values the raw frames of the fault table carry. The
    // counter belongs to the caller and must outlive the processor.
    CountingProcessor(std::atomic<int>& count, int cmd, int subcmd)
        : ICommandProcessor(cmd, subcmd, 1, 1), count_(count) {}
    void Process(int32_t, int32_t, int32_t, int32_t, std::string, const std::string&) override { ++count_; }
    void Detach() override {}

private:
    std::atomic<int>& count_;
};

// Several listeners share one log and one mutex, so the log shows the order in which they were
// called.
class OrderListener : public IDeviceMessagesListener {
public:
    OrderListener(std::string name, std::vector<std::string>& log, std::mutex& mutex)
        : name_(std::move(name)), log_(log), mutex_(mutex) {}
    void OnDeviceMessage(const DeviceMessage& m) override {
        std::lock_guard<std::mutex> g(mutex_);
        // Gives entries such as "first:1:battery": listener, message type, header.
        log_.push_back(name_ + ":" + std::to_string(m.type) + ":" + m.header);
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
    std::mutex& mutex_;
};

}  // namespace

using LinkPeer = kesto::test::LinkTest;

TEST_F(LinkPeer, ElevenChannelsOpenInListOrderAndTheLinkConnects) {
    ASSERT_TRUE(ConnectAll());
    const std::vector<std::string> expected(names.begin(), names.end());
    ASSERT_EQ(expected.size(), 11u);
    EXPECT_EQ(expected.front(), "device_messages");
    ASSERT_TRUE(server->WaitForChannels(11, std::chrono::seconds(10)));
    // Compares the order in which the server saw the connections, which must be the order of the
    // list. The connected events further down may come in another order.
    EXPECT_EQ(server->ChannelsInConnectOrder(), expected);
    EXPECT_EQ(server->ChannelReplyErrors(), 0u);

    const auto events = bus.Messages(WM_SOCKET_CONNECTION_EVENT);
    std::vector<std::string> connected;
    // Stays 0 if the event for the whole link is missing. The check for more than 0 below
    // therefore covers both a missing event and one posted before the channels.
    size_t allIndex = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].wParam != SOCKET_CONNECTED) continue;
        if (events[i].lParam == 0) {
            allIndex = i;
        } else {
            connected.push_back(*NameOf(events[i].lParam));
        }
    }
    // Both lists are sorted because the order of the channel events is left open. Comparing them
    // in full still catches a channel that is missing or reported twice.
    std::vector<std::string> sorted = connected, sortedExpected = expected;
    std::sort(sorted.begin(), sorted.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(sorted, sortedExpected);
    EXPECT_GT(allIndex, 0u);
    // Looks at the part before the link event alone: all 11 channels must have been reported by
    // then.
    EXPECT_EQ(
        std::count_if(events.begin(), events.begin() + static_cast<long>(allIndex),
                      [](const PostedMessage& m) { return m.wParam == SOCKET_CONNECTED && m.lParam != 0; }),
        11);
    EXPECT_TRUE(manager->IsConnected());
}

TEST_F(LinkPeer, SessionContentGivesTheClientVersion) {
    struct Case {
        std::string content;
        intptr_t version;
    };
    // Both the plain "1" and empty content count as version 1. An object gives its versionCode,
    // here 12, and an object without that member or text that is not JSON gives 0.
    const std::vector<Case> cases = {{"1", 1},
                                     {"", 1},
                                     {R"({"versionCode":12,"versionName":"2.1"})", 12},
                                     {R"({"versionName":"2.1"})", 0},
                                     {"not json at all", 0}};
    for (const auto& c : cases) {
        LinkScript script;
        script.sessionContent = c.content;
        server->SetScript(script);
        // Without this, the events of the previous case would satisfy the waits of the next one
        // before its channels are up.
        bus.Clear();
        ASSERT_TRUE(ConnectAll()) << c.content;
        EXPECT_TRUE(bus.WaitFor([](const std::vector<PostedMessage>& all) {
            return std::count_if(all.begin(), all.end(), [](const PostedMessage& m) {
                       return m.wParam == SOCKET_CLIENT_VERSION;
                   }) == 11;
        })) << c.content;
        const auto versions = bus.Messages(WM_SOCKET_CONNECTION_EVENT);
        int seen = 0;
        for (const auto& m : versions) {
            if (m.wParam != SOCKET_CLIENT_VERSION) continue;
            ++seen;
            EXPECT_EQ(m.lParam, c.version) << c.content;
        }
        // Counted again because the loop above would pass if there were no version events at all.
        // One is due from each channel.
        EXPECT_EQ(seen, 11) << c.content;
        // Closes the channels so that the next case opens new ones and receives the session
        // content of its own script.
        manager->DisconnectAll();
    }
}

TEST_F(LinkPeer, PushOnDeviceMessagesReachesTwoListenersInOrder) {
    ASSERT_TRUE(ConnectAll());
    std::mutex mutex;
    std::vector<std::string> log;
    OrderListener first("first", log, mutex), second("second", log, mutex);
    auto& subscriber = DeviceMessagesSubscriber::getInstance();
    subscriber.AddListener(&first);
    subscriber.AddListener(&second);
    ASSERT_TRUE(server->PushDeviceMessage(R"({"type":1,"header":"battery","body":"{\"level\":80}"})"));
    // Waits for both entries before looking at their order, since the push arrives on a channel
    // and not within the call above.
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> g(mutex);
        return log.size() == 2;
    }));
    {
        std::lock_guard<std::mutex> g(mutex);
        EXPECT_EQ(log, (std::vector<std::string>{"first:1:battery", "second:1:battery"}));
    }
    // The subscriber is shared by the whole process and holds pointers to two locals of this test,
    // so they must be removed before the test returns.
    subscriber.RemoveAllListeners();
}

TEST_F(LinkPeer, PhoneInformationRepliesReachTheProcessorOnTheirChannel) {
    LinkScript script;
    // The key is cmd and subcmd. The phone answers this command on another channel than the one it
    // came in on, so the replies must find the processor by the channel they arrive on.
    script.replyChannel[{1, 0x20}] = "file_channel";
    server->SetScript(script);
    StorageRecorder recorder;
    // Registered before the channels open, so no reply can arrive ahead of it.
    manager->AddProcessor(new PhoneInfoProcessor(&recorder), "file_channel");
    ASSERT_TRUE(ConnectAll());
    const CCapGetPhoneInfoCommand command;
    manager->ExecuteCommand(&command, "default");
    ASSERT_TRUE(Eventually([&] { return recorder.Count() == 2; }));
    EXPECT_EQ(recorder.info.at(0).counts.music, 12);
    EXPECT_EQ(recorder.info.at(0).properties.ram, 2048);
    EXPECT_EQ(recorder.storage.at(0).internalStorage.blockSize, 4096);
    EXPECT_EQ(PhoneSdRoot(), "/storage/sdcard0");
    // The whole list is compared, so a third media count, a repeat or the reverse order fails too.
    EXPECT_EQ(bus.Messages(ASYNC_UM_MEDIA_COUNT_CHANGED),
              (std::vector<PostedMessage>{{ASYNC_UM_MEDIA_COUNT_CHANGED, PAGE_MUSIC, 0},
                                          {ASYNC_UM_MEDIA_COUNT_CHANGED, PAGE_VIDEOS, 0}}));
    EXPECT_EQ(bus.Messages(ASYNC_UM_PHONE_INFO_READY),
              (std::vector<PostedMessage>{{ASYNC_UM_PHONE_INFO_READY, 0, 0}}));
    const auto received = server->Received();
    ASSERT_EQ(received.size(), 1u);
    // The request still went out on "default"; just the replies were moved.
    EXPECT_EQ(received[0].channel, "default");
    EXPECT_EQ(received[0].packet.cmd, 1);
    EXPECT_EQ(received[0].packet.subcmd, 0x20);
}

TEST_F(LinkPeer, DoRequestOfPhoneInformationEndsWithCodeZero) {
    StorageRecorder recorder;
    kesto::test::RecordingTransferListener listener;
    PhoneInfoRequest request(&recorder, &listener);
    const CCapGetPhoneInfoCommand command;
    // There is no ConnectAll before this: the request opens a connection of its own, counted at
    // the end of the test. The checks read the results without waiting, so DoRequest has to return
    // after the request is over.
    manager->DoRequest(&command, &request);
    EXPECT_EQ(request.GetErrorCode(), 0);
    EXPECT_EQ(listener.Events(), (std::vector<std::string>{"succeeded", "finished:0"}));
    EXPECT_EQ(recorder.Count(), 2u);
    EXPECT_EQ(server->PrivateConnections(), 1u);
}

TEST_F(LinkPeer, RequestOutcomesTable) {
    struct Case {
        const char* name;
        bool nothingListens;
        bool closeOnRequest;
        bool closeAfterReply;
        bool finishes;
        int expectedCode;
        std::vector<std::string> events;
        // Replies the recorder must have seen, also for a failed request. In the last row both
        // arrive and are processed, and the request still fails because the phone closes before
        // the handler has finished.
        size_t replies;
    };
    // The number in "finished:" is the same code as in the column before it: 2 for ERR_EXCEPTION,
    // 8 for ERR_CONNECTION, 0 for ERR_NONE. The first row never gets a connection, while the
    // second loses one that was open.
    const std::vector<Case> cases = {
        {"nothing listens", true, false, false, true, ERR_EXCEPTION, {"failed", "finished:2"}, 0},
        {"phone closes before any reply",
         false,
         true,
         false,
         true,
         ERR_CONNECTION,
         {"failed", "finished:8"},
         0},
        {"handler finishes", false, false, true, true, ERR_NONE, {"succeeded", "finished:0"}, 2},
        {"handler never finishes", false, false, true, false, ERR_CONNECTION, {"failed", "finished:8"}, 2},
    };
    for (const auto& c : cases) {
        LinkScript script;
        script.closeOnRequest = c.closeOnRequest;
        script.closeAfterReply = c.closeAfterReply;
        server->SetScript(script);
        // Port 1 stands for an address where nobody listens. The address is set for each case,
        // because it would otherwise stay at port 1 after the first.
        manager->SetAddress("127.0.0.1", c.nothingListens ? 1 : port);
        StorageRecorder recorder;
        kesto::test::RecordingTransferListener listener;
        PhoneInfoRequest request(&recorder, &listener, c.finishes);
        const CCapGetPhoneInfoCommand command;
        manager->DoRequest(&command, &request);
        EXPECT_EQ(request.GetErrorCode(), c.expectedCode) << c.name;
        EXPECT_EQ(listener.Events(), c.events) << c.name;
        EXPECT_EQ(recorder.Count(), c.replies) << c.name;
    }
}

// A request content made piece by piece as the frame goes out: the phone gets exactly the bytes
// made, held whole or handed to its content reader as they arrive; pieces that do not make the
// announced size fail the request and the phone takes no request from the broken frame.
TEST_F(LinkPeer, ContentWrittenInPiecesReachesThePhoneAsOneFrame) {
    class Pieces : public IContentPieces {
    public:
        // `made` is what Next really produces and `announced` is what Size claims. Keeping them
        // apart lets a case break the promise in either direction.
        Pieces(size_t made, size_t piece, size_t announced)
            : made_(made), piece_(piece), announced_(announced) {}
        uint64_t Size() const override { return announced_; }
        bool Next(std::string& piece) override {
            piece.clear();
            // The letter depends on the position in the whole content and not on the piece, so
            // different piece sizes make the same text. The pattern repeats after 23 letters and
            // 1000 is no multiple of 23, so a lost or doubled piece shifts the text and is
            // noticed.
            for (; at_ < made_ && piece.size() < piece_; ++at_) piece += static_cast<char>('a' + at_ % 23);
            // An empty piece marks the end. Ten bytes in pieces of 3 come as 3, 3, 3 and 1, and
            // the fifth call returns false.
            return !piece.empty();
        }

    private:
        size_t made_, piece_, announced_, at_ = 0;
    };
    // Joins the pieces on the phone's side and remembers how many there were and whether the end
    // was signalled.
    class Collect : public kesto::phonesim::ContentReader {
    public:
        void Take(std::string_view piece) override {
            text += piece;
            ++pieces;
        }
        void End() override { ended = true; }
        std::string text;
        int pieces = 0;
        bool ended = false;
    };
    struct Case {
        const char* name;
        size_t made, piece, announced;
        // Whether the phone has a content reader for this command. Having one does not mean it is
        // used: `streamed` says whether the content really went through it.
        bool reader;
        bool answered;
        bool streamed;
    };
    const size_t big = 300 * 1024;
    // The two broken rows miss the announced size by a single byte, one above and one below. The
    // short and the empty content are held whole even though a reader is registered.
    const std::vector<Case> cases = {
        {"long, in small pieces, to a reader", big, 1000, big, true, true, true},
        {"long, in small pieces, held whole", big, 1000, big, false, true, false},
        {"long, one piece, to a reader", big, big, big, true, true, true},
        {"short, to a reader: held whole", 10, 3, 10, true, true, false},
        {"nothing", 0, 10, 0, true, true, false},
        {"more than announced", big, 1000, big - 1, true, false, false},
        {"less than announced", big - 1, 1000, big, true, false, false},
    };
    for (const Case& c : cases) {
        std::mutex mutex;
        std::vector<kesto::phonesim::ReceivedPacket> seen;
        server->SetRequestHook(
            [&](const kesto::phonesim::ReceivedPacket& r) -> std::optional<std::vector<LinkPacket>> {
                std::lock_guard<std::mutex> g(mutex);
                seen.push_back(r);
                return std::nullopt;  // the phone answers phone information itself
            });
        // Set for each case, with nullptr for the row without a reader, so the reader of an
        // earlier case cannot be picked up.
        server->SetContentReader(0x1, 0x20,
                                 c.reader ? kesto::phonesim::LinkServer::ContentReaderFactory(
                                                [](const LinkPacket& head, uint64_t) {
                                                    // The reader is made from the head of the frame, so
                                                    // the meta must be known before the content has come
                                                    // in.
                                                    EXPECT_EQ(head.meta, "m");
                                                    return std::make_shared<Collect>();
                                                })
                                          : nullptr);
        StorageRecorder recorder;
        kesto::test::RecordingTransferListener listener;
        PhoneInfoRequest request(&recorder, &listener);
        // The content given here must not reach the phone. The pieces passed to DoRequest take its
        // place, and the comparison with `expected` would catch the other text.
        const CRequestCommand command(0x1, 0x20, 1, 1, "m", "not sent");
        Pieces pieces(c.made, c.piece, c.announced);
        manager->DoRequest(&command, pieces, &request);
        EXPECT_EQ(request.GetErrorCode(), c.answered ? 0 : ERR_EXCEPTION) << c.name;
        std::lock_guard<std::mutex> g(mutex);
        // For a broken frame the hook must not have been called at all, so the phone did not take
        // a part of the content for a request.
        ASSERT_EQ(seen.size(), c.answered ? 1u : 0u) << c.name;
        if (!c.answered) continue;
        std::string expected;
        // A piece size one above the total makes the whole text come out of a single call. It also
        // keeps the piece size above zero when nothing is made.
        Pieces(c.made, c.made + 1, c.made).Next(expected);
        // Null when the phone held the content whole, which is one of the expected results and
        // decides which checks follow.
        const auto* collected = dynamic_cast<Collect*>(seen[0].streamed.get());
        EXPECT_EQ(collected != nullptr, c.streamed) << c.name;
        EXPECT_EQ(seen[0].contentSize, c.made) << c.name;
        EXPECT_EQ(seen[0].packet.meta, "m") << c.name;
        if (collected) {
            EXPECT_TRUE(collected->ended) << c.name;
            // Content sent in several pieces must also arrive in more than one, otherwise it was
            // gathered up first. For 307200 bytes in one piece, a single Take is enough.
            EXPECT_GT(collected->pieces, c.piece < c.made ? 1 : 0) << c.name;
            // Streamed content must not be kept in the packet as well.
            EXPECT_TRUE(seen[0].packet.content.empty()) << c.name;
            EXPECT_EQ(collected->text, expected) << c.name;
        } else {
            EXPECT_EQ(seen[0].packet.content, expected) << c.name;
        }
    }
}

TEST_F(LinkPeer, CancelEndsARequestTheSilentPhoneHolds) {
    server->SetRequestHook(
        [](const kesto::phonesim::ReceivedPacket&) -> std::optional<std::vector<LinkPacket>> {
            // An empty list means the request is dealt with and gets no answer. Returning nullopt
            // would let the phone answer it by itself.
            return std::vector<LinkPacket>{};  // never answers
        });
    StorageRecorder recorder;
    kesto::test::RecordingTransferListener listener;
    PhoneInfoRequest request(&recorder, &listener);
    // Cancels from a second thread, because DoRequest holds this one until the request ends. The
    // delay gives the request time to go out and wait for its reply.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        request.SetCanceled(true);
    });
    const CCapGetPhoneInfoCommand command;
    const auto start = std::chrono::steady_clock::now();
    manager->DoRequest(&command, &request);
    canceller.join();
    // The idle timeout of the fixture is 20 seconds, so an end within 5 shows that the cancel woke
    // the request and not the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(request.GetErrorCode(), ERR_CANCELED);
}

TEST_F(LinkPeer, SilentPhoneFailsTheRequestAtTheDeadline) {
    auto settings = kesto::test::FastLinkSettings();
    settings.requestIdleTimeout = std::chrono::milliseconds(300);
    // The settings are handed over when the manager is made, so a new one is needed for the
    // shorter timeout.
    MakeManager(settings);
    server->SetRequestHook(
        [](const kesto::phonesim::ReceivedPacket&) -> std::optional<std::vector<LinkPacket>> {
            return std::vector<LinkPacket>{};
        });
    StorageRecorder recorder;
    kesto::test::RecordingTransferListener listener;
    PhoneInfoRequest request(&recorder, &listener);
    const CCapGetPhoneInfoCommand command;
    manager->DoRequest(&command, &request);
    EXPECT_EQ(request.GetErrorCode(), ERR_CONNECTION);
    // A phone that stays silent ends with the same code 8 as one that closes the connection.
    EXPECT_EQ(listener.Events(), (std::vector<std::string>{"failed", "finished:8"}));
}

TEST_F(LinkPeer, ChannelsThatAllCloseGiveAllClosed) {
    ASSERT_TRUE(ConnectAll());
    server->CloseChannels();
    EXPECT_TRUE(bus.WaitForMessage(WM_SOCKET_CONNECTION_EVENT, SOCKET_ALL_CLOSED, 0));
    EXPECT_FALSE(manager->IsConnected());
    EXPECT_EQ(manager->GetState(), LINK_IDLE);
    // Being last matters: no channel event may follow the one that says all are closed.
    EXPECT_EQ(bus.Messages(WM_SOCKET_CONNECTION_EVENT).back(),
              (PostedMessage{WM_SOCKET_CONNECTION_EVENT, SOCKET_ALL_CLOSED, 0}));
}

TEST_F(LinkPeer, ExecuteCommandWhileNotConnectedSendsNothing) {
    const CCapGetPhoneInfoCommand command;
    manager->ExecuteCommand(&command, "default");
    // Nothing signals that a command was not sent, so the test leaves time for a wrongly sent one
    // to arrive before it looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(server->Received().empty());
    EXPECT_FALSE(manager->HasChannel("default"));
    // The command must not open a channel on its own account either.
    EXPECT_TRUE(server->OpenedChannels().empty());
}

TEST_F(LinkPeer, MissingSessionReleasesEachChannelOnce) {
    auto settings = kesto::test::FastLinkSettings();
    // Each channel has 300 ms to get its session, and the script below makes the phone hold it
    // back.
    settings.connectDeadline = std::chrono::milliseconds(300);
    MakeManager(settings);
    LinkScript script;
    script.sendSession = false;
    server->SetScript(script);
    manager->StartAllConnections();
    auto reconnects = [&] {
        int n = 0;
        for (const auto& m : bus.Messages(WM_SOCKET_CONNECTION_EVENT))
            n += m.wParam == SOCKET_CHANNEL_RECONNECT;
        return n;
    };
    EXPECT_TRUE(Eventually([&] { return reconnects() == 11; }));
    // Twice the deadline, so a channel released a second time would show up in the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(reconnects(), 11);
    EXPECT_FALSE(manager->HasChannel("default"));
    EXPECT_FALSE(manager->IsConnected());
}

TEST_F(LinkPeer, ChannelStreamFaultsTable) {
    std::string noVersion;
    {
        KestoTransportPacket p;
        p.set_cmd(0x20);
        p.set_subcmd(1);
        p.set_mimetype(1);
        // The partial form is needed because the version is left unset on purpose; the usual call
        // checks that the required fields are there.
        const std::string body = p.SerializePartialAsString();
        // Writing the length as one plain byte works for bodies under 128 bytes. A larger one
        // would need a second length byte.
        noVersion = std::string("\x03\x07", 2) + static_cast<char>(body.size()) + body;
    }
    const std::string good = EncodeFrame(0x20, 1, 1, 1, "", "{}");
    const std::string field7 = [&] {
        // Drops the three header bytes of `good` and adds field 7 with the number 5. The body is
        // then longer, so the next line writes a new length.
        std::string body = good.substr(3) + std::string("\x38\x05", 2);
        return std::string("\x03\x07", 2) + static_cast<char>(body.size()) + body;
    }();
    const std::string beyond32 = [&] {
        const std::string body = good.substr(3);
        const uint64_t length = (1ull << 32) + body.size();
        std::string header("\x03\x07", 2);
        // Writes the length in five groups of seven bits, with the top bit on the first four. A
        // body of 14 bytes gives 8E 80 80 80 10, whose low 32 bits alone would read as 14.
        for (int i = 0; i < 5; ++i)
            header += static_cast<char>(((length >> (7 * i)) & 0x7F) | (i < 4 ? 0x80 : 0));
        return header + body;
    }();
    struct Case {
        const char* name;
        // Bytes per write on the phone's side; 0 leaves the writes whole. With 3, the marks and
        // length of a short frame come apart from its message.
        size_t writePieces;
        std::string raw;
        int expectedCount;
        bool channelCloses;
    };
    // The oversized row announces 4294967295 bytes, the largest number that fits in 32 bits. It
    // and the last row must close the channel, while rubbish and a frame without version are
    // passed over and the good frame behind them still counts.
    const std::vector<Case> cases = {
        {"one frame split over many writes", 3, good, 1, false},
        {"several frames in one write", 0, good + good + good, 3, false},
        {"rubbish before a header", 0, std::string(5000, '\x11') + good, 1, false},
        {"frame without version dropped", 0, noVersion + good, 1, false},
        {"unknown field 7 accepted", 0, field7, 1, false},
        {"oversized length closes the channel", 0, std::string("\x03\x07\xFF\xFF\xFF\xFF\x0F", 7), 0, true},
        // 2^32 + the size of a good message: never a length taken modulo 2^32.
        {"length beyond 32 bits closes the channel", 0, beyond32, 0, true},
    };
    for (const auto& c : cases) {
        std::atomic<int> count{0};
        LinkScript script;
        script.writePieceBytes = c.writePieces;
        server->SetScript(script);
        manager->AddProcessor(new CountingProcessor(count, 0x20, 1), "contacts_channel");
        // Taken for each case because the server's list goes on growing over the reconnects.
        const size_t opened = server->OpenedChannels().size();
        ASSERT_TRUE(ConnectAll()) << c.name;
        ASSERT_TRUE(server->WaitForChannels(opened + 11, std::chrono::seconds(10))) << c.name;
        ASSERT_TRUE(server->SendRawOnChannel("contacts_channel", c.raw)) << c.name;
        if (c.channelCloses) {
            // Waits for the channel itself to disappear, as a refused frame leaves nothing for the
            // processor to count.
            EXPECT_TRUE(Eventually([&] { return !manager->HasChannel("contacts_channel"); })) << c.name;
        } else {
            EXPECT_TRUE(Eventually([&] { return count.load() == c.expectedCount; })) << c.name;
            // The channel is still alive: a later frame arrives too.
            ASSERT_TRUE(server->SendRawOnChannel("contacts_channel", good)) << c.name;
            EXPECT_TRUE(Eventually([&] { return count.load() == c.expectedCount + 1; })) << c.name;
        }
        // Must come before `count` goes out of scope, since the processor holds a reference to it.
        manager->Shutdown();
        // Removes the connected event of this case, so the next ConnectAll waits for its own.
        bus.Clear();
    }
}

TEST_F(LinkPeer, ChannelsDroppedAsNotConnectedAreRecreatedTogetherInQueueOrder) {
    ASSERT_TRUE(ConnectAll());
    const size_t opened = server->OpenedChannels().size();
    // Two channels report "not connected" within the reconnect delay.
    std::thread first([&] { manager->OnClosed("sms_channel", ENOTCONN); });
    // Joined before the second thread starts, which fixes the queue order as sms_channel, then
    // apps_channel.
    first.join();
    std::thread second([&] { manager->OnClosed("apps_channel", ENOTCONN); });
    second.join();
    // Both must be gone at once, before the reconnect delay of 200 ms has brought them back.
    EXPECT_FALSE(manager->HasChannel("sms_channel"));
    EXPECT_FALSE(manager->HasChannel("apps_channel"));
    ASSERT_TRUE(server->WaitForChannels(opened + 2, std::chrono::seconds(10)));
    const auto channels = server->ChannelsInConnectOrder();  // re-created in queue order
    // The last two entries of the server's list are the new connections; the ones before them date
    // from ConnectAll.
    EXPECT_EQ(std::vector<std::string>(channels.end() - 2, channels.end()),
              (std::vector<std::string>{"sms_channel", "apps_channel"}));
    EXPECT_TRUE(Eventually(
        [&] { return manager->HasChannel("sms_channel") && manager->HasChannel("apps_channel"); }));
    // Nine channels stayed open the whole time, so two closing must not be reported as all closed.
    EXPECT_TRUE(bus.Messages(WM_SOCKET_CONNECTION_EVENT).back().wParam != SOCKET_ALL_CLOSED);
}

TEST_F(LinkPeer, ServerClosedOnEveryChannelReportsNoSession) {
    ASSERT_TRUE(ConnectAll());
    std::vector<std::string> channels(names.begin(), names.end());
    for (size_t i = 0; i < channels.size(); ++i) {
        // The same control packet goes to one channel after another, and the link event is due
        // after the last of them.
        ASSERT_TRUE(server->SendOnChannel(channels[i], LinkPacket{0x10000, 4, 1, 1, "0", ""}));
        if (i + 1 < channels.size()) {
            // Gives the packet time to be handled. Without the pause, the next check could pass
            // just because nothing had happened yet.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_TRUE(bus.Messages(WM_SOCKET_CONNECTION_EVENT).back().wParam != SOCKET_NO_SESSION);
        }
    }
    EXPECT_TRUE(bus.WaitForMessage(WM_SOCKET_CONNECTION_EVENT, SOCKET_NO_SESSION, 0));
}

TEST_F(LinkPeer, ChannelControlOnlyWithTextMimetypeAndPostingOrderKept) {
    std::atomic<int> sessionLike{0};
    class Taker : public ICommandProcessor {
    public:
        // Registers for cmd 0x10000 with mimetype 0x100. A packet with such a cmd must reach an
        // ordinary processor like this one unless it has the text mimetype of channel control.
        explicit Taker(std::atomic<int>& n) : ICommandProcessor(0x10000, 2, 0x100, 1), n_(n) {}
        void Process(int32_t, int32_t, int32_t, int32_t, std::string, const std::string&) override { ++n_; }
        void Detach() override {}

    private:
        std::atomic<int>& n_;
    };
    manager->AddProcessor(new Taker(sessionLike), "default");
    ASSERT_TRUE(ConnectAll());
    ASSERT_TRUE(server->SendOnChannel("default", LinkPacket{0x10000, 2, 0x100, 1, "7", "1"}));
    EXPECT_TRUE(Eventually([&] { return sessionLike.load() == 1; }));

    const CSmsCommand a("first", "");
    const CSmsCommand b("second", "");
    manager->ExecuteCommand(&a, "sms_channel");
    manager->ExecuteCommand(&b, "sms_channel");
    // Waits until both commands are in. Their order is then compared by meta, which is the one
    // thing that tells them apart.
    ASSERT_TRUE(
        server->WaitForReceived([](const auto& all) { return all.size() >= 2; }, std::chrono::seconds(10)));
    const auto received = server->Received();
    EXPECT_EQ(received[0].packet.meta, "first");
    EXPECT_EQ(received[1].packet.meta, "second");
    EXPECT_EQ(received[0].channel, "sms_channel");
}

TEST_F(LinkPeer, ConnectFailureIsReportedWithCode106) {
    kesto::test::RecordingErrorReporter reports;
    // The reporter is set for the whole process and not for this manager, so it has to be taken
    // out again below.
    SetErrorReporter(&reports);
    manager->SetAddress("127.0.0.1", 1);
    manager->StartAllConnections();
    // One report is due from each of the 11 channels, as each tries to connect by itself.
    EXPECT_TRUE(Eventually([&] { return reports.Reports().size() == 11; }));
    for (const auto& r : reports.Reports()) {
        EXPECT_EQ(r.code, 106);
        // rfind with position 0 looks at the start alone, so this checks how the text begins. The
        // second part may stand anywhere, because the error value before it varies in length.
        EXPECT_EQ(r.text.rfind("error value: ", 0), 0u) << r.text;
        EXPECT_NE(r.text.find(" error message: "), std::string::npos) << r.text;
    }
    EXPECT_FALSE(manager->IsConnected());
    // Stops the channels while `reports` is still in place; after that the pointer to this local
    // is cleared.
    manager->DisconnectAll();
    SetErrorReporter(nullptr);
}
