/*
 * Checks the scan service protocol from the inside out: the cipher alone, then the request XML,
 * then the reply parser, and finally ScanApp running all of them against an HTTP server on
 * loopback. A request is built as XML, encrypted behind its IV and posted; the answer is decrypted
 * and parsed into a verdict. The rule that runs through the tests is that a broken step gives a
 * failure and leaves no verdict, so an unusable answer cannot pass for a harmless app. The helpers
 * at the top make replies, sealed bodies and a body with wrong padding, which the parser, cipher
 * and service tests share.
 */
#include "services/virusscan/scan_protocol.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <sstream>
#include <vector>

#include "support/deep_nesting.h"
#include "support/fake_http/fake_http_server.h"

namespace kesto::services {
namespace {

namespace pt = boost::property_tree;

const std::string kKey = "0123456789abcdef";

// Without the retcode the rest of the reply stays complete, so a test can tell that this one
// element is required.
std::string Reply(const std::string& result, bool withRetcode = true) {
    std::string header = withRetcode ? "<retcode>0</retcode>" : "";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><virusscanresp><msgheader>" + header +
           "<rettype>1</rettype><retmsg>ok</retmsg></msgheader><msgbody><applist><app><md5>aa</md5><result>" +
           result + "</result></app></applist></msgbody></virusscanresp>";
}

std::string Sealed(const std::string& plain, const std::string& key = kKey) {
    std::string out;
    // EXPECT is used because the fatal ASSERT form cannot appear in a function that returns a
    // value; after a failure the helper still returns what out holds.
    EXPECT_TRUE(Encrypt(key, plain, out));
    return out;
}

// 16 zero IV bytes and one block that decrypts to zeros: a final pad byte of 0 is never valid.
std::string BadPadding() {
    std::string iv(16, '\0');
    std::string block(16, '\0');
    CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption cipher(reinterpret_cast<const CryptoPP::byte*>(kKey.data()),
                                                         16,
                                                         reinterpret_cast<const CryptoPP::byte*>(iv.data()));
    std::string sealed;
    // With NO_PADDING the filter encrypts exactly the one block; the default would add a valid
    // padding block and defeat the purpose. The source owns the filter and the sink and deletes
    // them, and its true argument pushes all data through during construction, so sealed is
    // complete on the next line.
    CryptoPP::StringSource(
        block, true,
        new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(sealed),
                                                 CryptoPP::StreamTransformationFilter::NO_PADDING));
    // Same layout as the output of Encrypt: the IV first, then the cipher blocks.
    return iv + sealed;
}

TEST(ScanCipher, RoundTripsWithPkcs7PaddingAfterAFreshIv) {
    struct Case {
        std::size_t plainSize;
        std::size_t bodySize;
    };
    // A body is 16 bytes of IV plus the padded text. 15 bytes pad to 16 and give 32; 16 bytes need
    // a whole extra block, so 16 + 32 = 48; 100 bytes pad to 112 and give 128. Even empty text
    // takes one block, so no valid body is shorter than 32 bytes.
    for (const Case& c : std::vector<Case>{{0, 32}, {1, 32}, {15, 32}, {16, 48}, {17, 48}, {100, 128}}) {
        std::string plain(c.plainSize, 'x');
        std::string body = Sealed(plain);
        EXPECT_EQ(body.size(), c.bodySize) << c.plainSize;
        std::string back;
        ASSERT_TRUE(Decrypt(kKey, body, back)) << c.plainSize;
        EXPECT_EQ(back, plain);
    }
}

TEST(ScanCipher, TwoRequestsForTheSameAppDifferInIvAndBody) {
    std::string request = BuildScanRequest({"com.example.a", "A", "00ff"}, {});
    std::string first = Sealed(request);
    std::string second = Sealed(request);
    // The first 16 bytes are the IV, which must be new for each call; with a repeated IV, equal
    // requests would give equal bodies under the same key.
    EXPECT_NE(first.substr(0, 16), second.substr(0, 16));
    EXPECT_NE(first, second);
}

// Decrypt does not clear its output, so a caller that reuses a string has to empty it first.
TEST(ScanCipher, AppendsToWhatTheOutputHolds) {
    std::string out = "keep";
    ASSERT_TRUE(Decrypt(kKey, Sealed("text"), out));
    EXPECT_EQ(out, "keeptext");
}

TEST(ScanCipher, UnusableInputFailsWithoutOutput) {
    struct Case {
        const char* what;
        std::string key;
        std::string body;
    };
    std::string good = Sealed("hello");
    // The sealed "hello" is 32 bytes, so cutting one leaves 31 and a broken last block. The
    // IV-only body has a legal length but no cipher block to take padding from. The last case
    // pairs an intact body with a bad key, so the key alone causes the failure.
    for (const Case& c : std::vector<Case>{{"empty", kKey, ""},
                                           {"shorter than an IV", kKey, std::string(10, 'a')},
                                           {"IV only", kKey, std::string(16, 'a')},
                                           {"not whole blocks", kKey, good.substr(0, good.size() - 1)},
                                           {"bad padding", kKey, BadPadding()},
                                           {"key too short", "short", good}}) {
        std::string out;
        EXPECT_FALSE(Decrypt(c.key, c.body, out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    std::string out;
    EXPECT_FALSE(Encrypt("short", "hello", out));
    EXPECT_TRUE(out.empty());
}

TEST(ScanRequest, CarriesPhoneAndAppInDocumentOrder) {
    // The model and the label contain markup characters and quotes, so they come back unchanged
    // only if the builder escapes them.
    ScanPhoneInfo phone{"Android: 4.4.2", "861234567890123", "Model <X> & Co"};
    ScanAppInfo app{"com.example.game", "\xe6\xb8\xb8\xe6\x88\x8f \"1\"", "d41d8cd98f00b204e9800998ecf8427e"};
    std::istringstream in(BuildScanRequest(app, phone));
    pt::ptree tree;
    pt::read_xml(in, tree);
    const pt::ptree& header = tree.get_child("virusscanreq.msgheader");
    EXPECT_EQ(header.get<std::string>("<xmlattr>.version"), "1.0");
    std::vector<std::pair<std::string, std::string>> fields;
    // The property tree keeps attributes in a child named <xmlattr>, which is skipped here.
    // Children are visited in document order, so comparing the vectors checks the order of the
    // elements as well as their values.
    for (const auto& [name, node] : header)
        if (name != "<xmlattr>") fields.emplace_back(name, node.data());
    std::vector<std::pair<std::string, std::string>> expected{
        {"imei", phone.imei}, {"imsi", ""},         {"osver", phone.osver}, {"model", phone.model},
        {"plugtype", "OLUP"}, {"plugver", "1.0.0"}, {"plugch", "DAWREN"}};
    EXPECT_EQ(fields, expected);
    const pt::ptree& applist = tree.get_child("virusscanreq.msgbody.applist");
    ASSERT_EQ(applist.size(), 1u);
    const pt::ptree& item = applist.get_child("app");
    // The element appname carries the package name, while the label shown to users goes into name.
    EXPECT_EQ(item.get<std::string>("appname"), app.package);
    EXPECT_EQ(item.get<std::string>("md5"), app.md5);
    EXPECT_EQ(item.get<std::string>("name"), app.label);
}

TEST(ScanRequest, UnknownPhoneIsSentEmpty) {
    std::istringstream in(BuildScanRequest({"com.example.a", "A", "00"}, {}));
    pt::ptree tree;
    pt::read_xml(in, tree);
    // get throws when a path does not exist, so this also shows that the elements are present with
    // empty text and not left out.
    for (const char* field : {"imei", "osver", "model"})
        EXPECT_EQ(tree.get<std::string>(std::string("virusscanreq.msgheader.") + field), "") << field;
}

TEST(ScanReply, DeeplyNestedReplyIsNoVerdict) {
    for (const std::size_t depth : test::kDeepNestings) {
        EXPECT_EQ(ParseScanReply(test::DeepXml(depth, "<virusscanresp>", "</virusscanresp>")), std::nullopt);
        EXPECT_EQ(ParseScanReply(test::DeepXml(depth).substr(0, 3 * depth)), std::nullopt);
    }
}

TEST(ScanReply, VerdictOnlyFromACompleteReply) {
    struct Case {
        const char* what;
        std::string reply;
        std::optional<bool> verdict;
    };
    // Cutting one element out of a good reply makes the missing retmsg the single reason for
    // having no verdict.
    std::string noRetmsg = Reply("1");
    noRetmsg.erase(noRetmsg.find("<retmsg>"), std::string("<retmsg>ok</retmsg>").size());
    // Any readable number other than 1 tried here means not malicious, so 2 gives false. Text such
    // as "yes" gives nullopt, which keeps "no answer" apart from "harmless".
    for (const Case& c :
         std::vector<Case>{{"result 1", Reply("1"), true},
                           {"result 0", Reply("0"), false},
                           {"result 2", Reply("2"), false},
                           {"empty", "", std::nullopt},
                           {"not xml", "scan service busy", std::nullopt},
                           {"no retcode", Reply("1", false), std::nullopt},
                           {"no retmsg", noRetmsg, std::nullopt},
                           {"result not a number", Reply("yes"), std::nullopt},
                           {"other root", "<other><result>1</result></other>", std::nullopt}}) {
        EXPECT_EQ(ParseScanReply(c.reply), c.verdict) << c.what;
    }
}

// A scan service on loopback that reads the request with the shared key and answers per case.
class ScanServiceTest : public ::testing::Test {
protected:
    // The callback is stored in the route and runs when a request arrives, so whatever it captures
    // by reference must live until Scan returns. The tests call this again for each case to
    // replace the answer.
    void Answer(std::function<std::string(const std::string& plainRequest)> body, int status = 200) {
        server_.route(kScanServicePath, [this, body, status](const test::RecordedRequest& request) {
            std::string plain;
            // The outcome is stored instead of asserted here, so the test body can check it after
            // the scan. Both fields describe the latest request, and plain starts empty because
            // Decrypt appends.
            decrypted_ = Decrypt(kKey, request.body, plain);
            requestText_ = plain;
            return test::FakeResponse{status, {}, body(plain)};
        });
    }
    bool Scan(bool& malicious) {
        return ScanApp({server_.url(""), kKey}, {"Android: 4.4", "86", "M1"},
                       {"com.example.bad", "Bad", "abc"}, malicious);
    }

    test::FakeHttpServer server_;
    bool decrypted_ = false;
    std::string requestText_;
};

TEST_F(ScanServiceTest, ServiceVerdictReachesTheCaller) {
    const std::pair<std::string, bool> cases[] = {{"1", true}, {"0", false}};
    for (const auto& c : cases) {
        Answer([&c](const std::string&) { return Sealed(Reply(c.first)); });
        // Starts as the opposite of the expected verdict, so a scan that returns true without
        // setting it is caught.
        bool malicious = !c.second;
        ASSERT_TRUE(Scan(malicious)) << c.first;
        EXPECT_EQ(malicious, c.second) << c.first;
    }
    // Two scans make exactly two requests, so a verdict takes one round trip. The last request is
    // then examined for what was sent.
    ASSERT_EQ(server_.requestCount(), 2u);
    test::RecordedRequest request = server_.requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("QELD-Plug"), "T0xVUDtEQVdSRU47AA==");
    EXPECT_TRUE(decrypted_);
    EXPECT_NE(requestText_.find("<appname>com.example.bad</appname>"), std::string::npos);
}

TEST_F(ScanServiceTest, UnusableAnswersAreFailuresNotVerdicts) {
    struct Case {
        const char* what;
        int status;
        std::string body;
    };
    // The cases fail at successive stages: HTTP status, decryption, then parsing. The 500 answer
    // carries a readable verdict of 1, so using its body would turn malicious to true. Sealed("")
    // decrypts correctly to empty text and is turned down only by the parser.
    for (const Case& c : std::vector<Case>{{"http 500", 500, Sealed(Reply("1"))},
                                           {"empty body", 200, ""},
                                           {"shorter than an IV", 200, "0123456789"},
                                           {"IV only", 200, std::string(16, 'v')},
                                           {"other key", 200, Sealed(Reply("0"), "fedcba9876543210")},
                                           {"bad padding", 200, BadPadding()},
                                           {"decrypts to nothing", 200, Sealed("")},
                                           {"decrypts to no xml", 200, Sealed("busy")},
                                           {"no retcode", 200, Sealed(Reply("0", false))}}) {
        Answer([&](const std::string&) { return c.body; }, c.status);
        bool malicious = false;
        EXPECT_FALSE(Scan(malicious)) << c.what;
        EXPECT_FALSE(malicious) << c.what;
    }
}

TEST(ScanServiceUnreachable, TransferFailureIsAFailure) {
    std::string address;
    {
        // The server lives just long enough to hand out its address. Once the block ends it no
        // longer listens there, so the transfer itself fails.
        test::FakeHttpServer gone;
        address = gone.url("");
    }
    bool malicious = false;
    EXPECT_FALSE(ScanApp({address, kKey}, {}, {"com.example.a", "A", "00"}, malicious));
    EXPECT_FALSE(malicious);
}

}  // namespace
}  // namespace kesto::services
