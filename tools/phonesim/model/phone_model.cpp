/*
 * Keeps the simulated phone's state behind one mutex: two ready-made JSON replies, a session text,
 * the files to hand out and the files received. A model starts with built-in replies, which a JSON
 * fixture or the setters can replace. A file to hand out holds either real bytes or just a size
 * and a seed, from which reads compute the bytes on request. Pushed files live in a map of their
 * own, so they do not show up among the files that can be read.
 */
#include "phonesim/model/phone_model.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kesto::phonesim {

namespace {

const char* kDefaultPhoneInfo =
    R"({"counts":{"contactC":120,"smsC":340,"audioC":12,"videoC":3,"picsC":0,"appsC":45,"ebookC":0},)"
    R"("phone_info":{"imei":"860000000000001","network_operator":"Kesto Mobile","phone_serialNo":"SIM0001",)"
    R"("network_type":"LTE","phone_model":"Simulated Phone","cpu":"sim-arm64","resolution_x":1080,)"
    R"("resolution_y":1920,"os_version":"4.4.2","kernel_version":"3.4.0","ram":2048}})";
const char* kDefaultStorage =
    R"({"internal_storage":{"block_count":262144,"block_size":4096,"available_blocks":131072},)"
    R"("external_storage":{"block_count":524288,"block_size":4096,"available_blocks":262144},)"
    R"("external_sd_storage":{},"sd_root":"/storage/sdcard0","sd_ext":"/storage/sdcard1","device_ip":"127.0.0.1"})";

std::string StringifyVar(const Poco::Dynamic::Var& value) {
    std::ostringstream out;
    Poco::JSON::Stringifier::stringify(value, out);
    return out.str();
}

}  // namespace

PhoneModel::PhoneModel() : phoneInfo_(kDefaultPhoneInfo), storage_(kDefaultStorage) {}

PhoneModel::PhoneModel(const PhoneModel& other) { *this = other; }

// Locks both models at once, since std::scoped_lock avoids the deadlock that two threads assigning
// in opposite directions could reach. The self-test must come first, as the same mutex cannot be
// locked twice. The mutex is not copyable, hence the list by hand: a new field has to be added
// here, or copies lose it, including those of the copy constructor.
PhoneModel& PhoneModel::operator=(const PhoneModel& other) {
    if (this == &other) return *this;
    std::scoped_lock guard(mutex_, other.mutex_);
    phoneInfo_ = other.phoneInfo_;
    storage_ = other.storage_;
    sessionContent_ = other.sessionContent_;
    files_ = other.files_;
    pushed_ = other.pushed_;
    keepPushedData_ = other.keepPushedData_;
    return *this;
}

// Starts from a default model and overwrites just the members the fixture has, so an empty object
// gives the built-in replies.
PhoneModel PhoneModel::FromJsonText(const std::string& text) {
    PhoneModel model;
    Poco::JSON::Object::Ptr root;
    try {
        Poco::JSON::Parser parser;
        root = parser.parse(text).extract<Poco::JSON::Object::Ptr>();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("phone fixture is not a JSON object: ") + e.what());
    }
    if (root->has("session_content")) model.sessionContent_ = root->getValue<std::string>("session_content");
    if (root->has("phone_info")) model.phoneInfo_ = StringifyVar(root->get("phone_info"));
    if (root->has("storage")) model.storage_ = StringifyVar(root->get("storage"));
    if (auto files = root->getObject("files")) {
        for (const auto& [path, value] : *files) model.files_[path] = File{value.toString(), false, 0, 0};
    }
    return model;
}

PhoneModel PhoneModel::FromJsonFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read phone fixture " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return FromJsonText(text.str());
}

std::string PhoneModel::PhoneInfoReply() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return phoneInfo_;
}
std::string PhoneModel::StorageReply() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return storage_;
}
void PhoneModel::SetPhoneInfoReply(std::string json) {
    std::lock_guard<std::mutex> guard(mutex_);
    phoneInfo_ = std::move(json);
}
void PhoneModel::SetStorageReply(std::string json) {
    std::lock_guard<std::mutex> guard(mutex_);
    storage_ = std::move(json);
}
// Rewrites one member of the current storage reply and keeps the rest. The stored text must be a
// JSON object, which SetStorageReply does not check; otherwise this throws and storage_ stays as
// it was. Half is rounded down: 5 blocks give 2 available.
void PhoneModel::SetSdCardBlocks(uint64_t blocks) {
    std::lock_guard<std::mutex> guard(mutex_);
    Poco::JSON::Object::Ptr reply = Poco::JSON::Parser().parse(storage_).extract<Poco::JSON::Object::Ptr>();
    Poco::JSON::Object::Ptr card = new Poco::JSON::Object();
    card->set("block_count", blocks);
    card->set("block_size", 4096);
    card->set("available_blocks", blocks / 2);
    reply->set("external_sd_storage", card);
    storage_ = StringifyVar(reply);
}

std::string PhoneModel::SessionContent() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return sessionContent_;
}
void PhoneModel::SetSessionContent(std::string content) {
    std::lock_guard<std::mutex> guard(mutex_);
    sessionContent_ = std::move(content);
}

void PhoneModel::AddFile(const std::string& phonePath, std::string bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    files_[phonePath] = File{std::move(bytes), false, 0, 0};
}

void PhoneModel::AddGeneratedFile(const std::string& phonePath, uint64_t size, uint32_t seed) {
    std::lock_guard<std::mutex> guard(mutex_);
    files_[phonePath] = File{std::string(), true, size, seed};
}

std::optional<uint64_t> PhoneModel::FileSize(const std::string& phonePath) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = files_.find(phonePath);
    if (it == files_.end()) return std::nullopt;
    return it->second.generated ? it->second.size : it->second.bytes.size();
}

bool PhoneModel::RemoveFile(const std::string& phonePath) {
    std::lock_guard<std::mutex> guard(mutex_);
    return files_.erase(phonePath) > 0;
}

std::vector<std::string> PhoneModel::FilesBelow(const std::string& path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::string> paths;
    // The added slash keeps siblings out: "/sdcard/a" becomes "/sdcard/a/", which matches
    // "/sdcard/a/b.txt" but not "/sdcard/ab.txt". An empty path becomes "/" and matches every
    // absolute path.
    const std::string folder = path.empty() || path.back() != '/' ? path + "/" : path;
    for (const auto& [name, file] : files_)
        if (name == path || name.rfind(folder, 0) == 0) paths.push_back(name);
    return paths;
}

namespace {

// The generated file's eight bytes at offset 8 * index (little-endian order of one 64-bit word).
uint64_t GeneratedWord(uint64_t index, uint32_t seed) {
    // The word depends on index and seed alone, so a range can be computed without the bytes
    // before it. Without the + 1, index 0 with seed 0 would give eight zero bytes.
    uint64_t word = (index + 1) * 0x9E3779B97F4A7C15ull + seed;
    word ^= word >> 29;
    word *= 0xBF58476D1CE4E5B9ull;
    word ^= word >> 32;
    return word;
}

}  // namespace

// Works in three parts, so that a file offset gives the same byte however the reads are cut.
// Offset 5 and length 14, for example, take three single bytes (5 to 7), the whole word 1 (8 to
// 15) and three bytes of word 2 (16 to 18). out must have room for length bytes.
void PhoneModel::Generate(uint64_t offset, char* out, uint64_t length, uint32_t seed) {
    uint64_t i = 0;
    for (; i < length && (offset + i) % 8 != 0; ++i) {  // up to the first whole word
        const uint64_t at = offset + i;
        out[i] = static_cast<char>(GeneratedWord(at / 8, seed) >> ((at % 8) * 8));
    }
    for (uint64_t index = (offset + i) / 8; i + 8 <= length; i += 8, ++index) {  // a word at a time
        uint64_t word = GeneratedWord(index, seed);
        // The single-byte loops take the lowest byte first, so a big-endian host must swap the
        // word to match them.
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        std::memcpy(out + i, &word, 8);
    }
    for (; i < length; ++i) {
        const uint64_t at = offset + i;
        out[i] = static_cast<char>(GeneratedWord(at / 8, seed) >> ((at % 8) * 8));
    }
}

std::string PhoneModel::GeneratedBytes(uint64_t offset, uint64_t length, uint32_t seed) {
    std::string out(length, '\0');
    Generate(offset, out.data(), length, seed);
    return out;
}

bool PhoneModel::AppendFile(const std::string& phonePath, uint64_t offset, uint64_t length, std::string& out) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = files_.find(phonePath);
    if (it == files_.end()) return false;
    const File& f = it->second;
    const uint64_t size = f.generated ? f.size : f.bytes.size();
    // Comparing with size - offset avoids the sum offset + length, which could wrap round. The
    // first test guards the subtraction. out is still untouched when this returns false.
    if (offset > size || length > size - offset) return false;
    if (!f.generated) {
        out.append(f.bytes, offset, length);
        return true;
    }
    const std::size_t at = out.size();
    out.resize(at + length);
    Generate(offset, out.data() + at, length, f.seed);
    return true;
}

std::string PhoneModel::ReadFile(const std::string& phonePath, uint64_t offset, uint64_t length) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = files_.find(phonePath);
    if (it == files_.end()) return {};
    const File& f = it->second;
    const uint64_t size = f.generated ? f.size : f.bytes.size();
    if (offset >= size) return {};
    // 100 bytes asked for at offset 950 of a 1000-byte file give 50.
    length = std::min(length, size - offset);
    return f.generated ? GeneratedBytes(offset, length, f.seed) : f.bytes.substr(offset, length);
}

void PhoneModel::SetKeepPushedData(bool keep) {
    std::lock_guard<std::mutex> guard(mutex_);
    keepPushedData_ = keep;
}

bool PhoneModel::AcceptPushedChunk(const std::string& phonePath, const Chunk& chunk,
                                   const std::string& bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Position 0 begins a new transfer and drops what an earlier push to this path left. The chunk
    // is noted before the position check, so refused chunks are in the list too. After 1000
    // accepted bytes, position 1000 continues the file, while 1500 returns false and leaves bytes
    // and data as they were.
    PushedFile& file = pushed_[phonePath];
    if (chunk.position == 0) file = PushedFile{};
    file.chunks.push_back(chunk);
    if (chunk.position != file.bytes) return false;
    file.bytes += bytes.size();
    if (keepPushedData_ && chunk.position == 0) file.data.reserve(chunk.total);
    if (keepPushedData_) file.data += bytes;
    return true;
}

std::optional<PhoneModel::PushedFile> PhoneModel::Pushed(const std::string& phonePath) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = pushed_.find(phonePath);
    if (it == pushed_.end()) return std::nullopt;
    return it->second;
}

}  // namespace kesto::phonesim
