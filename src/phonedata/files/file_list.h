#pragma once
// The phone's file lists and file-operation replies (cmd 0x50) as the file and media pages
// receive them: CFileListProcessor (one per operation, set to its subcmd) decodes each reply into
// a CFileListResponse and hands it to the page, and posts the end of a list and failed operations
// as window messages. File lists are not logged.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connection/socket/command_processor.h"
#include "phonedata/files/file_updaters.h"

namespace kesto::connection {
class DeviceConnectionManager;
}

namespace kesto::phonedata {

struct PhoneFileInfo {
    std::string name;
    std::string path;
    bool isPhoto = false;
    std::string thumbnail;  // left empty by the decoders
    std::string mimeType;
    bool isDir = false;
    double size = 0;
    double lastModified = 0;
};

struct MediaDateGroup {
    std::string date;
    std::vector<std::shared_ptr<PhoneFileInfo>> files;
};

struct MusicFileInfo {
    std::string name;
    std::string duration;  // "%2d:%02d"
    std::string artist;
    std::string album;
    std::string mimeType;
    double size = 0;
    std::string path;
};

class CFileListResponse : public kesto::connection::IResponseDecoder {
public:
    CFileListResponse() = default;
    CFileListResponse(const CFileListResponse& other);
    CFileListResponse& operator=(const CFileListResponse& other);

    void Decode(const std::string& content) override;
    // Returns whether the response is to be handed on (false: consumed here).
    virtual bool HandleReply(int32_t subcmd, int32_t mimetype, int32_t version, const std::string& meta,
                             const std::string& content, IFileListUpdater* callback,
                             kesto::connection::DeviceConnectionManager* link);
    virtual void DecodePictureList(const std::string& content);
    virtual void DecodeMusicList(const std::string& content);
    virtual void DecodeVideoList(const std::string& content);
    bool HandlePasteReply(const std::string& meta, const std::string& content, IFileListUpdater* callback,
                          kesto::connection::DeviceConnectionManager* link);

    std::vector<std::unique_ptr<PhoneFileInfo>> files;
    std::map<std::string, MediaDateGroup> dateGroups;
    std::vector<std::unique_ptr<MusicFileInfo>> songs;
    int32_t subcmd = 0;
    int32_t count = 0;

private:
    void DecodeDateGroups(const std::string& content, bool pictures);
};

class CFileListProcessor : public kesto::connection::ICommandProcessor {
public:
    explicit CFileListProcessor(IFileListUpdater* callback, kesto::connection::DeviceConnectionManager* link = nullptr)
        : ICommandProcessor(0x50, 0x50, 1, 1), callback_(callback), link_(link) {}
    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override;
    void Detach() override;

private:
    std::mutex lock_;
    IFileListUpdater* callback_;
    kesto::connection::DeviceConnectionManager* link_;
};

// "%2d:%02d" of a duration in milliseconds.
std::string MusicDuration(int64_t milliseconds);

}  // namespace kesto::phonedata
