#pragma once
// The in-memory JSON document: a value of one of six kinds (null, boolean, number, string, object,
// array), objects with ordered named members, arrays, and the visitors through which values are
// converted and written.
//
// Strings are byte strings: the document never looks at their encoding. Every copy is deep; nothing
// is shared or reference-counted. A document belongs to one thread at a time.

#include <cstddef>
#include <list>
#include <stdexcept>
#include <string>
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
}

// Members in insertion order; no two members share a name (exact, byte-wise comparison).
// Positions returned by Find and Insert stay valid while their member is in the object.
class Object {
public:
    struct Member;
    using Members = std::list<Member>;
    using iterator = Members::iterator;
    using const_iterator = Members::const_iterator;

    Object() = default;

    iterator Begin() { return members_.begin(); }
    iterator End() { return members_.end(); }
    const_iterator Begin() const { return members_.begin(); }
    const_iterator End() const { return members_.end(); }
    const_iterator EndConst() const { return members_.end(); }
    bool Empty() const { return members_.empty(); }
    std::size_t Size() const { return members_.size(); }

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
    Members members_;
};

// Elements in order. A reference to an element stays valid until the next insertion.
class Array {
public:
    using Elements = std::vector<UnknownElement>;
    using iterator = Elements::iterator;
    using const_iterator = Elements::const_iterator;

    Array() = default;

    iterator Begin() { return elements_.begin(); }
    iterator End() { return elements_.end(); }
    const_iterator Begin() const { return elements_.begin(); }
    const_iterator End() const { return elements_.end(); }
    std::size_t Size() const { return elements_.size(); }
    bool Empty() const { return elements_.empty(); }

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
    ~UnknownElement() { Destroy(); }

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

    void Destroy() noexcept;
    void CopyFrom(const UnknownElement& other);
    void MoveFrom(UnknownElement&& other) noexcept;
    [[noreturn]] static void ThrowBadCast();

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

}  // namespace json
