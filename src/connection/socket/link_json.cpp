#include "connection/socket/link_json.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

namespace kesto::connection {

std::string JsonQuote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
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

JsonObjectWriter& JsonObjectWriter::AddRaw(std::string_view key, std::string_view json) {
    Key(key);
    text_ += json;
    return *this;
}

struct JsonObject::Impl {
    Poco::JSON::Object::Ptr object;
};

JsonObject::JsonObject() : impl_(std::make_shared<Impl>()) {}
JsonObject::~JsonObject() = default;
JsonObject::JsonObject(const JsonObject&) = default;
JsonObject& JsonObject::operator=(const JsonObject&) = default;

JsonObject JsonObject::Parse(std::string_view text) {
    try {
        Poco::JSON::Parser parser;
        Poco::Dynamic::Var result = parser.parse(std::string(text));
        if (result.type() != typeid(Poco::JSON::Object::Ptr)) throw JsonError("JSON text is not an object");
        JsonObject object;
        auto impl = std::make_shared<Impl>();
        impl->object = result.extract<Poco::JSON::Object::Ptr>();
        object.impl_ = impl;
        return object;
    } catch (const Poco::Exception& e) {
        throw JsonError(e.displayText());
    }
}

namespace {

const Poco::Dynamic::Var* Member(const Poco::JSON::Object::Ptr& object, std::string_view key,
                                 Poco::Dynamic::Var& holder) {
    if (!object) return nullptr;
    const std::string name(key);
    if (!object->has(name)) return nullptr;
    holder = object->get(name);
    return &holder;
}

bool IsNumber(const Poco::Dynamic::Var& v) { return v.isNumeric() && !v.isBoolean(); }

long long Truncate(const Poco::Dynamic::Var& v) {
    if (v.isInteger()) {
        if (v.isSigned()) return v.convert<Poco::Int64>();
        const auto u = v.convert<Poco::UInt64>();
        return u > static_cast<Poco::UInt64>(std::numeric_limits<long long>::max())
                   ? std::numeric_limits<long long>::max()
                   : static_cast<long long>(u);
    }
    const double d = v.convert<double>();
    if (std::isnan(d)) return 0;
    if (d >= 9.2e18) return std::numeric_limits<long long>::max();
    if (d <= -9.2e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(d);
}

}  // namespace

bool JsonObject::Has(std::string_view key) const {
    return impl_->object && impl_->object->has(std::string(key));
}

bool JsonObject::Empty() const { return !impl_->object || impl_->object->size() == 0; }

JsonObject JsonObject::Object(std::string_view key) const {
    Poco::Dynamic::Var holder;
    JsonObject out;
    if (const auto* v = Member(impl_->object, key, holder); v && v->type() == typeid(Poco::JSON::Object::Ptr)) {
        auto impl = std::make_shared<Impl>();
        impl->object = v->extract<Poco::JSON::Object::Ptr>();
        out.impl_ = impl;
    }
    return out;
}

long long JsonObject::NumberOrZero(std::string_view key) const {
    Poco::Dynamic::Var holder;
    const auto* v = Member(impl_->object, key, holder);
    return v && IsNumber(*v) ? Truncate(*v) : 0;
}

std::string JsonObject::TextOrEmpty(std::string_view key) const {
    Poco::Dynamic::Var holder;
    const auto* v = Member(impl_->object, key, holder);
    return v && v->isString() ? v->extract<std::string>() : std::string();
}

long long JsonObject::Number(std::string_view key) const {
    Poco::Dynamic::Var holder;
    const auto* v = Member(impl_->object, key, holder);
    if (!v || !IsNumber(*v)) throw JsonError("member \"" + std::string(key) + "\" is not a number");
    return Truncate(*v);
}

std::string JsonObject::Text(std::string_view key) const {
    Poco::Dynamic::Var holder;
    const auto* v = Member(impl_->object, key, holder);
    if (!v || !v->isString()) throw JsonError("member \"" + std::string(key) + "\" is not a text");
    return v->extract<std::string>();
}

}  // namespace kesto::connection
