// The contact editor's photo state.
#include "pages/contacts/edit_contact_photo.h"

#include <optional>
#include <string>

#include "platform/os/encoding.h"
#include "platform/os/files.h"
#include "platform/ui/picture_decoder.h"

namespace kesto::pages {

// Keeps the photo as a state plus a path and derives the button image, the dialog's starting
// picture and the bytes to send from that pair. ShowsFile gates all three, so a deleted or absent
// photo gives the placeholder image, an empty path and no bytes. The file is read only when Bytes
// runs.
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
    const std::optional<std::string> read = kesto::platform::ReadRegularFile(
        kesto::platform::FsPath(path_), static_cast<std::size_t>(DuiLib::kMaxPictureFileBytes),
        kesto::platform::LinkAtName::kFollow);
    // A file of one byte or none counts as no photo, just like an unreadable one.
    if (!read || read->size() <= 1) return {};
    return std::vector<uint8_t>(read->begin(), read->end());
}

}  // namespace kesto::pages
