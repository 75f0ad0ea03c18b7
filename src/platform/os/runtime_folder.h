#pragma once
// The per-user runtime folder: where sockets and lock files of the running programs live.

#include <filesystem>

namespace kesto::platform {

// $XDG_RUNTIME_DIR when it is an absolute folder of this user closed to others; else
// /tmp/kesto-runtime-<uid>, created 0700 and checked (ours, a real folder, closed to others).
// Empty when neither can be had.
std::filesystem::path UserRuntimeFolder();

}  // namespace kesto::platform
