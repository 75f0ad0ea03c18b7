#include "phonedata/contacts/contact.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "connection/adb/adb_device.h"
#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "support/temp_dirs.h"

namespace kesto::phonedata {
namespace {

std::string A(const wchar_t* text) { return kesto::UnicodeToAnsi(text); }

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
    EXPECT_TRUE(labelled.IsSameAs(WithNumbers({"1"})));
    EXPECT_FALSE(WithNumbers({"1"}, "a").IsSameAs(WithNumbers({"1"}, "b")));
}

TEST(ContactTest, TrailingBlanksOnlyForAddressesAndOrganizations) {
    CContact c;
    c.AddOrganization(new Token(1, "", "Acme  ", false));
    c.AddAddress(new Token(1, "", "Road \t ", false));
    c.AddNumber(new Token(2, "", "123  ", false));
    EXPECT_EQ(c.GetOrganizations()[0]->data, "Acme");
    EXPECT_EQ(c.GetAddresses()[0]->data, "Road \t");
    EXPECT_EQ(c.GetNumbers()[0]->data, "123  ");
}

TEST(ContactTest, AddGroupRules) {
    CContact c;
    c.AddGroup(-1, "x");
    c.AddGroup(3, "");
    c.AddGroup(0, "zero");
    ASSERT_EQ(c.GetGroups().size(), 1u);
    EXPECT_EQ(c.GetGroups()[0].groupId, 0);
}

TEST(ContactTest, PhoneTypeLabels) {
    struct Case {
        int type;
        std::string label;
    } cases[] = {{0, ""}, {21, ""}, {1, A(L"住宅")}, {2, A(L"手机")}, {16, "TTY TTD"}, {20, A(L"彩信")}};
    for (const auto& c : cases) {
        std::string text = "x";
        PhoneTypeToLabel(c.type, text);
        EXPECT_EQ(text, "x" + c.label) << c.type;
    }
}

TEST(ContactTest, CopyIsDeep) {
    auto original = std::make_unique<CContact>();
    original->SetName(A(L"张三"));
    original->AddNumber(new Token(2, "", "123", true));
    original->AddGroup(1, "g");
    original->BuildSortKey();
    original->BuildSearchKeys();
    CContact copy(*original);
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

}  // namespace
}  // namespace kesto::phonedata
