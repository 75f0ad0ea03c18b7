// The nesting pre-scans and the bounded property-tree reads built on them.

#include "foundation/text/nesting_depth.h"

#include <gtest/gtest.h>

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/ptree.hpp>

#include "foundation/text/tree_readers.h"
#include "support/deep_nesting.h"

namespace kesto {
namespace {

// Square and curly brackets share one depth, so [1,{"a":[]}] reaches three and is refused. An
// escaped quote keeps a string open, but an escaped backslash does not: in [["\\"],[["x"]]] the
// string ends after the two backslashes, and the later brackets count up to three. Surplus closing
// brackets at the start do not cause a refusal.
TEST(NestingDepth, JsonCountsBracketsOutsideStrings) {
    struct Case {
        std::string text;
        bool withinTwo;
    } cases[] = {
        {"", true},
        {"[1,{\"a\":2},[]]", true},
        {"[1,{\"a\":[]}]", false},
        {"[[[1]]]", false},
        {"{\"a\":{\"b\":{}}}", false},
        {"[[\"[[[[{{{\"]]", true},
        {"[[\"\\\"[[[\"]]", true},
        {"[[\"\\\\\"],[[\"x\"]]]", false},
        {"]]]][[", true},
        {"[[\"unterminated [[[", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonNestingWithin(c.text, 2), c.withinTwo) << c.text;
        // Copying character by character is a correct widening here because the case texts are
        // plain ASCII.
        const std::wstring wide(c.text.begin(), c.text.end());
        EXPECT_EQ(JsonNestingWithin(wide, 2), c.withinTwo) << c.text;
    }
}

// A self-closing element adds no level, so <c/> inside two open elements passes while <c></c> is
// refused. A slash or > inside a quoted attribute does not end the tag: in <a><b x="/"><c> the
// element b stays open and c is the third level. A DOCTYPE is refused whatever the depth.
TEST(NestingDepth, XmlCountsElementsOnly) {
    struct Case {
        std::string text;
        bool withinTwo;
    } cases[] = {
        {"", true},
        {"<?xml version=\"1.0\"?><a><b/><b>t</b></a>", true},
        {"<a><b><c/></b></a>", true},
        {"<a><b><c></c></b></a>", false},
        {"<a><b x=\"/>\" y='>'><c/></b></a>", true},
        {"<a><b x=\"/\"><c>", false},
        {"<a><!-- <b><c><d> --><b/></a>", true},
        {"<a><![CDATA[<b><c><d>]]><b>t</b></a>", true},
        {"<a><?pi <b><c>?><b/></a>", true},
        {"<a></a><b></b><c></c>", true},
        {"<!DOCTYPE a><a/>", false},
        {"<a><b><!-- unterminated <c><d>", true},
    };
    for (const auto& c : cases) EXPECT_EQ(XmlNestingWithin(c.text, 2), c.withinTwo) << c.text;
}

// Refusal for depth surfaces as the property tree's own parser error types, for narrow JSON, wide
// JSON and XML alike.
TEST(TreeReaders, DeepTextsAreParseErrors) {
    boost::property_tree::ptree tree;
    for (const std::size_t depth : test::kDeepNestings) {
        EXPECT_THROW(ReadJsonTree(test::DeepJson(depth), tree), boost::property_tree::json_parser::json_parser_error);
        const std::string deep = test::DeepJson(depth);
        boost::property_tree::wptree wide;
        EXPECT_THROW(ReadJsonTree(std::wstring(deep.begin(), deep.end()), wide),
                     boost::property_tree::json_parser::json_parser_error);
        EXPECT_THROW(ReadXmlTree(test::DeepXml(depth), tree), boost::property_tree::xml_parser::xml_parser_error);
    }
}

TEST(TreeReaders, TextsAtTheLimitAreRead) {
    boost::property_tree::ptree tree;
    // The enclosing object uses up one level, so the nested part is one short of the limit.
    ReadJsonTree("{\"a\":" + test::DeepJson(kMaxJsonTreeDepth - 1) + "}", tree);
    EXPECT_EQ(tree.size(), 1u);
    ReadXmlTree(test::DeepXml(kMaxXmlTreeDepth), tree);
    EXPECT_EQ(tree.count("a"), 1u);
    EXPECT_THROW(ReadXmlTree(test::DeepXml(kMaxXmlTreeDepth + 1), tree), boost::property_tree::xml_parser::xml_parser_error);
    EXPECT_THROW(ReadJsonTree(test::DeepJson(kMaxJsonTreeDepth + 1), tree), boost::property_tree::json_parser::json_parser_error);
}

}  // namespace
}  // namespace kesto
