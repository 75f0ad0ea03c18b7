// The summary page's cache files in the per-user data folder.

#include <optional>
#include <sstream>

#include "foundation/folders/app_folders.h"
#include "foundation/http/curl_request.h"
#include "foundation/log.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace kesto::pages {

namespace {
// The files hold what the assistant server answered, which is bounded the same way.
constexpr std::size_t kMaxSumFileBytes = static_cast<std::size_t>(kMaxReplyBytes);

std::filesystem::path DataFile(const std::string& fileName) {
    return platform::FsPath(GetDataRootFolder()) / platform::FsPath(fileName);
}
}  // namespace

bool MyPhoneSumUI::ReadFileText(const std::string& fileName, std::string& text) {
    const std::filesystem::path path = DataFile(fileName);
    const std::optional<std::string> content = platform::ReadRegularFile(path, kMaxSumFileBytes);
    if (!content) {
        KLOG_DEBUG("failed to read %s!", path.string().c_str());
        return false;
    }
    std::istringstream in(*content);
    for (std::string line; std::getline(in, line);) text += line;
    return true;
}

// A private file (0600), replaced whole.
void MyPhoneSumUI::WriteFileText(const std::string& fileName, const std::string& text) {
    const std::filesystem::path path = DataFile(fileName);
    if (!platform::WritePrivateFile(path, text)) KLOG_DEBUG("failed to save %s", path.string().c_str());
}

}  // namespace kesto::pages
