#pragma once
// The per-user runtime folder: where sockets and lock files of the running programs live. It must
// be this user's alone: whoever can write there can take or block the single-instance lock.

#include <filesystem>

namespace kesto::platform {

// One folder per user, whatever other users made: $XDG_RUNTIME_DIR (when absolute) when it is
// usable, else <cache home>/kesto-runtime (folders.h), created 0700 when missing (with the cache
// home). Usable: a real folder of this user closed to everybody else, each folder above it (as
// written, and where its links lead) this user's or root's and closed to others' writing unless
// sticky, so that no other user can move it away or put another in its place. Empty when the
// folder chosen is not usable: the single instance then fails closed. Which folder is used (and
// why one was passed over) is logged once per process and folder.
std::filesystem::path UserRuntimeFolder();

// The folder of the single-instance locks: the same for every start of this user whatever its
// XDG_RUNTIME_DIR says (a terminal, a cron job and an ssh session alike), <cache home>/kesto-runtime
// when usable (as above), else the runtime folder. Empty when neither is usable.
std::filesystem::path UserLockFolder();

}  // namespace kesto::platform
