// Checked conversion of JSON numbers to integers: range edges, NaN and infinities.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "foundation/json/number_cast.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumberCast, Int32RangeEdges) {
    // The range is judged after truncation toward zero: 2147483647.9 still fits as 2147483647,
    // while 2147483648.0 does not. Out of range, the checked form gives nullopt and the clamped
    // form the nearer bound, or 0 for NaN. The minimum is written as -2147483647 - 1 because
    // 2147483648 does not fit in an int.
    struct Case {
        double value;
        std::optional<int32_t> checked;
        int32_t clamped;
    } cases[] = {
        {0.0, 0, 0},
        {-0.9, 0, 0},
        {41.9, 41, 41},
        {-41.9, -41, -41},
        {2147483647.0, 2147483647, 2147483647},
        {2147483647.9, 2147483647, 2147483647},
        {2147483648.0, std::nullopt, 2147483647},
        {-2147483648.0, -2147483647 - 1, -2147483647 - 1},
        {-2147483648.9, -2147483647 - 1, -2147483647 - 1},
        {-2147483649.0, std::nullopt, -2147483647 - 1},
        {1e300, std::nullopt, 2147483647},
        {-1e300, std::nullopt, -2147483647 - 1},
        {kInf, std::nullopt, 2147483647},
        {-kInf, std::nullopt, -2147483647 - 1},
        {kNaN, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::ToInteger<int32_t>(c.value), c.checked) << c.value;
        EXPECT_EQ(json::ToIntegerClamped<int32_t>(c.value), c.clamped) << c.value;
    }
}

TEST(NumberCast, Int64AndUnsignedEdges) {
    constexpr auto kMax64 = std::numeric_limits<int64_t>::max();
    constexpr auto kMin64 = std::numeric_limits<int64_t>::min();
    // The int64 maximum, 2^63 - 1, has no exact double and rounds up to 2^63, so comparing with
    // the converted maximum by <= would let this value through.
    EXPECT_EQ(json::ToInteger<int64_t>(9223372036854775808.0), std::nullopt);  // 2^63
    // Doubles just below 2^63 lie 1024 apart, so this is the largest one that fits.
    EXPECT_EQ(json::ToInteger<int64_t>(9223372036854774784.0), 9223372036854774784);  // 2^63 - 1024
    EXPECT_EQ(json::ToInteger<int64_t>(-9223372036854775808.0), kMin64);
    EXPECT_EQ(json::ToIntegerClamped<int64_t>(1e19), kMax64);
    EXPECT_EQ(json::ToIntegerClamped<int64_t>(-1e19), kMin64);
    EXPECT_EQ(json::ToInteger<uint32_t>(-1.0), std::nullopt);
    // Truncation makes this zero before the sign matters, unlike -1.0 above.
    EXPECT_EQ(json::ToInteger<uint32_t>(-0.5), 0u);
    EXPECT_EQ(json::ToInteger<uint32_t>(4294967295.0), 4294967295u);
    EXPECT_EQ(json::ToInteger<uint32_t>(4294967296.0), std::nullopt);
}

}  // namespace
