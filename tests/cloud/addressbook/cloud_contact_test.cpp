// The cloud contact form: member names for type codes and back, compact encoding, decoding rules.
#include "cloud/addressbook/cloud_contact.h"

#include <gtest/gtest.h>

#include "foundation/text/text_convert.h"

namespace kesto::cloud {
namespace {

using phonedata::Token;

// Expected labels go through the same conversion as the input of Decode, so both sides of a
// comparison hold the same bytes.
const std::string kTelLabel = Utf8ToAnsi("电话");
const std::string kAddressLabel = Utf8ToAnsi("地址");
const std::string kCompanyLabel = Utf8ToAnsi("工作单位");

// Returns what was decoded even when decoding fails: ASSERT cannot be used in a function with a
// return value, so the failure is only recorded and the caller goes on. Callers that pass no
// groups get an empty id-to-name list.
std::vector<CContact> Decode(const std::string& utf8, const CloudGroupNames& groups = {}) {
    std::vector<CContact> out;
    EXPECT_TRUE(DecodeCloudContacts(Utf8ToAnsi(utf8), groups, out)) << utf8;
    return out;
}

// The three token fields the tests compare, copied by value. The defaulted comparison lets
// EXPECT_EQ take whole vectors at once.
struct Item {
    int32_t type;
    std::string label;
    std::string data;
    bool operator==(const Item&) const = default;
};

// Keeps the order of the list, so a comparison with the result also checks the order in which
// values were added.
std::vector<Item> Items(const phonedata::TokenList& list) {
    std::vector<Item> items;
    for (const auto& token : list) items.push_back({token->type, token->label, token->data});
    return items;
}

// Each row puts one token into an otherwise bare contact, checks the member name it is written
// under, then decodes the text and checks the type that comes back.
TEST(CloudContactForm, TypeCodesRoundTripThroughMemberNames) {
    using Adder = void (CContact::*)(Token*);
    using List = const phonedata::TokenList& (CContact::*)() const;
    // Member pointers let one loop serve numbers, emails, addresses and organizations. The decoded
    // type has its own field because a code without a member name falls back to a default: number
    // type 20 is written as "tel" and returns as 12. Address type 0 has its own member and returns
    // as 0.
    struct Case {
        Adder add;
        List list;
        int32_t type;
        const char* member;
        int32_t decoded;
    } cases[] = {
        {&CContact::AddNumber, &CContact::GetNumbers, 2, "homeMobile", 2},
        {&CContact::AddNumber, &CContact::GetNumbers, 1, "homeTel", 1},
        {&CContact::AddNumber, &CContact::GetNumbers, 3, "workTel", 3},
        {&CContact::AddNumber, &CContact::GetNumbers, 4, "fax", 4},
        {&CContact::AddNumber, &CContact::GetNumbers, 5, "homeFax", 5},
        {&CContact::AddNumber, &CContact::GetNumbers, 6, "pager", 6},
        {&CContact::AddNumber, &CContact::GetNumbers, 7, "otherTel", 7},
        {&CContact::AddNumber, &CContact::GetNumbers, 8, "BP", 8},
        {&CContact::AddNumber, &CContact::GetNumbers, 9, "carTel", 9},
        {&CContact::AddNumber, &CContact::GetNumbers, 10, "companyTelExchange", 10},
        {&CContact::AddNumber, &CContact::GetNumbers, 12, "tel", 12},
        {&CContact::AddNumber, &CContact::GetNumbers, 17, "workMobile", 17},
        {&CContact::AddNumber, &CContact::GetNumbers, 0, "tel", 12},
        {&CContact::AddNumber, &CContact::GetNumbers, 20, "tel", 12},
        {&CContact::AddEmail, &CContact::GetEmails, 1, "homeMail", 1},
        {&CContact::AddEmail, &CContact::GetEmails, 2, "workMail", 2},
        {&CContact::AddEmail, &CContact::GetEmails, 3, "otherMail", 3},
        {&CContact::AddEmail, &CContact::GetEmails, 4, "email", 4},
        {&CContact::AddEmail, &CContact::GetEmails, 0, "email", 4},
        {&CContact::AddAddress, &CContact::GetAddresses, 1, "homeAddress", 1},
        {&CContact::AddAddress, &CContact::GetAddresses, 2, "workAddress", 2},
        {&CContact::AddAddress, &CContact::GetAddresses, 3, "otherAddress", 3},
        {&CContact::AddAddress, &CContact::GetAddresses, 0, "address", 0},
        {&CContact::AddOrganization, &CContact::GetOrganizations, 1, "company", 1},
        {&CContact::AddOrganization, &CContact::GetOrganizations, 2, "assembleOrg", 2},
        {&CContact::AddOrganization, &CContact::GetOrganizations, 0, "company", 1},
    };
    for (const auto& c : cases) {
        // Names the failing row, since the checks below are the same lines for every row.
        SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.type));
        CContact contact;
        contact.SetName("A");
        (contact.*c.add)(new Token(c.type, "", "v1", false));
        const std::string text = EncodeCloudContacts({contact});
        // The opening quote and the bracket make this match a whole member: "company" cannot be
        // found inside "companyTelExchange". It also requires output without a space after the
        // colon.
        EXPECT_NE(text.find("\"" + std::string(c.member) + "\":[\"v1\"]"), std::string::npos) << text;
        std::vector<CContact> back;
        ASSERT_TRUE(DecodeCloudContacts(text, {}, back));
        // Must stop the test on a mismatch, because back[0] is read next.
        ASSERT_EQ(back.size(), 1u);
        const auto items = Items((back[0].*c.list)());
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].type, c.decoded);
        EXPECT_EQ(items[0].data, "v1");
    }
}

// Instant-messaging accounts: each type the service knows has a member of its own; type -1 (an
// account of no known service) goes under the member of type 1 and comes back as type 1.
TEST(CloudContactForm, ImTypesRoundTripAndTheUnknownTypeTakesTheDefaultMember) {
    const auto encode = [](int32_t type) {
        CContact contact;
        contact.SetName("A");
        // The raw token is handed over to the contact; the test keeps no pointer to it and does
        // not delete it.
        contact.AddIm(new Token(type, "", "v1", false));
        return EncodeCloudContacts({contact});
    };
    const auto decoded = [](const std::string& text) {
        std::vector<CContact> back;
        EXPECT_TRUE(DecodeCloudContacts(text, {}, back)) << text;
        // Any count other than one gives an empty list, so a failed decode shows up as a mismatch
        // and not as a read past the end.
        return back.size() == 1 ? Items(back[0].GetIms()) : std::vector<Item>{};
    };
    EXPECT_EQ(decoded(encode(4)), (std::vector<Item>{{4, "", "v1"}}));
    EXPECT_EQ(decoded(encode(1)), (std::vector<Item>{{1, "", "v1"}}));
    // Without this, both types could share one member and the difference would go unnoticed in the
    // text.
    EXPECT_NE(encode(4), encode(1));
    // The whole texts are equal, so nothing in the upload tells type -1 from type 1.
    EXPECT_EQ(encode(-1), encode(1));
}

TEST(CloudContactForm, EncodesCompactJsonAndKeepsTextsAsTheyAre) {
    // No contacts still give a valid JSON array, not an empty text.
    EXPECT_EQ(EncodeCloudContacts({}), "[]");

    CContact bare;
    bare.SetName("A");
    // Name, note and group list are written even when empty, while kinds without a value, such as
    // numbers, are left out.
    EXPECT_EQ(EncodeCloudContacts({bare}), R"([{"name":"A","note":"","groupName":[]}])");

    CContact full;
    // Quotes, line breaks and " : " inside values check that compact output concerns only the
    // layout: a blank beside a colon within a text has to stay.
    full.SetName("Tom \"T\" : Lee");
    full.SetNote("line1\nline2\tend : x");
    full.AddNumber(new Token(2, "", "138 : 0", false));
    full.AddEmail(new Token(1, "", "t@x.org", false));
    // Added after the email, yet it has to join the first number in one "homeMobile" array, since
    // values are grouped by member and not written in the order of the calls.
    full.AddNumber(new Token(2, "", "139", false));
    // Only the group's name reaches the text; the id 3 does not.
    full.AddGroup(3, "Friends");
    EXPECT_EQ(EncodeCloudContacts({full}),
              R"([{"name":"Tom \"T\" : Lee","note":"line1\nline2\tend : x","homeMobile":["138 : 0","139"],)"
              R"("homeMail":["t@x.org"],"groupName":["Friends"]}])");
}

TEST(CloudContactForm, DecodingRules) {
    // Two values under one name: the first typed, the second custom with the kind's label.
    auto contacts = Decode(R"([{"name":"A","mobile":["1","2"],"otherMobile":["3"]}])");
    ASSERT_EQ(contacts.size(), 1u);
    // "otherMobile" gives a custom number even for its first value, while "mobile" does so only
    // from its second value on.
    EXPECT_EQ(Items(contacts[0].GetNumbers()),
              (std::vector<Item>{{2, "", "1"}, {0, kTelLabel, "2"}, {0, kTelLabel, "3"}}));

    contacts = Decode(
        R"([{"assembleAddress":[{"state":"A","city":"B","street":"C","area":"D","postalCode":"E  "}]}])");
    // The parts are joined without separators, the blanks after the postal code are dropped, and
    // the result is a custom address of type 0 with the kind's label.
    EXPECT_EQ(Items(contacts[0].GetAddresses()), (std::vector<Item>{{0, kAddressLabel, "ABCDE"}}));

    contacts = Decode(R"([{"company":["Acme","Beta"],"department":["Sales"]}])");
    // Departments pair with companies by position: "Sales" joins "Acme", and "Beta", having none,
    // stands alone. As a second value it becomes custom.
    EXPECT_EQ(Items(contacts[0].GetOrganizations()),
              (std::vector<Item>{{1, "", "Acme Sales"}, {0, kCompanyLabel, "Beta"}}));

    // A name that is not empty wins wherever it stands in the object; an empty one lets the parts
    // through, joined without blanks, family name first.
    struct NameCase {
        const char* json;
        const char* name;
    } names[] = {
        {R"([{"familyName":"Li","givenName":"Lei"}])", "LiLei"},
        {R"([{"familyName":"Li","givenName":"Lei","name":"X"}])", "X"},
        {R"([{"name":"X","familyName":"Li"}])", "X"},
        {R"([{"name":"","familyName":"Li","middleName":"M"}])", "LiM"},
    };
    for (const auto& c : names) EXPECT_EQ(Decode(c.json).at(0).GetName(), c.name) << c.json;

    // The note as the encoder writes it (one text) and as an array of texts.
    EXPECT_EQ(Decode(R"([{"note":"a : b"}])").at(0).GetNote(), "a : b");
    // The empty first text is skipped, so the joined note does not begin with a blank.
    EXPECT_EQ(Decode(R"([{"note":["","a","b"]}])").at(0).GetNote(), "a b");

    // Group ids become names through the group list; unknown ids, empty names and non-numbers add none.
    contacts = Decode(R"([{"groups":[1,2,9,"1",-3]}])", {{1, "Family"}, {2, ""}, {-3, "Neg"}});
    // The id -3 adds no group although the list has a name for it, and "1" adds none because it is
    // a string. Only the number 1 is left.
    ASSERT_EQ(contacts[0].GetGroups().size(), 1u);
    EXPECT_EQ(contacts[0].GetGroups()[0].groupName, "Family");

    // Web sites are not exchanged; an element that is not an object is an empty contact.
    contacts = Decode(R"([{"website":["w"],"blog":["b"]},5])");
    // The 5 still takes a place, so positions in the result match those in the array.
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_TRUE(contacts[0].IsSameAs(CContact()));

    // Starts with one element so that a failing decode that cleared or extended the output would
    // change the size. The input fails on the comma before the closing bracket.
    std::vector<CContact> untouched(1);
    EXPECT_FALSE(DecodeCloudContacts(R"([{"name":"A",]])", {}, untouched));
    EXPECT_EQ(untouched.size(), 1u);
}

}  // namespace
}  // namespace kesto::cloud
