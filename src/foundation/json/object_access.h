#pragma once
// Internal: the block storage of objects and the element storage of arrays, for the reader.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "foundation/json/elements.h"

namespace json::detail {

// One allocation that member blocks are cut from; its bytes follow the header. `live` counts the
// blocks not yet freed, plus a large hold while blocks are still being cut from it.
struct alignas(std::max_align_t) Slab {
    std::atomic<std::uint64_t> live;
};

class SlabCutter;

struct ObjectAccess {
    using Block = Object::Block;

    static Block* NewBlock(std::uint32_t capacity);
    // Destroys the members and frees the block (or its share of a slab).
    static void DeleteBlock(Block* block) noexcept;
    // Frees an empty block.
    static void FreeBlock(Block* block) noexcept;

    // Appends `count` members moved from `first` on as one new block cut by `cutter`.
    template <typename MemberIterator>
    static void AppendMoved(Object& object, SlabCutter& cutter, MemberIterator first, std::size_t count);
    // Appends every member of `other`, leaving it empty.
    static void AppendAll(Object& object, Object&& other) noexcept;

    static Array::Elements& Elements(Array& array) { return array.elements_; }
};

// Cuts the blocks of the objects of one document out of slabs, so that reading many small objects
// costs a few large allocations instead of one each. Slabs grow from small to kMaxSlab bytes, so a
// small document keeps little memory; a block too large for a slab gets an allocation of its own.
class SlabCutter {
public:
    SlabCutter() = default;
    SlabCutter(const SlabCutter&) = delete;
    SlabCutter& operator=(const SlabCutter&) = delete;
    ~SlabCutter() { Retire(); }

    ObjectAccess::Block* NewBlock(std::uint32_t capacity);

private:
    static constexpr std::size_t kFirstSlab = 1024;
    static constexpr std::size_t kMaxSlab = 64 * 1024 - 64;  // leaves room for the allocator's header
    static constexpr std::uint64_t kHold = std::uint64_t{1} << 62;

    void Retire() noexcept;  // gives up the hold on the current slab

    Slab* slab_ = nullptr;
    unsigned char* free_ = nullptr;  // the first byte not yet cut
    unsigned char* end_ = nullptr;
    std::uint64_t cut_ = 0;  // blocks cut from the current slab
    std::size_t nextSize_ = kFirstSlab;
};

template <typename MemberIterator>
void ObjectAccess::AppendMoved(Object& object, SlabCutter& cutter, MemberIterator first, std::size_t count) {
    if (count == 0) return;
    Block* block = cutter.NewBlock(static_cast<std::uint32_t>(count));
    Object::Member* items = block->Items();
    for (std::size_t i = 0; i < count; ++i, ++first) new (&items[i]) Object::Member(std::move(*first));
    block->size = static_cast<std::uint32_t>(count);
    object.AppendBlock(block);
}

}  // namespace json::detail
