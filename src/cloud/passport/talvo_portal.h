#pragma once
// The IM-service portal login: asks the assistant server (HTTP Digest) for the signed-in page of the
// number bound to the passport account.
//
// Codes: 10000 logged in (url filled), 10001 not a subscriber, 10002 no IM-service account,
// 10003 failed. The info is query-encoded; the Digest credentials are not sent again after a
// redirect to another host, and a redirect never leaves https for http.

#include <string>

namespace kesto::cloud {

constexpr int kTalvoLoggedIn = 10000;
constexpr int kTalvoFailed = 10003;

int TalvoPortalLogin(std::wstring& url, const std::string& info, int* status);
int* GetTalvoLoginStatus();
void ResetTalvoLoginStatus(int* status);

}  // namespace kesto::cloud
