#pragma once
// The small JSON needs of the phone link: objects with ordered members for request metas, and typed
// reads of the phone's replies through the program's JSON reader. Texts are bytes as given (the
// reader turns \u escapes into the narrow "ANSI" text).

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kesto::connection {

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes {"a":"x","b":12} with members in insertion order and standard escapes.
class JsonObjectWriter {
public:
    JsonObjectWriter& Add(std::string_view key, std::string_view text);
    JsonObjectWriter& Add(std::string_view key, long long number);
    JsonObjectWriter& AddRaw(std::string_view key, std::string_view json);
    std::string Text() const { return text_ + "}"; }

private:
    void Key(std::string_view key);
    std::string text_ = "{";
};

std::string JsonQuote(std::string_view text);

// A read-only view of one parsed JSON object.
class JsonObject {
public:
    JsonObject();
    ~JsonObject();
    JsonObject(const JsonObject&);
    JsonObject& operator=(const JsonObject&);

    // Throws JsonError when the text is not JSON or not an object.
    static JsonObject Parse(std::string_view text);

    bool Has(std::string_view key) const;
    bool Empty() const;
    // The member as an object; missing or of another type gives an empty object.
    JsonObject Object(std::string_view key) const;
    // Number truncated towards zero; missing or of another type gives 0.
    long long NumberOrZero(std::string_view key) const;
    // Text member; missing or of another type gives "".
    std::string TextOrEmpty(std::string_view key) const;
    // Strict reads: throw JsonError when missing or of another type.
    long long Number(std::string_view key) const;
    std::string Text(std::string_view key) const;

private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

}  // namespace kesto::connection
