#pragma once
// The JSON texts the anti-virus page receives about a scan, a removal and the phone connection.
// Members appear in a fixed order; progress is the manager's share of the work done (0 to 1, or
// -1 when the work did not start or was cut off).

#include <string>
#include <vector>

#include "services/virusscan/anti_virus_mrg.h"

namespace kesto::webview {

// "status" of the pushes.
inline constexpr int kPushOneItem = 1;    // one item handled, more follow
inline constexpr int kPushRunEnded = 2;   // the scan or the removal ended
inline constexpr int kPushNotStarted = 3; // the scan did not start (no phone)
inline constexpr int kPushNetFailure = 4; // the scan failed reaching the service

// "result" of an app.
inline constexpr int kResultClean = 1;
inline constexpr int kResultInfected = 2;
inline constexpr int kResultRemoved = 1;
inline constexpr int kResultRemoveFailed = 2;
inline constexpr int kResultRemoving = 3;

using kesto::services::VirusScanItem;

// One scanned app: {"status":1,"data":{"progress","app":{"package","name","pic","result"}}}.
std::string ScannedAppPush(const VirusScanItem& item, float progress, int result);
// One app of a removal: {"status","data":{"progress","virus":{"package","result"}}}.
std::string VirusItemPush(int status, const std::string& package, float progress, int result);
// The app the service gave no answer for, named as a scanned one is:
// {"status":4,"data":{"progress","virus":{"package","name","pic","result":2}}}.
std::string ScanFailedPush(const VirusScanItem& item, float progress);
// The end of a scan (status 3 when progress is below 0, else 2):
// {"status","data":{"progress","total","virus":[{"package","name","pic"}...]}}.
std::string ScanEndPush(const std::vector<VirusScanItem>& infected, float progress);
// The end of a removal: {"status":2,"data":{"progress","kill"}}.
std::string RemovalEndPush(std::size_t removed, float progress);
// {"status"}.
std::string StatusPush(int status);

}  // namespace kesto::webview
