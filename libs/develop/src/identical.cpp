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
    return same(a.hdr, b.hdr) && same(a.mixer, b.mixer) && same(a.point_colors, b.point_colors) &&
           same(a.bw_mix, b.bw_mix) && same(a.grading, b.grading) && same(a.vignette, b.vignette) &&
           same(a.grain, b.grain) && same(a.optics, b.optics) && same(a.geometry, b.geometry) &&
           same(a.red_eye, b.red_eye) && same(a.lens_blur, b.lens_blur) && same(a.enhance, b.enhance) &&
           same(a.calibration, b.calibration) && same(a.disabled_sections, b.disabled_sections);
}

bool identical(const DevelopSettings& a, const DevelopSettings& b) { return same_record(a, b); }

}  // namespace zorva::develop::settings
