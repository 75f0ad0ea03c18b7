#pragma once
// Internal: the block storage of objects and the element storage of arrays, for the reader.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "foundation/json/elements.h"

namespace json::detail {

struct ObjectAccess {
    using Block = Object::Block;

    static Block* NewBlock(std::uint32_t capacity);
    static void DeleteBlock(Block* block) noexcept;

    // Appends `count` members moved from `first` on as one new block.
    template <typename MemberIterator>
    static void AppendMoved(Object& object, MemberIterator first, std::size_t count) {
        if (count == 0) return;
        Block* block = NewBlock(static_cast<std::uint32_t>(count));
        Object::Member* items = block->Items();
        for (std::size_t i = 0; i < count; ++i, ++first) new (&items[i]) Object::Member(std::move(*first));
        block->size = static_cast<std::uint32_t>(count);
        object.AppendBlock(block);
    }
    // Appends every member of `other`, leaving it empty.
    static void AppendAll(Object& object, Object&& other) noexcept;

    static Array::Elements& Elements(Array& array) { return array.elements_; }
};

}  // namespace json::detail
