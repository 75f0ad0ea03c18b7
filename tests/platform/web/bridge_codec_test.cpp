// Rules of the page bridge and the local scheme that need no display: value lists and their
// tagged form, origins, load-error codes, addresses of local pages and files they may serve.

#include "platform/web/internal/bridge_codec.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <fstream>

#include "platform/web/runtime.h"
#include "support/sanitizer_build.h"
#include "support/temp_dirs.h"

namespace {

using namespace kesto::web::internal;
namespace fs = std::filesystem;

// JavaScriptCore's virtual machine, not instrumented, faults when a context is dropped under
// ThreadSanitizer; the decoder itself runs on one thread.
#ifdef KESTO_THREAD_SANITIZER
#define SKIP_UNDER_THREAD_SANITIZER() GTEST_SKIP() << "JavaScriptCore faults under ThreadSanitizer"
#else
// An empty statement, so that the call with its semicolon stays valid where the tests do run.
#define SKIP_UNDER_THREAD_SANITIZER() static_cast<void>(0)
#endif

// Decodes a JavaScript expression as the program would receive it from a page.
bool DecodeScript(const char* script, CefListValue& list) {
    JSCContext* context = jsc_context_new();
    // The length of -1 means that the script ends at its null character.
    JSCValue* value = jsc_context_evaluate(context, script, -1);
    const bool ok = DecodeTaggedList(value, list);
    // Both references belong to this function. Decoding is finished before they are dropped, so
    // the list must hold its own copies of the values.
    g_object_unref(value);
    g_object_unref(context);
    return ok;
}

TEST(ListValueTest, ItemsKeepTheirTypesAndReadersAnswerDefaultsForOthers) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    CefRefPtr<CefListValue> inner = CefListValue::Create();
    inner->SetInt(0, 3);
    list->SetInt(0, 1);
    list->SetDouble(1, 2.5);
    list->SetBool(2, true);
    list->SetString(3, "s");
    list->SetList(4, inner);
    list->SetNull(5);
    EXPECT_EQ(list->GetSize(), 6u);
    const cef_value_type_t expected[] = {VTYPE_INT, VTYPE_DOUBLE, VTYPE_BOOL, VTYPE_STRING, VTYPE_LIST, VTYPE_NULL};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(list->GetType(i), expected[i]) << i;
    // Index 6 is one past the end and gives the invalid type, not an error.
    EXPECT_EQ(list->GetType(6), VTYPE_INVALID);
    // Reading an item as another type gives that type's default, with no conversion: the int 1 is
    // not turned into "1".
    EXPECT_EQ(list->GetString(0).ToString(), "");
    EXPECT_EQ(list->GetInt(3), 0);
    EXPECT_FALSE(list->SetList(7, list));  // a list cannot hold itself
    CefRefPtr<CefListValue> copy = list->Copy();
    // Changed after the copy was made; a copy that shared the inner list would now read 99.
    inner->SetInt(0, 99);
    EXPECT_EQ(copy->GetList(4)->GetInt(0), 3);  // deep copy
    EXPECT_EQ(CefString(L"刷新").ToString(), "刷新");
    EXPECT_EQ(CefString("刷新").ToWString(), L"刷新");
}

TEST(TaggedValuesTest, EncodingKeepsIntDoubleNullAndEscapesText) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    CefRefPtr<CefListValue> inner = CefListValue::Create();
    inner->SetInt(0, 3);
    inner->SetNull(1);
    list->SetInt(0, 1);
    list->SetDouble(1, 2.5);
    list->SetBool(2, false);
    list->SetString(3, "a\"b\\c</script>\n");
    list->SetList(4, inner);
    // JSON has no number for NaN or the infinities, so they travel as text under the "d" tag.
    list->SetDouble(5, std::nan(""));
    list->SetDouble(6, -HUGE_VAL);
    // Written as a bare 2, this stays a double only through its tag.
    list->SetDouble(7, 2.0);
    EXPECT_EQ(EncodeTaggedList(*list),
              R"([["i",1],["d",2.5],["b",false],["s","a\"b\\c\u003C/script>\n"],["l",[["i",3],["z"]]],)"
              R"(["d","NaN"],["d","-Infinity"],["d",2]])");
    CefRefPtr<CefListValue> bad = CefListValue::Create();
    // Neither byte is valid UTF-8, and each becomes its own replacement character, EF BF BD, while
    // the rest of the text is kept.
    bad->SetString(0, std::string("\xff\xfe ok"));
    EXPECT_EQ(EncodeTaggedList(*bad), "[[\"s\",\"\xEF\xBF\xBD\xEF\xBF\xBD ok\"]]");
}

TEST(TaggedValuesTest, DecodingReadsEveryKindAndRefusesMalformedLists) {
    SKIP_UNDER_THREAD_SANITIZER();
    CefRefPtr<CefListValue> list = CefListValue::Create();
    // The list is a JavaScript expression as it stands, and it holds each tag once, with "NaN" as
    // an extra double in text form.
    ASSERT_TRUE(DecodeScript(R"([["i",1],["d",2.5],["b",true],["s","s"],["l",[["i",3],["z"]]],["z"],["d","NaN"]])",
                             *list));
    ASSERT_EQ(list->GetSize(), 7u);
    EXPECT_EQ(list->GetInt(0), 1);
    EXPECT_EQ(list->GetType(1), VTYPE_DOUBLE);
    EXPECT_DOUBLE_EQ(list->GetDouble(1), 2.5);
    EXPECT_TRUE(list->GetBool(2));
    EXPECT_EQ(list->GetString(3).ToString(), "s");
    EXPECT_EQ(list->GetList(4)->GetInt(0), 3);
    EXPECT_EQ(list->GetList(4)->GetType(1), VTYPE_NULL);
    EXPECT_EQ(list->GetType(5), VTYPE_NULL);
    EXPECT_TRUE(std::isnan(list->GetDouble(6)));

    const char* malformed[] = {
        R"({"0":["i",1]})",          // not an array
        R"([["i",1.5]])",            // int tag on a fraction
        R"([["i",4294967296]])",     // int tag out of range
        R"([["s",5]])",              // string tag on a number
        R"([["q",1]])",              // unknown tag
        R"([5])",                    // untagged item
        R"([["d","1e3"]])",          // text double other than the three specials
        R"((function(){var a=[["z"]];for(var i=0;i<40;i++)a=[["l",a]];return a;})())",  // too deep
    };
    for (const char* script : malformed) {
        // A fresh list for each case, so nothing carries over from the one before.
        CefRefPtr<CefListValue> out = CefListValue::Create();
        EXPECT_FALSE(DecodeScript(script, *out)) << script;
    }
}

// The texts of one message hold kMaxMessageTextUnits UTF-16 units at most, together; each
// string's length is read before it is converted, so a longer message is refused uncopied.
TEST(TaggedValuesTest, AMessageWhoseTextsAreTooLongIsRefused) {
    SKIP_UNDER_THREAD_SANITIZER();
    const std::string limit = std::to_string(kMaxMessageTextUnits);
    const std::string half = std::to_string(kMaxMessageTextUnits / 2);
    // The strings are built by the script itself with repeat. The cases show that the limit counts
    // UTF-16 units and not bytes (U+6B4C is one unit but three bytes in UTF-8), that texts in
    // nested lists are added to the same total, and that overlong tags and text doubles are
    // refused too.
    const struct {
        std::string script;
        bool decoded;
    } cases[] = {
        {"[['s','x'.repeat(" + limit + ")]]", true},
        {"[['s','\u6b4c'.repeat(" + limit + ")]]", true},
        {"[['s','x'.repeat(" + limit + " + 1)]]", false},
        {"[['s','x'.repeat(" + half + ")],['l',[['s','x'.repeat(" + half + " + 1)]]]]", false},
        {"[['s'.repeat(" + limit + " + 1),'x']]", false},
        {"[['d','N'.repeat(" + limit + " + 1)]]", false},
        {"[['s','x'.repeat(64 << 20)]]", false},
    };
    for (const auto& c : cases) {
        CefRefPtr<CefListValue> list = CefListValue::Create();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(DecodeScript(c.script.c_str(), *list), c.decoded) << c.script;
        if (c.decoded) {
            // At least, not exactly: the size here is in UTF-8 bytes, three times the units in the
            // second case.
            EXPECT_GE(list->GetString(0).ToString().size(), kMaxMessageTextUnits) << c.script;
        }
        // The time covers running the script as well as decoding it, so the bound is loose.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.script;
    }
    JSCContext* context = jsc_context_new();
    JSCValue* name = jsc_context_evaluate(context, "'n'.repeat(1025)", -1);
    // 1025 units are refused and 1024 pass, which pins the limit from both sides.
    EXPECT_FALSE(ShortString(name, kMaxMessageNameUnits));
    JSCValue* shorter = jsc_context_evaluate(context, "'n'.repeat(1024)", -1);
    EXPECT_EQ(ShortString(shorter, kMaxMessageNameUnits), std::string(1024, 'n'));
    g_object_unref(name);
    g_object_unref(shorter);
    g_object_unref(context);
}

TEST(OriginTest, OriginsAreNormalisedAndPatternsDropThePort) {
    // Scheme and host become lower case, the default ports 80 and 443 are dropped, and other ports
    // stay.
    const std::pair<const char*, const char*> cases[] = {
        {"HTTP://LocalHost:80/a?b", "http://localhost"},
        {"https://store.example.com:443/x", "https://store.example.com"},
        {"http://localhost:8080/", "http://localhost:8080"},
        {"kesto://app/waiting.html", "kesto://app"},
        {"http://[::1]:81/", "http://[::1]:81"},
    };
    // The "-" stands for a refused address, so a missing value shows up as a plain mismatch.
    for (const auto& [url, origin] : cases) EXPECT_EQ(OriginOf(url).value_or("-"), origin) << url;
    EXPECT_FALSE(OriginOf("about:blank"));
    EXPECT_FALSE(OriginOf("not a url"));
    EXPECT_EQ(OriginPattern("http://localhost:8080"), "http://localhost/*");
    EXPECT_EQ(OriginPattern("kesto://app"), "kesto://app/*");
    // An IPv6 host has colons of its own, so the port has to be cut after the closing bracket.
    EXPECT_EQ(OriginPattern("http://[::1]:81"), "http://[::1]/*");
}

TEST(LoadErrorTest, WebKitErrorsMapToTheProgramsCodes) {
    struct Case {
        GQuark domain;
        int code;
        cef_errorcode_t expected;
    };
    // Codes mean something only within their domain: the last entry uses 1, which is also
    // G_IO_ERROR_NOT_FOUND, and must still give the general failure.
    const Case cases[] = {
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, ERR_ABORTED},  // WebKit's 302 means cancelled
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, ERR_UNKNOWN_URL_SCHEME},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, ERR_FILE_NOT_FOUND},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, ERR_FAILED},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, ERR_ABORTED},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, ERR_FAILED},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, ERR_CONNECTION_REFUSED},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, ERR_CONNECTION_TIMED_OUT},
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, ERR_ABORTED},
        {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, ERR_FILE_NOT_FOUND},
        {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, ERR_FAILED},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, ERR_NAME_NOT_RESOLVED},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, ERR_NAME_NOT_RESOLVED},
        {g_quark_from_static_string("other-domain"), 1, ERR_FAILED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapLoadError(c.domain, c.code), c.expected) << g_quark_to_string(c.domain) << " " << c.code;
    }
}

TEST(LocalPageTest, PathsBelowTheWebFolderBecomeLocalAddressesAndOthersAreRefused) {
    // The test creates no such folder, so the mapping must not need the files to exist.
    const fs::path web = "/opt/kesto/web";
    // A backslash counts as a separator, ".." is resolved as long as the result stays inside, a
    // space becomes %20, and query and fragment are kept. Addresses with a web, local or about
    // scheme pass unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/kesto/web/waiting.html", "kesto://app/waiting.html"},
        {"/opt/kesto/web\\network_error.html?rl=http%3A%2F%2Fa#top", "kesto://app/network_error.html?rl=http%3A%2F%2Fa#top"},
        {"/opt/kesto/web/talvo/../talvo/login.html", "kesto://app/talvo/login.html"},
        {"/opt/kesto/web/a b#c.html", "kesto://app/a%20b#c.html"},
        {"file:///opt/kesto/web/antivirus/index.html?x=1", "kesto://app/antivirus/index.html?x=1"},
        {"https://store.example.com/a?b=1", "https://store.example.com/a?b=1"},
        {"kesto://app/waiting.html", "kesto://app/waiting.html"},
        {"about:blank", "about:blank"},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(LoadableAddress(url, web).value_or("-"), expected) << url;
    // The folder itself is no page. The last path merely begins with the same letters, so the
    // comparison has to go by whole path parts and not by text prefix.
    const char* refused[] = {"/opt/kesto/web", "/opt/kesto/web/../appconfig.ini", "/etc/passwd",
                             "file:///etc/passwd", "relative/page.html", "/opt/kesto/webx/a.html"};
    for (const char* url : refused) EXPECT_FALSE(LoadableAddress(url, web)) << url;
}

TEST(LocalPageTest, TheSchemeServesOnlyRegularFilesBelowTheFolder) {
    kesto::test::TempDir dir("kesto-web");
    const fs::path web = dir / "web";
    fs::create_directories(web / "sub");
    std::ofstream(web / "sub" / "page 1.html") << "<p>";
    // This file really exists, so the paths leading to it are refused for where they lead and not
    // because nothing is there.
    std::ofstream(dir / "secret.txt") << "secret";
    // The link lies inside the folder but its target does not; what counts is where the path ends
    // up.
    fs::create_symlink(dir / "secret.txt", web / "link.txt");
    // Compared in canonical form, since the temporary folder may itself be reached through a link.
    EXPECT_EQ(LocalFileFor("/sub/page%201.html", web).value_or("-"), fs::canonical(web / "sub" / "page 1.html"));
    // Escapes are decoded before the check, or %2E%2E and %2F would slip past it. A folder, a
    // missing file and a name with a null character in it are refused as well.
    const char* refused[] = {"/../secret.txt", "/sub/../../secret.txt", "/%2E%2E/secret.txt", "/sub%2F..%2F..%2Fsecret.txt",
                             "/link.txt", "/sub", "/missing.html", "/sub/page%00.html"};
    for (const char* path : refused) EXPECT_FALSE(LocalFileFor(path, web)) << path;
    // The extension is compared without regard to case, and an unknown one gets the general binary
    // type.
    EXPECT_EQ(MimeTypeFor("a/INDEX.HTML"), "text/html");
    EXPECT_EQ(MimeTypeFor("a/b.js"), "text/javascript");
    EXPECT_EQ(MimeTypeFor("a/b.bin"), "application/octet-stream");
}

TEST(MacAddressTest, TheFirstAdapterIsFormattedAsSixUpperCasePairs) {
    const std::string mac = FirstAdapterMac();
    // A machine without such an adapter gives an empty string; that skips the test and does not
    // fail it.
    if (mac.empty()) GTEST_SKIP() << "no network adapter with a hardware address";
    // Six pairs and five dashes: 6 * 2 + 5 = 17.
    ASSERT_EQ(mac.size(), 17u);
    for (std::size_t i = 0; i < mac.size(); ++i) {
        // The dashes stand at 2, 5, 8, 11 and 14.
        if (i % 3 == 2) {
            EXPECT_EQ(mac[i], '-');
        } else {
            // The cast is needed because isdigit is undefined for negative char values.
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(mac[i])) || (mac[i] >= 'A' && mac[i] <= 'F')) << mac;
        }
    }
}

TEST(UriEncodeTest, EveryReservedByteIsEncoded) {
    EXPECT_EQ(CefURIEncode("http://h:1/a?x=1&y=2#f", false).ToString(), "http%3A%2F%2Fh%3A1%2Fa%3Fx%3D1%26y%3D2%23f");
    // The second argument turns spaces into '+' instead of %20. The tilde is left alone, and ü is
    // encoded as its two UTF-8 bytes.
    EXPECT_EQ(CefURIEncode("a b~ü", true).ToString(), "a+b~%C3%BC");
    EXPECT_EQ(CefURIEncode("a b", false).ToString(), "a%20b");
}

TEST(LayerLifecycleTest, UseBeforeInitialisationFailsAndShutdownIsIdempotent) {
    // Shutting down twice, with nothing initialised by this test, must do no harm.
    CefShutdown();
    CefShutdown();
    EXPECT_FALSE(CefPostTask(TID_UI, kesto::web::NewClosureTask([] {})));
    EXPECT_FALSE(CefCurrentlyOn(TID_UI));
    // Must return false at once; waiting for a thread that is not running would never end.
    EXPECT_FALSE(kesto::web::RunOnGtkThreadAndWait([] {}));
    CefWindowInfo info;
    EXPECT_FALSE(CefBrowserHost::CreateBrowser(info, nullptr, "about:blank", {}));
}

}  // namespace

namespace {

TEST(BridgeScriptTest, InjectedScriptsAreValidJavaScript) {
    // The arguments hold a quote and a closing script tag, so a value inserted without escaping
    // would break the syntax.
    const std::string scripts[] = {
        kesto::web::internal::PageWorldScript("0A-1B-2C-3D-4E-5F", {"kesto://app", "http://x\"y"}),
        kesto::web::internal::BridgeWorldScript("t\"oken</script>"),
        kesto::web::internal::ConsoleScript(),
    };
    for (const std::string& script : scripts) {
        JSCContext* context = jsc_context_new();
        JSCException* exception = nullptr;
        // Parses the script without running it, so the functions it expects from a page need not
        // exist here.
        const JSCCheckSyntaxResult result = jsc_context_check_syntax(
            context, script.c_str(), -1, JSC_CHECK_SYNTAX_MODE_SCRIPT, nullptr, 0, &exception);
        EXPECT_EQ(result, JSC_CHECK_SYNTAX_RESULT_SUCCESS)
            << (exception ? jsc_exception_report(exception) : "") << "\n" << script;
        // The exception is set only when the check finds an error, and the reference then belongs
        // to the caller.
        if (exception) g_object_unref(exception);
        g_object_unref(context);
    }
}

}  // namespace
