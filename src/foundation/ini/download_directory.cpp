/*
 * Checks for a folder, creates it with its parents when it is absent, and reports failure as a
 * logged false.
 */
#include "foundation/ini/download_directory.h"

#include <filesystem>
#include <system_error>

#include "foundation/log.h"
#include "platform/os/encoding.h"

bool EnsureDownloadDirectory(std::wstring_view folder) {
    try {
        const std::filesystem::path path = kesto::platform::FsPath(folder);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) return true;
        std::filesystem::create_directories(path, error);
        // This second check takes no error argument, so a failed query throws and the handler
        // below turns it into false.
        if (error || !std::filesystem::is_directory(path)) {
            KLOG_DEBUG("failed to create directory %s!", path.c_str());
            return false;
        }
        return true;
    } catch (const std::exception&) {
        KLOG_DEBUG("failed to assure download directory exists!");
        return false;
    }
}
