#pragma once
// A number as the indented JSON layout writes it (json::Writer): the C library's "%.20g", up to 20
// significant digits, exponent form below 1e-4 and from 1e20 on, no trailing zeros; whole numbers
// under 1e15 in decimal. For text written without building a document first.

#include <cstddef>
#include <string>

namespace json {

void AppendNumber(std::string& text, double value);
// The length of what AppendNumber writes for `value`, counted without writing it.
size_t NumberTextLength(double value);

}  // namespace json
