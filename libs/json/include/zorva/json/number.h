#pragma once
// The text form of floating-point numbers in records: shortest digits that read back
// to the same value, plain notation for decimal exponents -5..15 ("6500.0", "0.00001"),
// exponent notation otherwise ("1e+16", "1.5e-7"), non-finite values as null.

#include <cstddef>
#include <string>

namespace zorva::json {

inline constexpr std::size_t NUMBER_BUFFER_SIZE = 40;

// Writes the text of `v` into `out` (NUMBER_BUFFER_SIZE bytes at least); returns its length.
std::size_t format_f64(double v, char* out);
std::size_t format_f32(float v, char* out);

std::string f64_text(double v);
std::string f32_text(float v);

}  // namespace zorva::json
