/*
 * Signs the process-wide user in and out of the passport, keeps the remembered login in a file and
 * opens the passport's web pages in a browser. A sign-in runs from Login through the client into
 * authResponse, from which GetUserInfo, sign-out and the pages that need a user take their ids.
 * One mutex guards the cached responses, account and password; Login, Logout and GetUserInfo hold
 * it during their network requests, so readers wait for them. LoadLoginInfo only fills account and
 * password: it does not sign in.
 */
#include "cloud/passport/login.h"

#include <crypto++/des.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <crypto++/modes.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "cloud/settings/cloud_settings.h"
#include "foundation/folders/app_folders.h"
#include "foundation/ini/url_encode.h"
#include "foundation/log.h"
#include "foundation/text/digest.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"
#include "platform/os/process.h"

namespace kesto::cloud {
namespace {

constexpr const char* kSourceId = "101";

std::mutex& HookMutex() {
    static std::mutex mutex;
    return mutex;
}
std::function<std::int64_t()>& ClockHook() {
    static std::function<std::int64_t()> hook;
    return hook;
}
std::function<void(const std::string&)>& BrowserHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// The clock hook runs with HookMutex held, and std::mutex is not recursive, so the hook must not
// call SetClock or SetBrowser.
std::int64_t NowMs() {
    {
        std::lock_guard lock(HookMutex());
        if (ClockHook()) return ClockHook()();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void OpenInBrowser(const std::string& url) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(HookMutex());
        // Copied out so that the hook runs after the lock is released; a browser hook may itself
        // call SetBrowser.
        hook = BrowserHook();
    }
    if (hook) {
        hook(url);
        return;
    }
    platform::StartDetachedProcess({"xdg-open", url});
}

void Wipe(std::string& text) {
    // The fill must come first: after clear() the range is empty and nothing would be overwritten.
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

bool DesKey(const std::string& key, CryptoPP::SecByteBlock& out) {
    // DES takes exactly 8 key bytes: a 7-byte key is refused, not padded, and the last 12 bytes of
    // a 20-byte key have no effect.
    if (key.size() < CryptoPP::DES::DEFAULT_KEYLENGTH) return false;
    out.Assign(reinterpret_cast<const CryptoPP::byte*>(key.data()), CryptoPP::DES::DEFAULT_KEYLENGTH);
    return true;
}

}  // namespace

// Padding adds 1 to 8 bytes, so a 5-byte password gives one block (16 hex digits) and an 8-byte
// one gives two (32 digits). The output argument is assigned only on success.
bool EncryptLoginPassword(const std::string& key, const std::string& password, std::string& hex) {
    try {
        CryptoPP::SecByteBlock desKey;
        if (!DesKey(key, desKey)) return false;
        CryptoPP::ECB_Mode<CryptoPP::DES>::Encryption cipher(desKey, desKey.size());
        std::string out;
        CryptoPP::StringSource source(
            password, true,
            new CryptoPP::StreamTransformationFilter(
                cipher, new CryptoPP::HexEncoder(new CryptoPP::StringSink(out), true),
                CryptoPP::BlockPaddingSchemeDef::PKCS_PADDING));
        hex = out;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool DecryptLoginPassword(const std::string& key, const std::string& hex, std::string& password) {
    try {
        CryptoPP::SecByteBlock desKey;
        if (!DesKey(key, desKey)) return false;
        // Sixteen hex digits are one 8-byte DES block, and padding turns even an empty password
        // into one block, so empty text or a partial block cannot be a saved password. The digit
        // check is needed because HexDecoder skips characters that are not hex instead of failing.
        if (hex.empty() || hex.size() % 16 != 0 ||
            hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return false;
        }
        CryptoPP::ECB_Mode<CryptoPP::DES>::Decryption cipher(desKey, desKey.size());
        std::string out;
        CryptoPP::StringSource source(
            hex, true,
            new CryptoPP::HexDecoder(new CryptoPP::StreamTransformationFilter(
                cipher, new CryptoPP::StringSink(out), CryptoPP::BlockPaddingSchemeDef::PKCS_PADDING)));
        password = out;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool MakeCheckCode(const std::string& optype, const std::string& key, std::string& code) {
    if (key.empty()) return false;
    try {
        // For optype 2 the inner hash covers "2101", the optype and source id with no separator;
        // the outer hash covers the resulting hex digits followed by the key.
        code = Md5Hex(Md5Hex(optype + kSourceId) + key);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool MakeArtifactCheckCode(const std::string& optype, const std::string& passId, const std::string& artifact,
                           const std::string& key, std::string& code) {
    if (key.empty()) return false;
    try {
        // The pass id and artifact are hashed as they are; only the URL carries them encoded.
        code = Md5Hex(Md5Hex(optype + kSourceId + passId + artifact) + key);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

CLogin::CLogin() : client(std::make_unique<COrv_VEQ_Client>(GetCloudSettings().imDomain, kSourceId)) {}

CLogin::~CLogin() {
    client.reset();
    ResetSession();
    WipePassword();
}

CLogin& CLogin::GetInstance() {
    static CLogin instance;
    return instance;
}

void CLogin::SetClock(std::function<std::int64_t()> clock) {
    std::lock_guard lock(HookMutex());
    ClockHook() = std::move(clock);
}

void CLogin::SetBrowser(std::function<void(const std::string&)> browser) {
    std::lock_guard lock(HookMutex());
    BrowserHook() = std::move(browser);
}

// Puts both responses back to ResultCode -1 without a user record. Takes no lock itself: Login
// calls it with the mutex held.
void CLogin::ResetSession() {
    authResponse.Reset();
    userInfoResponse.Reset();
}

void CLogin::WipePassword() { Wipe(password); }

int CLogin::Login(const std::string& account_, const std::string& password_, bool remember) {
    std::lock_guard lock(mutex);
    // LogoutLocked is used because Logout would lock the same non-recursive mutex again. Its
    // result is ignored, so a failed sign-out does not stop the new sign-in.
    if (authResponse.ResultCode == 0 && authResponse.userInfo) LogoutLocked();
    ResetSession();
    AuthSelfClientRequest request;
    request.UserAccount = account_;
    const int code = client->AuthSelfClient(request, authResponse, password_);
    if (code != 0) {
        KLOG_ERROR("failed to do authentication request!");
        // A failed sign-in leaves the account name and the saved login file as they were.
        WipePassword();
        return code;
    }
    account = account_;
    password = password_;
    // SaveLoginInfo writes the account and password members, so both must be set first. A file
    // error does not change the result, because the sign-in itself has succeeded.
    if (remember) {
        if (!SaveLoginInfo()) KLOG_DEBUG("failed to save login information!");
    } else {
        ClearLoginInfo();
    }
    return 0;
}

int CLogin::Logout() {
    std::lock_guard lock(mutex);
    return LogoutLocked();
}

const char* LogoutResultText(int code) {
    switch (code) {
        case 0:
            return "logout succeess!";
        case 1:
            return "session has been invalid when logout!";
        case 2:
            return "passport ID and UID not match when logout!";
        case 99:
            return "system error when logout!";
        default:
            return "unkown error when logout!";
    }
}

// The caller must hold the mutex. The local session ends whatever becomes of the request. The
// result is the response's own ResultCode, so a client code such as 2000 for a failed transfer is
// logged as a failure but not returned.
int CLogin::LogoutLocked() {
    LogoutResponse response;
    if (authResponse.userInfo) {
        LogoutRequest request;
        request.PassID = authResponse.userInfo->PassID;
        request.UID = authResponse.userInfo->UID;
        if (client->Logout(request, response) != 0) KLOG_ERROR("failed to do logout request!");
        KLOG_DEBUG("%s", LogoutResultText(response.ResultCode));
    }
    authResponse.ResultCode = -1;
    WipePassword();
    return response.ResultCode;
}

bool CLogin::IsLoggedIn() const {
    std::lock_guard lock(mutex);
    return authResponse.ResultCode == 0 && authResponse.userInfo.has_value();
}

std::optional<UserInfo> CLogin::GetCachedUserInfo() const {
    std::lock_guard lock(mutex);
    return userInfoResponse.userInfo;
}

std::optional<UserInfoResponse> CLogin::GetUserInfo() {
    std::lock_guard lock(mutex);
    if (authResponse.ResultCode != 0) {
        KLOG_ERROR("must login before fetch user information!");
        return userInfoResponse;
    }
    if (!authResponse.userInfo) return std::nullopt;
    UserInfoRequest request;
    request.userInfo = *authResponse.userInfo;
    // A failed query is only logged, so the caller has to look at the response. After a failed
    // transfer it still holds what was cached before; an unreadable reply has reset it or left
    // just the passport's refusal code.
    if (client->QueryUserInfo(request, userInfoResponse) != 0)
        KLOG_ERROR("failed to do user information request!");
    return userInfoResponse;
}

// Works without the mutex, since it touches only its arguments and the client. The artifact
// argument is written only on success.
int CLogin::GetArtifact(const std::string& UID, const std::string& PassID, std::string& artifact) {
    GetArtifactRequest request;
    request.UID = UID;
    request.PassID = PassID;
    GetArtifactResponse response;
    const int code = client->GetArtifact(request, response);
    if (code != 0) {
        KLOG_ERROR("don't return success when get artifact");
        return code;
    }
    artifact = response.Artifact;
    return 0;
}

AuthSelfClientResponse CLogin::GetAuthResponse() const {
    std::lock_guard lock(mutex);
    return authResponse;
}

std::string CLogin::GetAccount() const {
    std::lock_guard lock(mutex);
    return account;
}

std::string CLogin::GetPassword() const {
    std::lock_guard lock(mutex);
    return password;
}

// --- passport pages -------------------------------------------------------------------------

bool CLogin::OpenPassportPage(const std::string& optype) {
    const CloudSettings settings = GetCloudSettings();
    std::string check;
    if (!MakeCheckCode(optype, settings.passportCheckKey, check)) {
        KLOG_ERROR("failed to generate check code to open the passport page (optype %s)!", optype.c_str());
        return false;
    }
    const std::string url = settings.passportWebHost + "/veqsso/notify?sourceid=" + kSourceId +
                            "&optype=" + optype + "&check=" + check;
    KLOG_DEBUG("open browser URL is %s", (settings.passportWebHost + "/veqsso/notify").c_str());
    OpenInBrowser(url);
    return true;
}

bool CLogin::OpenPassportPageWithArtifact(const std::string& optype, const char* noUserText) {
    std::optional<UserInfo> user;
    {
        std::lock_guard lock(mutex);
        // The user is copied under a short lock that ends before the artifact request, so this
        // network call does not hold up the other methods.
        user = authResponse.userInfo;
    }
    if (!user) {
        KLOG_ERROR("%s", noUserText);
        return false;
    }
    std::string artifact;
    if (GetArtifact(user->UID, user->PassID, artifact) != 0) return false;
    const CloudSettings settings = GetCloudSettings();
    std::string check;
    if (!MakeArtifactCheckCode(optype, user->PassID, artifact, settings.passportCheckKey, check)) {
        KLOG_ERROR("failed to generate check code to open register page!");
        return true;
    }
    OpenInBrowser(settings.passportWebHost + "/veqsso/notify?sourceid=" + kSourceId + "&optype=" + optype +
                  "&passid=" + UrlEncode(user->PassID) + "&artifact=" + UrlEncode(artifact) +
                  "&check=" + check);
    return true;
}

bool CLogin::OpenRegisterPage() { return OpenPassportPage("2"); }
bool CLogin::OpenForgetPasswordPage() { return OpenPassportPage("10"); }
bool CLogin::OpenChangePasswordPage() {
    return OpenPassportPageWithArtifact("12", "must login before momdify password!");
}
bool CLogin::OpenPasswordProtectionPage() {
    return OpenPassportPageWithArtifact("13", "must login before open password protection page!");
}
bool CLogin::OpenBindEmailPage() {
    return OpenPassportPageWithArtifact("4", "must login before bind email!");
}
bool CLogin::OpenBindPhonePage() {
    return OpenPassportPageWithArtifact("6", "must login before bind phone!");
}

// --- the saved login ------------------------------------------------------------------------

std::string CLogin::LoginInfoPath() {
    return platform::EncodeFromWide(GetDataRootFolder(), platform::Charset::Utf8) + "login.info";
}

bool CLogin::SaveLoginInfo() {
    try {
        std::string hex;
        if (!EncryptLoginPassword(GetCloudSettings().savedLoginKey, password, hex)) return false;
        savedTime = NowMs();
        // Three lines: account, hex of the encrypted password, save time in ms. LoadLoginInfo
        // reads them back in this order.
        const std::string content = account + "\n" + hex + "\n" + std::to_string(savedTime) + "\n";
        return platform::WritePrivateFile(platform::FsPath(LoginInfoPath()), content);
    } catch (const std::exception&) {
        KLOG_DEBUG("failed to save login information!");
        return false;
    }
}

bool CLogin::ClearLoginInfo() {
    // The file is emptied, not deleted. Empty content has no time line, so LoadLoginInfo takes its
    // time as 0 and treats it as expired.
    if (!platform::WritePrivateFile(platform::FsPath(LoginInfoPath()), "")) {
        KLOG_DEBUG("failed to clear login information!");
        return false;
    }
    return true;
}

bool CLogin::LoadLoginInfo() {
    try {
        const auto content = platform::ReadRegularFile(platform::FsPath(LoginInfoPath()), kMaxLoginInfoBytes);
        if (!content) {
            KLOG_DEBUG("no login information!");
            return false;
        }
        std::istringstream in(*content);
        std::string readAccount, hex, timeText;
        std::getline(in, readAccount);
        std::getline(in, hex);
        std::getline(in, timeText);
        std::int64_t written = 0;
        try {
            std::size_t used = 0;
            written = std::stoll(timeText, &used);
            // stoll stops at the first character that is not a digit, so 123x would pass as 123;
            // comparing the length turns it into 0. Time 0 lies in 1970, so an unreadable time
            // counts as too old.
            if (used != timeText.size()) written = 0;
        } catch (const std::exception&) {
            written = 0;
        }
        const std::int64_t age = NowMs() - written;
        // The limit of 500654080 ms is about 5.8 days; a file of exactly that age is still
        // accepted.
        if (age > kLoginInfoMaxAgeMs) {
            // ClearLoginInfo takes no lock itself; holding the mutex here keeps it apart from
            // Login, which writes the file under the same mutex.
            std::lock_guard lock(mutex);
            ClearLoginInfo();
            return false;
        }
        std::string plain;
        // Runs before any member changes, so a failed decryption leaves the current account and
        // password alone, and the file too.
        if (!DecryptLoginPassword(GetCloudSettings().savedLoginKey, hex, plain)) return false;
        std::lock_guard lock(mutex);
        password = plain;
        Wipe(plain);
        account = readAccount;
        return true;
    } catch (const std::exception&) {
        KLOG_ERROR("exception happened when login!");
        return false;
    }
}

}  // namespace kesto::cloud
