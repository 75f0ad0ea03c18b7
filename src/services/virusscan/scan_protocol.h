#pragma once
// The exchange with the operator's virus-scan service: one XML request per app, encrypted with
// AES-128-CBC (16 random IV bytes followed by the PKCS #7 padded cipher text) and posted as raw
// bytes with the plug header; the reply is framed the same way and says whether the app is known
// as malicious.
//
// A reply that cannot be decrypted or read is a failed exchange, never a verdict.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kesto::services {

// One app of the scan list.
struct ScanAppInfo {
    std::string package;  // Android package name
    std::string label;    // display name, UTF-8
    std::string md5;      // MD5 text of the APK as the phone reported it
};

// The phone description sent in every request header (empty until the phone is known).
struct ScanPhoneInfo {
    std::string osver;  // "Android: " followed by the OS version
    std::string imei;
    std::string model;
};

inline constexpr const char* kScanServicePath = "/opencapacity/service";
// Base64 of "OLUP;DAWREN;" followed by one zero byte.
inline constexpr const char* kScanPlugHeader = "QELD-Plug: T0xVUDtEQVdSRU47AA==";

struct ScanServiceSettings {
    std::string address;  // scheme, host and port, no trailing "/"
    std::string aesKey;   // 16 lower-case ASCII letters or digits, used as raw key bytes
};

// A key the service accepts: exactly 16 characters, each a lower-case ASCII letter or a digit.
bool IsValidScanServiceKey(std::string_view key);

// The settings file of the program folder ("services.ini", section "VirusScan", keys "AesKey" and
// "Address"). A missing or malformed key is logged (never its value) and left empty, so that every
// scan fails until the file is mended.
ScanServiceSettings LoadScanServiceSettings(const std::filesystem::path& programFolder);

// The request document (UTF-8 XML) for one app.
std::string BuildScanRequest(const ScanAppInfo& app, const ScanPhoneInfo& phone);

// Appends a fresh IV and the cipher text of `plain` to `out`; false on a cipher error (a key
// that is not 16 bytes long).
bool Encrypt(const std::string& key, const std::string& plain, std::string& out);
// Appends the plain text of an IV-prefixed cipher text to `out`; false when the input is shorter
// than an IV plus one block, not a whole number of blocks, or its padding is wrong.
bool Decrypt(const std::string& key, const std::string& encrypted, std::string& out);

// One POST with the plug header; appends the reply body to `out`; true only for HTTP 200.
bool PostToService(const std::string& url, const std::string& body, std::string& out);

// The verdict of a decrypted reply: true malicious (result 1), false not malicious, nullopt when
// the reply is empty, not XML, or lacks one of the required elements or numbers.
std::optional<bool> ParseScanReply(const std::string& reply);

// Builds, encrypts and posts the request for one app and reads the reply. True when the exchange
// succeeded; `malicious` is written only then. Without a valid key nothing is sent.
bool ScanApp(const ScanServiceSettings& settings, const ScanPhoneInfo& phone, const ScanAppInfo& app,
             bool& malicious);

}  // namespace kesto::services
