#pragma once
// A small XML reader for skin files, and the cache that parses each skin file once.

#include "platform/ui/ui_types.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DuiLib {

struct XmlNode {
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> attributes;  // in document order
    std::vector<XmlNode> children;
    std::wstring text;

    const std::wstring* Attribute(std::wstring_view attr) const;
};

// Parses XML text (UTF-8 bytes). Answers null and an error text on malformed input.
// Depth is limited so that hostile files cannot exhaust the stack.
std::shared_ptr<const XmlNode> ParseXml(std::string_view utf8, std::string* error = nullptr);

// Parses a file once and answers the same tree until Clear (the skin reload) is called.
class CMarkupCache {
public:
    static std::shared_ptr<const XmlNode> Load(const std::filesystem::path& file, std::string* error = nullptr);
    static void Clear();
    // How many times a file was actually parsed (tests and benchmarks read it).
    static size_t ParseCount();
};

}  // namespace DuiLib
