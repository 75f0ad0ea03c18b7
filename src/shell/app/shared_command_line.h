#pragma once
// The hand-over block in shared memory: a second start writes its command line into it, the
// running program reads it when woken and removes it. A named mutex serialises the two sides.
// Both objects are of this user only (mode 0600, the user id in their names); the reader takes a
// block only when this user owns it and nobody else may write it. Their names also carry the key
// of the user's runtime folder, where the single-instance lock is.

#include <string>
#include <vector>

namespace kesto::shell {

struct CommandLineBlockNames {
    std::string memory;
    std::string mutex;
};

// "OneKeyInstallSharedMemory-<uid>-<key>" and "fstream_named_mutex-<uid>-<key>", the key that of
// the runtime folder's path (platform::InstanceKey).
CommandLineBlockNames ProgramBlockNames();

// Second start: writes the command line of `arguments` (argv[0] first) into a fresh block, which
// stays until the reader removes it. Writes nothing for one argument or none, or for a command
// line over 1022 UTF-16 units (logged). True when a block was written.
bool WriteCommandLineToSharedMemory(const std::vector<std::wstring>& arguments,
                                    const CommandLineBlockNames& names = ProgramBlockNames());

// Running program: reads the block, removes it and splits its command line. No arguments when
// there is no block or it is not to be trusted (one debug line).
std::vector<std::wstring> ReadCommandLineFromSharedMemory(const CommandLineBlockNames& names = ProgramBlockNames());

// Shutdown: removes a block nobody read.
void RemoveCommandLineBlock(const CommandLineBlockNames& names = ProgramBlockNames());

}  // namespace kesto::shell
