/*
 * Asks the scan service for a verdict on one app. ScanApp runs the whole exchange: it builds an
 * XML request, encrypts it, posts it, decrypts the reply and reads the verdict from it, stopping
 * at the first step that fails. Both directions use the same AES key and the same layout, a
 * 16-byte IV followed by the ciphertext. The address and key come from LoadScanServiceSettings,
 * and no state is kept between calls.
 */
#include "services/virusscan/scan_protocol.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>

#include <boost/lexical_cast.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <exception>
#include <sstream>

#include "foundation/http/curl_request.h"
#include "foundation/ini/ini_file.h"
#include "foundation/log.h"
#include "foundation/text/tree_readers.h"
#include "platform/os/encoding.h"

namespace kesto::services {

namespace {

namespace pt = boost::property_tree;

constexpr std::size_t kIvSize = CryptoPP::AES::BLOCKSIZE;

// Only reinterprets the string's buffer, without a copy, so the pointer is valid while the string
// lives unchanged.
const CryptoPP::byte* Bytes(const std::string& text) {
    return reinterpret_cast<const CryptoPP::byte*>(text.data());
}

// Throws when the node is missing or when its text is not a whole integer; "1" is read, while "1 "
// or an empty text is not. ParseScanReply turns the exception into an unreadable reply.
int ReadInteger(const pt::ptree& node, const char* path) {
    return boost::lexical_cast<int>(node.get<std::string>(path));
}

}  // namespace

bool IsValidScanServiceKey(std::string_view key) {
    // Sixteen characters are used directly as the sixteen bytes of an AES-128 key. Upper-case
    // letters are refused.
    if (key.size() != 16) return false;
    for (char ch : key) {
        if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))) return false;
    }
    return true;
}

ScanServiceSettings LoadScanServiceSettings(const std::filesystem::path& programFolder) {
    ScanServiceSettings settings;
    CIni ini(kesto::platform::WideFromPath(programFolder / "services.ini"));
    const auto read = [&ini](const wchar_t* key) {
        return kesto::platform::EncodeFromWide(ini.GetString(L"VirusScan", key),
                                               kesto::platform::Charset::Utf8);
    };
    settings.address = read(L"Address");
    settings.aesKey = read(L"AesKey");
    if (!IsValidScanServiceKey(settings.aesKey)) {
        KLOG_ERROR(
            "AntiVirusMrg: services.ini [VirusScan] AesKey is missing or not 16 lower-case letters or "
            "digits; scans will fail");
        // An unusable key is cleared rather than kept, and ScanApp refuses an empty key, so
        // nothing is sent with it. Loading itself does not fail.
        settings.aesKey.clear();
    }
    if (settings.address.empty()) KLOG_ERROR("AntiVirusMrg: no virus-scan service address configured");
    return settings;
}

std::string BuildScanRequest(const ScanAppInfo& app, const ScanPhoneInfo& phone) {
    pt::ptree tree;
    pt::ptree& header = tree.put("virusscanreq.msgheader", "");
    // In a property tree this special name becomes an attribute of the msgheader element, not a
    // child element.
    header.put("<xmlattr>.version", "1.0");
    header.add("imei", phone.imei);
    header.add("imsi", "");
    header.add("osver", phone.osver);
    header.add("model", phone.model);
    header.add("plugtype", "OLUP");
    header.add("plugver", "1.0.0");
    header.add("plugch", "DAWREN");
    pt::ptree& item = tree.add("virusscanreq.msgbody.applist.app", "");
    // The package name goes into "appname" and the visible label into "name"; swapping them would
    // submit the wrong identity.
    item.add("appname", app.package);
    item.add("md5", app.md5);
    item.add("name", app.label);

    std::ostringstream out;
    // The writer escapes ampersands and angle brackets, so a label containing them cannot break
    // the XML. An indent of 0 leaves no white space between the elements.
    pt::write_xml(out, tree, pt::xml_writer_make_settings<std::string>(' ', 0, "utf-8"));
    return out.str();
}

bool Encrypt(const std::string& key, const std::string& plain, std::string& out) {
    try {
        CryptoPP::AutoSeededRandomPool random;
        CryptoPP::byte iv[kIvSize];
        // CBC needs a new unpredictable IV for each message; it is no secret and travels in front
        // of the ciphertext so that the receiver can decrypt.
        random.GenerateBlock(iv, sizeof iv);
        CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption cipher(Bytes(key), key.size(), iv);
        std::string sealed;
        // With true the source pushes all the text through while it is being constructed, so the
        // result is complete on the next line. The source owns the filter and the filter owns the
        // sink, hence no delete. Padding fills up to the next full block: 20 bytes become 32, and
        // 48 with the IV.
        CryptoPP::StringSource source(
            plain, true, new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(sealed)));
        out.append(reinterpret_cast<const char*>(iv), sizeof iv);
        out += sealed;
        return true;
    } catch (const CryptoPP::Exception&) {
        KLOG_ERROR("AntiVirusMrg::Encrypt failed");
        return false;
    }
}

bool Decrypt(const std::string& key, const std::string& encrypted, std::string& out) {
    // The first 16 bytes are the IV; a shorter reply would make the length subtraction below wrap
    // around.
    if (encrypted.size() < kIvSize) {
        KLOG_ERROR("AntiVirusMrg::Decrypt: reply of %zu bytes has no IV", encrypted.size());
        return false;
    }
    try {
        // The IV is read from the front of the reply and the rest is ciphertext: a reply of 48
        // bytes has 32 to decrypt. A length that is not a multiple of 16, or padding that does not
        // fit, raises an exception and gives false, with nothing added to the output.
        CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption cipher(Bytes(key), key.size(), Bytes(encrypted));
        std::string plain;
        CryptoPP::StringSource source(
            Bytes(encrypted) + kIvSize, encrypted.size() - kIvSize, true,
            new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(plain),
                                                     CryptoPP::StreamTransformationFilter::PKCS_PADDING));
        out += plain;
        return true;
    } catch (const CryptoPP::Exception&) {
        KLOG_ERROR("AntiVirusMrg::Decrypt");
        return false;
    }
}

bool PostToService(const std::string& url, const std::string& body, std::string& out) {
    try {
        KestoHttpMethod<CurlPost> request(url);
        request.set_post_data(body);
        request.add_header(kScanPlugHeader);
        CurlResponse* response = request.execute();
        if (!response || !response->succeeded()) {
            const char* error = response ? curl_easy_strerror(response->curl_code()) : "no response";
            KLOG_ERROR("doPost() got: %s\n ", error);
            return false;
        }
        int code = response->http_code();
        // Any other code counts as a failure, so that the body of an error page is not passed on
        // to Decrypt.
        if (code != 200) {
            KLOG_ERROR("doPost() got http code %d\n", code);
            return false;
        }
        out += response->body();
        return true;
    } catch (const std::exception&) {
        KLOG_ERROR("DoRequest -- catch exception ");
        return false;
    }
}

std::optional<bool> ParseScanReply(const std::string& reply) {
    if (reply.empty()) return std::nullopt;
    try {
        pt::ptree tree;
        ReadXmlTree(reply, tree);
        const pt::ptree& header = tree.get_child("virusscanresp.msgheader");
        // These values are read only to require them: a reply that lacks one throws and counts as
        // unreadable instead of yielding a verdict.
        ReadInteger(header, "retcode");
        ReadInteger(header, "rettype");
        header.get<std::string>("retmsg");
        const pt::ptree& item = tree.get_child("virusscanresp.msgbody.applist.app");
        item.get<std::string>("md5");
        // Only 1 means malicious; any other integer, such as 0 or 2, gives false. An unreadable
        // reply gives no value at all, which keeps it apart from both verdicts.
        return ReadInteger(item, "result") == 1;
    } catch (const std::exception&) {
        KLOG_ERROR("AntiVirusMrg: the scan reply is not readable");
        return std::nullopt;
    }
}

bool ScanApp(const ScanServiceSettings& settings, const ScanPhoneInfo& phone, const ScanAppInfo& app,
             bool& malicious) {
    // Checked here as well, because the settings can be filled in without LoadScanServiceSettings,
    // and that function leaves the key empty when it is unusable.
    if (!IsValidScanServiceKey(settings.aesKey)) {
        KLOG_ERROR("AntiVirusMrg: no usable key for the virus-scan service");
        return false;
    }
    std::string body;
    if (!Encrypt(settings.aesKey, BuildScanRequest(app, phone), body)) return false;
    std::string reply;
    if (!PostToService(settings.address + kScanServicePath, body, reply)) return false;
    std::string plain;
    if (!Decrypt(settings.aesKey, reply, plain)) return false;
    std::optional<bool> verdict = ParseScanReply(plain);
    if (!verdict) return false;
    // Written only after every step has succeeded; on a false return the caller's variable keeps
    // its old value and must not be taken as a verdict.
    malicious = *verdict;
    return true;
}

}  // namespace kesto::services
