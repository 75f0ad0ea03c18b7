/*
 * Tests the JSON value model: conversion between kinds, equality, member order and lookup, copying
 * and assignment. Two helpers build objects and name the kind an element holds, and the conversion
 * tests cross one shared sample per kind with a list of conversions. The mutable As calls turn an
 * element of another kind into that kind's default, while the AsConst calls throw Exception and
 * leave it alone. Most other tests build values through the mutable calls and inspect them through
 * the const ones.
 */
#include "foundation/json/elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace json {
namespace {

// Inserts in list order, so the order of the braces becomes the member order that equality depends
// on. A repeated name would make Insert throw.
UnknownElement MakeObject(std::initializer_list<std::pair<std::string, UnknownElement>> members) {
    Object object;
    for (const auto& [name, element] : members) object.Insert(Object::Member(name, element));
    return UnknownElement(object);
}

// Each override records its kind and bumps a counter, so the check after Accept catches an element
// that is dispatched twice or not at all. In the latter case the returned name is empty.
std::string KindOf(const UnknownElement& element) {
    struct Namer : ConstVisitor {
        std::string name;
        int calls = 0;
        void VisitNull(const Null&) override { name = "null", ++calls; }
        void VisitBoolean(const Boolean&) override { name = "boolean", ++calls; }
        void VisitString(const String&) override { name = "string", ++calls; }
        void VisitNumber(const Number&) override { name = "number", ++calls; }
        void VisitObject(const Object&) override { name = "object", ++calls; }
        void VisitArray(const Array&) override { name = "array", ++calls; }
    } namer;
    element.Accept(namer);
    EXPECT_EQ(namer.calls, 1);
    return namer.name;
}

// Apart from null, each sample differs from its kind's default, so a test can tell a value that
// was kept from one that was reset. The list is built once and shared, so callers copy a sample
// before changing it.
const std::vector<std::pair<std::string, UnknownElement>>& SampleOfEachKind() {
    static const std::vector<std::pair<std::string, UnknownElement>> samples = {
        {"null", UnknownElement()},
        {"boolean", UnknownElement(Boolean(true))},
        {"number", UnknownElement(Number(7))},
        {"string", UnknownElement(String("text"))},
        {"object", MakeObject({{"m", UnknownElement(Number(1))}})},
        {"array",
         [] {
             Array array;
             array.Insert(UnknownElement(Number(1)));
             return UnknownElement(array);
         }()},
    };
    return samples;
}

TEST(JsonElement, MutableConversionReplacesAnotherKindByItsDefault) {
    struct Conversion {
        std::string kind;
        // Converts the element in place and tells whether the result is the kind's default. Null
        // has no value to compare, so its entry returns true after the conversion.
        std::function<bool(UnknownElement&)> convertsToDefault;
    };
    const std::vector<Conversion> conversions = {
        {"object", [](UnknownElement& e) { return e.AsObject().Empty(); }},
        {"array", [](UnknownElement& e) { return e.AsArray().Empty(); }},
        {"number", [](UnknownElement& e) { return e.AsNumber().Value() == 0; }},
        {"boolean", [](UnknownElement& e) { return e.AsBoolean().Value() == false; }},
        {"string", [](UnknownElement& e) { return e.AsString().Value().empty(); }},
        {"null", [](UnknownElement& e) { return (e.AsNull(), true); }},
    };
    for (const auto& [sourceKind, sample] : SampleOfEachKind()) {
        for (const auto& conversion : conversions) {
            SCOPED_TRACE(sourceKind + " as " + conversion.kind);
            // A copy, because the conversion writes into the element and the sample serves the
            // later rounds too.
            UnknownElement element = sample;
            if (sourceKind == conversion.kind) {
                // The result is ignored here: the number sample 7 stays 7, so its lambda returns
                // false, and the comparison with the sample is the real check.
                conversion.convertsToDefault(element);
                EXPECT_EQ(element, sample);  // same kind: the value is kept
            } else {
                EXPECT_TRUE(conversion.convertsToDefault(element));
                EXPECT_EQ(KindOf(element), conversion.kind);  // the default stays in the document
            }
        }
    }
}

TEST(JsonElement, ReadOnlyConversionOfAnotherKindThrowsBadCastAndChangesNothing) {
    // Boolean and null are not among the targets, so those two samples take the throwing path in
    // every round.
    const std::vector<std::pair<std::string, std::function<void(const UnknownElement&)>>> conversions = {
        {"object", [](const UnknownElement& e) { e.AsConstObject(); }},
        {"array", [](const UnknownElement& e) { e.AsConstArray(); }},
        {"number", [](const UnknownElement& e) { e.AsConstNumber(); }},
        {"string", [](const UnknownElement& e) { e.AsConstString(); }},
    };
    for (const auto& [sourceKind, sample] : SampleOfEachKind()) {
        for (const auto& [kind, convert] : conversions) {
            SCOPED_TRACE(sourceKind + " as const " + kind);
            const UnknownElement element = sample;
            if (sourceKind == kind) {
                EXPECT_NO_THROW(convert(element));
                continue;
            }
            // Caught by hand rather than with EXPECT_THROW, so that the message is checked as well
            // as the type.
            try {
                convert(element);
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "Bad cast");
            }
            EXPECT_EQ(element, sample);
        }
    }
}

TEST(JsonElement, EqualityComparesKindAndValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        UnknownElement a, b;
        bool equal;
    };
    // Member order and letter case of names both count, while 0.0 equals -0.0 and NaN differs even
    // from itself, as in plain double comparison. The literal "a\0b" passed without a length ends
    // at its NUL and gives "a", so it differs from the three-byte string beside it.
    const Case cases[] = {
        {UnknownElement(Number(1)), UnknownElement(Number(1.0)), true},
        {UnknownElement(Number(1)), UnknownElement(String("1")), false},
        {UnknownElement(Number(0.0)), UnknownElement(Number(-0.0)), true},
        {UnknownElement(Number(nan)), UnknownElement(Number(nan)), false},
        {UnknownElement(), UnknownElement(Null()), true},
        {UnknownElement(), UnknownElement(Boolean(false)), false},
        {UnknownElement(String("a\0b")), UnknownElement(String(std::string("a\0b", 3))), false},
        {MakeObject({{"a", UnknownElement(Number(1))}, {"b", UnknownElement(Number(2))}}),
         MakeObject({{"b", UnknownElement(Number(2))}, {"a", UnknownElement(Number(1))}}), false},
        {MakeObject({{"a", UnknownElement(Number(1))}}), MakeObject({{"a", UnknownElement(Number(1))}}),
         true},
        {MakeObject({{"a", UnknownElement(Number(1))}}), MakeObject({{"A", UnknownElement(Number(1))}}),
         false},
        {UnknownElement(Object()), UnknownElement(Array()), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // A failed check prints just two booleans, so the trace supplies the index of the row.
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal);
    }
}

TEST(JsonObject, SubscriptOfAMissingNameAppendsANullMemberLast) {
    Object object;
    object["first"] = UnknownElement(Number(1));
    object["second"] = UnknownElement(Number(2));
    // The bare subscript is enough to create the member; nothing is assigned to it, so it stays
    // null.
    UnknownElement& added = object["x"];
    EXPECT_EQ(KindOf(added), "null");
    object["first"] = UnknownElement(String("again"));  // an existing name is replaced in place

    std::vector<std::string> names;
    for (auto it = object.Begin(); it != object.End(); ++it) names.push_back(it->name);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "x"}));
    EXPECT_EQ(object["first"].AsConstString().Value(), "again");
}

TEST(JsonObject, ReadOnlySubscriptOfAMissingNameThrows) {
    // Const, so that the subscript picks the overload that throws instead of adding a member. The
    // object is held by value because the element it comes from is a temporary that ends with this
    // statement.
    const Object object = MakeObject({{"a", UnknownElement(Number(1))}}).AsConstObject();
    EXPECT_EQ(object["a"].AsConstNumber().Value(), 1);
    try {
        object["b"];
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Object member not found: b");
    }
    EXPECT_EQ(object.Size(), 1u);
}

TEST(JsonObject, InsertingATakenNameThrowsAndKeepsTheObject) {
    Object object;
    object.Insert(Object::Member("a", UnknownElement(Number(1))));
    try {
        object.Insert(Object::Member("a", UnknownElement(Number(2))));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Object member already exists: a");
    }
    // ASSERT stops the test here if the object is empty, since the next line dereferences the
    // first position.
    ASSERT_EQ(object.Size(), 1u);
    EXPECT_EQ(object.Begin()->element.AsConstNumber().Value(), 1);
}

TEST(JsonObject, PositionsStayValidWhileMembersAreAppended) {
    Object object;
    // This position, the reference to its element and the reference to the inner object are all
    // taken before the hundred appends. Storage that moved its members while growing would leave
    // all three dangling.
    auto b = object.Insert(Object::Member("b", UnknownElement(Number(2))));
    UnknownElement& bElement = b->element;
    Object& inner = object["inner"].AsObject();
    for (int i = 0; i < 100; ++i) object["m" + std::to_string(i)];
    inner["x"] = UnknownElement(Number(1));  // still the member's own object
    EXPECT_EQ(object.Find("b"), b);
    // Compares addresses, not values: an equal copy elsewhere would not do.
    EXPECT_EQ(&object["b"], &bElement);
    EXPECT_EQ(object["inner"].AsConstObject().Size(), 1u);
    EXPECT_EQ(object.Find("none"), object.End());
}

TEST(JsonObject, InsertBeforeAPositionKeepsTheOrder) {
    struct Case {
        std::string before;  // insert "new" before this member; empty: at the end
        std::string order;
    };
    const Case cases[] = {{"a", "new,a,b,c,"}, {"b", "a,new,b,c,"}, {"c", "a,b,new,c,"}, {"", "a,b,c,new,"}};
    for (const auto& c : cases) {
        Object object;
        for (const char* name : {"a", "b", "c"}) object[name];
        // An empty name stands for End(), the position that makes Insert append.
        const auto where = c.before.empty() ? object.End() : object.Find(c.before);
        const auto added = object.Insert(Object::Member("new", UnknownElement(Number(9))), where);
        EXPECT_EQ(added->name, "new");
        std::string order;
        for (auto it = object.Begin(); it != object.End(); ++it) order += it->name + ",";
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(object.Size(), 4u);
        object["d"];  // appending still works after a split
        EXPECT_EQ(object.Find("d")->name, "d");
    }
}

TEST(JsonElement, CopiesAreDeepAtEveryDepth) {
    UnknownElement original;
    // Each mutable call converts the null it meets, so this one line builds
    // {"list":[{"leaf":"v"}]} from an empty element.
    original.AsObject()["list"].AsArray().Insert(MakeObject({{"leaf", UnknownElement(String("v"))}}));
    const UnknownElement before = original;

    UnknownElement copy = original;
    // The three edits touch different depths: a leaf string, the length of the array and the
    // members of the top object. Any level shared between the copies would show up in the
    // original.
    copy.AsObject()["list"].AsArray().Begin()->AsObject()["leaf"].AsString() = std::string("changed");
    copy.AsObject()["list"].AsArray().Insert(UnknownElement(Number(1)));
    copy.AsObject()["new"];
    EXPECT_EQ(original, before);
    EXPECT_FALSE(copy == original);

    Object assigned;
    assigned = original.AsConstObject();
    // Converting the leaf turns "v" into the number 0 in the assigned object, which must not reach
    // the original.
    assigned["list"].AsArray().Begin()->AsObject().Find("leaf")->element.AsNumber();
    EXPECT_EQ(original, before);
}

TEST(JsonElement, AssignmentFromItselfOrFromInsideItself) {
    UnknownElement element = MakeObject({{"child", MakeObject({{"x", UnknownElement(Number(3))}})}});
    const UnknownElement& self = element;
    // Source and target are the same element, so an assignment that cleared the target first would
    // lose the value it is about to copy.
    element = self;
    EXPECT_EQ(element.AsConstObject()["child"].AsConstObject()["x"].AsConstNumber().Value(), 3);

    element = element.AsObject()["child"];  // the source lives inside the value it replaces
    EXPECT_EQ(element.AsConstObject()["x"].AsConstNumber().Value(), 3);

    Array array;
    array.Insert(UnknownElement(Number(5)));
    // One element plus 20 copies gives 21. The argument refers into the array itself, so growth
    // must not release the old storage before the copy is taken.
    for (int i = 0; i < 20; ++i) array.Insert(*array.Begin());  // appending one of its own elements
    EXPECT_EQ(array.Size(), 21u);
    EXPECT_EQ((array.End() - 1)->AsConstNumber().Value(), 5);
}

TEST(JsonTrivialType, ReadsAndAssignsAsItsValue) {
    UnknownElement element;
    // The same element goes from null to number, string and boolean in turn, as each mutable call
    // replaces the kind before the assignment.
    element.AsNumber() = 2.5;
    double d = element.AsNumber();
    EXPECT_EQ(d, 2.5);
    element.AsString() = std::string("abc");
    // Binds to the stored string rather than to a copy, so the append below is visible through the
    // element.
    std::string& s = element.AsString();
    s += "d";
    EXPECT_EQ(element.AsConstString().Value(), "abcd");
    element.AsBoolean() = true;
    bool b = element.AsBoolean();
    EXPECT_TRUE(b);
}

}  // namespace
}  // namespace json
