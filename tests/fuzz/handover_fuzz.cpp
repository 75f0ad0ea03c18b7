// The hand-over block a later start leaves for the running program: the block's bytes are decoded,
// the command line split into arguments and the arguments processed as the running program
// processes them, the one-key install's download recorded instead of started. Besides crashes and
// undefined behaviour, a finding is a decoded command line that does not encode back to a block
// holding the same line, or a one-key download whose address is neither empty nor a web address.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/http/file_download.h"
#include "fuzz/fuzz_input.h"
#include "platform/os/encoding.h"
#include "shell/app/command_line.h"
#include "shell/app/command_line_arguments.h"
#include "shell/app/command_line_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kesto::shell;
    const auto line = DecodeCommandLineBlock(std::span<const std::uint8_t>(data, size));
    if (!line) return 0;
    const auto block = EncodeCommandLineBlock(*line);
    if (!block || DecodeCommandLineBlock(*block) != line) kesto::fuzz::Finding("the block does not round-trip");
    const auto arguments = CommandLineToArgv(kesto::platform::U16ToWide(*line));
    ProcessCommandLineArguments(arguments, [](DownloadTaskInfo& task) {
        std::string protocol, host, port, path;
        if (!task.downloadUrl.empty() && !kesto::parseDownloadUrl(task.downloadUrl, protocol, host, port, path))
            kesto::fuzz::Finding("a one-key download without a web address");
    });
    return 0;
}
