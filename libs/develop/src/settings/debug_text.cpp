/*
 * Appends numbers to a string as short text, with one overload per type so that a float is printed
 * as a float: 0.1f gives 0.1, not the longer digits of its double.
 */
#include "zorva/develop/settings/debug_text.h"

#include <charconv>

namespace zorva::develop::settings::debug_detail {

namespace {

// Shortest round-trip digits from to_chars: "0.02", "50", "-0", "1e+16", "nan".
template <class T>
void append_chars(std::string& out, T v) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    // A failed conversion appends nothing, as the range is then empty.
    out.append(buffer, ec == std::errc{} ? end : buffer);
}

}  // namespace

void append_float(std::string& out, double v) { append_chars(out, v); }
void append_float(std::string& out, float v) { append_chars(out, v); }
void append_integer(std::string& out, std::uint64_t v) { append_chars(out, v); }
void append_integer(std::string& out, std::int64_t v) { append_chars(out, v); }

}  // namespace zorva::develop::settings::debug_detail
