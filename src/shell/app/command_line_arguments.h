#pragma once
// What the program does with its arguments, its own at "windowinit" and those a second start
// handed over: a "url=<scheme>://<Base64>" argument names a one-key install, which becomes a
// download; "from=<tag>" is the install's source tag (default "onekey"); "-test" (any case) turns
// the self-update's test switch on. Arguments may come in any order; the last "url" counts.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/records/download_task_info.h"

namespace kesto::shell {

// Where a one-key install's task goes.
using DownloadStarter = std::function<void(DownloadTaskInfo& task)>;

// The process-wide download manager's StartDownload.
DownloadStarter ManagerDownloadStarter();

// The URI in a "url" argument's value "<scheme>://<Base64 of the rest>": the scheme, "://" and
// the decoded rest read as ANSI text. Empty when there is no "://" or the rest does not decode
// into 4096 bytes.
std::wstring DecodeOneKeyInstallValue(std::wstring_view value);

// Every argument, argv[0] included, is logged and looked at; a one-key install that passes its
// checks is handed to `startDownload`, any other logs "the one-key installation URI is not
// valid!" and starts nothing.
void ProcessCommandLineArguments(const std::vector<std::wstring>& arguments, const DownloadStarter& startDownload);

// The program's own command line, processed once when the main window is ready ("windowinit").
// Nothing escapes: a failure logs "failed to process command line!".
void ProcessOwnCommandLine(const std::vector<std::wstring>& arguments,
                           const DownloadStarter& startDownload = ManagerDownloadStarter());

}  // namespace kesto::shell
