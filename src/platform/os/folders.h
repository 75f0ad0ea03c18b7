#pragma once
// Where the program finds its files: the program folder (the folder of the running executable)
// and the per-user data and cache homes of the XDG base-directory rules.

#include <filesystem>
#include <optional>

namespace kesto::platform {

// The folder that holds the running executable (from /proc/self/exe), or the folder set with
// SetProgramDirectoryOverride. Empty when neither is known.
std::filesystem::path ProgramDirectory();

// Makes ProgramDirectory answer `folder` (tests point it at a staged copy); std::nullopt restores
// the executable's own folder.
void SetProgramDirectoryOverride(std::optional<std::filesystem::path> folder);

// $XDG_DATA_HOME when it is set to an absolute path, else $HOME/.local/share (HOME from the
// password database when unset). Nothing is created.
std::filesystem::path UserDataHome();

// $XDG_CACHE_HOME when it is set to an absolute path, else $HOME/.cache (HOME as above). Nothing
// is created.
std::filesystem::path UserCacheHome();

}  // namespace kesto::platform
