/*
 * Runs real transfers against a fake HTTP server and checks what they leave behind. DownloadTest
 * gives every test its own server holding one 200000-byte file. A test then judges download() by
 * its return code, by the bytes in the caller's stream and by the last request the server
 * recorded. The codes are 0 for a complete file, 1 for a cancel, 2 for a pause and -1 for a
 * failure. The resume tests first write the held bytes into the stream and pass their count as the
 * offset. The tests at the end cover URL splitting and the length probe, which need no stream.
 */
#include "foundation/http/file_download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "support/fake_http/fake_http_server.h"
#include "support/temp_dirs.h"

namespace kesto {
namespace {

using test::FakeHttpServer;
using test::FakeResponse;
using test::PatternString;

// Records what the download reports; answers pause or cancel from the n-th question on.
class RecordingHandler : public IDownloadStatusHandler {
public:
    enum class Ask { Nothing, Pause, Cancel };
    // With fromQuestion at 20 the first nineteen questions get a no, and from the twentieth on the
    // kind named by ask gets a yes.
    explicit RecordingHandler(Ask ask = Ask::Nothing, int fromQuestion = 1) : ask_(ask), from_(fromQuestion) {}

    // The counter rises before ask_ is compared, so pause and cancel questions share one count.
    // With the operands swapped, questions of the other kind would go uncounted and the stop would
    // come later.
    bool IsPauseRequested() override { return ++questions_ >= from_ && ask_ == Ask::Pause; }
    bool IsResumeRequested() override { return false; }
    bool IsCancelRequested() override { return ++questions_ >= from_ && ask_ == Ask::Cancel; }
    void OnDownloadStarted() override {}
    void OnDownloadProgress(std::int64_t total, std::int64_t done, std::int32_t speed) override {
        progress.push_back({total, done, speed});
    }
    void OnDownloadSize(std::int64_t total) override { sizes.push_back(total); }
    void OnDownloadFailed() override {}
    void OnDownloadSuccess() override {}
    void OnDownloadFinished() override {}
    void OnDownloadPause() override {}
    void OnDownloadCancel() override {}

    struct Progress {
        std::int64_t total, done;
        std::int32_t speed;
    };
    // Both lists keep the order of the reports, so front() is the first and back() the last. They
    // have no lock and are read once download() has returned.
    std::vector<std::int64_t> sizes;
    std::vector<Progress> progress;

private:
    Ask ask_;
    int from_;
    int questions_ = 0;
};

// Offsets and limits below are set against this size: 150000 bytes held leave 50000 to come, and a
// limit of kFileSize - 1 is broken by a single byte.
constexpr std::size_t kFileSize = 200000;

// GoogleTest builds a new fixture for each test and each parameter, so a throttle, a stall or
// ignored ranges set in one test do not reach the next. Within a test such a setting stays until
// it is changed, so the loops over cases set theirs again on every pass.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        content = PatternString(0, kFileSize);
        server.file("/file.apk", content);
        // The redirect has a body of its own, which must not reach the caller's stream. The
        // comparisons with content would show it.
        server.route("/moved.apk", FakeResponse{302, {{"Location", "/file.apk"}}, "redirect body"});
    }
    FakeHttpServer server;
    std::string content;
};

struct ResumeCase {
    const char* name;
    std::int64_t offset;
    bool serverIgnoresRanges;
    std::string path;
    // Empty means that the request must carry no Range header at all, as for offset 0.
    std::optional<std::string> rangeSent;
    // The size of the whole file, not of the rest: at offset 1000 a 206 carries 199000 bytes, yet
    // the handler must hear 200000.
    std::int64_t sizeReported;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class ResumeTest : public DownloadTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, EndsWithTheCompleteFile) {
    const ResumeCase& c = GetParam();
    server.setIgnoreRanges(c.serverIgnoresRanges);
    // The caller's stream already holds the first `offset` bytes.
    std::stringstream file;
    // Writing the held bytes also leaves the put position right behind them. A 206 body can go on
    // from there, while a 200 body has to replace them from byte 0.
    file << content.substr(0, static_cast<size_t>(c.offset));
    RecordingHandler handler;

    EXPECT_EQ(download(server.url(c.path), file, &handler, c.offset), 0);
    // With 150000 bytes held and the range ignored, a body appended by mistake would give 350000
    // bytes instead of 200000. EXPECT_TRUE keeps a failure from printing two whole files.
    EXPECT_TRUE(file.str() == content) << "file of " << file.str().size() << " bytes differs";
    // The last request is the one made after any redirect, so the moved cases also show that the
    // Range header is sent again to the new location.
    EXPECT_EQ(server.requests().back().header("Range"), c.rangeSent);
    ASSERT_FALSE(handler.sizes.empty());
    EXPECT_EQ(handler.sizes.back(), c.sizeReported);
    // ASSERT ends the test here if the list is empty, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(handler.progress.empty());
    EXPECT_EQ(handler.progress.front().total, c.sizeReported);
    for (const auto& p : handler.progress) EXPECT_LE(p.done, c.sizeReported);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResumeTest,
    ::testing::Values(ResumeCase{"FromStart", 0, false, "/file.apk", std::nullopt, kFileSize},
                      ResumeCase{"Resumed206", 1000, false, "/file.apk", "bytes=1000-", kFileSize},
                      ResumeCase{"ResumedButServerSends200", 1000, true, "/file.apk", "bytes=1000-", kFileSize},
                      ResumeCase{"ResumedAfterRedirect", 1000, false, "/moved.apk", "bytes=1000-", kFileSize},
                      ResumeCase{"ResumedAfterRedirect200", 150000, true, "/moved.apk", "bytes=150000-", kFileSize}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, FailuresGiveMinusOne) {
    struct Case {
        std::string path;
        std::int64_t offset;
    };
    // The second offset, 200005, lies past the end of the file. In both cases the stream must stay
    // empty, so neither an error body nor the file itself may be written. The null handler shows
    // that a transfer needs none.
    for (const Case& c : {Case{"/missing.apk", 0}, Case{"/file.apk", static_cast<std::int64_t>(kFileSize) + 5}}) {
        std::stringstream file;
        EXPECT_EQ(download(server.url(c.path), file, nullptr, c.offset), -1) << c.path;
        EXPECT_EQ(file.str(), "");
    }
    // The path is otherwise served normally, so the failure can come from the 503 alone.
    server.injectStatus(503);
    std::stringstream file;
    EXPECT_EQ(download(server.url("/file.apk"), file), -1);
}

TEST_F(DownloadTest, PauseAndCancelStopTheTransfer) {
    // The size keeps the transfer running until the twentieth question. A body finished earlier
    // would give 0 instead of the stop code.
    server.file("/large.apk", 50 << 20, test::PatternContent);
    struct Case {
        RecordingHandler::Ask ask;
        int result;
    };
    for (const Case& c : {Case{RecordingHandler::Ask::Pause, 2}, Case{RecordingHandler::Ask::Cancel, 1}}) {
        RecordingHandler handler(c.ask, 20);
        std::stringstream file;
        EXPECT_EQ(download(server.url("/large.apk"), file, &handler), c.result);
        // The partial body stays in the stream, ready for a resume with its length.
        const std::string partial = file.str();
        EXPECT_LT(partial.size(), std::size_t(50) << 20);
        // Where the stop lands depends on timing, so the test checks that the bytes are an
        // unbroken start of the file, whatever their number.
        EXPECT_EQ(partial, PatternString(0, partial.size()));
    }
}

TEST_F(DownloadTest, ExtraHeadersAreSent) {
    HeaderMap headers{{"X-Token", "abc"}, {"Cookie", "sid=1"}};
    std::stringstream file;
    // The headers come fourth here, where the other calls pass the offset, so this goes through
    // another overload.
    ASSERT_EQ(download(server.url("/file.apk"), file, 0, &headers, nullptr), 0);
    EXPECT_EQ(server.requests().back().header("X-Token"), "abc");
    EXPECT_EQ(server.requests().back().header("Cookie"), "sid=1");
}

// A body over the transfer's limit fails it, announced or not; at the limit it is written whole.
TEST_F(DownloadTest, ABodyOverTheLimitFailsTheDownload) {
    // The final false leaves the length out of the answer, so going over the limit can be noticed
    // only by counting the bytes as they arrive. For /file.apk the announced 200000 is already
    // enough to tell.
    server.route("/unannounced.apk", FakeResponse{200, {}, content, false});
    struct Case {
        const char* path;
        std::int64_t limit;
        int result;
    };
    // The limit is inclusive: 200000 bytes pass under a limit of 200000 and fail under 199999.
    for (const Case& c : {Case{"/file.apk", kFileSize, 0}, Case{"/unannounced.apk", kFileSize, 0},
                          Case{"/file.apk", kFileSize - 1, -1}, Case{"/unannounced.apk", kFileSize - 1, -1}}) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.limit));
        std::stringstream file;
        EXPECT_EQ(download(server.url(c.path), file, nullptr, 0, nullptr, {}, c.limit), c.result);
        if (c.result == 0) EXPECT_EQ(file.str(), content);
        else EXPECT_LT(file.str().size(), kFileSize);
    }
}

// The limit is the whole file's: the bytes the caller already holds count, whether the server
// answers the range or sends the whole body again. Over it the transfer fails, says so, and the
// file never runs past the limit.
TEST_F(DownloadTest, TheLimitCountsTheBytesAlreadyHeld) {
    struct Case {
        const char* path;
        bool ignoreRanges;
        std::int64_t limit;
        int result;
    };
    constexpr std::int64_t kHeld = 150000;
    constexpr std::int64_t kWhole = kFileSize;
    // The 50000 bytes still to come would fit under 199999 on their own; only with the 150000 held
    // do they make 200000 and go over. Under kHeld + 10 there is room for ten more bytes, so the
    // stream may end with at most 150010.
    for (const Case& c : {Case{"/file.apk", false, kWhole, 0}, Case{"/file.apk", true, kWhole, 0},
                          Case{"/moved.apk", false, kWhole, 0}, Case{"/file.apk", false, kWhole - 1, -1},
                          Case{"/file.apk", true, kWhole - 1, -1}, Case{"/file.apk", false, kHeld + 10, -1}}) {
        SCOPED_TRACE(std::string(c.path) + (c.ignoreRanges ? " 200 " : " 206 ") + std::to_string(c.limit));
        server.setIgnoreRanges(c.ignoreRanges);
        std::stringstream file;
        file << content.substr(0, kHeld);
        // Starts as true so that the successful cases show that download() clears it.
        bool overLimit = true;
        EXPECT_EQ(download(server.url(c.path), file, nullptr, kHeld, nullptr, {}, c.limit, &overLimit), c.result);
        EXPECT_EQ(overLimit, c.result != 0);
        if (c.result == 0) {
            EXPECT_TRUE(file.str() == content);
        }
        // Holds for failed transfers too: they may leave part of the body behind, but never more
        // than the limit.
        EXPECT_LE(static_cast<std::int64_t>(file.str().size()), c.limit);
    }
}

// A partial answer is appended to the bytes the caller holds only when it is the rest of that
// file: it starts at the byte asked for and names the file's whole size (or no total). Any other
// 206 leaves the caller's bytes as they were and says the range was refused.
TEST_F(DownloadTest, APartialAnswerIsAppendedOnlyWhenItContinuesTheFile) {
    constexpr std::int64_t kHeld = 1000;
    constexpr std::int64_t kWhole = kFileSize;
    struct Case {
        const char* name;
        std::optional<std::string> contentRange;
        std::int64_t bodyFrom, bodySize;  // the bytes of the pattern sent
        // 0 means that the caller does not know the size, so the total in the answer has nothing
        // to be compared with.
        std::int64_t wholeSize;           // what the caller knows of the file
        bool appended;
    };
    // Both ends of a range are inclusive, so the last byte of a 200000-byte file is 199999 and the
    // rest reads 1000-199999.
    const std::string rest = std::to_string(kHeld) + "-" + std::to_string(kWhole - 1);
    // The rows with a wrong start send exactly the bytes their header names, so even a truthful
    // header has to be refused when it does not continue the held bytes. In the row with an empty
    // body no byte ever arrives, so the total of 5000 against the known 200000 has to be caught
    // from the headers.
    const Case cases[] = {
        {"the rest", "bytes " + rest + "/" + std::to_string(kWhole), kHeld, kWhole - kHeld, kWhole, true},
        {"the rest, size unknown to the caller", "bytes " + rest + "/" + std::to_string(kWhole), kHeld, kWhole - kHeld,
         0, true},
        {"the rest of a file of unknown total", "bytes " + rest + "/*", kHeld, kWhole - kHeld, kWhole, true},
        {"from byte 0", "bytes 0-" + std::to_string(kWhole - kHeld - 1) + "/" + std::to_string(kWhole), 0,
         kWhole - kHeld, kWhole, false},
        {"leaving a gap", "bytes 2000-" + std::to_string(kWhole - 1) + "/" + std::to_string(kWhole), 2000,
         kWhole - 2000, kWhole, false},
        {"of a file of another size", "bytes " + rest + "/" + std::to_string(kWhole + 500), kHeld, kWhole - kHeld,
         kWhole, false},
        {"another size, empty body", "bytes " + std::to_string(kHeld) + "-" + std::to_string(kHeld) + "/5000", kHeld,
         0, kWhole, false},
        {"without a Content-Range", std::nullopt, kHeld, kWhole - kHeld, kWhole, false},
        {"with a malformed Content-Range", "bytes 1000-x/200000", kHeld, kWhole - kHeld, kWhole, false},
        {"in another unit", "items " + rest + "/" + std::to_string(kWhole), kHeld, kWhole - kHeld, kWhole, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeResponse answer{206, {}, PatternString(c.bodyFrom, static_cast<std::size_t>(c.bodySize))};
        // A row without a value sends no Content-Range at all, which is a different answer from a
        // malformed one.
        if (c.contentRange) answer.headers.push_back({"Content-Range", *c.contentRange});
        server.route("/part", answer);
        std::stringstream file;
        file << content.substr(0, kHeld);
        bool refused = !c.appended;
        const int result = download(server.url("/part"), file, nullptr, kHeld, nullptr, {}, 0, nullptr, c.wholeSize,
                                    &refused);
        // The request is the same in every row, so the outcome depends on the answer and on the
        // size the caller knows.
        EXPECT_EQ(server.requests().back().header("Range"), "bytes=1000-");
        EXPECT_EQ(result, c.appended ? 0 : -1);
        EXPECT_EQ(refused, !c.appended);
        if (c.appended) {
            EXPECT_TRUE(file.str() == content);
        } else {
            EXPECT_TRUE(file.str() == content.substr(0, kHeld)) << "the stream holds " << file.str().size() << " bytes";
        }
    }
}

// A resume asked on the condition of the validator its held bytes came under: the same file
// appends the rest; a changed file comes whole and is written from byte 0 once the caller emptied
// its output (the transfer fails, nothing written, when it could not). The answer's validator is
// given back either way.
TEST_F(DownloadTest, AConditionalResumeAppendsOnlyToTheSameFile) {
    constexpr std::int64_t kHeld = 1000;
    // As long as content but taken from three bytes further into the pattern, so a check of the
    // size cannot tell the two files apart and the validator has to.
    const std::string changed = PatternString(3, kFileSize);
    struct Case {
        const char* name;
        bool changed;
        bool canStartOver;
        int result;
        bool startedOver;
    };
    const Case cases[] = {{"the same file", false, true, 0, false},
                          {"a changed file", true, true, 0, true},
                          {"a changed file the caller cannot drop its bytes for", true, false, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the first file back, since the case before may have replaced it.
        server.file("/file.apk", content);
        std::ostringstream first;
        // The first download is unconditional and fills check.validator, the value that the resume
        // then presents as ifRange.
        ResumeCheck check;
        ASSERT_EQ(download(server.url("/file.apk"), first, nullptr, 0, nullptr, {}, 0, nullptr, 0, nullptr, &check), 0);
        ASSERT_TRUE(check.validator.has_value());
        ASSERT_FALSE(check.validator->empty());
        // This has to follow the first download, so that the validator in hand belongs to the old
        // file.
        if (c.changed) server.file("/file.apk", changed);

        std::stringstream file;
        file << content.substr(0, kHeld);
        ResumeCheck resume;
        resume.ifRange = *check.validator;
        // A return of true promises that the output is empty and that writing starts at byte 0.
        // str({}) does both, as it drops the text and resets the stream's positions.
        resume.startOver = [&] {
            if (!c.canStartOver) return false;
            file.str({});
            return true;
        };
        bool refused = false;
        const int result =
            download(server.url("/file.apk"), file, nullptr, kHeld, nullptr, {}, 0, nullptr, kFileSize, &refused, &resume);
        EXPECT_EQ(server.requests().back().header("If-Range"), *check.validator);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(resume.startedOver, c.startedOver);
        EXPECT_EQ(refused, c.result != 0);
        // A failure leaves the 1000 held bytes, a changed file stands there whole, and an append
        // completes the first file.
        const std::string expected = c.result != 0 ? content.substr(0, kHeld) : c.changed ? changed : content;
        EXPECT_TRUE(file.str() == expected) << "the stream holds " << file.str().size() << " bytes";
        EXPECT_EQ(resume.validator.has_value(), true);
        EXPECT_EQ(resume.validator != check.validator, c.changed);
    }
}

// A part sent in answer to a conditional resume is of the held bytes' file only when its validator
// is the one the condition named: a server (or a cache before it) that ignores If-Range and sends
// the part of the file it has now is refused, nothing written, and the caller starts over.
TEST_F(DownloadTest, APartUnderAnotherValidatorIsNotAppended) {
    constexpr std::int64_t kHeld = 1000;
    const char* const date = "Tue, 01 Dec 2026 10:00:00 GMT";
    const char* const later = "Wed, 02 Dec 2026 10:00:00 GMT";
    struct Case {
        const char* name;
        std::string ifRange;
        kesto::test::HeaderList validators;  // of the 206 answer
        bool appended;
    };
    // The answer is compared by the kind of validator the condition named, so a date is checked
    // against Last-Modified even when an ETag is present. W/"v1" does not match "v1", because a
    // weak tag does not promise equal bytes. With no validator nothing contradicts the condition,
    // and a fitting Content-Range is enough.
    const Case cases[] = {
        {"the same ETag", "\"v1\"", {{"ETag", "\"v1\""}}, true},
        {"another ETag", "\"v1\"", {{"ETag", "\"v2\""}}, false},
        {"a weak ETag", "\"v1\"", {{"ETag", "W/\"v1\""}}, false},
        {"the same date", date, {{"Last-Modified", date}}, true},
        {"a later date", date, {{"Last-Modified", later}}, false},
        {"a later date under an ETag", date, {{"ETag", "\"v2\""}, {"Last-Modified", later}}, false},
        {"no validator", "\"v1\"", {}, true},
    };
    const std::string rest = std::to_string(kHeld) + "-" + std::to_string(kFileSize - 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes and the Content-Range are right in every row, so the validator alone decides.
        FakeResponse answer{206, c.validators, PatternString(kHeld, kFileSize - kHeld)};
        answer.headers.push_back({"Content-Range", "bytes " + rest + "/" + std::to_string(kFileSize)});
        server.route("/part", answer);
        std::stringstream file;
        file << content.substr(0, kHeld);
        ResumeCheck resume;
        resume.ifRange = c.ifRange;
        resume.startOver = [] { return false; };
        bool refused = false;
        const int result = download(server.url("/part"), file, nullptr, kHeld, nullptr, {}, 0, nullptr, kFileSize,
                                    &refused, &resume);
        EXPECT_EQ(server.requests().back().header("If-Range"), c.ifRange);
        EXPECT_EQ(result, c.appended ? 0 : -1);
        EXPECT_EQ(refused, !c.appended);
        const std::string expected = c.appended ? content : content.substr(0, kHeld);
        EXPECT_TRUE(file.str() == expected) << "the stream holds " << file.str().size() << " bytes";
    }
}

// A range the server cannot satisfy (416: it starts past the end of the file as the server has it)
// shows that the bytes held are not a start of that file: the range is refused, nothing written,
// so that the caller starts over from byte 0.
TEST_F(DownloadTest, ARangePastTheFilesEndIsRefused) {
    std::stringstream file;
    // The stream holds 200004 bytes, four more than the server's file, whose last byte is 199999.
    // The size is passed below as 0, so only the server's 416 can reveal the mismatch.
    file << content << "more";
    bool refused = false;
    const int result = download(server.url("/file.apk"), file, nullptr, kFileSize + 4, nullptr, {}, 0, nullptr, 0, &refused);
    EXPECT_EQ(server.requests().back().header("Range"), "bytes=" + std::to_string(kFileSize + 4) + "-");
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(file.str() == content + "more");
}

TEST(ResponseValidator, IsAStrongETagElseTheLastModifiedDate) {
    const char* const date = "Tue, 01 Dec 2026 10:00:00 GMT";
    EXPECT_EQ(ResponseValidator("\"a1\"", date), "\"a1\"");
    EXPECT_EQ(ResponseValidator("W/\"a1\"", date), date);
    EXPECT_EQ(ResponseValidator("", date), date);
    EXPECT_EQ(ResponseValidator("", ""), "");
    // The validator is sent back as a header value, where a line break would begin a header of its
    // own. Such an ETag counts as none, and without a date the result is empty.
    EXPECT_EQ(ResponseValidator("\"a\r\nX: 1\"", ""), "");
}

TEST_F(DownloadTest, NoLengthMeansNoSizeAndNoProgress) {
    // Without a length there is no total to report, so the handler hears neither a size nor
    // progress, although the body still arrives whole.
    server.route("/nolength", FakeResponse{200, {}, PatternString(0, 5000), false});
    RecordingHandler handler;
    std::stringstream file;
    ASSERT_EQ(download(server.url("/nolength"), file, &handler), 0);
    EXPECT_EQ(file.str(), PatternString(0, 5000));
    EXPECT_TRUE(handler.sizes.empty());
    EXPECT_TRUE(handler.progress.empty());
}

TEST_F(DownloadTest, ProgressIsReportedAtMostAboutOnceASecond) {
    server.setThrottle(100000);  // 200000 bytes in about two seconds
    RecordingHandler handler;
    std::stringstream file;
    ASSERT_EQ(download(server.url("/file.apk"), file, &handler, 0), 0);
    EXPECT_EQ(file.str(), content);
    ASSERT_FALSE(handler.progress.empty());
    // Two seconds at about one report a second give two or three; a report for every piece
    // received would soon pass four.
    EXPECT_LE(handler.progress.size(), 4u);
    for (size_t i = 1; i < handler.progress.size(); ++i) EXPECT_GT(handler.progress[i].done, handler.progress[i - 1].done);
}

// A stream buffer that takes `room` bytes and then refuses, like a full disk.
class FullDiskBuffer : public std::streambuf {
public:
    explicit FullDiskBuffer(std::size_t room) : room_(room) {}
    std::size_t taken = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        // taken never exceeds room_, so the unsigned difference cannot wrap. A count below n is
        // how a stream buffer reports a short write, and std::ostream::write then sets badbit.
        std::streamsize ok = std::min<std::streamsize>(n, static_cast<std::streamsize>(room_ - taken));
        taken += static_cast<std::size_t>(ok);
        return ok;
    }
    int_type overflow(int_type c) override {
        // An eof argument means that there is no character to store, so the call succeeds without
        // using any room.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return taken < room_ ? (++taken, c) : traits_type::eof();
    }

private:
    std::size_t room_;
};

TEST_F(DownloadTest, WriteFailureFailsTheDownload) {
    // There is room for a quarter of the file. The buffer must be filled to its last byte and the
    // transfer must then fail, not end as if complete.
    FullDiskBuffer buffer(50000);
    std::ostream full(&buffer);
    EXPECT_EQ(download(server.url("/file.apk"), full), -1);
    EXPECT_EQ(buffer.taken, 50000u);

    // On Linux this device opens normally and fails each write with a full-disk error. An ofstream
    // buffers its output, so the error can surface later than the write that caused it.
    std::ofstream devFull("/dev/full", std::ios::binary);
    ASSERT_TRUE(devFull.is_open());
    EXPECT_EQ(download(server.url("/file.apk"), devFull), -1);
}

TEST_F(DownloadTest, StalledBodyAborts) {
    // The server sends 1000 bytes and then goes silent for 60 seconds. Ending within 40 shows that
    // the download gave up by itself and did not wait for the server, and the bytes received
    // before the stall stay in the stream.
    server.setStall(1000, std::chrono::seconds(60));
    std::stringstream file;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(download(server.url("/file.apk"), file), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
    EXPECT_EQ(file.str(), content.substr(0, 1000));
}

// ---- length probe ----

TEST(ParseDownloadUrl, SplitsTheFourParts) {
    struct Case {
        std::string url;
        bool ok;
        std::string protocol, host, port, path;
    };
    // Case is kept as written, and a missing port comes back empty, not as a default number. A URL
    // without a path, with another scheme or with an underscore in the host is refused.
    for (const Case& c : {Case{"http://example.com/a/b.apk", true, "http", "example.com", "", "/a/b.apk"},
                          Case{"HTTPS://Example.COM:8443/x?y=1", true, "HTTPS", "Example.COM", "8443", "/x?y=1"},
                          Case{"http://host", false, "-", "-", "-", "-"},
                          Case{"http://host:81", false, "-", "-", "-", "-"},
                          Case{"ftp://host/x", false, "-", "-", "-", "-"},
                          Case{"http://bad_host/x", false, "-", "-", "-", "-"}}) {
        // The dashes show that a refused URL leaves all four outputs untouched.
        std::string protocol = "-", host = "-", port = "-", path = "-";
        EXPECT_EQ(parseDownloadUrl(c.url, protocol, host, port, path), c.ok) << c.url;
        EXPECT_EQ(protocol, c.protocol);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(path, c.path);
    }
}

TEST(GetRemoteFileSize, ReadsTheAnnouncedLength) {
    FakeHttpServer server;
    server.file("/small", PatternString(0, 12345));
    server.file("/huge", 5'000'000'000LL, test::PatternContent);  // beyond 32 bits
    server.route("/moved", FakeResponse{302, {{"Location", "/small"}}, ""});
    server.route("/permanent", FakeResponse{301, {{"Location", "/moved"}}, ""});
    server.route("/loop", FakeResponse{302, {{"Location", "/loop"}}, ""});
    server.route("/missing", FakeResponse{404, {}, "gone"});
    server.route("/nolength", FakeResponse{200, {}, "abc", false});
    struct Case {
        std::string url;
        std::int64_t length;
    };
    // 0 stands for every kind of failure as well as for an unannounced length. The 404 gives 0 and
    // not the 4 bytes of its body, the endless redirect has to be given up, and /permanent reaches
    // its 12345 over two redirects.
    for (const Case& c : {Case{server.url("/small"), 12345}, Case{server.url("/huge"), 5'000'000'000LL},
                          Case{server.url("/moved"), 12345}, Case{server.url("/permanent"), 12345},
                          Case{server.url("/loop"), 0}, Case{server.url("/missing"), 0},
                          Case{server.url("/nolength"), 0}, Case{"http://127.0.0.1:1", 0},
                          Case{"file:///etc/passwd", 0}}) {
        EXPECT_EQ(getRemoteFileSize(c.url), c.length) << c.url;
    }
    HeaderMap headers{{"X-Token", "abc"}};
    EXPECT_EQ(getRemoteFileSize(server.url("/small"), &headers), 12345);
    EXPECT_EQ(server.requests().back().header("X-Token"), "abc");
}

}  // namespace
}  // namespace kesto
