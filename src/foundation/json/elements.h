#pragma once
// The in-memory JSON document: a value of one of six kinds (null, boolean, number, string, object,
// array), objects with ordered named members, arrays, and the visitors through which values are
// converted and written.
//
// Strings are byte strings: the document never looks at their encoding. Every copy is deep; no value
// is shared. (The member blocks of objects that were read together may share one allocation, which
// is freed with the last of them, from whichever thread.) A document belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace json {

// Every error of the library: bad casts, duplicate members, reader errors.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// Holds one value of a simple type; reads and assigns as that value.
template <typename DataTypeT>
class TrivialType_T {
public:
    TrivialType_T(const DataTypeT& value = DataTypeT()) : value_(value) {}
    TrivialType_T(DataTypeT&& value) : value_(std::move(value)) {}

    operator DataTypeT&() { return value_; }
    operator const DataTypeT&() const { return value_; }
    DataTypeT& Value() { return value_; }
    const DataTypeT& Value() const { return value_; }

    bool operator==(const TrivialType_T& other) const { return value_ == other.value_; }

private:
    DataTypeT value_;
};

using Number = TrivialType_T<double>;
using Boolean = TrivialType_T<bool>;
using String = TrivialType_T<std::string>;

class Null {
public:
    bool operator==(const Null&) const { return true; }
};

class UnknownElement;
class Object;
class Array;

class Visitor {
public:
    virtual ~Visitor() = default;
    virtual void VisitNull(Null& value) = 0;
    virtual void VisitBoolean(Boolean& value) = 0;
    virtual void VisitString(String& value) = 0;
    virtual void VisitNumber(Number& value) = 0;
    virtual void VisitObject(Object& value) = 0;
    virtual void VisitArray(Array& value) = 0;
};

class ConstVisitor {
public:
    virtual ~ConstVisitor() = default;
    virtual void VisitNull(const Null& value) = 0;
    virtual void VisitBoolean(const Boolean& value) = 0;
    virtual void VisitString(const String& value) = 0;
    virtual void VisitNumber(const Number& value) = 0;
    virtual void VisitObject(const Object& value) = 0;
    virtual void VisitArray(const Array& value) = 0;
};

namespace detail {
struct ObjectAccess;
struct Slab;
}  // namespace detail

// Members in insertion order; no two members share a name (exact, byte-wise comparison).
// Members live in blocks that never move: a position or reference returned by Find, Insert or
// operator[] stays valid while its member is in the object (inserting before a position moves the
// members that follow it within their block).
class Object {
public:
    struct Member;
    template <bool IsConst>
    class BasicIterator;
    using iterator = BasicIterator<false>;
    using const_iterator = BasicIterator<true>;

    Object() noexcept = default;
    Object(const Object& other);
    Object(Object&& other) noexcept;
    Object& operator=(const Object& other);
    Object& operator=(Object&& other) noexcept;
    ~Object();

    iterator Begin();
    iterator End();
    const_iterator Begin() const;
    const_iterator End() const;
    const_iterator EndConst() const;
    bool Empty() const { return size_ == 0; }
    std::size_t Size() const { return size_; }

    // Linear search from the first member; End() when there is none.
    iterator Find(const std::string& name);
    const_iterator Find(const std::string& name) const;

    // Appends the member (or inserts it before `where`). Throws Exception "Object member already
    // exists: <name>" and leaves the object unchanged when the name is taken.
    iterator Insert(const Member& member);
    iterator Insert(const Member& member, iterator where);

    // The member's element; a missing member is first appended with a null element.
    UnknownElement& operator[](const std::string& name);
    // The member's element; throws Exception "Object member not found: <name>" when missing.
    const UnknownElement& operator[](const std::string& name) const;

    bool operator==(const Object& other) const;

private:
    friend struct detail::ObjectAccess;
    struct Block;

    Member& Append(Member&& member);
    void AppendBlock(Block* block) noexcept;
    void Clear() noexcept;

    Block* head_ = nullptr;
    Block* tail_ = nullptr;
    std::size_t size_ = 0;
};

// Elements in order. A reference to an element stays valid until the next insertion.
class Array {
public:
    using Elements = std::vector<UnknownElement>;
    using iterator = Elements::iterator;
    using const_iterator = Elements::const_iterator;

    Array() = default;

    // Defined after UnknownElement: the vector's members need the complete element type.
    iterator Begin();
    iterator End();
    const_iterator Begin() const;
    const_iterator End() const;
    std::size_t Size() const;
    bool Empty() const;

    // Appends a copy of the element; returns its position.
    iterator Insert(const UnknownElement& element);

    bool operator==(const Array& other) const;

private:
    friend struct detail::ObjectAccess;
    Elements elements_;
};

// One value of any kind; a default-built element is null.
class UnknownElement {
public:
    UnknownElement() noexcept : kind_(Kind::kNull) { new (&null_) Null(); }
    UnknownElement(const UnknownElement& other);
    UnknownElement(UnknownElement&& other) noexcept;
    UnknownElement(const Object& value);
    UnknownElement(const Array& value);
    UnknownElement(const Number& value);
    UnknownElement(const Boolean& value);
    UnknownElement(const String& value);
    UnknownElement(const Null& value);
    UnknownElement(Object&& value) noexcept;
    UnknownElement(Array&& value) noexcept;
    UnknownElement(String&& value) noexcept;
    ~UnknownElement() {
        if (kind_ >= Kind::kString) DestroyValue();
    }

    UnknownElement& operator=(const UnknownElement& other);
    UnknownElement& operator=(UnknownElement&& other) noexcept;

    // Mutable conversions: an element of another kind is first replaced by the default value of the
    // requested kind (empty object or array, 0, false, empty text, null). They never fail.
    Object& AsObject();
    Array& AsArray();
    Number& AsNumber();
    Boolean& AsBoolean();
    String& AsString();
    Null& AsNull();

    // Read-only conversions: throw Exception "Bad cast" when the element holds another kind.
    const Object& AsConstObject() const;
    const Array& AsConstArray() const;
    const Number& AsConstNumber() const;
    const String& AsConstString() const;

    void Accept(ConstVisitor& visitor) const;
    void Accept(Visitor& visitor);

    bool operator==(const UnknownElement& other) const;

private:
    enum class Kind : unsigned char { kNull, kBoolean, kNumber, kString, kObject, kArray };

    void Destroy() noexcept;       // leaves a null
    void DestroyValue() noexcept;  // runs the held value's destructor only
    void CopyFrom(const UnknownElement& other);
    void MoveFrom(UnknownElement&& other) noexcept;
    [[noreturn]] static void ThrowBadCast();

    // The kind that holds values of type T, and the union member of that type.
    template <typename T>
    static constexpr Kind KindOf();
    template <typename T, typename Self>
    static auto& Slot(Self& self);
    // Calls fn with the held value (const when `self` is).
    template <typename Self, typename Fn>
    static decltype(auto) WithValue(Self& self, Fn&& fn);
    // The held value of type T; another kind is first replaced by T's default.
    template <typename T>
    T& Become();
    // The held value of type T; throws "Bad cast" when another kind is held.
    template <typename T>
    const T& Held() const;

    Kind kind_;
    union {
        Null null_;
        Boolean boolean_;
        Number number_;
        String string_;
        Object object_;
        Array array_;
    };
};

struct Object::Member {
    Member() = default;
    explicit Member(std::string memberName, UnknownElement memberElement = UnknownElement())
        : name(std::move(memberName)), element(std::move(memberElement)) {}

    bool operator==(const Member& other) const { return name == other.name && element == other.element; }

    std::string name;
    UnknownElement element;
};

// A block of members: the header followed by room for `capacity` members, `size` of them built.
// Members start 16-byte aligned wherever the block was cut from (writing walks them faster so).
struct alignas(16) Object::Block {
    Block* next;
    detail::Slab* slab;  // the shared allocation the block was cut from; null when it has its own
    std::uint32_t size;
    std::uint32_t capacity;
    Member* Items() { return reinterpret_cast<Member*>(this + 1); }
};

template <bool IsConst>
class Object::BasicIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Member;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<IsConst, const Member*, Member*>;
    using reference = std::conditional_t<IsConst, const Member&, Member&>;

    BasicIterator() = default;
    template <bool OtherConst, typename = std::enable_if_t<IsConst && !OtherConst>>
    BasicIterator(const BasicIterator<OtherConst>& other) : block_(other.block_), index_(other.index_) {}

    reference operator*() const { return block_->Items()[index_]; }
    pointer operator->() const { return &block_->Items()[index_]; }
    BasicIterator& operator++() {
        if (++index_ == block_->size) {
            block_ = block_->next;
            index_ = 0;
        }
        return *this;
    }
    BasicIterator operator++(int) {
        BasicIterator before = *this;
        ++*this;
        return before;
    }
    template <bool OtherConst>
    bool operator==(const BasicIterator<OtherConst>& other) const {
        return block_ == other.block_ && index_ == other.index_;
    }

private:
    friend class Object;
    template <bool>
    friend class BasicIterator;
    BasicIterator(Block* block, std::uint32_t index) : block_(block), index_(index) {}

    Block* block_ = nullptr;  // null at the end
    std::uint32_t index_ = 0;
};

inline Object::iterator Object::Begin() { return iterator(head_, 0); }
inline Object::iterator Object::End() { return iterator(); }
inline Object::const_iterator Object::Begin() const { return const_iterator(head_, 0); }
inline Object::const_iterator Object::End() const { return const_iterator(); }
inline Object::const_iterator Object::EndConst() const { return const_iterator(); }

inline Array::iterator Array::Begin() { return elements_.begin(); }
inline Array::iterator Array::End() { return elements_.end(); }
inline Array::const_iterator Array::Begin() const { return elements_.begin(); }
inline Array::const_iterator Array::End() const { return elements_.end(); }
inline std::size_t Array::Size() const { return elements_.size(); }
inline bool Array::Empty() const { return elements_.empty(); }

}  // namespace json
