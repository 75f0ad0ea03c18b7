// The editor's state that needs no window: the photo it sends and opens the photo dialog with,
// the groups its menu lists and sends.
#include "pages/contacts/edit_contact_groups.h"
#include "pages/contacts/edit_contact_photo.h"

#include "support/temp_dirs.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kesto::pages {
namespace {

using State = EditContactPhoto::State;

// Checks the editor's choices about photos and groups with tables of cases. A photo state takes
// the contact's own path through SetExisting and, if edited, another through SetEdited, where an
// empty path means deletion; the state, button image, bytes to send and picture for the photo
// dialog follow from these calls. The group checks use free functions that decide which ids the
// menu lists and which selected ids are sent.
TEST(EditContactPhotoTest, SendsTheShownFileOnlyWhenItHoldsMoreThanOneByte) {
    kesto::test::TempDir dir("kesto-edit-photo");
    const std::wstring photo = (dir.path() / "photo.bmp").wstring(), tiny = (dir.path() / "tiny.bmp").wstring();
    // Together with the next file this marks the limit: three bytes are sent as three, while a
    // single byte counts as no photo and gives none.
    std::ofstream(dir.path() / "photo.bmp") << "BM!";
    std::ofstream(dir.path() / "tiny.bmp") << "B";
    // The default image has a relative name, so this file makes it readable once the current
    // folder is changed. The cases without a photo must still give 0 bytes.
    std::ofstream(dir.path() / "edit_contact_photo.png") << "a skin image";
    const std::wstring missing = (dir.path() / "gone.bmp").wstring();
    struct Case {
        const char* what;
        std::wstring existing;
        bool edited;
        std::wstring editedPath;
        State state;
        std::wstring image;
        size_t bytes;
    } cases[] = {
        {"no photo", L"", false, L"", State::kNone, L"edit_contact_photo.png", 0},
        {"the contact's photo", photo, false, L"", State::kExisting, photo, 3},
        {"a one-byte file", tiny, false, L"", State::kExisting, tiny, 0},
        {"a file that is gone", missing, false, L"", State::kExisting, missing, 0},
        {"a new photo", L"", true, photo, State::kNew, photo, 3},
        {"a new photo over the contact's", tiny, true, photo, State::kNew, photo, 3},
        {"a deleted photo", photo, true, L"", State::kDeleted, L"edit_contact_photo.png", 0},
    };
    // The skin's empty image in the current folder never counts as a photo.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    for (const Case& c : cases) {
        EditContactPhoto state;
        state.SetExisting(c.existing);
        if (c.edited) state.SetEdited(c.editedPath);
        EXPECT_EQ(state.GetState(), c.state) << c.what;
        EXPECT_EQ(state.ButtonImage(), c.image) << c.what;
        EXPECT_EQ(state.Bytes().size(), c.bytes) << c.what;
    }
    // Put back so that later tests do not run from the temporary folder.
    std::filesystem::current_path(cwd);
}

// A path is handed on only if the contact has a photo, the photo was not deleted and the path lies
// in the phone's folder. /tmp/cid-ab-7.jpg fails on the folder alone, although its file name is
// the same as in the first case.
TEST(EditContactPhotoTest, OpensThePhotoDialogWithAPictureOnlyFromThePhoneFolder) {
    const std::wstring folder = L"/home/u/.kesto/EDIT0001/photos/";
    struct Case {
        const char* what;
        bool contactHasPhoto;
        std::wstring existing;
        bool deleted;
        std::wstring initial;
    } cases[] = {
        {"the contact's photo", true, folder + L"cid-ab-7.jpg", false, folder + L"cid-ab-7.jpg"},
        {"a contact without a photo", false, folder + L"t2014593745.bmp", false, L""},
        {"a file elsewhere", true, L"/tmp/cid-ab-7.jpg", false, L""},
        {"a deleted photo", true, folder + L"cid-ab-7.jpg", true, L""},
        {"no photo", true, L"", false, L""},
    };
    for (const Case& c : cases) {
        EditContactPhoto state;
        state.SetExisting(c.existing);
        if (c.deleted) state.SetEdited(L"");
        EXPECT_EQ(state.InitialPicture(c.contactHasPhoto, folder), c.initial) << c.what;
    }
}

// The ids left out are single values and not a range: 256 is hidden, but its neighbours 255 and
// 257 are listed, and so is 1000 above them all.
TEST(EditContactGroupsTest, TheMenuListsNoPseudoGroup) {
    struct Case {
        int32_t id;
        bool listed;
    } cases[] = {{0, true}, {1, true}, {255, true}, {256, false}, {257, true}, {512, false}, {768, false}, {1000, true}};
    for (const Case& c : cases) EXPECT_EQ(ListedInGroupMenu(c.id), c.listed) << c.id;
}

TEST(EditContactGroupsTest, SendsTheSelectedGroupsInTheManagersOrder) {
    // The list is walked once against the selection. For {3, 7}, 3 matches, 1 is skipped and 7
    // matches, so both go; a selection therefore has to be in this list's order to be sent whole.
    const std::vector<int32_t> all{3, 1, 7, 256, 512};
    struct Case {
        std::vector<int32_t> selected;
        std::vector<int32_t> sent;
    } cases[] = {
        {{}, {}},
        {{3, 7}, {3, 7}},
        {{1}, {1}},
        {{7, 3}, {7}},     // out of the manager's order: the walk passed 3 already
        {{9}, {}},         // no such group
        {{3, 9, 7}, {3}},  // the walk waits for 9 and never finds it
    };
    for (const Case& c : cases) EXPECT_EQ(GroupsToSend(all, c.selected), c.sent);
}

}  // namespace
}  // namespace kesto::pages
