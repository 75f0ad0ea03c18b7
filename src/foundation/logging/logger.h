#pragma once
// Set-up and shut-down of the program's log (log4cpp, category "kestocategory"; see log.h).
//
// The layout, appenders and file names come from the properties file alone. A relative log file
// name resolves in the folder that holds the properties file: the program folder, which belongs
// to its user (a portable install). When that folder is not writable, relative names resolve in
// the per-user data root instead. Log files the set-up creates are private (0600).

#include <filesystem>
#include <string>

namespace kesto {

// Configures log4cpp from `propertiesFile` (narrow ANSI text; a relative name resolves in the
// current folder). False when the file is missing or log4cpp rejects it; the category then stays
// unconfigured and writes nothing.
bool InitLogger(const std::string& propertiesFile);

// Flushes and closes every appender; nothing logged afterwards reaches a log file.
void ShutdownLogger();

// A descriptor of its own (close-on-exec) for the file the program's category writes to, for a
// writer that must not go through log4cpp (the shutdown watchdog, which may write while exit takes
// log4cpp apart); lines written to it are appended. -1 when the category writes to no file.
int DuplicateLogFileDescriptor();

// The folder in which relative log file names of `propertiesFile` resolve.
std::filesystem::path LogFolderFor(const std::filesystem::path& propertiesFile);

}  // namespace kesto
