/*
 * Reduces a list of arguments to at most one started download. ReadArguments picks out the install
 * value and the source tag and flips the update test switch on its way through the list.
 * DecodeOneKeyInstallValue turns the value into a plain URI, ParseOneKeyInstallUri fills a task
 * from it, and the starter receives that task. ProcessOwnCommandLine takes the same path, but
 * needs at least one argument after the program name and catches what is thrown.
 */
#include "shell/app/command_line_arguments.h"

#include <algorithm>
#include <cwctype>

#include "foundation/log.h"
#include "foundation/text/base64.h"
#include "foundation/text/text_convert.h"
#include "services/download/download_manager.h"
#include "services/update/update_manger.h"
#include "shell/app/one_key_install.h"

namespace kesto::shell {
namespace {

constexpr std::size_t kMaxOneKeyUriBytes = 4096;

struct OneKeyArguments {
    std::wstring uri;
    std::wstring source = L"onekey";
};

std::wstring AfterFirstEquals(std::wstring_view argument) {
    const std::size_t at = argument.find(L'=');
    return at == std::wstring_view::npos ? std::wstring() : std::wstring(argument.substr(at + 1));
}

// Only `text` is lowered, so `lower` must already be in lower case.
bool EqualsNoCase(std::wstring_view text, std::wstring_view lower) {
    return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(), [](wchar_t a, wchar_t b) {
               return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(a))) == b;
           });
}

OneKeyArguments ReadArguments(const std::vector<std::wstring>& arguments) {
    OneKeyArguments found;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        KLOG_DEBUG("param %d is %s", static_cast<int>(i), UnicodeToUtf8(argument).c_str());
        // The match is a case-sensitive prefix. A later "url" argument that does not decode
        // replaces an earlier good one with empty text, and then nothing starts.
        if (argument.starts_with(L"url")) {
            found.uri = DecodeOneKeyInstallValue(AfterFirstEquals(argument));
        } else if (argument.starts_with(L"from")) {
            found.source = AfterFirstEquals(argument);
        } else if (EqualsNoCase(argument, L"-test")) {
            // This takes effect at once, whether or not an install follows.
            services::SetUpdateTestSwitch(true);
        }
    }
    return found;
}

void LogNotValid() { KLOG_DEBUG("the one-key installation URI is not valid!"); }

}  // namespace

DownloadStarter ManagerDownloadStarter() {
    // The manager is looked up when a download starts, not when the starter is made.
    return [](DownloadTaskInfo& task) { services::DownloadManager::GetInstance()->StartDownload(task); };
}

std::wstring DecodeOneKeyInstallValue(std::wstring_view value) {
    const std::size_t at = value.find(L"://");
    if (at == std::wstring_view::npos) return {};
    const std::string rest = UnicodeToAnsi(value.substr(at + 3));
    // Each group of four characters gives three bytes and the extra three cover a partial group:
    // 10 characters get 10 / 4 * 3 + 3 = 9 bytes. `size` goes in as the room and comes back as the
    // decoded length.
    std::string bytes(std::min(rest.size() / 4 * 3 + 3, kMaxOneKeyUriBytes), '\0');
    std::size_t size = bytes.size();
    if (!Base64Decode(rest, bytes.data(), size)) return {};
    bytes.resize(size);
    return std::wstring(value.substr(0, at + 3)) + AnsiToUnicode(bytes);
}

void ProcessCommandLineArguments(const std::vector<std::wstring>& arguments, const DownloadStarter& startDownload) {
    const OneKeyArguments found = ReadArguments(arguments);
    if (found.uri.empty()) return LogNotValid();
    KLOG_DEBUG("start to parse one-key installation URI......");
    DownloadTaskInfo task;
    const std::string source = UnicodeToAnsi(found.source);
    if (source.size() > kMaxOneKeyValueBytes || !ParseOneKeyInstallUri(found.uri, task)) return LogNotValid();
    task.origin = source;
    KLOG_DEBUG("start one-key installation......");
    startDownload(task);
}

void ProcessOwnCommandLine(const std::vector<std::wstring>& arguments, const DownloadStarter& startDownload) {
    // What the starter throws ends here too; ProcessCommandLineArguments called directly lets it
    // through.
    try {
        KLOG_DEBUG("command params number is %ld", static_cast<long>(arguments.size()));
        if (arguments.size() > 1) ProcessCommandLineArguments(arguments, startDownload);
    } catch (...) {
        KLOG_DEBUG("failed to process command line!");
    }
}

}  // namespace kesto::shell
