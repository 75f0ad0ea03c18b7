// Decoding of pushed device messages, phone information and session packets; the manager's
// bookkeeping without a phone.

#include <gtest/gtest.h>

#include <deque>

#include "connection/dev_conn_configuration.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/device_messages.h"
#include "connection/socket/device_socket_client.h"
#include "connection/socket/link_text.h"
#include "connection/socket/phone_info.h"
#include "support/deep_nesting.h"
#include "support/recording_bus.h"

using namespace kesto;
using namespace kesto::connection;
using kesto::test::PostedMessage;

namespace {

// Writes each delivery as "name:type:header:body" into a log that several listeners can share by
// reference, so the log shows who was called, with what and in which order. The log has to outlive
// the listener.
class Listener : public IDeviceMessagesListener {
public:
    Listener(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void OnDeviceMessage(const DeviceMessage& m) override {
        log_.push_back(name_ + ":" + std::to_string(m.type) + ":" + m.header + ":" + m.body);
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

}  // namespace

TEST(DeviceMessages, PublishTable) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> expected;
    };
    // A type sent as text is accepted when it holds a number, so "2" arrives as 2. A missing body
    // or a type such as "x" drops the message for both listeners, which the empty expected lists
    // stand for.
    const std::vector<Case> cases = {
        {"battery", R"({"type":1,"header":"battery","body":"80"})", {"a:1:battery:80", "b:1:battery:80"}},
        {"type as text", R"({"type":"2","header":"h","body":"b"})", {"a:2:h:b", "b:2:h:b"}},
        {"no body", R"({"type":1,"header":"h"})", {}},
        {"type not a number", R"({"type":"x","header":"h","body":"b"})", {}},
        {"not JSON", "battery low", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        // Subscriber, log and listeners are new for each case, so no delivery carries over. Since
        // a is added before b and the log is compared in order, the table also fixes delivery in
        // the order of registration.
        DeviceMessagesSubscriber subscriber;
        std::vector<std::string> log;
        Listener a("a", log), b("b", log);
        subscriber.AddListener(&a);
        subscriber.AddListener(&b);
        subscriber.Publish("", c.content);
        EXPECT_EQ(log, c.expected) << c.name;
    }
}

TEST(DeviceMessages, DeepNestingIsRefusedLikeAnyBadMessage) {
    DeviceMessagesSubscriber subscriber;
    std::vector<std::string> log;
    Listener a("a", log);
    subscriber.AddListener(&a);
    for (const std::size_t depth : kesto::test::kDeepNestings) {
        // Here the deep value is the body of a message whose type and header are fine; the next
        // call sends nothing but opening brackets that are never closed. Both shapes must be
        // refused without a listener being called.
        subscriber.Publish("", R"({"type":1,"header":"h","body":)" + kesto::test::DeepJson(depth) + "}");
        subscriber.Publish("", std::string(depth, '['));
    }
    EXPECT_TRUE(log.empty());
}

TEST(DeviceMessages, ListenerTwiceIsCalledTwiceAndRemovedOnceAtATime) {
    DeviceMessagesSubscriber subscriber;
    std::vector<std::string> log;
    Listener a("a", log);
    subscriber.AddListener(&a);
    subscriber.AddListener(&a);
    subscriber.Publish("m", R"({"type":1,"header":"h","body":"b"})");
    EXPECT_EQ(log.size(), 2u);
    // Registrations are counted, not merged: two adds gave two log entries for one message.
    // Removing once takes away one of them, so the next message adds a single entry and the total
    // is 3.
    subscriber.RemoveListener(&a);
    subscriber.Publish("m", R"({"type":1,"header":"h","body":"b"})");
    EXPECT_EQ(log.size(), 3u);
}

// The window poster is set globally while the bus belongs to the fixture. TearDown runs before the
// fixture's members are destroyed, so resetting the poster there keeps it from pointing at a dead
// bus.
class PhoneInfoTest : public ::testing::Test {
protected:
    void SetUp() override { SetMainWindowPoster(&bus); }
    void TearDown() override { SetMainWindowPoster(nullptr); }
    kesto::test::RecordingBus bus;
};

TEST_F(PhoneInfoTest, CountsPostOneMessagePerChangedMediaPage) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<int32_t> pages;
    };
    // A count of 0 in a new response is no change and posts nothing, so the first case reports
    // music and videos only. Counts of the wrong JSON type are passed over in the same way.
    const std::vector<Case> cases = {
        {"music and video",
         R"({"counts":{"picsC":0,"audioC":12,"videoC":3,"ebookC":0}})",
         {PAGE_MUSIC, PAGE_VIDEOS}},
        {"all four",
         R"({"counts":{"picsC":1,"audioC":2,"videoC":3,"ebookC":4}})",
         {PAGE_PICTURES, PAGE_MUSIC, PAGE_VIDEOS, PAGE_BOOKS}},
        {"no counts", R"({"phone_info":{"imei":"1"}})", {}},
        {"counts of another type", R"({"counts":{"picsC":"many","audioC":true}})", {}},
    };
    for (const auto& c : cases) {
        // The bus is shared by the whole table, so messages of the previous case must go first.
        bus.Clear();
        PhoneInfoResponse response;
        response.DecodePhoneInfo(c.content);
        std::vector<int32_t> pages;
        // The page travels in wParam. The pages are compared as a list, so their order matters as
        // well as their presence.
        for (const auto& m : bus.Messages(ASYNC_UM_MEDIA_COUNT_CHANGED)) pages.push_back(m.wParam);
        EXPECT_EQ(pages, c.pages) << c.name;
    }
}

TEST_F(PhoneInfoTest, PropertiesAndStorage) {
    PhoneInfoResponse info;
    info.DecodePhoneInfo(
        R"({"phone_info":{"phone_model":"M1","ram":2048.9,"resolution_x":720,"network_operator":"\u4e2d"}})");
    EXPECT_EQ(info.properties.phoneModel, "M1");
    EXPECT_EQ(info.properties.ram, 2048);
    EXPECT_EQ(info.properties.resolutionX, 720);
    EXPECT_EQ(info.properties.networkOperator, "\xD6\xD0");  // GB18030 of U+4E2D
    EXPECT_EQ(info.counts, PhoneItemCounts{});

    // Old paths are planted so that the decode has something to overwrite. The reply gives no root
    // path, so the root ends up empty instead of staying "/old", while the extension path becomes
    // "/ext".
    SetPhoneSdPaths("/old", "/old-ext");
    PhoneInfoResponse storage;
    storage.Decode(
        R"({"internal_storage":{"block_count":10,"block_size":4096},"external_sd_storage":{},"sd_ext":"/ext"})");
    EXPECT_EQ(storage.internalStorage, (StorageFigures{10, 4096, 0}));
    EXPECT_EQ(storage.sdStorage, StorageFigures{});
    EXPECT_EQ(PhoneSdRoot(), "");
    EXPECT_EQ(PhoneSdExt(), "/ext");
    // The whole list is compared, so the two decodes in this test together post exactly one ready
    // message.
    EXPECT_EQ(bus.Messages(ASYNC_UM_PHONE_INFO_READY),
              (std::vector<PostedMessage>{{ASYNC_UM_PHONE_INFO_READY, 0, 0}}));
}

TEST_F(PhoneInfoTest, ProcessorDropsRepliesThatAreNotValid) {
    // Both callbacks raise the same counter, so a bad reply is caught whichever update it would
    // have triggered.
    struct Recorder : IDeviceStorageUpdater {
        void UpdateStorageInfo(const PhoneInfoResponse&) override { ++calls; }
        void UpdatePhoneInfo(const PhoneInfoResponse&) override { ++calls; }
        int calls = 0;
    } recorder;
    PhoneInfoProcessor processor(&recorder);
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"info", "not json"},
        {"info", R"({"phone_info":{"imei":12}})"},
        {"", R"({"internal_storage":{"block_size":"x"}})"}};
    for (const auto& [meta, content] : bad)
        EXPECT_NO_THROW(processor.Process(1, 0x20, 1, 1, meta, content)) << content;
    EXPECT_EQ(recorder.calls, 0);
    // An empty object is a valid reply: missing fields are fine and the updater is called, whereas
    // a field of the wrong type, such as a numeric imei, drops the whole reply.
    processor.Process(1, 0x20, 1, 1, "info", "{}");
    EXPECT_EQ(recorder.calls, 1);
    // A reply that comes in after Detach must no longer reach the updater, so the count stays at
    // 1.
    processor.Detach();
    processor.Process(1, 0x20, 1, 1, "info", "{}");
    EXPECT_EQ(recorder.calls, 1);
}

TEST(SessionPacket, VersionCodeTable) {
    // Both "1" and empty content mean version 1. Otherwise versionCode must be a JSON number in an
    // object: 7.9 is cut to 7, while the quoted "12" gives 0, unlike the message type above, which
    // may be text.
    const std::vector<std::pair<std::string, int>> cases = {{"1", 1},
                                                            {"", 1},
                                                            {R"({"versionCode":12,"versionName":"2.0"})", 12},
                                                            {R"({"versionName":"2.0"})", 0},
                                                            {R"({"versionCode":"12"})", 0},
                                                            {R"({"versionCode":7.9})", 7},
                                                            {"[1,2]", 0},
                                                            {"garbage", 0}};
    for (const auto& [content, version] : cases)
        EXPECT_EQ(ServerStatesHandler::VersionCodeFromContent(content), version) << content;
}

TEST(LinkText, ParseDecimalTable) {
    // Leading blanks and a sign are accepted and reading stops at the first character that is no
    // digit, so "  -7x" gives -7. Text without digits gives 0, and a value too large is held at
    // the largest long long.
    const std::vector<std::pair<std::string, long long>> cases = {
        {"12", 12}, {"  -7x", -7}, {"+5", 5},
        {"", 0},    {"abc", 0},    {"99999999999999999999", 9223372036854775807LL}};
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseDecimal(text), value) << text;
}

TEST(ConnectionManager, ChannelListAndOfflineBookkeeping) {
    std::deque<std::string> names(DataChannelNames().begin(), DataChannelNames().end());
    // Declared before the manager, which keeps a pointer to it, so the bus is destroyed after the
    // manager.
    kesto::test::RecordingBus bus;
    DeviceConnectionManager manager(names);
    manager.SetMessageHandler(&bus);
    // An assertion, because front() and back() below may not be called on an empty deque.
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names.front(), "device_messages");
    EXPECT_EQ(names.back(), "file_book_channel");
    EXPECT_EQ(manager.GetHost(), "127.0.0.1");
    EXPECT_EQ(manager.GetPort(), 35987);

    manager.DisconnectAll();  // nothing to release: stays disconnecting and refuses reconnects
    EXPECT_EQ(manager.GetState(), LINK_DISCONNECTING);
    manager.ReconnectChannel("default");
    EXPECT_FALSE(manager.HasChannel("default"));
    manager.OnClosed("default", 0);  // no client of that name: nothing happens
    EXPECT_TRUE(bus.Messages().empty());
}

TEST(Configuration, FixedValues) {
    const auto& config = DevConnConfiguration::getInstance();
    EXPECT_EQ(&config, &DevConnConfiguration::getInstance());
    EXPECT_EQ(config.localForwardPort, 35987);
    EXPECT_EQ(config.remotePort, 26187);
    EXPECT_EQ(config.linkHost, L"127.0.0.1");
    // Must stop the test when empty, since back() on an empty string is undefined. The closing
    // slash checked next is what lets driverFolder be formed by plain concatenation.
    ASSERT_FALSE(config.programFolder.empty());
    EXPECT_EQ(config.programFolder.back(), L'/');
    EXPECT_EQ(config.driverFolder, config.programFolder + L"driverfile");
    EXPECT_EQ(config.companionPackage, L"com.zorvik.kesto");
    EXPECT_EQ(config.startServerAction, L"com.zorvik.kesto.receiver.START_SERVER");
    EXPECT_EQ(config.homeActivity, L"com.zorvik.kesto/.KestoHomeActivity");
}
