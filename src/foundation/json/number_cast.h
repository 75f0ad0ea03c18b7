#pragma once
// JSON numbers are doubles; these turn one into an integer without undefined behaviour. A value
// out of the target's range, NaN or infinite never reaches a static_cast.

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace json {

// The number truncated toward zero, when that fits T; nothing when it is NaN, infinite or out of
// T's range.
template <std::integral T>
std::optional<T> ToInteger(double value) {
    using Limits = std::numeric_limits<T>;
    // 2^digits, the first whole number above T's maximum, is exact as a double (T's maximum may not be).
    constexpr double kAboveMax = 2.0 * static_cast<double>(Limits::max() / 2 + 1);
    const double whole = std::trunc(value);
    if (!(whole >= static_cast<double>(Limits::min()) && whole < kAboveMax)) return std::nullopt;
    return static_cast<T>(whole);
}

// The number truncated toward zero and clamped into T's range; NaN gives 0.
template <std::integral T>
T ToIntegerClamped(double value) {
    if (std::isnan(value)) return 0;
    if (const auto fits = ToInteger<T>(value)) return *fits;
    return value < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

}  // namespace json
