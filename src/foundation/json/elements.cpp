#include "foundation/json/elements.h"

#include <algorithm>

namespace json {

// ---- UnknownElement ----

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
    switch (kind_) {
        case Kind::kString:
            string_.~String();
            break;
        case Kind::kObject:
            object_.~Object();
            break;
        case Kind::kArray:
            array_.~Array();
            break;
        default:
            break;
    }
    kind_ = Kind::kNull;
    new (&null_) Null();
}

// Both helpers expect *this to hold a null.
void UnknownElement::CopyFrom(const UnknownElement& other) {
    switch (other.kind_) {
        case Kind::kNull:
            break;
        case Kind::kBoolean:
            new (&boolean_) Boolean(other.boolean_);
            break;
        case Kind::kNumber:
            new (&number_) Number(other.number_);
            break;
        case Kind::kString:
            new (&string_) String(other.string_);
            break;
        case Kind::kObject:
            new (&object_) Object(other.object_);
            break;
        case Kind::kArray:
            new (&array_) Array(other.array_);
            break;
    }
    kind_ = other.kind_;
}

void UnknownElement::MoveFrom(UnknownElement&& other) noexcept {
    switch (other.kind_) {
        case Kind::kNull:
            break;
        case Kind::kBoolean:
            new (&boolean_) Boolean(other.boolean_);
            break;
        case Kind::kNumber:
            new (&number_) Number(other.number_);
            break;
        case Kind::kString:
            new (&string_) String(std::move(other.string_));
            break;
        case Kind::kObject:
            new (&object_) Object(std::move(other.object_));
            break;
        case Kind::kArray:
            new (&array_) Array(std::move(other.array_));
            break;
    }
    kind_ = other.kind_;
    other.Destroy();
}

void UnknownElement::ThrowBadCast() { throw Exception("Bad cast"); }

Object& UnknownElement::AsObject() {
    if (kind_ != Kind::kObject) {
        Destroy();
        new (&object_) Object();
        kind_ = Kind::kObject;
    }
    return object_;
}

Array& UnknownElement::AsArray() {
    if (kind_ != Kind::kArray) {
        Destroy();
        new (&array_) Array();
        kind_ = Kind::kArray;
    }
    return array_;
}

Number& UnknownElement::AsNumber() {
    if (kind_ != Kind::kNumber) {
        Destroy();
        new (&number_) Number();
        kind_ = Kind::kNumber;
    }
    return number_;
}

Boolean& UnknownElement::AsBoolean() {
    if (kind_ != Kind::kBoolean) {
        Destroy();
        new (&boolean_) Boolean();
        kind_ = Kind::kBoolean;
    }
    return boolean_;
}

String& UnknownElement::AsString() {
    if (kind_ != Kind::kString) {
        Destroy();
        new (&string_) String();
        kind_ = Kind::kString;
    }
    return string_;
}

Null& UnknownElement::AsNull() {
    if (kind_ != Kind::kNull) Destroy();
    return null_;
}

const Object& UnknownElement::AsConstObject() const {
    if (kind_ != Kind::kObject) ThrowBadCast();
    return object_;
}

const Array& UnknownElement::AsConstArray() const {
    if (kind_ != Kind::kArray) ThrowBadCast();
    return array_;
}

const Number& UnknownElement::AsConstNumber() const {
    if (kind_ != Kind::kNumber) ThrowBadCast();
    return number_;
}

const String& UnknownElement::AsConstString() const {
    if (kind_ != Kind::kString) ThrowBadCast();
    return string_;
}

void UnknownElement::Accept(ConstVisitor& visitor) const {
    switch (kind_) {
        case Kind::kNull:
            visitor.VisitNull(null_);
            break;
        case Kind::kBoolean:
            visitor.VisitBoolean(boolean_);
            break;
        case Kind::kNumber:
            visitor.VisitNumber(number_);
            break;
        case Kind::kString:
            visitor.VisitString(string_);
            break;
        case Kind::kObject:
            visitor.VisitObject(object_);
            break;
        case Kind::kArray:
            visitor.VisitArray(array_);
            break;
    }
}

void UnknownElement::Accept(Visitor& visitor) {
    switch (kind_) {
        case Kind::kNull:
            visitor.VisitNull(null_);
            break;
        case Kind::kBoolean:
            visitor.VisitBoolean(boolean_);
            break;
        case Kind::kNumber:
            visitor.VisitNumber(number_);
            break;
        case Kind::kString:
            visitor.VisitString(string_);
            break;
        case Kind::kObject:
            visitor.VisitObject(object_);
            break;
        case Kind::kArray:
            visitor.VisitArray(array_);
            break;
    }
}

bool UnknownElement::operator==(const UnknownElement& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::kNull:
            return true;
        case Kind::kBoolean:
            return boolean_ == other.boolean_;
        case Kind::kNumber:
            return number_ == other.number_;
        case Kind::kString:
            return string_ == other.string_;
        case Kind::kObject:
            return object_ == other.object_;
        case Kind::kArray:
            return array_ == other.array_;
    }
    return false;
}

// ---- Object ----

Object::iterator Object::Find(const std::string& name) {
    return std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.name == name; });
}

Object::const_iterator Object::Find(const std::string& name) const {
    return std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.name == name; });
}

Object::iterator Object::Insert(const Member& member) { return Insert(member, members_.end()); }

Object::iterator Object::Insert(const Member& member, iterator where) {
    if (Find(member.name) != members_.end()) throw Exception("Object member already exists: " + member.name);
    return members_.insert(where, member);
}

UnknownElement& Object::operator[](const std::string& name) {
    auto it = Find(name);
    if (it == members_.end()) it = members_.insert(members_.end(), Member(name));
    return it->element;
}

const UnknownElement& Object::operator[](const std::string& name) const {
    auto it = Find(name);
    if (it == members_.end()) throw Exception("Object member not found: " + name);
    return it->element;
}

bool Object::operator==(const Object& other) const { return members_ == other.members_; }

// ---- Array ----

Array::iterator Array::Insert(const UnknownElement& element) {
    elements_.push_back(element);
    return elements_.end() - 1;
}

bool Array::operator==(const Array& other) const { return elements_ == other.elements_; }

}  // namespace json
