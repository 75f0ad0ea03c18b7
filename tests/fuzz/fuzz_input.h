#pragma once
// Cuts one fuzz input into the parts a harness needs: a selector byte, a split into two texts,
// the rest. Taking past the end gives zeros and empty texts, never an error.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kesto::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    uint8_t TakeByte() {
        if (rest_.empty()) return 0;
        const auto byte = static_cast<uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return byte;
    }

    // The text up to the first occurrence of `separator` (the separator is consumed), or all
    // that is left when there is none.
    std::string TakeUntil(std::string_view separator) {
        const size_t at = rest_.find(separator);
        const std::string part(rest_.substr(0, at));
        rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + separator.size());
        return part;
    }

    std::string TakeRest() {
        const std::string rest(rest_);
        rest_ = {};
        return rest;
    }

    bool Empty() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// Ends the run as a finding (libFuzzer saves the input) when a harness's own check fails.
[[noreturn]] void Finding(const char* what);

}  // namespace kesto::fuzz
