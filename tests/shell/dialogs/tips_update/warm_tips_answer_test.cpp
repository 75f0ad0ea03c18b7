// The greeting tips as the server sends and takes them: which answers fill which slots, which
// count as failed loads, and the save body.

#include "shell/dialogs/warm_tips_answer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "dialog_fixture.h"
#include "foundation/json/reader.h"
#include "platform/os/encoding.h"

namespace kesto::shell {
namespace {

using kesto::test::FakeTip;
using kesto::test::TipsAnswer;

// The reader returns tips in GB18030 and the save body takes them so, while the literals here are
// UTF-8; "早" is three bytes in UTF-8 and two in GB18030.
std::string Ansi(const std::string& utf8) {
    return platform::Transcode(utf8, platform::Charset::Utf8, platform::Charset::Gb18030);
}

// The answer with one more element at the end of "user_tips".
std::string WithElement(std::string answer, const std::string& element) {
    // Relies on the ending TipsAnswer writes, where "]}}" closes the list. The list must already
    // have an element, or the leading comma would make the JSON malformed.
    answer.insert(answer.rfind("]}}"), "," + element);
    return answer;
}

// The index in ids and texts is the slot: 0 morning, 1 afternoon, 2 evening. Id 0 with an empty
// text means that no element filled the slot.
TEST(WarmTipsAnswer, SlotsAreChosenByTheirExactBoundsAmongTheFirstThreeElements) {
    struct Case {
        const char* what;
        std::string answer;
        int mode;
        std::array<int, 3> ids;
        std::array<std::string, 3> texts;
    };
    const FakeTip morning{11, "06-00", "11-59", "早上好"};
    const FakeTip afternoon{12, "12-00", "18-59", "下午好"};
    // The evening's end is written without a leading zero, and the bounds are compared as text, so
    // "05-59" names no slot.
    const FakeTip evening{13, "19-00", "5-59", "晚上好"};
    // The limit of three counts elements, not filled slots. In the fourth case the 08-00 tip
    // matches no slot but still uses up the third place, so the evening behind it is not read and
    // slot 2 keeps id 0. Beyond that limit even a broken element does no harm.
    const std::vector<Case> cases{
        {"all three, custom", TipsAnswer(2, {morning, afternoon, evening}), 2, {11, 12, 13},
         {Ansi("早上好"), Ansi("下午好"), Ansi("晚上好")}},
        {"any order, automatic", TipsAnswer(1, {evening, morning}), 1, {11, 0, 13}, {Ansi("早上好"), "", Ansi("晚上好")}},
        {"an evening ending at 05-59 is skipped", TipsAnswer(2, {morning, {14, "19-00", "05-59", "晚安"}}), 2,
         {11, 0, 0}, {Ansi("早上好"), "", ""}},
        {"a fourth element is not looked at",
         TipsAnswer(2, {morning, afternoon, {15, "08-00", "09-00", "x"}, evening}), 2, {11, 12, 0},
         {Ansi("早上好"), Ansi("下午好"), ""}},
        {"a malformed fourth element does not matter",
         WithElement(TipsAnswer(2, {morning, afternoon, evening}), "{\"id\":\"x\"}"), 2, {11, 12, 13},
         {Ansi("早上好"), Ansi("下午好"), Ansi("晚上好")}},
        {"an unknown type is mode 0", TipsAnswer(3, {afternoon}), 0, {0, 12, 0}, {"", Ansi("下午好"), ""}},
        {"no tips", TipsAnswer(1, {}), 1, {0, 0, 0}, {"", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TipsSettings> settings = ReadTipsAnswer(c.answer);
        // Fatal, since the lines below dereference the optional.
        ASSERT_TRUE(settings.has_value());
        EXPECT_EQ(settings->mode, c.mode);
        EXPECT_EQ(settings->ids, c.ids);
        EXPECT_EQ(settings->texts, c.texts);
    }
}

// Types are strict as well as names: a code or id of the right value but sent as text fails the
// whole load. One bad element among the first three is enough; the good rest is not kept.
TEST(WarmTipsAnswer, AnswersThatAreNotJsonOrLackAMemberAreFailedLoads) {
    const std::string tip = "{\"id\":1,\"start_time\":\"06-00\",\"end_time\":\"11-59\",\"tip\":\"hi\"}";
    const std::vector<std::pair<const char*, std::string>> cases{
        {"not JSON", "<html>502</html>"},
        {"empty", ""},
        {"another code", TipsAnswer(1, {}, 1001)},
        {"code as text", "{\"code\":\"1000\",\"data\":{\"type\":1,\"user_tips\":[]}}"},
        {"no data", "{\"code\":1000}"},
        {"no user_tips", "{\"code\":1000,\"data\":{\"type\":1}}"},
        {"no type", "{\"code\":1000,\"data\":{\"user_tips\":[]}}"},
        {"user_tips not an array", "{\"code\":1000,\"data\":{\"type\":1,\"user_tips\":{}}}"},
        {"element without tip",
         "{\"code\":1000,\"data\":{\"type\":1,\"user_tips\":[{\"id\":1,\"start_time\":\"06-00\",\"end_time\":\"11-59\"}]}}"},
        {"id as text", "{\"code\":1000,\"data\":{\"type\":1,\"user_tips\":[{\"id\":\"1\",\"start_time\":"
                       "\"06-00\",\"end_time\":\"11-59\",\"tip\":\"hi\"}]}}"},
        {"element not an object", "{\"code\":1000,\"data\":{\"type\":1,\"user_tips\":[7]}}"},
    };
    for (const auto& [what, answer] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(ReadTipsAnswer(answer).has_value());
    }
    // The counter-check: the handwritten shape used above does load once nothing is missing, so
    // the cases fail for their one defect and not for the way they are written.
    EXPECT_TRUE(ReadTipsAnswer("{\"code\":1000,\"data\":{\"type\":1,\"user_tips\":[" + tip + "]}}").has_value());
}

TEST(WarmTipsAnswer, SaveAnswerCountsOnlyWithCode1000) {
    EXPECT_TRUE(IsTipsSavedAnswer("{\"code\":1000,\"data\":{}}"));
    // Neither "data" nor the absence of a trailing newline is required.
    EXPECT_TRUE(IsTipsSavedAnswer("{\"code\":1000}\n"));
    // The last one is valid JSON holding the right number, but it is an array and has no "code"
    // member.
    for (const char* answer : {"{\"code\":1001}", "{\"data\":{}}", "ok", "", "[1000]"}) {
        SCOPED_TRACE(answer);
        EXPECT_FALSE(IsTipsSavedAnswer(answer));
    }
}

TEST(WarmTipsAnswer, SaveBodyNamesTheUserModeAndChangedSlotsInOrder) {
    // Each entry is slot, id and GB18030 text; the writer turns the slot into its bounds, so slot
    // 2 goes out as "19-00" to "5-59". Id 0 is what a load leaves for a slot without a tip. The
    // quote in the second text must survive the escaping.
    const std::string body = WriteTipsSaveBody("P 1+x", 2, {{0, 11, Ansi("早上好")}, {2, 0, Ansi("晚安\"!")}});
    // Member order is checked on the raw text, since lookups by name in the parsed object would
    // not show it.
    EXPECT_LT(body.find("\"user\""), body.find("\"type\""));
    EXPECT_LT(body.find("\"type\""), body.find("\"data\""));
    EXPECT_LT(body.find("\"id\""), body.find("\"start_time\""));
    EXPECT_LT(body.find("\"end_time\""), body.find("\"custom_tip\""));
    json::Object parsed;
    std::istringstream in(body);
    json::Reader::Read(parsed, in);
    // A const reference selects the const lookup, so reading a member cannot alter the parsed
    // object.
    const json::Object& object = parsed;
    EXPECT_EQ(object["user"].AsConstString().Value(), "P 1+x");
    EXPECT_EQ(object["type"].AsConstNumber().Value(), 2);
    const json::Array& data = object["data"].AsConstArray();
    // Fatal, because the second element is dereferenced below.
    ASSERT_EQ(data.Size(), 2u);
    const json::Object& first = data.Begin()->AsConstObject();
    const json::Object& second = (data.Begin() + 1)->AsConstObject();
    EXPECT_EQ(first["id"].AsConstNumber().Value(), 11);
    EXPECT_EQ(first["start_time"].AsConstString().Value(), "06-00");
    EXPECT_EQ(first["end_time"].AsConstString().Value(), "11-59");
    EXPECT_EQ(first["custom_tip"].AsConstString().Value(), "早上好");  // UTF-8 on the wire
    EXPECT_EQ(second["start_time"].AsConstString().Value(), "19-00");
    EXPECT_EQ(second["end_time"].AsConstString().Value(), "5-59");
    EXPECT_EQ(second["custom_tip"].AsConstString().Value(), "晚安\"!");
    // With no changed slots the member is still written, as an empty array. The match includes the
    // writer's spaces around the colon.
    EXPECT_NE(WriteTipsSaveBody("P1", 1, {}).find("\"data\" : []"), std::string::npos);
}

}  // namespace
}  // namespace kesto::shell
