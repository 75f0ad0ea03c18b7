// Query conditions and the address book's reply records.
#include "cloud/addressbook/pernix_messages.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/text/text_convert.h"
#include "support/deep_nesting.h"

namespace kesto::cloud {
namespace {

TEST(PernixMessages, QueryConditionsAsJson) {
    QueryConditions conditions;
    std::string text;
    ASSERT_TRUE(conditions.ToJson(text));
    // The line feed is part of the text; the client signs and sends it with the value.
    EXPECT_EQ(text, "{}\n");
    // The fields are set in the reverse of the order expected below, which shows that the output
    // order is fixed. They are strings, so the numbers appear in quotes.
    conditions.rowCount = "100";
    conditions.offset = "0";
    conditions.operator_ = "and";
    // Reuses the text of the first call, so it also checks that ToJson replaces the old content
    // and does not append.
    ASSERT_TRUE(conditions.ToJson(text));
    EXPECT_EQ(text, "{\"operator\":\"and\",\"offset\":\"0\",\"rowCount\":\"100\"}\n");
}

// The result of Parse says whether the reply has the required form, not whether the service
// agreed: a well-formed refusal with code 9 parses, while a 1114 login without its msg does not.
TEST(PernixMessages, RepliesParseOrFail) {
    // The std::function gives the lambdas, each of a different type, one common type for the
    // table.
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> parse;
        std::string text;
        bool ok;
    };
    // Each call parses into a new record, so no row can pass on fields left by another.
    auto login = [](const std::string& text) { return PXLoginResponse().Parse(text); };
    auto token = [](const std::string& text) { return PXGetTokenResponse().Parse(text); };
    auto groups = [](const std::string& text) { return PXGetGroupsResponse().Parse(text); };
    auto import = [](const std::string& text) { return PXImportContactsResponse().Parse(text); };
    auto contacts = [](const std::string& text) { return PXGetContactsResponse().Parse(text); };
    // Every counter but "elipsed", so the two import rows differ in that member alone.
    const std::string counters =
        R"("inputCount":1,"successCount":1,"skipCount":0,"failCount":0,"beforeCount":0,"afterCount":1,)"
        R"("mergedCount":0,"addedCount":1,"equalCount":0,"addedGroupCount":0)";
    // Login data may be absent, but once present with code "0" it has to be complete. An expiry
    // may be a number or a string of digits, yet 3600.5 and "36x" fail. The contacts array is
    // optional; the error code is not.
    const Case cases[] = {
        {"login without data", login, R"({"error_code":"0"})", true},
        {"login 1114 without msg", login, R"({"error_code":"1114","data":{"rndCode":"x"}})", false},
        {"login 1114 without rndCode", login, R"({"error_code":"1114","msg":"m","data":{}})", false},
        {"login data incomplete", login, R"({"error_code":"0","data":{"st":"s"}})", false},
        {"login not JSON", login, "<html>502</html>", false},
        {"token expire as string", token,
         R"({"error_code":"0","data":{"access_token":"a","access_secret":"s","expire_time":"3600"}})", true},
        {"token expire with fraction", token,
         R"({"error_code":"0","data":{"access_token":"a","access_secret":"s","expire_time":3600.5}})", false},
        {"token expire with letters", token,
         R"({"error_code":"0","data":{"access_token":"a","access_secret":"s","expire_time":"36x"}})", false},
        {"token refusal without error_msg", token, R"({"error_code":"5"})", false},
        {"group without isFake", groups,
         R"({"error_code":"0","groups":[{"groupId":"1","contactUserId":"u","groupName":"g","createTime":"t","totalCount":0}]})",
         false},
        {"groups missing", groups, R"({"error_code":"0"})", false},
        {"import without elipsed", import, "{\"error_code\":\"0\"," + counters + "}", false},
        {"import complete", import, "{\"error_code\":\"0\"," + counters + ",\"elipsed\":3}", true},
        {"contacts without array", contacts, R"({"error_code":"0","error_msg":""})", true},
        {"contacts without error_code", contacts, R"({"contacts":[]})", false},
        {"contacts with a syntax error", contacts, R"({"error_code":"0","contacts":[{"name":"A",]})", false},
        {"contacts refusal", contacts, R"({"error_code":"9","error_msg":"no"})", true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.parse(c.text), c.ok) << c.name;
}

// Parsing must end with false at each depth and not recurse until the stack is used up. The first
// text puts the nesting inside a member, the other is nothing but opening brackets.
TEST(PernixMessages, DeeplyNestedRepliesFail) {
    for (const std::size_t depth : test::kDeepNestings) {
        const std::string deep = "{\"error_code\":\"0\",\"contacts\":" + test::DeepJson(depth) + "}";
        EXPECT_FALSE(PXGetContactsResponse().Parse(deep)) << depth;
        EXPECT_FALSE(PXGetGroupsResponse().Parse(deep)) << depth;
        EXPECT_FALSE(PXLoginResponse().Parse(std::string(depth, '['))) << depth;
    }
}

TEST(PernixMessages, RecordsHoldWhatTheRepliesCarry) {
    PXLoginResponse login;
    ASSERT_TRUE(login.Parse(R"({"error_code":"1114","msg":"m","data":{"rndCode":"r5","st":"no"}})"));
    EXPECT_EQ(login.error_code, "1114");
    EXPECT_EQ(login.rndCode, "r5");
    // The reply does have an st, "no", but with code 1114 it is not taken over. The client test
    // relies on this too: a refused login has an empty st.
    EXPECT_EQ(login.st, "");

    PXGetTokenResponse token;
    ASSERT_TRUE(token.Parse(
        R"({"error_code":0,"data":{"access_token":"a","access_secret":"s","expire_time":3600}})"));
    // The service's code came as the JSON number 0 and is stored as text, so callers can compare
    // with "0" in either case.
    EXPECT_EQ(token.error_code, "0");
    EXPECT_EQ(token.expire_time, 3600);

    PXGetGroupsResponse groups;
    ASSERT_TRUE(groups.Parse(Utf8ToAnsi(
        R"({"error_code":"0","groups":[{"groupId":"7","contactUserId":"u","groupName":"家人","createTime":"t","totalCount":"2","isFake":"1"}]})")));
    ASSERT_EQ(groups.groups.size(), 1u);
    // The group name is held as wide text, unlike contact names, which stay in the converted
    // narrow encoding.
    EXPECT_EQ(groups.groups[0]->groupName, L"家人");
    // Count and flag arrive as the strings "2" and "1" and are converted to a number and a bool.
    EXPECT_EQ(groups.groups[0]->totalCount, 2);
    EXPECT_TRUE(groups.groups[0]->isFake);

    PXImportContactsResponse import;
    ASSERT_TRUE(import.Parse(
        R"({"error_code":"0","inputCount":2,"successCount":1,"skipCount":0,"failCount":1,)"
        R"("beforeCount":0,"afterCount":1,"mergedCount":0,"addedCount":1,"equalCount":0,)"
        R"("addedGroupCount":0,"elipsed":4,"failMap":{"2":"bad","x":{"n":1}},"failList":["2"]})"));
    EXPECT_EQ(import.failCount, 1);
    // A reason that is not text, here an object, keeps its key with an empty value and does not
    // fail the reply.
    EXPECT_EQ(import.failMap, (std::map<std::string, std::string>{{"2", "bad"}, {"x", ""}}));
    EXPECT_EQ(import.failList, std::vector<std::string>{"2"});

    // The contacts are the reply's array of objects, also beside another array (a list of ids).
    const CloudGroupNames names{{4, "Work"}};
    PXGetContactsResponse contacts;
    // Has to be set before Parse, which turns group ids into names while it reads the contacts.
    // The reply holds only a pointer, so the list must live at least that long.
    contacts.groupNames = &names;
    ASSERT_TRUE(contacts.Parse(R"({"error_code":"0","total":2,"deleted":[5,6],)"
                               R"("contacts":[{"name":"A","groups":[4]},{"name":"B"}],"ids":["1","2"]})"));
    // Only the two objects count: the numbers in "deleted" before them and the strings in "ids"
    // after them must not become contacts.
    ASSERT_EQ(contacts.contacts.size(), 2u);
    EXPECT_EQ(contacts.contacts[0].GetGroups().at(0).groupName, "Work");
    EXPECT_EQ(contacts.contacts[1].GetName(), "B");

    // No member is called "contacts" here and the array sits one level deeper, so it has to be
    // found by its content and not by its name.
    PXGetContactsResponse nested;
    ASSERT_TRUE(nested.Parse(R"({"error_code":"0","data":{"list":[{"name":"C"}]}})"));
    ASSERT_EQ(nested.contacts.size(), 1u);
    EXPECT_EQ(nested.contacts[0].GetName(), "C");
}

}  // namespace
}  // namespace kesto::cloud
