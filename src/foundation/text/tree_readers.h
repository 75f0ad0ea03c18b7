#pragma once
// Property-tree reads of untrusted replies and files, with their nesting bounded before the tree
// parser (which recurses once per level) sees them. Every failure, a refused depth included, is the
// parser's own exception, so callers keep one error path.

#include <boost/property_tree/detail/xml_parser_error.hpp>
#include <boost/property_tree/json_parser/error.hpp>
#include <boost/property_tree/ptree_fwd.hpp>
#include <string>

namespace kesto {

inline constexpr unsigned kMaxJsonTreeDepth = 512;
inline constexpr unsigned kMaxXmlTreeDepth = 256;

// Throws boost::property_tree::json_parser::json_parser_error when the text is not JSON or nests deeper than
// kMaxJsonTreeDepth.
void ReadJsonTree(const std::string& text, boost::property_tree::ptree& tree);
void ReadJsonTree(const std::wstring& text, boost::property_tree::wptree& tree);

// Throws boost::property_tree::xml_parser::xml_parser_error when the text is not XML, declares a document type
// or nests deeper than kMaxXmlTreeDepth.
void ReadXmlTree(const std::string& text, boost::property_tree::ptree& tree);

}  // namespace kesto
