/*
 * Turns ids into decimal text and back, and words the error for a key that isn't an id. Printing
 * and parsing agree on plain digits, so any 64-bit id survives the round trip.
 */
#include "zorva/catalog/model/ids.h"

#include <charconv>

namespace zorva::catalog::model {
namespace {

std::string wrapped(std::string_view type, std::uint64_t n) {
    return std::string(type) + "(" + key_text(n) + ")";
}

}  // namespace

std::string to_string(PhotoId id) { return wrapped("PhotoId", id.value); }
std::string to_string(AlbumId id) { return wrapped("AlbumId", id.value); }
std::string to_string(StackId id) { return wrapped("StackId", id.value); }

std::string key_text(std::uint64_t id) { return std::to_string(id); }

// The digit loop refuses signs and spaces, while leading zeros pass, so "007" gives 7.
// "18446744073709551616", one past the 64-bit maximum, is out of range for from_chars and gives
// nullopt.
std::optional<std::uint64_t> parse_key_text(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return n;
}

namespace detail {

json::Error bad_id_key(std::string_view key) {
    return json::invalid_value(json::describe_string(key), "an id in decimal digits");
}

}  // namespace detail
}  // namespace zorva::catalog::model
