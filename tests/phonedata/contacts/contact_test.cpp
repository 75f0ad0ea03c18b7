/*
 * Checks the rules that CContact, CPhoto and PhoneTypeToLabel keep without any JSON: how contacts
 * compare, what the Add methods trim or refuse, and what a copy holds. These tests build contacts
 * in memory and pass in tokens made with new, which they never delete themselves. The photo tests
 * also write real files, because CPhoto stores its bytes under the folder of the current device
 * and gives back a path.
 */
#include "phonedata/contacts/contact.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "connection/adb/adb_device.h"
#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "support/temp_dirs.h"

namespace kesto::phonedata {
namespace {


// The name and the token type are fixed, so two contacts made here differ only in their numbers
// and note.
CContact WithNumbers(std::initializer_list<const char*> numbers, const std::string& note = "") {
    CContact c;
    c.SetName("n");
    c.SetNote(note);
    for (const char* n : numbers) c.AddNumber(new Token(2, "", n, false));
    return c;
}

TEST(ContactTest, DefaultContact) {
    CContact c;
    EXPECT_EQ(c.GetId(), -1);
    EXPECT_FALSE(c.IsValid());
    EXPECT_EQ(c.GetSortLetter(), '#');
    EXPECT_TRUE(c.GetPhoto().GetPath().empty());
    c.SetSortKey("");
    EXPECT_EQ(c.GetSortKey(), "");
}

// Equal counts plus a one-way search make the result depend on which contact the method is called
// on. {"1","1"} against {"1","2"} is true, because "1" is found both times; the reverse is false,
// because "2" is not found.
TEST(ContactTest, IsSameAsTable) {
    struct Case {
        std::initializer_list<const char*> a, b;
        bool same;
    } cases[] = {
        {{"1", "2"}, {"2", "1"}, true},   // order does not matter
        {{"1", "1"}, {"1", "2"}, true},   // each item of the first finds one in the second
        {{"1", "2"}, {"1", "1"}, false},  // but not the other way round
        {{"1"}, {"1", "2"}, false},       // counts differ
        {{}, {}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithNumbers(c.a).IsSameAs(WithNumbers(c.b)), c.same);
    }
    CContact labelled = WithNumbers({"1"});
    labelled.GetNumbers()[0]->label = "x";
    labelled.GetNumbers()[0]->type = 7;
    // Label and type take no part in the comparison, but the note does, as the next check shows.
    EXPECT_TRUE(labelled.IsSameAs(WithNumbers({"1"})));
    EXPECT_FALSE(WithNumbers({"1"}, "a").IsSameAs(WithNumbers({"1"}, "b")));
}

// Only blanks are cut, and cutting stops at the first other character from the end. In "Road \t "
// the last blank goes, while the tab and the blank before it stay.
TEST(ContactTest, TrailingBlanksOnlyForAddressesAndOrganizations) {
    CContact c;
    c.AddOrganization(new Token(1, "", "Acme  ", false));
    c.AddAddress(new Token(1, "", "Road \t ", false));
    c.AddNumber(new Token(2, "", "123  ", false));
    EXPECT_EQ(c.GetOrganizations()[0]->data, "Acme");
    EXPECT_EQ(c.GetAddresses()[0]->data, "Road \t");
    EXPECT_EQ(c.GetNumbers()[0]->data, "123  ");
}

// A group needs an id that is not negative and a name that is not empty. Zero is a valid id.
TEST(ContactTest, AddGroupRules) {
    CContact c;
    c.AddGroup(-1, "x");
    c.AddGroup(3, "");
    c.AddGroup(0, "zero");
    ASSERT_EQ(c.GetGroups().size(), 1u);
    EXPECT_EQ(c.GetGroups()[0].groupId, 0);
}

// The label is appended to the text, not assigned, which is why it starts as "x". The types 0 and
// 21 have no label and add nothing.
TEST(ContactTest, PhoneTypeLabels) {
    struct Case {
        int type;
        std::string label;
    } cases[] = {{0, ""}, {21, ""}, {1, UnicodeToAnsi(L"住宅")}, {2, UnicodeToAnsi(L"手机")}, {16, "TTY TTD"}, {20, UnicodeToAnsi(L"彩信")}};
    for (const auto& c : cases) {
        std::string text = "x";
        PhoneTypeToLabel(c.type, text);
        EXPECT_EQ(text, "x" + c.label) << c.type;
    }
}

TEST(ContactTest, CopyIsDeep) {
    auto original = std::make_unique<CContact>();
    original->SetName(UnicodeToAnsi(L"张三"));
    original->AddNumber(new Token(2, "", "123", true));
    original->AddGroup(1, "g");
    original->BuildSortKey();
    original->BuildSearchKeys();
    CContact copy(*original);
    // The original is destroyed before the copy is read, so a copy that shared its tokens would
    // now point to freed memory.
    original.reset();
    EXPECT_EQ(copy.GetNumbers()[0]->data, "123");
    EXPECT_EQ(copy.GetSearchKeys().size(), 4u);
    EXPECT_EQ(copy.GetGroups()[0].groupName, "g");
}

class PhotoTest : public ::testing::Test {
protected:
    void SetUp() override {
        kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"PHOTO01", L"p");
    }
    void TearDown() override { kesto::connection::AdbDeviceList::getInstance().clearCurrentDevice(); }
    kesto::test::TempHome home;
};

// The flag picks the extension, and the name depends on the bytes as well as on the id. Without
// bytes there is no file and the path is empty.
TEST_F(PhotoTest, NamesFollowBytesAndFormat) {
    const uint8_t bytes[] = {1, 2, 3};
    CPhoto none(57, 0, bytes, true);
    EXPECT_TRUE(none.GetPath().empty());

    CPhoto bmp(57, 3, bytes, true);
    CPhoto jpg(57, 3, bytes, false);
    const std::string bmpName = kesto::platform::FsPath(bmp.GetPath()).filename().string();
    EXPECT_TRUE(bmpName.starts_with("cid-"));
    EXPECT_TRUE(bmpName.ends_with("-57.bmp"));
    EXPECT_TRUE(kesto::platform::FsPath(jpg.GetPath()).filename().string().ends_with("-57.jpg"));
    EXPECT_NE(bmp.GetPath().find(L"PHOTO01/contacts/photo/"), std::wstring::npos);

    // The same bytes decoded again give the same file; other bytes another one.
    CPhoto again(57, 3, bytes, true);
    EXPECT_EQ(again.GetPath(), bmp.GetPath());
    const uint8_t other[] = {1, 2, 4};
    CPhoto different(57, 3, other, true);
    EXPECT_NE(different.GetPath(), bmp.GetPath());
    const auto folder = kesto::platform::FsPath(bmp.GetPath()).parent_path();
    // Three files, for the bmp, the jpg and the different bytes. The empty photo wrote none, and
    // the repeated one added none.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3);
    EXPECT_EQ(std::filesystem::status(kesto::platform::FsPath(bmp.GetPath())).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    CContact c;
    c.SetPhotoIfPresent(none);
    EXPECT_TRUE(c.GetPhoto().GetPath().empty());
    c.SetPhotoIfPresent(bmp);
    EXPECT_EQ(c.GetPhoto().GetPath(), bmp.GetPath());
}

// What an interrupted earlier write or a removed folder leaves behind never stops the next write,
// and a link in place of the temporary name is replaced, not written through.
TEST_F(PhotoTest, WritesPastLeftovers) {
    namespace fs = std::filesystem;
    const uint8_t bytes[] = {9, 8, 7, 6};
    // The same id, bytes and format always lead to this path, so each pass below aims at the same
    // file and the same temporary name beside it.
    const fs::path file = kesto::platform::FsPath(CPhoto(5, 4, bytes, true).GetPath());
    const fs::path part = fs::path(file.string() + ".part");
    const fs::path outside = home.root() / "outside.bin";
    const std::function<void()> leftovers[] = {
        [&] { std::ofstream(part) << "half a photo from before"; },
        [&] {
            std::ofstream(outside) << "not ours";
            // Creating a link throws if the name is taken, so this also relies on the pass before
            // having cleared its temporary file.
            fs::create_symlink(outside, part);
        },
        [&] { fs::remove_all(file.parent_path()); },
    };
    for (const auto& leave : leftovers) {
        // Without this the file from an earlier write would satisfy the checks below even if
        // nothing new were written.
        fs::remove(file);
        leave();
        const CPhoto photo(5, 4, bytes, true);
        ASSERT_EQ(kesto::platform::FsPath(photo.GetPath()), file);
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\x09\x08\x07\x06"));
        // symlink_status looks at the name itself and does not follow a link, so a link left
        // behind would be noticed too.
        EXPECT_FALSE(fs::exists(fs::symlink_status(part)));
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    // Writing through the link would have changed this file, so its old text shows that the link
    // itself was replaced.
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not ours");
}

}  // namespace
}  // namespace kesto::phonedata
