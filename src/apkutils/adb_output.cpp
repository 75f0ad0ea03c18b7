/*
 * Turns the text that the adb tool prints into values the program can use, and a byte count into a
 * short size text. Apart from logging, the functions keep no state and can be called in any order.
 * A device listing counts only lines that have ended, while an install result is judged line by
 * line up to the end of the text, ended or not.
 */
#include "apkutils/adb_output.h"

#include <cstdio>

#include "foundation/log.h"
#include "platform/os/encoding.h"

namespace kesto::apkutils {
namespace {

using platform::Utf8;

// The lines ended by "\n"; the text after the last one is left out.
std::vector<std::wstring_view> EndedLines(std::wstring_view output) {
    // The views point into the caller's text and must not outlive it. "a\nb" gives only "a".
    std::vector<std::wstring_view> lines;
    for (std::size_t end; (end = output.find(L'\n')) != std::wstring_view::npos; output.remove_prefix(end + 1))
        lines.push_back(output.substr(0, end));
    return lines;
}

}  // namespace

std::vector<std::wstring> ParseDeviceSerials(std::wstring_view output) {
    std::vector<std::wstring> serials;
    for (std::wstring_view line : EndedLines(output)) {
        KLOG_INFO("CApkImpl::AdbDevice, line:%s", Utf8(line).c_str());
        if (line.starts_with(L"List of devices attached")) continue;
        const std::size_t tab = line.find(L'\t');
        // "abc\tdevice" gives "abc"; a blank line or one that starts with a tab has no serial.
        if (line.size() <= 1 || tab == std::wstring_view::npos || tab == 0) continue;
        serials.emplace_back(line.substr(0, tab));
        KLOG_INFO("CApkImpl::AdbDevice, serial:%s", Utf8(serials.back()).c_str());
    }
    return serials;
}

bool ParseInstallResult(std::wstring_view output, std::wstring& reason) {
    reason.clear();
    std::wstring_view rest = output;
    for (;;) {
        const std::size_t end = rest.find(L'\n');
        std::wstring_view line = rest.substr(0, end);
        KLOG_INFO("CApkImpl::AdbInstall, line:%s", Utf8(line).c_str());
        if (line.find(L"Failure") != std::wstring_view::npos) {
            const std::size_t open = line.find(L'[');
            const std::size_t close = open == std::wstring_view::npos ? open : line.find(L']', open + 1);
            if (open != std::wstring_view::npos && open > 0 && close != std::wstring_view::npos) {
                // "Failure [X]" gives "[X]": open is 8 and close is 10, so 3 characters are taken.
                reason = line.substr(open, close - open + 1);
                KLOG_INFO("CApkImpl::AdbInstall, fail reason: %s", Utf8(reason).c_str());
            }
            return false;
        }
        if (line.find(L"Success") != std::wstring_view::npos) {
            reason = L"Success";
            return true;
        }
        // Checked after the line has been judged, so a last line without "\n" still counts.
        if (end == std::wstring_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    reason = L"Unkown error.";
    return false;
}

std::wstring FormatApkSize(std::int64_t bytes) {
    char text[64];
    const double size = static_cast<double>(bytes);
    // The largest unit that fits is tried first: 1572864 gives "1.50 MB". Zero and negative counts
    // fall through to "0 Bytes".
    if (bytes > 1073741824)
        std::snprintf(text, sizeof text, "%.2f GB", size / 1073741824.0);
    else if (bytes > 1048576)
        std::snprintf(text, sizeof text, "%.2f MB", size / 1048576.0);
    else if (bytes > 1024)
        std::snprintf(text, sizeof text, "%.2f KB", size / 1024.0);
    else if (bytes > 0)
        std::snprintf(text, sizeof text, "%lld Bytes", static_cast<long long>(bytes));
    else
        std::snprintf(text, sizeof text, "0 Bytes");
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

}  // namespace kesto::apkutils
