// The summary page's cache files in the per-user data folder.

#include <fstream>

#include "foundation/folders/app_folders.h"
#include "foundation/log.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace kesto::pages {

namespace {
std::filesystem::path DataFile(const std::string& fileName) {
    return platform::FsPath(GetDataRootFolder()) / platform::FsPath(fileName);
}
}  // namespace

bool MyPhoneSumUI::ReadFileText(const std::string& fileName, std::string& text) {
    const std::filesystem::path path = DataFile(fileName);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        KLOG_DEBUG("failed to read %s!", path.string().c_str());
        return false;
    }
    for (std::string line; std::getline(in, line);) text += line;
    return true;
}

// A private file (0600), replaced whole.
void MyPhoneSumUI::WriteFileText(const std::string& fileName, const std::string& text) {
    const std::filesystem::path path = DataFile(fileName);
    if (!platform::WritePrivateFile(path, text)) KLOG_DEBUG("failed to save %s", path.string().c_str());
}

}  // namespace kesto::pages
