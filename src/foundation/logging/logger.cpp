/*
 * Configures log4cpp from a properties file and finds the descriptor behind its file appender.
 * InitLogger reads the file, has relative log file names made absolute, and passes the changed
 * text on through a temporary file. The state lives in log4cpp's global categories, so
 * DuplicateLogFileDescriptor finds a file once InitLogger has attached an appender to the
 * program's category.
 */
#include "foundation/logging/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <log4cpp/Category.hh>
#include <log4cpp/Configurator.hh>
#include <log4cpp/FileAppender.hh>
#include <log4cpp/PropertyConfigurator.hh>
#include <sstream>
#include <string_view>
#include <system_error>

#include "foundation/folders/app_folders.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace kesto {
namespace {

// The result is a view into the caller's text and must not outlive it; blank text gives an empty
// view.
std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// "log4cpp.appender.<name>.fileName" (or the "log4j." spelling).
bool IsFileNameKey(std::string_view key) {
    // For "log4cpp.appender.A.fileName" the rest is "A.fileName", which matches.
    // "log4cpp.appender.A.layout.fileName" leaves "layout.fileName" after the first dot and does
    // not.
    for (std::string_view prefix : {"log4cpp.appender.", "log4j.appender."}) {
        if (!key.starts_with(prefix)) continue;
        std::string_view rest = key.substr(prefix.size());
        std::size_t dot = rest.find('.');
        return dot != std::string_view::npos && dot > 0 && rest.substr(dot + 1) == "fileName";
    }
    return false;
}

// The properties text with every relative log file name made absolute under `folder`. The files
// named are created private when missing.
std::string ResolveFileNames(const std::string& text, const std::filesystem::path& folder) {
    std::istringstream in(text);
    std::string out;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view view(line);
        // A '#' anywhere starts a comment in log4cpp's reading of the file.
        std::size_t hash = view.find('#');
        std::string_view command = view.substr(0, hash);
        std::size_t equals = command.find('=');
        if (equals != std::string_view::npos && IsFileNameKey(Trim(command.substr(0, equals)))) {
            std::string_view value = Trim(command.substr(equals + 1));
            // A leading '/' means the name is absolute already, and a leading '$' may open a
            // ${...} variable that log4cpp substitutes itself.
            if (!value.empty() && value.front() != '/' && value.front() != '$') {
                std::filesystem::path file = folder / std::string(value);
                platform::EnsurePrivateFile(file);
                // The new line is built in a string of its own because view, command and value all
                // point into line, which is replaced only afterwards.
                std::string resolved = std::string(Trim(command.substr(0, equals))) + "=" + file.string();
                if (hash != std::string_view::npos) resolved += view.substr(hash);
                line = std::move(resolved);
            }
        }
        out += line;
        out += '\n';
    }
    return out;
}

// log4cpp reads its configuration only from a named file: hand it a private temporary copy.
bool ConfigureFromText(const std::string& text) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesto-log4cpp-XXXXXX").string();
    // mkstemp overwrites the six X in place, so pattern holds the real file name from here on.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    bool ok = false;
    if (platform::WritePrivateFile(pattern, text)) {
        // Both handlers swallow the exception, so the temporary file is still removed and the
        // caller gets false.
        try {
            log4cpp::PropertyConfigurator::configure(pattern);
            ok = true;
        } catch (const log4cpp::ConfigureFailure&) {
        } catch (const std::exception&) {
        }
    }
    ::unlink(pattern.c_str());
    return ok;
}

// log4cpp keeps a file appender's descriptor to itself; a class of ours derived from it reads it.
struct FileAppenderDescriptor : log4cpp::FileAppender {
    // Naming the protected member through the derived class is allowed, yet the pointer has the
    // base class's type, so it applies to a plain FileAppender without a cast.
    static int Of(const log4cpp::FileAppender& appender) { return appender.*(&FileAppenderDescriptor::_fd); }
};

}  // namespace

int DuplicateLogFileDescriptor() {
    for (log4cpp::Appender* appender : Log().getAllAppenders()) {
        const auto* file = dynamic_cast<const log4cpp::FileAppender*>(appender);
        if (!file) continue;
        // The lower bound of 3 keeps the copy off the standard streams 0 to 2. The copy stays open
        // when log4cpp closes its own descriptor.
        const int fd = ::fcntl(FileAppenderDescriptor::Of(*file), F_DUPFD_CLOEXEC, 3);
        if (fd >= 0) return fd;
    }
    return -1;
}

std::filesystem::path LogFolderFor(const std::filesystem::path& propertiesFile) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(propertiesFile, error).parent_path();
    // Creating a file in a folder takes both write and search permission.
    if (!error && ::access(folder.c_str(), W_OK | X_OK) == 0) return folder;
    return platform::FsPath(GetDataRootFolder());
}

bool InitLogger(const std::string& propertiesFile) {
    std::filesystem::path file = platform::FsPath(AnsiToUnicode(propertiesFile));
    auto text =
        platform::ReadRegularFile(file, platform::kMaxSettingsFileBytes, platform::LinkAtName::kFollow);
    if (!text) return false;
    if (!ConfigureFromText(ResolveFileNames(*text, LogFolderFor(file)))) return false;
    Log();  // the program-wide category exists from here on
    return true;
}

void ShutdownLogger() { log4cpp::Category::shutdown(); }

}  // namespace kesto
