// Phone-number labels back to their type codes: every label of the forward table, and texts that
// are no label.
#include "pages/contacts/phone_type_from_label.h"

#include "foundation/text/text_convert.h"
#include "phonedata/contacts/contact.h"

#include <gtest/gtest.h>

namespace kesto::pages {
namespace {

int32_t FromWide(const wchar_t* label) { return PhoneTypeFromLabel(kesto::UnicodeToAnsi(label)); }

TEST(PhoneTypeFromLabelTest, InvertsTheForwardTable) {
    for (int32_t type = 1; type <= 20; ++type) {
        std::string label;
        kesto::phonedata::PhoneTypeToLabel(type, label);
        ASSERT_FALSE(label.empty()) << type;
        EXPECT_EQ(PhoneTypeFromLabel(label), type) << type;
    }
}

TEST(PhoneTypeFromLabelTest, KnowsTheLabelsByTheirTexts) {
    struct Case {
        const wchar_t* label;
        int32_t type;
    } cases[] = {
        {L"住宅", 1},  {L"手机", 2},     {L"单位传真", 4}, {L"公司总机", 10}, {L"ISDN", 11},
        {L"TTY TTD", 16}, {L"单位寻呼机", 18}, {L"彩信", 20},
        // Not labels of the table: a typed label, the combo's "custom" text, near misses, nothing.
        {L"工地", 0},  {L"自定义", 0},   {L"手机 ", 0},    {L" 手机", 0},     {L"isdn", 0},
        {L"TTY", 0},   {L"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FromWide(c.label), c.type) << kesto::UnicodeToUtf8(c.label);
}

}  // namespace
}  // namespace kesto::pages
