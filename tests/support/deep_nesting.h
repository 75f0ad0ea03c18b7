#pragma once
// Texts nested far deeper than any reply needs, at the depths that once overflowed the stack of a
// recursive tree parser: the parsers must refuse them on their ordinary error path.

#include <cstddef>
#include <string>

namespace kesto::test {

inline constexpr std::size_t kDeepNestings[] = {70'000, 100'000, 1'000'000};

// `depth` nested arrays holding 1, closed.
inline std::string DeepJson(std::size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

// `depth` nested elements <a>, closed, after `prefix` and before `suffix`.
inline std::string DeepXml(std::size_t depth, const std::string& prefix = "", const std::string& suffix = "") {
    std::string xml = prefix;
    xml.reserve(prefix.size() + 7 * depth + suffix.size());
    for (std::size_t i = 0; i < depth; ++i) xml += "<a>";
    for (std::size_t i = 0; i < depth; ++i) xml += "</a>";
    return xml + suffix;
}

}  // namespace kesto::test
