/*
 * Builds JSON text for requests and reads parsed replies. The writing half is plain appending:
 * member names go through Key, which places the commas, and names and texts through JsonQuote. The
 * reading half keeps the JSON library behind Impl and turns its exceptions into a JsonError or a
 * default value. Number and text reads share one path, Member to find the element and AsNumber or
 * AsString to test its type; the callers differ in what they make of a null result.
 */
#include "connection/socket/link_json.h"

#include <cstdio>
#include <sstream>

#include "foundation/json/elements.h"
#include "foundation/json/number_cast.h"
#include "foundation/json/reader.h"

namespace kesto::connection {

std::string JsonQuote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // A plain char may be signed, so the control test uses the unsigned value: the byte 0xE4
        // would otherwise count as -28, fall below 0x20 and be escaped instead of copied.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (u < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", u);
                    out += buf;
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return out;
}

// text_ starts as "{", so a size above 1 means a member is already there and a comma is due.
// Duplicate names are not looked for.
void JsonObjectWriter::Key(std::string_view key) {
    if (text_.size() > 1) text_.push_back(',');
    text_ += JsonQuote(key);
    text_.push_back(':');
}

JsonObjectWriter& JsonObjectWriter::Add(std::string_view key, std::string_view text) {
    Key(key);
    text_ += JsonQuote(text);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Add(std::string_view key, long long number) {
    Key(key);
    text_ += std::to_string(number);
    return *this;
}

// The value goes in unquoted and unchecked, so it must already be one complete JSON value.
JsonObjectWriter& JsonObjectWriter::AddRaw(std::string_view key, std::string_view json) {
    Key(key);
    text_ += json;
    return *this;
}

struct JsonObject::Impl {
    json::Object object;
};

// Starts with an empty Impl, so the lookups can follow impl_ without a null test. Copies share one
// Impl, which impl_ exposes as const.
JsonObject::JsonObject() : impl_(std::make_shared<Impl>()) {}
JsonObject::~JsonObject() = default;
JsonObject::JsonObject(const JsonObject&) = default;
JsonObject& JsonObject::operator=(const JsonObject&) = default;

JsonObject JsonObject::Parse(std::string_view text) {
    auto impl = std::make_shared<Impl>();
    try {
        std::istringstream in{std::string(text)};
        json::Reader::ReadObject(impl->object, in);
    } catch (const json::Exception& e) {
        throw JsonError(e.what());
    }
    JsonObject object;
    object.impl_ = std::move(impl);
    return object;
}

namespace {

// The result points into the object, so it must not outlive the Impl that holds it.
const json::UnknownElement* Member(const json::Object& object, std::string_view key) {
    const auto it = object.Find(std::string(key));
    return it == object.End() ? nullptr : &it->element;
}

const json::Number* AsNumber(const json::UnknownElement* element) {
    if (!element) return nullptr;
    try {
        return &element->AsConstNumber();
    } catch (const json::Exception&) {
        return nullptr;
    }
}

const json::String* AsString(const json::UnknownElement* element) {
    if (!element) return nullptr;
    try {
        return &element->AsConstString();
    } catch (const json::Exception&) {
        return nullptr;
    }
}

long long Truncate(double d) { return json::ToIntegerClamped<long long>(d); }

}  // namespace

bool JsonObject::Has(std::string_view key) const { return Member(impl_->object, key) != nullptr; }

bool JsonObject::Empty() const { return impl_->object.Empty(); }

// The nested object gets an Impl of its own. When AsConstObject throws, out still holds the empty
// object it started with.
JsonObject JsonObject::Object(std::string_view key) const {
    JsonObject out;
    if (const auto* element = Member(impl_->object, key)) {
        try {
            auto impl = std::make_shared<Impl>();
            impl->object = element->AsConstObject();
            out.impl_ = std::move(impl);
        } catch (const json::Exception&) {
        }
    }
    return out;
}

long long JsonObject::NumberOrZero(std::string_view key) const {
    const json::Number* number = AsNumber(Member(impl_->object, key));
    return number ? Truncate(number->Value()) : 0;
}

std::string JsonObject::TextOrEmpty(std::string_view key) const {
    const json::String* text = AsString(Member(impl_->object, key));
    return text ? text->Value() : std::string();
}

long long JsonObject::Number(std::string_view key) const {
    const json::Number* number = AsNumber(Member(impl_->object, key));
    if (!number) throw JsonError("member \"" + std::string(key) + "\" is not a number");
    return Truncate(number->Value());
}

std::string JsonObject::Text(std::string_view key) const {
    const json::String* text = AsString(Member(impl_->object, key));
    if (!text) throw JsonError("member \"" + std::string(key) + "\" is not a text");
    return text->Value();
}

}  // namespace kesto::connection
