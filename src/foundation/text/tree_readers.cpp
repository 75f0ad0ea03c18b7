/*
 * Parses JSON and XML text into Boost property trees, but scans the nesting of the text first and
 * throws when the scan refuses it. The narrow and wide JSON overloads share one template, which
 * takes the stream's character type from the text.
 */
#include "foundation/text/tree_readers.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <sstream>

#include "foundation/text/nesting_depth.h"

namespace kesto {

namespace pt = boost::property_tree;

namespace {

template <typename Tree, typename Text>
void ReadJson(const Text& text, Tree& tree) {
    if (!JsonNestingWithin(text, kMaxJsonTreeDepth))
        throw pt::json_parser_error("nesting deeper than " + std::to_string(kMaxJsonTreeDepth) + " levels", "", 0);
    std::basic_istringstream<typename Text::value_type> in(text);
    pt::read_json(in, tree);
}

}  // namespace

void ReadJsonTree(const std::string& text, pt::ptree& tree) { ReadJson(text, tree); }
void ReadJsonTree(const std::wstring& text, pt::wptree& tree) { ReadJson(text, tree); }

void ReadXmlTree(const std::string& text, pt::ptree& tree) {
    if (!XmlNestingWithin(text, kMaxXmlTreeDepth))
        throw pt::xml_parser_error("document type, or nesting deeper than " + std::to_string(kMaxXmlTreeDepth) +
                                       " levels",
                                   "", 0);
    std::istringstream in(text);
    pt::read_xml(in, tree);
}

}  // namespace kesto
