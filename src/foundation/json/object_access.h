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

struct ObjectAccess {
    using Block = Object::Block;

    static Block* NewBlock(std::uint32_t capacity);
    // Destroys the members and frees the block (or its share of a slab).
    static void DeleteBlock(Block* block) noexcept;
    // Frees an empty block.
    static void FreeBlock(Block* block) noexcept;

    // Counts the member just built in the next slot of `block`, the object's newest block (linked
    // in first when it holds nothing yet).
    static void Commit(Object& object, Block* block) noexcept {
        if (block->size == 0) object.AppendBlock(block);
        ++block->size;
        ++object.size_;
    }
    // Appends every member of `other`, leaving it empty.
    static void AppendAll(Object& object, Object&& other) noexcept;

    static Array::Elements& Elements(Array& array) { return array.elements_; }
};

// Cuts the member blocks of the objects of one document out of slabs, so that reading many small
// objects costs a few large allocations instead of one each. Members are built where they stay: the
// newest block grows one slot at a time while nothing has been cut after it. Slabs grow from small
// to kMaxSlab bytes, so a small document keeps little memory.
class SlabCutter {
public:
    using Block = ObjectAccess::Block;

    SlabCutter() = default;
    SlabCutter(const SlabCutter&) = delete;
    SlabCutter& operator=(const SlabCutter&) = delete;
    ~SlabCutter() { Retire(); }

    // Room for one more member after the `block->size` built ones of `block` (the newest block of
    // an object being read, or null) when it can grow, else at the start of a new block that
    // `block` is set to. The block is linked into its object by ObjectAccess::Commit.
    Object::Member* MemberSlot(Block*& block) {
        if (block == nullptr || block != open_ ||
            static_cast<std::size_t>(end_ - free_) < sizeof(Object::Member))
            block = OpenBlock();
        Object::Member* slot = block->Items() + block->size;
        block->capacity = block->size + 1;
        free_ = reinterpret_cast<unsigned char*>(slot + 1);
        return slot;
    }

private:
    static constexpr std::size_t kFirstSlab = 1024;
    static constexpr std::size_t kMaxSlab = 64 * 1024 - 64;  // leaves room for the allocator's header
    static constexpr std::uint64_t kHold = std::uint64_t{1} << 62;

    Block* OpenBlock();      // a new empty block, in a new slab when this one is full
    void Retire() noexcept;  // gives up the hold on the current slab

    Slab* slab_ = nullptr;
    unsigned char* free_ = nullptr;  // the first byte not yet cut
    unsigned char* end_ = nullptr;
    Block* open_ = nullptr;  // the block that may grow
    std::uint64_t cut_ = 0;  // blocks cut from the current slab
    std::size_t nextSize_ = kFirstSlab;
};

}  // namespace json::detail
