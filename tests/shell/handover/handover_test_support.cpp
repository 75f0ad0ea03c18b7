#include "handover_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>
#include <cstdlib>
#include <cstring>

#include "foundation/text/base64.h"

namespace kesto::shell::test {

namespace bip = boost::interprocess;

PrivateBlock::PrivateBlock() {
    static std::atomic<int> counter{0};
    suffix_ = "-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    names_ = ProgramBlockNames();
    names_.memory += suffix_;
    names_.mutex += suffix_;
}

PrivateBlock::~PrivateBlock() {
    bip::shared_memory_object::remove(names_.memory.c_str());
    bip::named_mutex::remove(names_.mutex.c_str());
}

std::optional<std::vector<unsigned char>> PrivateBlock::Bytes() const {
    try {
        bip::shared_memory_object memory(bip::open_only, names_.memory.c_str(), bip::read_only);
        bip::mapped_region region(memory, bip::read_only);
        const auto* start = static_cast<const unsigned char*>(region.get_address());
        return std::vector<unsigned char>(start, start + region.get_size());
    } catch (const bip::interprocess_exception&) {
        return std::nullopt;
    }
}

bool PrivateBlock::MutexExists() const {
    try {
        bip::named_mutex mutex(bip::open_only, names_.mutex.c_str());
        return true;
    } catch (const bip::interprocess_exception&) {
        return false;
    }
}

void PrivateBlock::Put(const std::vector<unsigned char>& bytes) const {
    bip::shared_memory_object memory(bip::create_only, names_.memory.c_str(), bip::read_write, bip::permissions(0600));
    memory.truncate(static_cast<bip::offset_t>(bytes.size()));
    bip::mapped_region region(memory, bip::read_write);
    std::memcpy(region.get_address(), bytes.data(), bytes.size());
}

PrivateRuntime::PrivateRuntime() {
    mkdir(folder().c_str(), 0700);
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    setenv("XDG_RUNTIME_DIR", folder().c_str(), 1);
}

PrivateRuntime::~PrivateRuntime() {
    if (saved_) setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

std::wstring OneKeyArgument(const std::string& rest, const std::string& scheme) {
    std::string encoded;
    Base64Encode(rest.data(), encoded, rest.size());
    return L"url=" + std::wstring(scheme.begin(), scheme.end()) + L"://" + std::wstring(encoded.begin(), encoded.end());
}

}  // namespace kesto::shell::test
