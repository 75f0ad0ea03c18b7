/*
 * Exercises the conversions between contacts and JSON in both directions: phone objects decoded
 * under each form, the properties text written and read back, and the object used for restoring.
 * The decoding cases go through Decode or DecodePhoneContacts and look at the resulting CContact,
 * while the writing cases fill a CContact, convert it and parse the result again. The photo cases
 * additionally need a current device and a temporary home, which their fixture holds for the
 * length of one test.
 */
#include "phonedata/contacts/contact_json.h"

#include <gtest/gtest.h>

#include "connection/adb/adb_device.h"
#include "foundation/text/text_convert.h"
#include "support/temp_dirs.h"

namespace kesto::phonedata {
namespace {


// The parsed object ends with this call while the callers go on reading the contact, so the
// contact must not depend on the JSON it came from.
std::unique_ptr<CContact> Decode(const std::string& text, PhoneContactForm form) {
    json::Object o = ParseJsonObject(text);
    return DecodePhoneContactObject(o, form);
}

// Decodes one text under all three forms. The rows of the table hold what differs between them;
// the checks written out in the loop hold for every form.
TEST(PhoneContactJsonTest, NameFromBasicAndLabelsByForm) {
    const std::string text =
        "{\"index\":{\"id\":12.9,\"display_name\":\"" + UnicodeToAnsi(L"张三") +
        "\",\"sort_key\":\"phone key\",\"version\":4},"
        "\"basic\":{\"lastName\":\"" +
        UnicodeToAnsi(L"张") + "\",\"middleName\":\"\",\"firstName\":\"" + UnicodeToAnsi(L"三") +
        "\"},"
        "\"phonedata\":[{\"type\":2,\"data\":\"123\",\"pref\":true,\"label\":\"\"}],"
        "\"emaildata\":[{\"type\":1,\"data\":\"a@b\",\"pref\":1,\"label\":\"\"}],"
        "\"groupdata\":[{\"id\":3,\"data\":\"G\"},{\"id\":-1,\"data\":\"X\"},{\"id\":4,\"data\":\"\"}]}";
    struct Case {
        PhoneContactForm form;
        // The phone entry has type 2 and an empty label. The list and data sync forms fill the
        // label from the type, and the add reply form leaves it empty.
        std::string phoneLabel;
        int version;
        // Of the three group entries only id 3 with name "G" counts: one has the id -1, another an
        // empty name. The list form takes no groups at all, hence 0.
        size_t groups;
    } cases[] = {{PhoneContactForm::kList, UnicodeToAnsi(L"手机"), 0, 0},
                 {PhoneContactForm::kDataSync, UnicodeToAnsi(L"手机"), 4, 1},
                 {PhoneContactForm::kAddReply, "", 0, 1}};
    for (const auto& c : cases) {
        auto contact = Decode(text, c.form);
        // The fraction is cut off, not rounded: 12.9 gives 12.
        EXPECT_EQ(contact->GetId(), 12);
        EXPECT_EQ(contact->GetName(), UnicodeToAnsi(L"张三"));
        // With a "basic" member present the key is built from the name, and the "phone key" sent
        // by the phone is dropped, even in the list form.
        EXPECT_EQ(contact->GetSortKey(), "zhang " + UnicodeToAnsi(L"张") + " san " + UnicodeToAnsi(L"三"));
        EXPECT_EQ(contact->GetVersion(), c.version);
        ASSERT_EQ(contact->GetNumbers().size(), 1u);
        EXPECT_EQ(contact->GetNumbers()[0]->label, c.phoneLabel);
        EXPECT_TRUE(contact->GetNumbers()[0]->primary);
        EXPECT_FALSE(contact->GetEmails()[0]->primary);  // "pref" as a number reads as false
        // An empty email label stays empty under every form, unlike the phone label above.
        EXPECT_EQ(contact->GetEmails()[0]->label, "");
        EXPECT_EQ(contact->GetGroups().size(), c.groups);
        EXPECT_EQ(contact->GetSearchKeys().size(), 4u);
    }
}

// Counterpart to the test above: there is no "basic" to build a key from, so the phone's own key
// survives.
TEST(PhoneContactJsonTest, WithoutBasicKeepsPhoneSortKeyInListForm) {
    auto contact = Decode("{\"index\":{\"sort_key\":\"abc\"},\"phonedata\":[{\"type\":1,\"data\":\"5\"}]}",
                          PhoneContactForm::kList);
    // An "index" without an id gives 0, not the -1 of a contact that was never filled.
    EXPECT_EQ(contact->GetId(), 0);
    EXPECT_EQ(contact->GetName(), "");
    EXPECT_EQ(contact->GetSortKey(), "abc");
    ASSERT_EQ(contact->GetSearchKeys().size(), 1u);
    EXPECT_EQ(contact->GetSearchKeys()[0].type, KEY_NUMBER);
}

// Postal parts are joined by two spaces and a missing part leaves no separator behind, so a lone
// street is just "S". Organization parts are joined by one space around the department, so a
// missing department shows as two spaces: "M  X" against "M D X".
TEST(PhoneContactJsonTest, PostalAndOrganizationComposition) {
    struct Case {
        std::string element;
        bool postal;
        std::string data;
    } cases[] = {
        {"{\"pobox\":\"P1\",\"street\":\"S\",\"country\":\"C\"}", true, "P1  S  C"},
        {"{\"street\":\"S\"}", true, "S"},
        {"{\"street\":\"A\",\"country\":\"B\"}", true, "A  B"},
        {"{\"positionName\":\"M\",\"companyName\":\"X\"}", false, "M  X"},
        {"{\"positionName\":\"M\",\"department\":\"D\",\"companyName\":\"X\"}", false, "M D X"},
    };
    for (const auto& c : cases) {
        const std::string key = c.postal ? "postaldata" : "organizationdata";
        auto contact = Decode("{\"" + key + "\":[" + c.element + "]}", PhoneContactForm::kDataSync);
        const auto& list = c.postal ? contact->GetAddresses() : contact->GetOrganizations();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->data, c.data) << c.element;
    }
}

// A wrong outer type and a text that breaks off both throw instead of giving an empty result.
TEST(PhoneContactJsonTest, DecodeArrayAndErrors) {
    std::vector<std::unique_ptr<CContact>> out;
    DecodePhoneContacts("[{\"index\":{\"id\":1}},{\"index\":{\"id\":2}}]", out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1]->GetId(), 2);
    EXPECT_THROW(DecodePhoneContacts("{}", out), json::Exception);
    EXPECT_THROW(DecodePhoneContacts("[{", out), json::Exception);
}

// Nothing is written for members still at their defaults, not even the id of -1. A null entry in a
// list still takes up one element, so positions are kept.
TEST(PropertiesJsonTest, DefaultContactIsEmptyObject) {
    std::string text;
    ContactToPropertiesJson(text, CContact());
    EXPECT_EQ(ParseJsonObject(text).Size(), 0u);
    ContactListToJson(text, {nullptr});
    EXPECT_EQ(ParseJsonArray(text).Size(), 1u);
}

// IsSameAs passes over labels and types, so the label and the primary flag of each number are
// checked separately after the comparison.
TEST(PropertiesJsonTest, RoundTripKeepsItemsAndPrimary) {
    CContact c;
    c.SetId(0);
    c.SetName(UnicodeToAnsi(L"张三"));
    c.AddNumber(new Token(7, "home", "1", false));
    c.AddNumber(new Token(2, "", "2", true));
    c.AddEmail(new Token(1, "", "e@x", false));
    c.AddOrganization(new Token(1, "", "Acme", false));
    c.SetNote("note");
    c.AddGroup(3, "G");
    std::string text;
    ContactToPropertiesJson(text, c);
    json::Object o = ParseJsonObject(text);
    // Zero is a real id and has to be written; only the default -1 is left out.
    EXPECT_EQ(o["id"].AsNumber().Value(), 0);
    EXPECT_NE(o.Find("group"), o.End());

    CContact back;
    PropertiesJsonToContact(text, back);
    EXPECT_TRUE(back.IsSameAs(c));
    EXPECT_EQ(back.GetId(), 0);
    ASSERT_EQ(back.GetNumbers().size(), 2u);
    EXPECT_FALSE(back.GetNumbers()[0]->primary);
    EXPECT_TRUE(back.GetNumbers()[1]->primary);
    EXPECT_EQ(back.GetNumbers()[1]->label, UnicodeToAnsi(L"手机"));  // empty label filled from the type
    EXPECT_EQ(back.GetNumbers()[0]->label, "home");
    EXPECT_EQ(back.GetGroups().size(), 1u);
    // BuildSortKey is not called in this test, so the key must be in place once
    // PropertiesJsonToContact returns.
    EXPECT_EQ(back.GetSortKey(), "zhang " + UnicodeToAnsi(L"张") + " san " + UnicodeToAnsi(L"三"));
}

// A member of the wrong type counts as absent, so the string under "numbers" gives an empty list.
// Only a text whose outermost value is not an object throws.
TEST(PropertiesJsonTest, MistypedMembersReadAsDefaults) {
    CContact c;
    PropertiesJsonToContact("{\"numbers\":\"x\",\"id\":-1}", c);
    EXPECT_TRUE(c.GetNumbers().empty());
    CContact bad;
    EXPECT_THROW(PropertiesJsonToContact("[]", bad), json::Exception);
}

// In this form the whole name goes into "lastName", and joined address or organization data goes
// undivided into "street" or "companyName". The groups are under "groups", while the properties
// text uses "group".
TEST(RestoreJsonTest, MembersOfTheRestoreForm) {
    CContact c;
    c.SetName(UnicodeToAnsi(L"张三"));
    c.AddAddress(new Token(1, "", "Road", true));
    c.AddOrganization(new Token(1, "", "Acme", false));
    c.SetNote("n");
    c.AddGroup(2, "G");
    json::Object o;
    ContactToJson(o, c);
    EXPECT_EQ(o["basic"].AsObject()["lastName"].AsString().Value(), UnicodeToAnsi(L"张三"));
    EXPECT_EQ(o["basic"].AsObject().Find("firstName"), o["basic"].AsObject().End());
    EXPECT_EQ(o.Find("id"), o.End());
    EXPECT_EQ(o["postaldata"].AsArray().Begin()->AsObject()["street"].AsString().Value(), "Road");
    EXPECT_EQ(o["organizationdata"].AsArray().Begin()->AsObject()["companyName"].AsString().Value(), "Acme");
    EXPECT_EQ(o["notedata"].AsObject()["data"].AsString().Value(), "n");
    EXPECT_EQ(o["groups"].AsArray().Size(), 1u);
}

// The home is a member, so it exists before SetUp creates the device and is still there when
// TearDown clears it.
class PhotoJsonTest : public ::testing::Test {
protected:
    void SetUp() override {
        kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"JSON01", L"p");
    }
    void TearDown() override { kesto::connection::AdbDeviceList::getInstance().clearCurrentDevice(); }
    kesto::test::TempHome home;
};

// A photo of one byte still gets a file and a path, but the properties text leaves it out. From
// two bytes on, the same base64 text comes back.
TEST_F(PhotoJsonTest, PhotoEmbeddedOnlyAboveOneByte) {
    struct Case {
        std::string base64;  // "AQ==" is one byte, "AQI=" two
        bool embedded;
    } cases[] = {{"AQ==", false}, {"AQI=", true}};
    for (const auto& c : cases) {
        auto contact =
            Decode("{\"index\":{\"id\":5},\"photo\":{\"format\":\"png\",\"data\":\"" + c.base64 + "\"}}",
                   PhoneContactForm::kDataSync);
        ASSERT_FALSE(contact->GetPhoto().GetPath().empty());
        std::string text;
        ContactToPropertiesJson(text, *contact);
        json::Object o = ParseJsonObject(text);
        EXPECT_EQ(o.Find("photo") != o.End(), c.embedded) << c.base64;
        if (c.embedded) {
            EXPECT_EQ(o["photo"].AsString().Value(), c.base64);
        }
    }
    auto none = Decode("{\"photo\":{\"data\":\"\"}}", PhoneContactForm::kDataSync);
    EXPECT_TRUE(none->GetPhoto().GetPath().empty());
}

}  // namespace
}  // namespace kesto::phonedata
