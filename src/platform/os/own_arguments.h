#pragma once
// The running process's own argument vector, as it was started: what the program reads where it
// wants its command line outside main().

#include <string>
#include <vector>

namespace kesto::platform {

// The arguments of this process (argv[0] first), as bytes; empty when they cannot be read.
std::vector<std::string> OwnArguments();

}  // namespace kesto::platform
