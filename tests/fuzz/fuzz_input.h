#pragma once
// Cuts one fuzz input into the parts a harness needs: a byte choosing a reader or options,
// texts ended by a NUL byte, the rest. Taking past the end gives zeros and empty texts.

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

    std::string TakeRest() {
        const std::string rest(rest_);
        rest_ = {};
        return rest;
    }

    // The entry of the table that the next byte chooses.
    template <typename Table>
    const auto& Choose(const Table& table) {
        return table[TakeByte() % table.size()];
    }

    // The text up to the next NUL byte (consumed), or all that is left.
    std::string TakePart() {
        const size_t at = rest_.find('\0');
        const std::string part(rest_.substr(0, at));
        rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
        return part;
    }

private:
    std::string_view rest_;
};

// Ends the run as a finding (libFuzzer saves the input) when a harness's own check fails.
[[noreturn]] void Finding(const char* what);

}  // namespace kesto::fuzz
