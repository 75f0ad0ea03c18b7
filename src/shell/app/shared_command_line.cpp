#include "shell/app/shared_command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>
#include <boost/interprocess/sync/scoped_lock.hpp>
#include <cstring>
#include <optional>

#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "platform/os/runtime_folder.h"
#include "platform/os/single_instance.h"
#include "shell/app/command_line.h"
#include "shell/app/command_line_block.h"

namespace kesto::shell {
namespace {

namespace bip = boost::interprocess;
using Lock = bip::scoped_lock<bip::named_mutex>;

// How long either side waits for the other to finish with the block.
constexpr long kLockPatienceMs = 1000;

bip::permissions OwnerOnly() { return bip::permissions(0600); }

Lock LockBriefly(bip::named_mutex& mutex) {
    const auto deadline = boost::posix_time::microsec_clock::universal_time() +
                          boost::posix_time::milliseconds(kLockPatienceMs);
    Lock lock(mutex, deadline);
    if (!lock.owns()) throw bip::interprocess_exception("the named mutex stayed locked");
    return lock;
}

// Removes the named mutex by name when the scope ends, however it ends: the mutex lives only
// while one side works on the block.
class MutexNameRemover {
public:
    explicit MutexNameRemover(const std::string& name) : name_(name) {}
    ~MutexNameRemover() { bip::named_mutex::remove(name_.c_str()); }
    MutexNameRemover(const MutexNameRemover&) = delete;
    MutexNameRemover& operator=(const MutexNameRemover&) = delete;

private:
    const std::string& name_;
};

// This user's block, writable by nobody else.
bool IsOwnBlock(const bip::shared_memory_object& memory) {
    struct stat info {};
    return fstat(memory.get_mapping_handle().handle, &info) == 0 && info.st_uid == geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void WriteBlock(const std::vector<std::uint8_t>& block, const CommandLineBlockNames& names) {
    bip::shared_memory_object::remove(names.memory.c_str());  // left from an earlier hand-over
    bip::named_mutex::remove(names.mutex.c_str());
    const MutexNameRemover remover(names.mutex);
    bip::named_mutex mutex(bip::open_or_create, names.mutex.c_str(), OwnerOnly());
    Lock lock = LockBriefly(mutex);
    bip::shared_memory_object memory(bip::create_only, names.memory.c_str(), bip::read_write, OwnerOnly());
    memory.truncate(static_cast<bip::offset_t>(block.size()));
    bip::mapped_region region(memory, bip::read_write);
    std::memcpy(region.get_address(), block.data(), block.size());
}

std::optional<std::u16string> ReadMapped(const bip::shared_memory_object& memory, bip::named_mutex& mutex) {
    bip::mapped_region region(memory, bip::read_only);
    Lock lock = LockBriefly(mutex);
    auto line = DecodeCommandLineBlock({static_cast<const std::uint8_t*>(region.get_address()), region.get_size()});
    if (!line) KLOG_DEBUG("the command line block is not valid!");
    return line;
}

std::optional<std::u16string> ReadBlock(const CommandLineBlockNames& names) {
    bip::named_mutex::remove(names.mutex.c_str());  // a left-over
    std::optional<std::u16string> line;
    bool own = false;
    {
        const MutexNameRemover remover(names.mutex);
        bip::named_mutex mutex(bip::open_or_create, names.mutex.c_str(), OwnerOnly());
        bip::shared_memory_object memory(bip::open_only, names.memory.c_str(), bip::read_only);
        own = IsOwnBlock(memory);
        if (own) line = ReadMapped(memory, mutex);
        else KLOG_DEBUG("the command line block belongs to another user!");
    }
    if (own) bip::shared_memory_object::remove(names.memory.c_str());
    return line;
}

}  // namespace

CommandLineBlockNames ProgramBlockNames() {
    // Of the runtime folder the single-instance lock is in: the program a later start wakes is the
    // one that reads its block, also when the same user runs the program in another session.
    const std::string owner =
        std::to_string(geteuid()) + "-" + platform::InstanceKey(platform::UserRuntimeFolder().string());
    return {"OneKeyInstallSharedMemory-" + owner, "fstream_named_mutex-" + owner};
}

bool WriteCommandLineToSharedMemory(const std::vector<std::wstring>& arguments, const CommandLineBlockNames& names) {
    if (arguments.size() <= 1) return false;
    const std::u16string line = platform::WideToU16(ArgvToCommandLine(arguments));
    const auto block = EncodeCommandLineBlock(line);
    if (!block) {
        KLOG_DEBUG("the command line is too long to hand over (%zu UTF-16 units)!", line.size());
        return false;
    }
    try {
        WriteBlock(*block, names);
        return true;
    } catch (const bip::interprocess_exception& error) {
        KLOG_DEBUG("failed to write command line to shared memory! - %s", error.what());
    } catch (...) {
    }
    return false;
}

std::vector<std::wstring> ReadCommandLineFromSharedMemory(const CommandLineBlockNames& names) {
    try {
        if (auto line = ReadBlock(names)) return CommandLineToArgv(platform::U16ToWide(*line));
    } catch (const bip::interprocess_exception& error) {
        KLOG_DEBUG("failed to read command line from shared memory! - %s", error.what());
    }
    return {};
}

void RemoveCommandLineBlock(const CommandLineBlockNames& names) {
    bip::shared_memory_object::remove(names.memory.c_str());
}

}  // namespace kesto::shell
