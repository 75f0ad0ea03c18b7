#pragma once
// Private files and folders of the per-user data: folders 0700, files 0600; and the files the user
// asks for, which get the user's own mode.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kesto::platform {

// Creates every missing level of `folder`, one at a time, each with mode 0700 (less the umask).
// Existing levels are left as they are. True when the folder exists afterwards.
bool EnsurePrivateFolder(const std::filesystem::path& folder);

// Creates `file` empty with mode 0600 when it is missing (an existing file is kept with its
// content), so that a stream opened on it afterwards writes a private file. True when it exists.
bool EnsurePrivateFile(const std::filesystem::path& file);

// Replaces the content of `file` by `bytes`: written to a 0600 temporary file beside it and
// renamed over it, so a reader never sees half a file. False (and `file` untouched) on failure.
bool WritePrivateFile(const std::filesystem::path& file, std::string_view bytes);

// Opens `file` for writing a file the user asked to have on the PC (a copy from the phone, an
// export): created or emptied, with the mode any file the user makes gets (0666 less the umask),
// never through a symbolic link at its name and without the exec bit. Null when it cannot be
// opened (errno tells why).
std::FILE* OpenUserFileForWriting(const std::filesystem::path& file);

// The whole content of a file; std::nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace kesto::platform
