#pragma once
// Private files and folders of the per-user data: folders 0700, files 0600; and the files the user
// asks for, which get the user's own mode.

#include <cstddef>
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

// Every file the program reads that it did not just write itself (records, task files, settings,
// caches, lists, pictures, files the user names) is opened here: without blocking (a FIFO with no
// writer or a device never holds the caller), close-on-exec, without following a link at its name
// unless the caller expects one, and taken only when fstat finds a regular file.
enum class LinkAtName {
    kRefuse,  // a symbolic link at the name is refused (files the program keeps for itself)
    kFollow,  // followed (files the user names, the system's files)
};

// Why a read gave no content.
enum class FileRefusal {
    kNone,
    kCannotOpen,      // missing or not readable
    kLink,            // a symbolic link where none is taken
    kNotRegularFile,  // a FIFO, a device, a socket, a folder
    kTooLarge,        // more bytes than the reader's limit
    kReadFailed,
};

// A descriptor open for reading the regular file `file` (blocking again once it is known to be
// one), or -1 with `refusal` set when given.
int OpenRegularFile(const std::filesystem::path& file, LinkAtName links, FileRefusal* refusal = nullptr);

// The same as a stdio stream ("rb"); null when refused.
std::FILE* OpenRegularFileStream(const std::filesystem::path& file, LinkAtName links,
                                 FileRefusal* refusal = nullptr);

// Settings and lists (ini files, the log configuration, desktop entries) are read up to this.
inline constexpr std::size_t kMaxSettingsFileBytes = 1024 * 1024;

// The whole content of the regular file `file`, of at most `maxBytes` bytes: at most maxBytes + 1
// bytes are ever read, and a file that has more is refused (kTooLarge). std::nullopt when refused.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes,
                                           LinkAtName links = LinkAtName::kRefuse,
                                           FileRefusal* refusal = nullptr);

// Up to `count` first bytes of the regular file `file` (fewer when it is shorter).
std::optional<std::string> ReadRegularFileHead(const std::filesystem::path& file, std::size_t count,
                                               LinkAtName links = LinkAtName::kRefuse,
                                               FileRefusal* refusal = nullptr);

}  // namespace kesto::platform
