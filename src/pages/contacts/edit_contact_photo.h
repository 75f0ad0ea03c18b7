#pragma once
// What the contact editor's photo button stands for: no photo, the contact's photo file, a new
// photo file from the photo dialog, or a photo the user deleted. The editor keeps this state
// instead of asking whether the button's image names a file, so the skin's own image
// "edit_contact_photo.png" can never be taken for a photo.

#include <cstdint>
#include <string>
#include <vector>

namespace kesto::pages {

class EditContactPhoto {
public:
    static constexpr const wchar_t* kEmptyImage = L"edit_contact_photo.png";

    enum class State { kNone, kExisting, kNew, kDeleted };

    // The contact's photo file (an empty path leaves the state as it is).
    void SetExisting(const std::wstring& path);
    // The photo dialog's result: a new file, or empty for a deleted photo.
    void SetEdited(const std::wstring& path);

    State GetState() const { return state_; }
    // The file the button shows, or the empty image.
    std::wstring ButtonImage() const;
    // The picture the photo dialog opens with: the shown file when the contact has a photo and
    // the file lies in the phone's photo folder; empty otherwise.
    std::wstring InitialPicture(bool contactHasPhoto, const std::wstring& photoFolder) const;
    // The bytes to send: the shown file's, when it can be read and holds more than one byte.
    std::vector<uint8_t> Bytes() const;

private:
    bool ShowsFile() const { return state_ == State::kExisting || state_ == State::kNew; }

    State state_ = State::kNone;
    std::wstring path_;
};

}  // namespace kesto::pages
