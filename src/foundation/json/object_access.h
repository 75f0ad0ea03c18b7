#pragma once
// Internal: the block storage of objects and the element storage of arrays, for the reader.

#include <cstddef>
#include <cstdint>

#include "foundation/json/elements.h"

namespace json::detail {

struct ObjectAccess {
    using Block = Object::Block;

    static Block* NewBlock(std::uint32_t capacity);
    static void DeleteBlock(Block* block) noexcept;

    // Appends `count` members moved from `first` as one new block.
    static void AppendMoved(Object& object, Object::Member* first, std::size_t count);
    // Appends every member of `other`, leaving it empty.
    static void AppendAll(Object& object, Object&& other) noexcept;

    static Array::Elements& Elements(Array& array) { return array.elements_; }
};

}  // namespace json::detail
