/*
 * Maps TIFF type codes to types and element sizes, and gives typed access to a value held as a
 * variant of item lists or text. The numeric getters visit the variant and return nothing for a
 * bad index or an unfit type, so callers need no check of their own first. Signed reads fall back
 * on the unsigned getter, the vector form repeats it, and the string form builds on the raw byte
 * view.
 */
#include "zorva/tiff/value.h"

#include <limits>
#include <type_traits>

#include "utf8.h"

namespace zorva::tiff {

namespace {

// Both tables are indexed by the enumerator's position in Type, so the three must keep the same
// order. Index 13 is code 16 with 8 bytes, because codes 14 and 15 do not exist here.
constexpr std::uint16_t kCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18};
constexpr std::uint32_t kSizes[] = {1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 8, 8, 8};

template <class V> constexpr bool is_ascii = std::is_same_v<V, Value::Ascii>;
template <class V> constexpr bool is_ratio = std::is_same_v<V, Value::Rational> || std::is_same_v<V, Value::SRational>;
template <class V> constexpr bool is_real = std::is_same_v<V, Value::Float> || std::is_same_v<V, Value::Double>;

}  // namespace

std::optional<Type> type_from_code(std::uint16_t code) {
    if (code >= 1 && code <= 13) return static_cast<Type>(code - 1);
    // The gap at 14 and 15 closes up: code 13 becomes index 12 and code 16 becomes index 13.
    if (code >= 16 && code <= 18) return static_cast<Type>(code - 3);
    return std::nullopt;
}

std::uint16_t type_code(Type t) { return kCodes[static_cast<std::size_t>(t)]; }
std::uint32_t element_size(Type t) { return kSizes[static_cast<std::size_t>(t)]; }

std::size_t Value::size() const {
    return std::visit(
        [](const auto& v) -> std::size_t {
            if constexpr (is_ascii<std::decay_t<decltype(v)>>) return v.text.size();
            else return v.items.size();
        },
        data_);
}

std::uint64_t Value::count() const {
    // ASCII text is stored without its terminating NUL, but the count in a file includes it: "abc"
    // has size 3 and count 4.
    return type() == Type::Ascii ? static_cast<std::uint64_t>(size()) + 1 : size();
}

std::optional<std::uint64_t> Value::get_u64(std::size_t i) const {
    return std::visit(
        [i](const auto& v) -> std::optional<std::uint64_t> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (is_ascii<V> || is_ratio<V> || is_real<V>) {
                return std::nullopt;
            } else {
                if (i >= v.items.size()) return std::nullopt;
                const auto x = v.items[i];
                if constexpr (std::is_signed_v<decltype(x)>) {
                    // A negative number has no unsigned form, so it reads as absent instead of
                    // wrapping to a huge value.
                    if (x < 0) return std::nullopt;
                }
                return static_cast<std::uint64_t>(x);
            }
        },
        data_);
}

std::optional<std::int64_t> Value::get_i64(std::size_t i) const {
    return std::visit(
        [this, i](const auto& v) -> std::optional<std::int64_t> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, SByte> || std::is_same_v<V, SShort> || std::is_same_v<V, SLong> ||
                          std::is_same_v<V, SLong8>) {
                if (i >= v.items.size()) return std::nullopt;
                return static_cast<std::int64_t>(v.items[i]);
            } else {
                // Unsigned types take the checked unsigned path, which also refuses text, ratios
                // and reals. A value above the int64 maximum is refused because the cast would
                // turn it negative.
                const auto u = get_u64(i);
                if (!u || *u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
                return static_cast<std::int64_t>(*u);
            }
        },
        data_);
}

std::optional<double> Value::get_f64(std::size_t i) const {
    return std::visit(
        [i](const auto& v) -> std::optional<double> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (is_ascii<V>) {
                return std::nullopt;
            } else {
                if (i >= v.items.size()) return std::nullopt;
                const auto& x = v.items[i];
                if constexpr (is_ratio<V>) {
                    // A ratio with a zero denominator has no value, so no infinity or NaN reaches
                    // the caller from here.
                    if (x.second == 0) return std::nullopt;
                    return static_cast<double>(x.first) / static_cast<double>(x.second);
                } else {
                    return static_cast<double>(x);
                }
            }
        },
        data_);
}

std::vector<std::uint64_t> Value::to_u64_vec() const {
    std::vector<std::uint64_t> out;
    // The first unreadable element ends the list, and running past the last item is what normally
    // stops the loop. An SLong of {5, -1, 7} therefore gives just {5}, and text or reals give an
    // empty vector.
    for (std::size_t i = 0;; ++i) {
        const auto u = get_u64(i);
        if (!u) break;
        out.push_back(*u);
    }
    return out;
}

std::optional<std::string> Value::as_str() const {
    if (const auto* a = as<Ascii>()) {
        // Only the end is trimmed here; NULs between several strings in one ASCII value stay in
        // the result.
        std::string s = a->text;
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
        return s;
    }
    const auto raw = bytes();
    if (!raw) return std::nullopt;
    std::string_view view(reinterpret_cast<const char*>(raw->data()), raw->size());
    // Byte data ends at its first NUL. Without one, find returns npos and substr keeps the whole
    // view.
    view = view.substr(0, view.find('\0'));
    return detail::trim_end_white_space(detail::utf8_lossy(view));
}

// The span points into this value's own storage, so it must not outlive the value or a change to
// it.
std::optional<std::span<const std::uint8_t>> Value::bytes() const {
    if (const auto* b = as<Byte>()) return std::span<const std::uint8_t>(b->items);
    if (const auto* u = as<Undefined>()) return std::span<const std::uint8_t>(u->items);
    if (const auto* a = as<Ascii>())
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(a->text.data()), a->text.size());
    return std::nullopt;
}

}  // namespace zorva::tiff
