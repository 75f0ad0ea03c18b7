#pragma once
// What the file and media pages implement for the file processors and the transfer workers,
// and the progress record they show.

#include <cstdint>
#include <string>

#include "connection/bus/window_messages.h"

namespace kesto::phonedata {

class CFileListResponse;

struct FileTransferProgress {
    int32_t percent = 0;  // 0..100
    std::wstring title;
    std::wstring status;
    std::wstring speed;
};

class IFileListUpdater : public kesto::connection::IWindowsMessageHandler {
public:
    virtual void OnFileListResponse(const CFileListResponse& response) = 0;
    // The implementer's class name ("FileManagerUI", "PictureManagerUI", ...).
    virtual std::string GetUpdaterName() = 0;
    virtual void NotifyEvent(const std::string& text) = 0;
    virtual void UpdateProgress(FileTransferProgress progress) = 0;

protected:
    ~IFileListUpdater() = default;
};

class IMediaFileUpdaterItem {
public:
    // Names and paths in the narrow "ANSI" text.
    virtual void UpdateItemThumbnail(const std::string& itemName, const std::string& thumbnailPath) = 0;
    virtual void OnThumbnailsSaved() = 0;

protected:
    ~IMediaFileUpdaterItem() = default;
};

// Channel and end-of-job message of a page, by its updater name; false for other pages.
bool PageChannelAndMessage(const std::string& updaterName, std::string& channel, int32_t& message);

// Percentage of done in total: 100 for an empty total, never above 100.
int32_t TransferPercent(uint64_t done, uint64_t total);

}  // namespace kesto::phonedata
