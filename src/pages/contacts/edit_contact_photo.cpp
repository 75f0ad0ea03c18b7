// The contact editor's photo state.
#include "pages/contacts/edit_contact_photo.h"

#include "platform/os/encoding.h"

#include <fstream>
#include <iterator>

namespace kesto::pages {

void EditContactPhoto::SetExisting(const std::wstring& path) {
    if (path.empty()) return;
    state_ = State::kExisting;
    path_ = path;
}

void EditContactPhoto::SetEdited(const std::wstring& path) {
    state_ = path.empty() ? State::kDeleted : State::kNew;
    path_ = path;
}

std::wstring EditContactPhoto::ButtonImage() const { return ShowsFile() ? path_ : std::wstring(kEmptyImage); }

std::wstring EditContactPhoto::InitialPicture(bool contactHasPhoto, const std::wstring& photoFolder) const {
    if (!contactHasPhoto || !ShowsFile() || photoFolder.empty()) return {};
    return path_.find(photoFolder) != std::wstring::npos ? path_ : std::wstring();
}

std::vector<uint8_t> EditContactPhoto::Bytes() const {
    if (!ShowsFile()) return {};
    std::ifstream in(kesto::platform::FsPath(path_), std::ios::binary);
    if (!in) return {};
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() <= 1) bytes.clear();
    return bytes;
}

}  // namespace kesto::pages
