#pragma once
// MediaFileProcessor: saves the thumbnails the phone sends in batches (meta "name:size|...",
// content the images back to back) into the current phone's thumbnail folder and tells the page
// item by item, then that the batch is done.
//
// A name from the phone becomes one safe file name; a batch whose sizes do not add up to the
// content (offset + size beyond its length) is dropped whole.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "connection/socket/command_processor.h"
#include "phonedata/files/file_updaters.h"

namespace kesto::phonedata {

// Where the thumbnail of the phone file named `ansiName` is stored in `folder`: under one safe file
// name, so the pages find a saved thumbnail by the name the processor wrote.
std::filesystem::path SavedThumbnailPath(const std::filesystem::path& folder, const std::string& ansiName);

class BaseFileProcessor : public kesto::connection::ICommandProcessor {
public:
    using ICommandProcessor::ICommandProcessor;
};

class MediaFileProcessor : public BaseFileProcessor {
public:
    explicit MediaFileProcessor(IMediaFileUpdaterItem* callback);
    int32_t GetSubCmd() const override { return 0x130; }
    void Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) override;
    void Detach() override;

    struct Entry {
        std::string name;  // ANSI
        uint64_t size = 0;
    };
    // The entries up to the first one without ':'; `complete` false when one was missing.
    static std::vector<Entry> ParseEntries(const std::string& ansiMeta, bool& complete);

private:
    std::mutex lock_;
    IMediaFileUpdaterItem* callback_;
};

}  // namespace kesto::phonedata
