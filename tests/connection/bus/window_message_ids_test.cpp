/*
 * Tests the rules that keep window message numbers unambiguous. Small hand-made tables go through
 * WindowMessageTableIsSound together with a list of values allowed to repeat, each table showing
 * one rule kept or broken. The real registry is then searched for its listed shared values.
 */
#include "connection/bus/window_message_ids.h"

#include <gtest/gtest.h>

#include <vector>

namespace kesto {
namespace {

using Table = std::vector<WindowMessageInfo>;

constexpr WindowMessageInfo Message(uint32_t value, std::string_view name) { return {value, name, 0, false, "", ""}; }
// The message argument is the value of the message the code belongs to; 0 marks a code used by
// several messages, which the check accepts without an owner.
constexpr WindowMessageInfo Code(uint32_t value, std::string_view name, uint32_t message) {
    return {value, name, message, true, "", ""};
}

// The check behind the registry's static_assert, on small tables that show each fault.
TEST(WindowMessageIds, TheCheckFindsSharedValuesNamesAndStrayCodes) {
    // Named vectors, because the cases keep the shared list by reference and it has to live until
    // the loop ends.
    const std::vector<uint32_t> none;
    const std::vector<uint32_t> shares2225{2225};
    const struct {
        const char* what;
        Table table;
        const std::vector<uint32_t>& shared;
        bool sound;
    } cases[] = {
        {"distinct ids and codes", {Message(2225, "A"), Code(2425, "A_X", 2225), Message(2744, "B")}, none, true},
        {"two messages on one id", {Message(2225, "A"), Message(2225, "B")}, none, false},
        {"a code on a message id", {Message(2744, "A"), Code(2744, "A_X", 2744)}, none, false},
        {"a sharing listed on purpose", {Message(2225, "A"), Message(2225, "B")}, shares2225, true},
        {"a listed sharing that is gone", {Message(2225, "A")}, shares2225, false},
        {"one name twice", {Message(2225, "A"), Message(2226, "A")}, none, false},
        {"a code of no message", {Message(2225, "A"), Code(2425, "A_X", 2226)}, none, false},
        {"a code shared by several messages", {Message(2225, "A"), Code(2425, "A_X", 0)}, none, true},
    };
    // An allowance works in both directions: 2225 may repeat only when listed, and once listed it
    // has to repeat, so a stale allowance fails as well.
    for (const auto& c : cases) EXPECT_EQ(WindowMessageTableIsSound(c.table, c.shared), c.sound) << c.what;
}

// Every value the program shares on purpose is shared by exactly two entries of the registry.
TEST(WindowMessageIds, SharedValuesAreTheListedPairs) {
    for (uint32_t value : kSharedMessageValues) {
        std::vector<std::string_view> names;
        for (const auto& e : kWindowMessageTable)
            if (e.value == value) names.push_back(e.name);
        // One name would mean the sharing is gone, and three that another entry has joined a value
        // meant for two.
        EXPECT_EQ(names.size(), 2u) << value;
    }
}

}  // namespace
}  // namespace kesto
