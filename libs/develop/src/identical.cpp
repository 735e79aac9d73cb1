// Equality that also tells apart what == lets pass as equal but the JSON writer does not:
// -0 from 0 above all. A document replaced by an equal shared one must write the same text.
#include <bit>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "zorva/develop/document.h"

namespace zorva::develop::settings {

namespace {

template <class T>
bool same(const T& a, const T& b);

template <class T>
bool same_record(const T& a, const T& b) {
    constexpr auto description = json_record(std::type_identity<T>{});
    return json::apply_fields(
        [&](const auto&... f) { return (same(json::member_of(a, f), json::member_of(b, f)) && ...); },
        description.fields);
}

template <class T>
bool same(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, double>) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    } else if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return a == b;
    } else if constexpr (json::DescribedRecord<T>) {
        return same_record(a, b);
    } else if constexpr (std::is_same_v<T, geom::homography::Homography>) {
        return same(a.m, b.m);
    } else if constexpr (std::is_same_v<T, MaskShape>) {
        return a.value.index() == b.value.index() &&
               std::visit(
                   [&](const auto& x) { return same(x, std::get<std::remove_cvref_t<decltype(x)>>(b.value)); },
                   a.value);
    } else if constexpr (requires { a.has_value(); *a; }) {
        return a.has_value() == b.has_value() && (!a.has_value() || same(*a, *b));
    } else if constexpr (requires { std::begin(a); a.size(); }) {
        if (a.size() != b.size()) return false;
        auto i = std::begin(b);
        for (const auto& e : a)
            if (!same(e, *i++)) return false;
        return true;
    } else if constexpr (requires { a.first; a.second; }) {
        return same(a.first, b.first) && same(a.second, b.second);
    } else {
        return a == b;
    }
}

}  // namespace

bool identical(const RareSections& a, const RareSections& b) {
    // Bound whole: a section added to the block stops this compiling until it is compared here
    // (left out, a document holding it would be taken for the shared default one).
    const auto& [a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13] = a;
    const auto& [b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13] = b;
    return same(a0, b0) && same(a1, b1) && same(a2, b2) && same(a3, b3) && same(a4, b4) && same(a5, b5) &&
           same(a6, b6) && same(a7, b7) && same(a8, b8) && same(a9, b9) && same(a10, b10) && same(a11, b11) &&
           same(a12, b12) && same(a13, b13);
}

bool identical(const DevelopSettings& a, const DevelopSettings& b) { return same_record(a, b); }

}  // namespace zorva::develop::settings
