#pragma once
// The process-wide sign-in with the operator's passport, the remembered login ("login.info") and
// the passport's web pages.
//
// The cached responses are handed out as copies taken under the object's mutex. The password is
// wiped from memory on sign-out and after a failed sign-in and never logged.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cloud/passport/orv_veq_client.h"

namespace kesto::cloud {

class CLogin {
public:
    CLogin();
    virtual ~CLogin();
    CLogin(const CLogin&) = delete;
    CLogin& operator=(const CLogin&) = delete;

    static CLogin& GetInstance();

    int Login(const std::string& account, const std::string& password, bool remember);
    int Logout();
    bool IsLoggedIn() const;
    // The user-details response (nullopt when signed in without a user record); while signed out
    // the cached response is returned unchanged.
    std::optional<UserInfoResponse> GetUserInfo();
    // The record of the cached user-details response, without asking the passport (nullopt when
    // no details were fetched since the last sign-in).
    std::optional<UserInfo> GetCachedUserInfo() const;
    int GetArtifact(const std::string& UID, const std::string& PassID, std::string& artifact);

    // The passport's pages in the desktop's browser; false (nothing opened) when the page's
    // address cannot be made (no passport check key configured).
    bool OpenRegisterPage();
    bool OpenForgetPasswordPage();
    bool OpenChangePasswordPage();
    bool OpenPasswordProtectionPage();
    bool OpenBindEmailPage();
    bool OpenBindPhonePage();

    bool LoadLoginInfo();

    AuthSelfClientResponse GetAuthResponse() const;
    std::string GetAccount() const;
    std::string GetPassword() const;

    // The file of the remembered login: <data root>login.info.
    static std::string LoginInfoPath();
    // Saved logins older than this are emptied.
    static constexpr std::int64_t kLoginInfoMaxAgeMs = 500654080;
    // A saved login longer than this is not read.
    static constexpr std::size_t kMaxLoginInfoBytes = 64 * 1024;

    // Test hooks: the clock (ms since 1970 UTC) and the browser that opens passport pages.
    static void SetClock(std::function<std::int64_t()> clock);
    static void SetBrowser(std::function<void(const std::string& url)> browser);

private:
    void ResetSession();
    int LogoutLocked();
    bool OpenPassportPage(const std::string& optype);
    bool OpenPassportPageWithArtifact(const std::string& optype, const char* noUserText);
    bool SaveLoginInfo();
    bool ClearLoginInfo();
    void WipePassword();

    std::unique_ptr<COrv_VEQ_Client> client;
    mutable std::mutex mutex;
    AuthSelfClientResponse authResponse;
    UserInfoResponse userInfoResponse;
    std::string account;
    std::string password;
    std::int64_t savedTime = 0;
};

// The log line for a sign-out result code.
const char* LogoutResultText(int code);

// DES-ECB with PKCS #5 padding under the first 8 bytes of `key`, upper-case hex.
bool EncryptLoginPassword(const std::string& key, const std::string& password, std::string& hex);
bool DecryptLoginPassword(const std::string& key, const std::string& hex, std::string& password);

// Check codes of the passport pages (lower-case hex MD5 chains ending in the check key).
bool MakeCheckCode(const std::string& optype, const std::string& key, std::string& code);
bool MakeArtifactCheckCode(const std::string& optype, const std::string& passId, const std::string& artifact,
                           const std::string& key, std::string& code);

}  // namespace kesto::cloud
