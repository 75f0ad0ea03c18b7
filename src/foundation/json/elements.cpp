/*
 * Implements a JSON value that holds one of six types, and the object and array containers built
 * from such values. A value is tagged by kind_, and every change of type goes through null, so the
 * tag and the constructed member stay in step. An object keeps its members in insertion order in a
 * chain of blocks, each allocated singly or cut from a shared slab that is freed with its last
 * block. Lookup by name is a linear scan, and adding at the end leaves existing members where they
 * are.
 */
#include "foundation/json/elements.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "foundation/json/object_access.h"

namespace json {

// ---- UnknownElement ----

template <typename T>
constexpr UnknownElement::Kind UnknownElement::KindOf() {
    if constexpr (std::is_same_v<T, Null>)
        return Kind::kNull;
    else if constexpr (std::is_same_v<T, Boolean>)
        return Kind::kBoolean;
    else if constexpr (std::is_same_v<T, Number>)
        return Kind::kNumber;
    else if constexpr (std::is_same_v<T, String>)
        return Kind::kString;
    else if constexpr (std::is_same_v<T, Object>)
        return Kind::kObject;
    else if constexpr (std::is_same_v<T, Array>)
        return Kind::kArray;
}

// Picks the member for T without looking at kind_, so callers must have checked the kind or be
// about to construct a T there. Self carries constness through to the result.
template <typename T, typename Self>
auto& UnknownElement::Slot(Self& self) {
    if constexpr (std::is_same_v<T, Null>)
        return self.null_;
    else if constexpr (std::is_same_v<T, Boolean>)
        return self.boolean_;
    else if constexpr (std::is_same_v<T, Number>)
        return self.number_;
    else if constexpr (std::is_same_v<T, String>)
        return self.string_;
    else if constexpr (std::is_same_v<T, Object>)
        return self.object_;
    else if constexpr (std::is_same_v<T, Array>)
        return self.array_;
}

// Calls fn with the member that kind_ names. fn must return the same type for all six, since one
// return type is deduced from all the return statements.
template <typename Self, typename Fn>
decltype(auto) UnknownElement::WithValue(Self& self, Fn&& fn) {
    switch (self.kind_) {
        case Kind::kBoolean:
            return fn(self.boolean_);
        case Kind::kNumber:
            return fn(self.number_);
        case Kind::kString:
            return fn(self.string_);
        case Kind::kObject:
            return fn(self.object_);
        case Kind::kArray:
            return fn(self.array_);
        case Kind::kNull:
            break;
    }
    return fn(self.null_);
}

// Converts in place: a value of another type is discarded and replaced by a default T, while a
// value already of type T is kept. Calling AsNumber() on a string therefore loses the string.
template <typename T>
T& UnknownElement::Become() {
    if (kind_ != KindOf<T>()) {
        Destroy();
        new (&Slot<T>(*this)) T();
        kind_ = KindOf<T>();
    }
    return Slot<T>(*this);
}

// The read-only counterpart of Become(): it can't convert, so a different kind throws.
template <typename T>
const T& UnknownElement::Held() const {
    if (kind_ != KindOf<T>()) ThrowBadCast();
    return Slot<T>(*this);
}

UnknownElement::UnknownElement(const UnknownElement& other) : kind_(Kind::kNull) {
    new (&null_) Null();
    CopyFrom(other);
}

UnknownElement::UnknownElement(UnknownElement&& other) noexcept : kind_(Kind::kNull) {
    new (&null_) Null();
    MoveFrom(std::move(other));
}

UnknownElement::UnknownElement(const Object& value) : kind_(Kind::kObject) { new (&object_) Object(value); }
UnknownElement::UnknownElement(const Array& value) : kind_(Kind::kArray) { new (&array_) Array(value); }
UnknownElement::UnknownElement(const Number& value) : kind_(Kind::kNumber) { new (&number_) Number(value); }
UnknownElement::UnknownElement(const Boolean& value) : kind_(Kind::kBoolean) {
    new (&boolean_) Boolean(value);
}
UnknownElement::UnknownElement(const String& value) : kind_(Kind::kString) { new (&string_) String(value); }
UnknownElement::UnknownElement(const Null&) : kind_(Kind::kNull) { new (&null_) Null(); }
UnknownElement::UnknownElement(Object&& value) noexcept : kind_(Kind::kObject) {
    new (&object_) Object(std::move(value));
}
UnknownElement::UnknownElement(Array&& value) noexcept : kind_(Kind::kArray) {
    new (&array_) Array(std::move(value));
}
UnknownElement::UnknownElement(String&& value) noexcept : kind_(Kind::kString) {
    new (&string_) String(std::move(value));
}

// The copy is finished before the old value is destroyed, so a copy that throws leaves this value
// unchanged.
UnknownElement& UnknownElement::operator=(const UnknownElement& other) {
    if (this == &other) return *this;
    // Copy first: the source may live inside the value being replaced.
    UnknownElement copy(other);
    Destroy();
    MoveFrom(std::move(copy));
    return *this;
}

UnknownElement& UnknownElement::operator=(UnknownElement&& other) noexcept {
    if (this == &other) return *this;
    // Move out first: the source may live inside the value being replaced.
    UnknownElement taken(std::move(other));
    Destroy();
    MoveFrom(std::move(taken));
    return *this;
}

void UnknownElement::Destroy() noexcept {
    // Relies on the order of Kind: types whose destructor must run have to come at kString or
    // later, and the others are simply overwritten by the null.
    if (kind_ >= Kind::kString) DestroyValue();
    kind_ = Kind::kNull;
    new (&null_) Null();
}

void UnknownElement::DestroyValue() noexcept {
    WithValue(*this, [](auto& value) {
        using T = std::remove_reference_t<decltype(value)>;
        value.~T();
    });
}

// Both helpers expect *this to hold a null.
void UnknownElement::CopyFrom(const UnknownElement& other) {
    WithValue(other, [this](const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        new (&Slot<T>(*this)) T(value);
    });
    // Set only after the construction succeeded; if the copy throws, the tag still says null.
    kind_ = other.kind_;
}

void UnknownElement::MoveFrom(UnknownElement&& other) noexcept {
    WithValue(other, [this](auto& value) {
        using T = std::remove_reference_t<decltype(value)>;
        new (&Slot<T>(*this)) T(std::move(value));
    });
    kind_ = other.kind_;
    // Ends the moved-from value and leaves the source as a valid null.
    other.Destroy();
}

void UnknownElement::ThrowBadCast() { throw Exception("Bad cast"); }

// These accessors change the type when it differs, so use the const ones to read without risk of
// losing the value.
Object& UnknownElement::AsObject() { return Become<Object>(); }
Array& UnknownElement::AsArray() { return Become<Array>(); }
Number& UnknownElement::AsNumber() { return Become<Number>(); }
Boolean& UnknownElement::AsBoolean() { return Become<Boolean>(); }
String& UnknownElement::AsString() { return Become<String>(); }
Null& UnknownElement::AsNull() { return Become<Null>(); }

const Object& UnknownElement::AsConstObject() const { return Held<Object>(); }
const Array& UnknownElement::AsConstArray() const { return Held<Array>(); }
const Number& UnknownElement::AsConstNumber() const { return Held<Number>(); }
const String& UnknownElement::AsConstString() const { return Held<String>(); }

namespace {

// Calls the visitor's function for the value's type.
template <typename AnyVisitor, typename Value>
void VisitValue(AnyVisitor& visitor, Value& value) {
    using T = std::remove_const_t<Value>;
    if constexpr (std::is_same_v<T, Null>)
        visitor.VisitNull(value);
    else if constexpr (std::is_same_v<T, Boolean>)
        visitor.VisitBoolean(value);
    else if constexpr (std::is_same_v<T, Number>)
        visitor.VisitNumber(value);
    else if constexpr (std::is_same_v<T, String>)
        visitor.VisitString(value);
    else if constexpr (std::is_same_v<T, Object>)
        visitor.VisitObject(value);
    else if constexpr (std::is_same_v<T, Array>)
        visitor.VisitArray(value);
}

}  // namespace

void UnknownElement::Accept(ConstVisitor& visitor) const {
    WithValue(*this, [&visitor](const auto& value) { VisitValue(visitor, value); });
}

void UnknownElement::Accept(Visitor& visitor) {
    WithValue(*this, [&visitor](auto& value) { VisitValue(visitor, value); });
}

bool UnknownElement::operator==(const UnknownElement& other) const {
    // Must come first: the comparison below reads the other side as this side's type.
    if (kind_ != other.kind_) return false;
    return WithValue(*this, [&other](const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        return value == Slot<T>(other);
    });
}

// ---- Object ----

namespace detail {

namespace {

using Block = ObjectAccess::Block;

// Members lie directly behind the block header in the same allocation. The assertion ensures that
// the first one is aligned there without padding.
constexpr std::size_t BlockBytes(std::uint32_t capacity) {
    static_assert(alignof(Object::Member) <= alignof(Block) && sizeof(Block) % alignof(Object::Member) == 0);
    return sizeof(Block) + capacity * sizeof(Object::Member);
}

Block* StartBlock(void* where, Slab* slab, std::uint32_t capacity) {
    Block* block = static_cast<Block*>(where);
    block->next = nullptr;
    block->slab = slab;
    block->size = 0;
    block->capacity = capacity;
    return block;
}

// Takes `count` off the slab's count; the last one out frees it.
void Release(Slab* slab, std::uint64_t count) noexcept {
    // fetch_sub returns the count before the subtraction, so equality means nothing is left: 3
    // minus 3 frees the slab, 5 minus 3 leaves 2. The acquire-release order makes other threads'
    // earlier releases visible before the memory goes.
    if (slab->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
        slab->~Slab();
        ::operator delete(slab);
    }
}

}  // namespace

ObjectAccess::Block* ObjectAccess::NewBlock(std::uint32_t capacity) {
    // A null slab marks the block as having its own allocation, which FreeBlock() checks to choose
    // how to free it.
    return StartBlock(::operator new(BlockBytes(capacity)), nullptr, capacity);
}

void ObjectAccess::DeleteBlock(Block* block) noexcept {
    Object::Member* items = block->Items();
    // Only the first size slots hold constructed members; the rest up to capacity is raw memory.
    for (std::uint32_t i = 0; i < block->size; ++i) items[i].~Member();
    FreeBlock(block);
}

// Frees memory only, so the members must already be destroyed or moved out and destroyed.
void ObjectAccess::FreeBlock(Block* block) noexcept {
    if (block->slab != nullptr) {
        Release(block->slab, 1);
    } else {
        ::operator delete(block);
    }
}

// Starts a block header at the next aligned place in the slab, or in a new slab when the remainder
// can't hold a header and one member.
Block* SlabCutter::OpenBlock() {
    // Blocks start aligned as the allocator would align them.
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(free_) % alignof(Block);
    // With an alignment of 8, an address of 20 leaves 4 and moves on by 4. The minimum keeps free_
    // from passing end_ when little room is left.
    if (misalignment != 0) free_ += std::min<std::size_t>(alignof(Block) - misalignment, end_ - free_);
    if (static_cast<std::size_t>(end_ - free_) < BlockBytes(1)) {
        Retire();
        const std::size_t size = nextSize_;
        // Each new slab is twice the size of the one before, up to kMaxSlab.
        nextSize_ = std::min(size * 2, kMaxSlab);
        // The count starts at kHold rather than at zero, so blocks freed while the slab is still
        // being cut can't bring it down to nothing.
        slab_ = new (::operator new(size)) Slab{kHold};
        free_ = reinterpret_cast<unsigned char*>(slab_ + 1);
        end_ = reinterpret_cast<unsigned char*>(slab_) + size;
        cut_ = 0;
    }
    // Capacity 0 makes the block look full to Object::Append(), which would then start another
    // block instead of writing into this one.
    open_ = StartBlock(free_, slab_, 0);
    free_ += sizeof(Block);
    ++cut_;
    return open_;
}

// Swaps the initial hold for the number of blocks really cut. With 3 cut and 1 already freed the
// count is kHold - 1; subtracting kHold - 3 leaves 2, one for each remaining block. If all were
// freed, the slab goes here.
void SlabCutter::Retire() noexcept {
    if (slab_ == nullptr) return;
    Release(slab_, kHold - cut_);
    slab_ = nullptr;
    free_ = end_ = nullptr;
    open_ = nullptr;
}

// Relinks the other object's blocks without moving a member. Names are not compared, so one
// present in both objects stays twice and Find() returns the first.
void ObjectAccess::AppendAll(Object& object, Object&& other) noexcept {
    if (object.Empty()) {
        object = std::move(other);
        return;
    }
    while (Block* block = other.head_) {
        other.head_ = block->next;
        other.size_ -= block->size;
        // AppendBlock() doesn't reset this link, so it must be cut here or the new tail would
        // still point into the other chain.
        block->next = nullptr;
        object.AppendBlock(block);
    }
    other.tail_ = nullptr;
}

}  // namespace detail

using detail::ObjectAccess;

Object::Object(const Object& other) {
    if (other.size_ == 0) return;
    // However many blocks the source has, the copy gets one block of exactly the needed capacity.
    Block* block = ObjectAccess::NewBlock(static_cast<std::uint32_t>(other.size_));
    try {
        for (const_iterator it = other.Begin(); it != other.End(); ++it) {
            new (&block->Items()[block->size]) Member(*it);
            // Counted only after its construction, so that the cleanup below destroys just the
            // finished members.
            ++block->size;
        }
    } catch (...) {
        ObjectAccess::DeleteBlock(block);
        throw;
    }
    AppendBlock(block);
}

Object::Object(Object&& other) noexcept : head_(other.head_), tail_(other.tail_), size_(other.size_) {
    other.head_ = other.tail_ = nullptr;
    other.size_ = 0;
}

Object& Object::operator=(const Object& other) {
    if (this != &other) *this = Object(other);
    return *this;
}

Object& Object::operator=(Object&& other) noexcept {
    if (this != &other) {
        Object taken(std::move(other));  // `other` may live inside this object
        Clear();
        // Clear() has emptied this object, so the swaps leave taken with nothing to destroy.
        std::swap(head_, taken.head_);
        std::swap(tail_, taken.tail_);
        std::swap(size_, taken.size_);
    }
    return *this;
}

Object::~Object() { Clear(); }

void Object::Clear() noexcept {
    while (Block* block = head_) {
        // The link is read before the block that holds it is deleted.
        head_ = block->next;
        ObjectAccess::DeleteBlock(block);
    }
    tail_ = nullptr;
    size_ = 0;
}

// Takes ownership of a block and counts the members already in it. Its next pointer must be null,
// because it becomes the tail.
void Object::AppendBlock(Block* block) noexcept {
    if (tail_ == nullptr) {
        head_ = block;
    } else {
        tail_->next = block;
    }
    tail_ = block;
    size_ += block->size;
}

// Adds at the end without looking for a duplicate name; callers that need unique names call Find()
// first.
Object::Member& Object::Append(Member&& member) {
    if (tail_ == nullptr || tail_->size == tail_->capacity) {
        // The new block holds as many members as the object already has, but at least 4:
        // capacities run 4, 4, 8, 16. Block count thus grows slowly, and references to earlier
        // members stay valid.
        const std::size_t capacity = std::max<std::size_t>(4, size_);
        Block* block = ObjectAccess::NewBlock(static_cast<std::uint32_t>(capacity));
        new (block->Items()) Member(std::move(member));
        block->size = 1;
        AppendBlock(block);
        return *block->Items();
    }
    Member* slot = &tail_->Items()[tail_->size];
    new (slot) Member(std::move(member));
    ++tail_->size;
    ++size_;
    return *slot;
}

Object::iterator Object::Find(const std::string& name) {
    iterator it = Begin();
    while (it != End() && it->name != name) ++it;
    return it;
}

Object::const_iterator Object::Find(const std::string& name) const {
    const_iterator it = Begin();
    while (it != End() && it->name != name) ++it;
    return it;
}

Object::iterator Object::Insert(const Member& member) { return Insert(member, End()); }

Object::iterator Object::Insert(const Member& member, iterator where) {
    if (Find(member.name) != End()) throw Exception("Object member already exists: " + member.name);
    // Copied before anything moves, since the argument may refer to a member of this same object.
    Member copy(member);
    if (where == End()) {
        Append(std::move(copy));
        return iterator(tail_, tail_->size - 1);
    }
    // Split the block at `where`: [front part] -> [new member] -> [moved rest of the block].
    Block* block = where.block_;
    const std::uint32_t at = where.index_;
    Block* single = ObjectAccess::NewBlock(1);
    new (single->Items()) Member(std::move(copy));
    single->size = 1;
    Block* rest = nullptr;
    // Both blocks are allocated before the chain is touched, so running out of memory leaves the
    // object as it was.
    try {
        rest = ObjectAccess::NewBlock(block->size - at);
    } catch (...) {
        ObjectAccess::DeleteBlock(single);
        throw;
    }
    // Inserting at index 2 of a block of 5 leaves 2 in front and moves 3 into rest. Iterators and
    // references to the moved members become invalid, including the position passed in.
    for (std::uint32_t i = at; i < block->size; ++i) {
        new (&rest->Items()[rest->size]) Member(std::move(block->Items()[i]));
        block->Items()[i].~Member();
        ++rest->size;
    }
    block->size = at;
    rest->next = block->next;
    single->next = rest;
    // If the last block was split, its moved rest is the new end of the chain.
    if (tail_ == block) tail_ = rest;
    if (at > 0) {
        block->next = single;
    } else {  // the block is now empty: the new member takes its place in the chain
        // Blocks have no back link, so the pointer leading to this one is found from the head.
        // Using the address of the link covers the head without a special case.
        Block** link = &head_;
        while (*link != block) link = &(*link)->next;
        *link = single;
        ObjectAccess::FreeBlock(block);
    }
    ++size_;
    return iterator(single, 0);
}

// A missing name is added at the end, so even a mere read through a non-const object can change
// it.
UnknownElement& Object::operator[](const std::string& name) {
    iterator it = Find(name);
    if (it != End()) return it->element;
    return Append(Member(name)).element;
}

const UnknownElement& Object::operator[](const std::string& name) const {
    const_iterator it = Find(name);
    if (it == End()) throw Exception("Object member not found: " + name);
    return it->element;
}

// Order matters: objects with equal members in a different order are unequal. How members are
// spread over blocks plays no part, and equal sizes keep b in range.
bool Object::operator==(const Object& other) const {
    if (size_ != other.size_) return false;
    const_iterator a = Begin();
    const_iterator b = other.Begin();
    for (; a != End(); ++a, ++b) {
        if (!(*a == *b)) return false;
    }
    return true;
}

// ---- Array ----

Array::iterator Array::Insert(const UnknownElement& element) {
    elements_.push_back(element);
    // Taken after the append, so it refers to the element just added.
    return elements_.end() - 1;
}

bool Array::operator==(const Array& other) const { return elements_ == other.elements_; }

}  // namespace json
