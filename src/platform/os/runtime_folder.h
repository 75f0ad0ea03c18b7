#pragma once
// The per-user runtime folder: where sockets and lock files of the running programs live. It must
// be this user's alone: whoever can write there can take or block the single-instance lock.

#include <filesystem>

namespace kesto::platform {

// The first of these that is a real folder of this user closed to everybody else:
//   $XDG_RUNTIME_DIR (when absolute);
//   /tmp/kesto-runtime-<uid>, created 0700 when missing (another user may have made it first);
//   <cache home>/kesto-runtime (folders.h), created 0700 when missing, with the cache home.
// Empty when none can be had. Which folder is used (and why a folder was passed over) is logged
// once per process and folder.
std::filesystem::path UserRuntimeFolder();

}  // namespace kesto::platform
