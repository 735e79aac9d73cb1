/*
 * Writes floating-point numbers as JSON text with the fewest digits that read back to the same
 * value. The standard library supplies the digits in scientific form; format() splits them into
 * digits and exponent, and lay_out() puts them together again in plain or exponent notation. The
 * output buffer belongs to the caller and gets no terminator, only a length.
 */
#include "zorva/json/number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zorva::json {

namespace {

// Lays out shortest digits `d` (no point) with decimal exponent `e` of the first digit.
std::size_t lay_out(bool negative, std::string_view d, int e, char* out) {
    char* p = out;
    if (negative) *p++ = '-';
    const int n = static_cast<int>(d.size());
    // First digits from 1e-5 up to 1e15 are written out plainly; beyond that the exponent form is
    // used, so 1e16 gives "1e+16" and 1e-6 gives "1e-6".
    if (e >= -5 && e <= 15) {
        if (e >= 0) {
            // All digits stand before the point: "1" with exponent 2 is padded to "100" and ends
            // in ".0", which keeps it recognisable as a float.
            if (n <= e + 1) {
                std::memcpy(p, d.data(), n);
                p += n;
                for (int i = n; i <= e; ++i) *p++ = '0';
                *p++ = '.';
                *p++ = '0';
            } else {
                // The point falls inside the digits: "123" with exponent 1 gives "12.3".
                std::memcpy(p, d.data(), e + 1);
                p += e + 1;
                *p++ = '.';
                std::memcpy(p, d.data() + e + 1, n - e - 1);
                p += n - e - 1;
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            // "15" with exponent -3 needs two zeros after the point, giving "0.0015".
            for (int i = 0; i < -e - 1; ++i) *p++ = '0';
            std::memcpy(p, d.data(), n);
            p += n;
        }
    } else {
        *p++ = d[0];
        if (n > 1) {
            *p++ = '.';
            std::memcpy(p, d.data() + 1, n - 1);
            p += n - 1;
        }
        *p++ = 'e';
        *p++ = e < 0 ? '-' : '+';
        auto r = std::to_chars(p, p + 8, e < 0 ? -e : e);
        p = r.ptr;
    }
    return static_cast<std::size_t>(p - out);
}

template <class F>
std::size_t format(F v, char* out) {
    // JSON has no NaN or infinity, so null is written in their place.
    if (!std::isfinite(v)) {
        std::memcpy(out, "null", 4);
        return 4;
    }
    // The sign is taken from the sign bit, as a comparison would miss negative zero, which is
    // written "-0.0".
    const bool negative = std::signbit(v);
    if (v == 0) {
        return lay_out(negative, "0", 0, out);
    }
    // Shortest round-trip digits in scientific form: d[.ddd]e±x
    char sci[NUMBER_BUFFER_SIZE];
    auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific);
    char digits[NUMBER_BUFFER_SIZE];
    std::size_t nd = 0;
    const char* p = sci;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.') digits[nd++] = *p;
    int exponent = 0;
    if (p < r.ptr) {
        ++p;
        bool neg = *p == '-';
        // from_chars accepts no plus sign, so the sign is stepped over and applied afterwards.
        if (*p == '-' || *p == '+') ++p;
        std::from_chars(p, r.ptr, exponent);
        if (neg) exponent = -exponent;
    }
    // Trailing zeros carry no information ("1.0e16" is never produced, but be safe).
    while (nd > 1 && digits[nd - 1] == '0') --nd;
    return lay_out(negative, std::string_view(digits, nd), exponent, out);
}

}  // namespace

std::size_t format_f64(double v, char* out) { return format(v, out); }
std::size_t format_f32(float v, char* out) { return format(v, out); }

std::string f64_text(double v) {
    char buf[NUMBER_BUFFER_SIZE];
    return std::string(buf, format_f64(v, buf));
}

std::string f32_text(float v) {
    char buf[NUMBER_BUFFER_SIZE];
    return std::string(buf, format_f32(v, buf));
}

}  // namespace zorva::json
