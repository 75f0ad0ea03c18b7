#pragma once
// The simulated phone's data: what the companion app reports about the phone (information and
// storage replies), the files it can hand out, and the files pushed to it. Thread-safe.
//
// Fixture format (JSON, every member optional):
//   {
//     "session_content": "1",                      // content of the session packet
//     "phone_info": { "counts": {...}, "phone_info": {...} },   // the counts/properties reply
//     "storage": { "internal_storage": {...}, "sd_root": "...", ... },  // the storage reply
//     "files": { "/sdcard/a.txt": "text of the file", ... }
//   }

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kesto::phonesim {

class PhoneModel {
public:
    PhoneModel();
    // Throws std::runtime_error when the fixture is not a JSON object of the format above.
    static PhoneModel FromJsonText(const std::string& text);
    static PhoneModel FromJsonFile(const std::filesystem::path& path);

    PhoneModel(const PhoneModel& other);
    PhoneModel& operator=(const PhoneModel& other);

    // Replies to the phone-information request (JSON texts, UTF-8).
    std::string PhoneInfoReply() const;
    std::string StorageReply() const;
    void SetPhoneInfoReply(std::string json);
    void SetStorageReply(std::string json);
    // The storage reply's SD card: `blocks` blocks of 4,096 bytes, half of them free; 0 blocks is
    // the card a phone reports while it is being mounted or unreadable.
    void SetSdCardBlocks(uint64_t blocks);
    std::string SessionContent() const;
    void SetSessionContent(std::string content);

    // Phone files that pulls read. A generated file produces deterministic bytes from its seed
    // without holding them in memory.
    void AddFile(const std::string& phonePath, std::string bytes);
    void AddGeneratedFile(const std::string& phonePath, uint64_t size, uint32_t seed);
    std::optional<uint64_t> FileSize(const std::string& phonePath) const;
    // Removes the file; false when there was none.
    bool RemoveFile(const std::string& phonePath);
    // The paths of the files at `path` or below it (as a folder), in order.
    std::vector<std::string> FilesBelow(const std::string& path) const;
    // Bytes [offset, offset + length) of a file (shorter at its end).
    std::string ReadFile(const std::string& phonePath, uint64_t offset, uint64_t length) const;
    // Appends those bytes to `out`; false when the file is missing or shorter than that.
    bool AppendFile(const std::string& phonePath, uint64_t offset, uint64_t length, std::string& out) const;
    // The bytes a generated file holds (for comparisons in tests), made a 64-bit word at a time.
    static std::string GeneratedBytes(uint64_t offset, uint64_t length, uint32_t seed);
    static void Generate(uint64_t offset, char* out, uint64_t length, uint32_t seed);

    // Files pushed to the phone, chunk by chunk.
    struct Chunk {
        uint64_t position = 0;
        uint64_t length = 0;
        uint64_t total = 0;
    };
    struct PushedFile {
        std::vector<Chunk> chunks;
        uint64_t bytes = 0;
        std::string data;  // kept only while keepPushedData is on
    };
    void SetKeepPushedData(bool keep);
    // Records one pushed chunk; false when it does not continue the file (position mismatch).
    bool AcceptPushedChunk(const std::string& phonePath, const Chunk& chunk, const std::string& bytes);
    std::optional<PushedFile> Pushed(const std::string& phonePath) const;

private:
    struct File {
        std::string bytes;
        bool generated = false;
        uint64_t size = 0;
        uint32_t seed = 0;
    };
    mutable std::mutex mutex_;
    std::string phoneInfo_;
    std::string storage_;
    std::string sessionContent_ = R"({"versionCode":350,"versionName":"3.5.0"})";  // a companion version the program speaks with
    std::map<std::string, File> files_;
    std::map<std::string, PushedFile> pushed_;
    bool keepPushedData_ = true;
};

}  // namespace kesto::phonesim
