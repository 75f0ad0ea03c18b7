#pragma once
// The one-key-install URI: a store page's link "<scheme>://<host>/<path>?package=...&vcode=..."
// whose query becomes a download task. Only the query counts. Every value is checked before the
// task is touched: "package" is a valid package name, "vcode" a decimal number or empty, "pic"
// an http or https address (else dropped), and no value is longer than its bound.

#include <map>
#include <string>
#include <string_view>

#include "foundation/records/download_task_info.h"

namespace kesto::shell {

inline constexpr std::size_t kMaxOneKeyValueBytes = 256;    // every value but the icon address
inline constexpr std::size_t kMaxOneKeyAddressBytes = 2048;  // "pic"

// Narrow (ANSI) query items: split at every "&" and each item at its first "=" (an item without
// one is a key with an empty value); "name" is percent-decoded from UTF-8. A later key wins.
// Throws Poco::SyntaxException for a "name" with a broken percent sequence.
std::map<std::string, std::string> SplitOneKeyQuery(std::string_view query);

// Fills `task` from the query items: status 2 (a one-key task), app record (made when missing)
// with package, version code and name, uid, fw and channel id, the task's title, icon address,
// did and cid. False, with `task` untouched, when a value fails its check.
bool FillTaskFromOneKeyQuery(const std::map<std::string, std::string>& query, DownloadTaskInfo& task);

// Parses `uri` (each part logged) and fills `task` from its query; false when the URI cannot be
// parsed or FillTaskFromOneKeyQuery refuses it.
bool ParseOneKeyInstallUri(const std::wstring& uri, DownloadTaskInfo& task);

}  // namespace kesto::shell
