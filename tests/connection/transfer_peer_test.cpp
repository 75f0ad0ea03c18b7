// Large-file push and pull against the simulated phone.

#include <Poco/DigestEngine.h>
#include <Poco/SHA2Engine.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "connection/socket/large_file_transfer.h"
#include "connection/socket/phone_info.h"
#include "link_fixture.h"
#include "platform/os/encoding.h"
#include "support/temp_dirs.h"

using namespace kesto::connection;
using kesto::phonesim::LinkPacket;
using kesto::phonesim::LinkScript;
using kesto::phonesim::PhoneModel;

namespace {

// The manager takes local paths as wide strings, while the tests build them as filesystem paths.
std::wstring W(const std::filesystem::path& p) { return kesto::platform::WideFromPath(p); }

std::string Sha256OfFile(const std::filesystem::path& path) {
    Poco::SHA2Engine sha(Poco::SHA2Engine::SHA_256);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    // The last, shorter block makes read() fail although it delivered bytes, so gcount() keeps the
    // loop going for that tail. The read after it delivers nothing and ends the loop. A file of
    // exactly 100 MiB gives 100 full blocks and then a count of 0.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        sha.update(buffer.data(), static_cast<unsigned>(in.gcount()));
    return Poco::DigestEngine::digestToHex(sha.digest());
}

// Hashes the expected content one mebibyte at a time, so a large file is never held in memory
// whole. This relies on a generated piece being equal to the same range of the whole, which the
// GeneratedFile test checks.
std::string Sha256OfGenerated(uint64_t size, uint32_t seed) {
    Poco::SHA2Engine sha(Poco::SHA2Engine::SHA_256);
    for (uint64_t at = 0; at < size; at += 1 << 20) {
        const std::string part = PhoneModel::GeneratedBytes(at, std::min<uint64_t>(1 << 20, size - at), seed);
        sha.update(part.data(), static_cast<unsigned>(part.size()));
    }
    return Poco::DigestEngine::digestToHex(sha.digest());
}

// Metadata of one pull piece as the phone would send it. The two paths are fixed and need not
// match the request, and errorCode is always 0, so a case for a phone error has to write its own
// metadata.
std::string MetaOf(uint64_t position, uint64_t length, uint64_t total) {
    return "{\"rfile\":\"/sdcard/x\",\"lfile\":\"/tmp/x\",\"position\":" + std::to_string(position) +
           ",\"length\":" + std::to_string(length) + ",\"total\":" + std::to_string(total) +
           ",\"errorCode\":0}";
}

}  // namespace

using TransferPeer = kesto::test::LinkTest;

TEST_F(TransferPeer, PushSendsChunksAtTheirPositions) {
    kesto::test::TempDir dir;
    const auto local = dir / "song.mp3";
    const std::string bytes = PhoneModel::GeneratedBytes(0, 1200000, 3);
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the push opens the file.
    std::ofstream(local, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    kesto::test::RecordingTransferListener listener;
    SyncFileUploadHandler handler(&listener, 512000);
    // The call returns only when the transfer is over, so the result, the events and the phone's
    // copy can be checked right after it without waiting.
    manager->PushFile(L"/sdcard/Music/song.mp3", W(local), &handler);

    EXPECT_EQ(handler.GetErrorCode(), 0);
    EXPECT_EQ(listener.Events(), (std::vector<std::string>{"started", "succeeded", "finished:0"}));
    const auto pushed = model.Pushed("/sdcard/Music/song.mp3");
    ASSERT_TRUE(pushed.has_value());
    // Position, length and total of each chunk. With chunks of 512000 bytes, 1200000 bytes make
    // two full chunks and a rest of 176000 that starts at 1024000; the total is repeated in all
    // three.
    const std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> expected = {
        {0, 512000, 1200000}, {512000, 512000, 1200000}, {1024000, 176000, 1200000}};
    std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> chunks;
    for (const auto& c : pushed->chunks) chunks.emplace_back(c.position, c.length, c.total);
    EXPECT_EQ(chunks, expected);
    // Compared inside EXPECT_TRUE so that a mismatch does not print more than a megabyte of binary
    // data.
    EXPECT_TRUE(pushed->data == bytes);
    EXPECT_EQ(server->PrivateConnections(), 1u);
}

TEST_F(TransferPeer, PushOutcomesTable) {
    kesto::test::TempDir dir;
    // Creates a file of zero bytes. The file absent.bin of the first case is deliberately not
    // created.
    std::ofstream(dir / "empty.bin").close();
    std::ofstream(dir / "small.bin") << "0123456789";
    struct Case {
        const char* name;
        std::string file;
        LinkScript script;
        int code;
        size_t connections;
        size_t chunks;
    };
    LinkScript closing;
    closing.closeAfterPushChunks = 1;
    LinkScript normal;
    // A missing PC file is found before connecting, so it costs no connection. An empty file does
    // connect and succeeds without sending a chunk.
    std::vector<Case> cases = {
        {"missing PC file", "absent.bin", normal, ERR_PUSH_FILE_MISSING, 0, 0},
        {"empty file", "empty.bin", normal, ERR_NONE, 1, 0},
        {"phone closes mid-transfer", "small.bin", closing, ERR_CONNECTION, 1, 1},
    };
    for (const auto& c : cases) {
        server->SetScript(c.script);
        // The server and its counter live through the whole table, so each case counts from its
        // own starting value.
        const uint64_t before = server->AcceptedConnections();
        kesto::test::RecordingTransferListener listener;
        // Chunks of 4 bytes split the ten bytes of small.bin into 4, 4 and 2. A phone that closes
        // after one chunk therefore leaves the transfer unfinished.
        SyncFileUploadHandler handler(&listener, 4);
        manager->PushFile(L"/sdcard/" + W(c.file), W(dir / c.file), &handler);
        EXPECT_EQ(handler.GetErrorCode(), c.code) << c.name;
        EXPECT_TRUE(Eventually([&] { return server->AcceptedConnections() - before == c.connections; }))
            << c.name;
        const auto pushed = model.Pushed("/sdcard/" + c.file);
        // The phone may have no record of a file for which nothing was sent; that counts as zero
        // chunks.
        EXPECT_EQ(pushed ? pushed->chunks.size() : 0u, c.chunks) << c.name;
        // Only the last event is compared, because the cases differ in what comes before it. The
        // finish is reported with the error code even when the file was missing and no connection
        // was made.
        EXPECT_EQ(listener.Events().back(), "finished:" + std::to_string(c.code)) << c.name;
    }
}

TEST_F(TransferPeer, HundredMegabytePullArrivesAtTheCallersPathOnly) {
    kesto::test::TempDir dir;
    constexpr uint64_t kSize = 100ull * 1024 * 1024;
    model.AddGeneratedFile("/sdcard/DCIM/video.mp4", kSize, 42);
    LinkScript script;
    const auto elsewhere = dir / "elsewhere" / "evil.bin";
    // The phone echoes a local path other than the one requested. The PC must write to the path
    // its caller gave, so the checks at the end want neither this file nor its folder to exist.
    script.pullEchoLfile = elsewhere.string();
    server->SetScript(script);

    // Neither "new" nor "folder" exists yet, so the pull also has to create the folders above its
    // target.
    const auto target = dir / "new" / "folder" / "video.mp4";
    kesto::test::RecordingTransferListener listener;
    {
        // The inner block destroys the handler before the file is measured and hashed, so the
        // checks see what is left once the handler is gone.
        SyncFileDownloadHandler handler(&listener);
        manager->PullFile(L"/sdcard/DCIM/video.mp4", W(target), &handler);
        EXPECT_EQ(handler.GetErrorCode(), 0);
    }
    EXPECT_EQ(listener.Events(), (std::vector<std::string>{"started", "succeeded", "finished:0"}));
    EXPECT_EQ(listener.lastProgress, kSize);
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(std::filesystem::file_size(target), kSize);
    // Both sides are hashed in blocks, so comparing 100 MiB needs only small buffers.
    EXPECT_EQ(Sha256OfFile(target), Sha256OfGenerated(kSize, 42));
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    EXPECT_FALSE(std::filesystem::exists(elsewhere.parent_path()));
}

// As the transfer benchmark verifies its runs: the phone keeps what was pushed, and the pulled
// file is compared with what the phone generates.
TEST_F(TransferPeer, TwentyMebibytePushAndPullAreByteIdentical) {
    kesto::test::TempDir dir;
    constexpr uint64_t kSize = 20ull * 1024 * 1024;
    const std::string bytes = PhoneModel::GeneratedBytes(0, kSize, 9);
    std::ofstream(dir / "up.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(kSize));
    // Has to be set before the push, since the pushed bytes are compared in full below.
    model.SetKeepPushedData(true);
    // The listener is optional: with a null one the result is still available through
    // GetErrorCode().
    SyncFileUploadHandler push(nullptr, 512000);
    manager->PushFile(L"/sdcard/up.bin", W(dir / "up.bin"), &push);
    EXPECT_EQ(push.GetErrorCode(), 0);
    const auto pushed = model.Pushed("/sdcard/up.bin");
    ASSERT_TRUE(pushed.has_value());
    EXPECT_TRUE(pushed->data == bytes);

    // Same size and seed as the bytes pushed above, so one string serves as the expected content
    // in both directions.
    model.AddGeneratedFile("/sdcard/down.bin", kSize, 9);
    {
        SyncFileDownloadHandler pull(nullptr);
        manager->PullFile(L"/sdcard/down.bin", W(dir / "down.bin"), &pull);
        EXPECT_EQ(pull.GetErrorCode(), 0);
    }
    std::ifstream in(dir / "down.bin", std::ios::binary);
    const std::string pulled((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(pulled == bytes);
}

// Generated files are made a word at a time: any piece equals the same bytes of the whole.
TEST(GeneratedFile, PiecesMatchTheWholeAtAnyOffset) {
    const std::string whole = PhoneModel::GeneratedBytes(0, 4096, 5);
    // The offsets are chosen around the eight-byte word: {7, 1} is the last byte of the first
    // word, {8, 8} is exactly the second word, {3, 16} begins and ends inside a word, and {4095,
    // 1} is the last byte of the whole.
    const std::pair<uint64_t, uint64_t> pieces[] = {{0, 1}, {1, 7}, {3, 16}, {7, 1}, {8, 8}, {13, 2000}, {4095, 1}};
    for (const auto& [offset, length] : pieces)
        EXPECT_EQ(PhoneModel::GeneratedBytes(offset, length, 5), whole.substr(offset, length)) << offset;
    // The bytes are those of the documented word sequence, low byte first.
    uint64_t word = 1 * 0x9E3779B97F4A7C15ull + 5;
    word ^= word >> 29;
    word *= 0xBF58476D1CE4E5B9ull;
    word ^= word >> 32;
    EXPECT_EQ(static_cast<uint8_t>(whole[0]), static_cast<uint8_t>(word));
    // With the low byte first, the top byte of the first word is at index 7. The casts make both
    // sides unsigned, as char may be signed and would compare differently from 0x80 upwards.
    EXPECT_EQ(static_cast<uint8_t>(whole[7]), static_cast<uint8_t>(word >> 56));
}

TEST_F(TransferPeer, PullFaultsTable) {
    using Replies = std::vector<LinkPacket>;
    struct Case {
        const char* name;
        Replies replies;  // the phone's pieces, then it closes
        int code;
        bool fileKept;
        std::string content;
    };
    // Builds one reply piece. The length normally follows from the bytes, with UINT64_MAX standing
    // for "not given"; passing one makes the metadata disagree with the content, as in piece(0,
    // "abc", 10, 10), which announces 10 bytes and carries 3.
    auto piece = [](uint64_t position, std::string bytes, uint64_t total, uint64_t length = UINT64_MAX) {
        const uint64_t len = length == UINT64_MAX ? bytes.size() : length;
        return LinkPacket{0x50, 0x170, 0x1000, 1, MetaOf(position, len, total), std::move(bytes)};
    };
    // Each piece must start where the one before ended: after the six bytes of "hello " position 6
    // is accepted and 7 is a gap. A total of 5000000000 is above 4 GiB (4294967296) and fails with
    // ERR_EXCEPTION, unlike the other faults. An empty file is a success and leaves an empty file
    // behind, while every failure leaves none.
    const std::vector<Case> cases = {
        {"empty file", {piece(0, "", 0)}, ERR_NONE, true, ""},
        {"two pieces", {piece(0, "hello ", 11), piece(6, "world", 11)}, ERR_NONE, true, "hello world"},
        {"gap between pieces", {piece(0, "hello ", 11), piece(7, "orld", 11)}, ERR_CONNECTION, false, ""},
        {"first piece not at 0", {piece(6, "world", 11)}, ERR_CONNECTION, false, ""},
        {"length beyond the bytes sent", {piece(0, "abc", 10, 10)}, ERR_CONNECTION, false, ""},
        {"4 GiB or more", {piece(0, "abc", 5000000000ull)}, ERR_EXCEPTION, false, ""},
        {"phone reports an error",
         {LinkPacket{0x50, 0x170, 0x1000, 1, R"({"errorCode":3,"position":0,"length":0,"total":0})", ""}},
         ERR_CONNECTION,
         false,
         ""},
        {"closed mid-transfer", {piece(0, "hello ", 11)}, ERR_CONNECTION, false, ""},
    };
    for (const auto& c : cases) {
        // The hook answers in place of the phone model, so the requested file does not have to
        // exist there and the pieces go out exactly as the case lists them.
        server->SetRequestHook(
            [&](const kesto::phonesim::ReceivedPacket&) -> std::optional<Replies> { return c.replies; });
        LinkScript script;
        // The close is what ends the case where only 6 of 11 bytes arrive. Without it the PC would
        // go on waiting for the rest.
        script.closeAfterReply = true;
        server->SetScript(script);
        kesto::test::TempDir dir;
        const auto target = dir / "pulled.bin";
        kesto::test::RecordingTransferListener listener;
        {
            SyncFileDownloadHandler handler(&listener);
            manager->PullFile(L"/sdcard/x", W(target), &handler);
            EXPECT_EQ(handler.GetErrorCode(), c.code) << c.name;
        }
        // Looked at only after the handler is destroyed, so a partial file that was still there
        // during the transfer does not decide the result.
        EXPECT_EQ(std::filesystem::exists(target), c.fileKept) << c.name;
        if (c.fileKept) {
            std::ifstream in(target, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content) << c.name;
        }
    }
}

TEST_F(TransferPeer, PausedPullWaitsAndResumes) {
    model.AddFile("/sdcard/a.txt", std::string(4000, 'a'));
    LinkScript script;
    // The 4000 bytes arrive in four pieces of 1000, so the transfer has several steps at which a
    // pause can take hold.
    script.pullPieceBytes = 1000;
    script.replyDelay = std::chrono::milliseconds(30);
    server->SetScript(script);
    kesto::test::TempDir dir;
    kesto::test::RecordingTransferListener listener;
    SyncFileDownloadHandler handler(&listener);
    // Paused before the transfer starts, so the pause is certain to be met and does not depend on
    // timing. The start is still reported first, which puts "paused" at index 1.
    handler.Pause();
    // The pull blocks this thread while it is paused, so the resume has to come from another one.
    // That thread uses the handler by reference and is joined before the handler goes out of
    // scope.
    std::thread resumer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        handler.Resume();
    });
    manager->PullFile(L"/sdcard/a.txt", W(dir / "a.txt"), &handler);
    resumer.join();
    EXPECT_EQ(handler.GetErrorCode(), 0);
    const auto events = listener.Events();
    // Guards the indexing below. Five events are the least possible here: started, paused, resumed
    // and the two that end a successful transfer.
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events[1], "paused");
    EXPECT_EQ(events[2], "resumed");
    EXPECT_EQ(std::filesystem::file_size(dir / "a.txt"), 4000u);
}

TEST_F(TransferPeer, CancelledPushStopsAfterTheChunkInFlight) {
    kesto::test::TempDir dir;
    std::ofstream(dir / "z.bin", std::ios::binary) << std::string(10000, 'z');
    // The user cancels while the first chunk is on its way.
    class CancelOnFirstAck : public SyncFileUploadHandler {
    public:
        using SyncFileUploadHandler::SyncFileUploadHandler;
        void Process(int32_t c, int32_t s, int32_t m, int32_t v, std::string meta,
                     const std::string& content) override {
            // The flag is set before the base class handles the reply, so the handler meets the
            // cancellation exactly where it would otherwise send the next chunk.
            SetCanceled(true);
            SyncFileUploadHandler::Process(c, s, m, v, std::move(meta), content);
        }
    };
    struct Case {
        const char* name;
        bool cancelBeforeStart;
        // An upper bound, not an exact count: one chunk may still go out even when the
        // cancellation came before the start. A full push would take ten chunks of 1000 bytes.
        size_t maxChunks;
    };
    for (const Case& c :
         {Case{"cancelled before the start", true, 1}, Case{"cancelled on the first ack", false, 1}}) {
        kesto::test::RecordingTransferListener listener;
        CancelOnFirstAck handler(&listener, 1000);
        if (c.cancelBeforeStart) handler.SetCanceled(true);
        manager->PushFile(L"/sdcard/z.bin", W(dir / "z.bin"), &handler);
        EXPECT_EQ(handler.GetErrorCode(), ERR_CANCELED) << c.name;
        // A cancellation has an event of its own and is reported neither as success nor as
        // failure; the finish still follows and carries the error code.
        EXPECT_EQ(listener.Events(), (std::vector<std::string>{"started", "canceled", "finished:3"}))
            << c.name;
        const auto pushed = model.Pushed("/sdcard/z.bin");
        EXPECT_LE(pushed ? pushed->chunks.size() : 0u, c.maxChunks) << c.name;
    }
}

TEST_F(TransferPeer, BadReplyFramesFailTheRequestAtOnce) {
    struct Case {
        const char* name;
        std::string raw;
    };
    // The sizes are given explicitly because some of these replies contain zero bytes, at which a
    // string built from the bare literal would end.
    const std::vector<Case> cases = {
        {"length above the limit", std::string("\x03\x07\xFF\xFF\xFF\xFF\x0F", 7)},
        {"marks other than 3 and 7", std::string("\x05\x05\x05\x05", 4)},
        // 3 and 7 in six bytes each: a header that never completes within seven bytes is bad at
        // once, not a reason to buffer what follows.
        {"marks in long forms",
         std::string("\x83\x80\x80\x80\x80\x00\x87\x80\x80\x80\x80\x00\x01", 13) + std::string(1 << 20, 'r')},
        {"length beyond 32 bits", std::string("\x03\x07\x81\x80\x80\x80\x10\x08", 8)},
    };
    for (const auto& c : cases) {
        LinkScript script;
        script.rawPrivateReply = c.raw;
        server->SetScript(script);
        kesto::test::TempDir dir;
        kesto::test::RecordingTransferListener listener;
        // The error code alone cannot tell a header refused at once from a wait that ended in a
        // timeout, so the time taken is checked too.
        const auto start = std::chrono::steady_clock::now();
        {
            SyncFileDownloadHandler handler(&listener);
            manager->PullFile(L"/sdcard/x", W(dir / "x"), &handler);
            EXPECT_EQ(handler.GetErrorCode(), ERR_CONNECTION) << c.name;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "x")) << c.name;
    }
}

// The phone serves each transfer on a connection of its own: transfers one after another and
// several at once are all answered, whatever thread served the one before.
TEST_F(TransferPeer, TransfersInARowAndAtOnceAreAllServed) {
    kesto::test::TempDir dir;
    // Smaller than the chunk size of 512000, so each push is a single chunk and most of the work
    // lies in setting up and ending connections.
    const std::string bytes = PhoneModel::GeneratedBytes(0, 70000, 5);
    std::ofstream(dir / "a.bin", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    constexpr int kWorkers = 4;
    constexpr int kInARow = 20;
    // Sized before the threads start, and each worker changes only its own element, so no lock is
    // needed. The counts are read after all workers have been joined.
    std::vector<int> failures(kWorkers, 0);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        // The worker number is captured by value because the loop changes it while the threads are
        // running; everything else is shared by reference.
        workers.emplace_back([&, w] {
            for (int i = 0; i < kInARow; ++i) {
                SyncFileUploadHandler handler(nullptr, 512000);
                const std::wstring target = L"/sdcard/" + std::to_wstring(w) + L"_" + std::to_wstring(i);
                manager->PushFile(target, W(dir / "a.bin"), &handler);
                if (handler.GetErrorCode() != 0) ++failures[w];
            }
        });
    }
    for (auto& t : workers) t.join();
    EXPECT_EQ(failures, std::vector<int>(kWorkers, 0));
    // Four workers with 20 transfers each make 80 connections, so none is reused or opened twice.
    EXPECT_EQ(server->PrivateConnections(), static_cast<size_t>(kWorkers * kInARow));
    for (int w = 0; w < kWorkers; ++w) {
        // Looks at the last file of each worker, for example "2_19"; failures in the earlier
        // rounds already show in the counts above.
        const auto pushed = model.Pushed("/sdcard/" + std::to_string(w) + "_" + std::to_string(kInARow - 1));
        ASSERT_TRUE(pushed.has_value());
        EXPECT_EQ(pushed->bytes, bytes.size());
    }
}

// The link is shut down (the program's close) while the phone holds a private request silent: the
// request fails at once instead of at the phone's deadline, and one started after the shutdown fails
// without connecting.
TEST_F(TransferPeer, ShutdownFailsEveryPrivateRequestAtOnce) {
    enum class Kind { Request, Push, Pull };
    struct Case {
        const char* name;
        Kind kind;
        bool inFlight;  // false: started after the shutdown
    };
    const std::vector<Case> cases = {
        {"request in flight", Kind::Request, true}, {"push in flight", Kind::Push, true},
        {"pull in flight", Kind::Pull, true},       {"request after", Kind::Request, false},
        {"push after", Kind::Push, false},          {"pull after", Kind::Pull, false},
    };
    kesto::test::TempDir dir;
    std::ofstream(dir / "small.bin") << "0123456789";
    using Clock = std::chrono::steady_clock;
    for (const auto& c : cases) {
        auto settings = kesto::test::FastLinkSettings();
        settings.requestIdleTimeout = std::chrono::seconds(60);  // the program's: never reached here
        // A manager that was shut down refuses further requests, so every case needs a new one.
        MakeManager(settings);
        server->SetRequestHook([](const kesto::phonesim::ReceivedPacket&) -> std::optional<std::vector<LinkPacket>> {
            return std::vector<LinkPacket>{};  // the phone takes every request and never answers
        });
        // The server goes on counting across the cases, so both values are taken here as starting
        // points for this one.
        const size_t received = server->Received().size();
        const uint64_t accepted = server->AcceptedConnections();
        if (!c.inFlight) manager->Shutdown();
        kesto::test::RecordingTransferListener listener;
        PhoneInfoProcessor request(nullptr);
        SyncFileUploadHandler push(&listener, 4);
        SyncFileDownloadHandler pull(&listener);
        // The casts give the three branches a common type, without which the conditional
        // expression would not compile. The pointer lets the checks below treat all kinds alike.
        IProcessorHandler* handler = c.kind == Kind::Request ? static_cast<IProcessorHandler*>(&request)
                                     : c.kind == Kind::Push  ? static_cast<IProcessorHandler*>(&push)
                                                             : static_cast<IProcessorHandler*>(&pull);
        std::atomic<bool> ended{false};
        Clock::time_point endedAt;
        std::thread caller([&] {
            const CCapGetPhoneInfoCommand command;
            if (c.kind == Kind::Request) manager->DoRequest(&command, &request);
            if (c.kind == Kind::Push) manager->PushFile(L"/sdcard/small.bin", W(dir / "small.bin"), &push);
            if (c.kind == Kind::Pull) manager->PullFile(L"/sdcard/x", W(dir / "pulled.bin"), &pull);
            // The time is stored before the flag is raised, and the main thread reads it only
            // after the join, so it needs no atomic of its own.
            endedAt = Clock::now();
            ended.store(true);
        });
        // For cases started after the shutdown, time is measured from here. The caller may already
        // have ended by then, which gives a negative difference and still meets the limit.
        auto shutAt = Clock::now();
        if (c.inFlight) {
            // Waits until the phone has received a new packet, so the shutdown really meets a
            // request in flight. The check after it makes sure that the request has not already
            // ended by itself.
            EXPECT_TRUE(server->WaitForReceived([&](const auto& all) { return all.size() > received; },
                                                std::chrono::seconds(10)))
                << c.name;
            EXPECT_FALSE(ended.load()) << c.name;
            shutAt = Clock::now();
            manager->Shutdown();
        }
        // Bounded: the caller is joined even when the shutdown did not end the request.
        const bool endedSoon = Eventually([&] { return ended.load(); }, std::chrono::seconds(2));
        // The way out for a failed case: cancelling lets the caller return, so the join does not
        // hang until the idle timeout of 60 seconds.
        if (!endedSoon) handler->SetCanceled(true);
        caller.join();
        EXPECT_TRUE(endedSoon) << c.name << ": the request outlived the shutdown";
        if (endedSoon) EXPECT_LT(endedAt - shutAt, std::chrono::milliseconds(500)) << c.name;
        EXPECT_NE(handler->GetErrorCode(), ERR_NONE) << c.name;
        // A shutdown must not look like a cancellation by the user. This also keeps the fallback
        // cancellation above from passing for the expected failure.
        EXPECT_NE(handler->GetErrorCode(), ERR_CANCELED) << c.name;
        if (!c.inFlight) EXPECT_EQ(server->AcceptedConnections(), accepted) << c.name << ": it connected";
        EXPECT_FALSE(std::filesystem::exists(dir / "pulled.bin")) << c.name;
    }
}
