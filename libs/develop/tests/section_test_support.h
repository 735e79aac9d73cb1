#pragma once
// Helpers shared by the section record tests: reading one text through all three inputs,
// and generic walks over a record's described fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "zorva/develop/settings/debug_text.h"
#include "zorva/develop/settings/sections.h"
#include "zorva/json/json.h"

namespace section_test {

namespace zj = zorva::json;
namespace ds = zorva::develop::settings;

inline std::string strip_position(const std::string& message) {
    auto at = message.find(" at line ");
    return at == std::string::npos ? message : message.substr(0, at);
}

template <class T>
struct ThreeWays {
    zj::Result<T> text, value, content;
};

// Reads `text` as T directly, via a JSON value and via buffered content.
template <class T>
ThreeWays<T> read_three_ways(std::string_view text) {
    auto value = zj::parse_value(text);
    auto content = zj::parse_content(text);
    EXPECT_TRUE(value) << text;
    EXPECT_TRUE(content) << text;
    return {zj::from_text<T>(text), value ? zj::from_value<T>(*value) : zj::fail("unparsed"),
            content ? zj::from_content<T>(*content) : zj::fail("unparsed")};
}

inline std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

// The type whose description gives T's fields.
template <class T>
struct Described {
    using type = T;
};

using ds::debug_detail::is_optional;
using ds::debug_detail::is_pair;

// Sets every 64-bit float reachable in `v` (nested records, lists, present optionals) to x.
template <class T>
void fill_floats(T& v, double x) {
    if constexpr (std::is_same_v<T, double>) {
        v = x;
    } else if constexpr (is_optional<T>) {
        if (v) fill_floats(*v, x);
    } else if constexpr (is_pair<T>) {
        fill_floats(v.first, x);
        fill_floats(v.second, x);
    } else if constexpr (std::is_same_v<T, zorva::geom::homography::Homography>) {
        fill_floats(v.m, x);
    } else if constexpr (zj::DescribedRecord<T>) {
        constexpr auto d = json_record(std::type_identity<T>{});
        zj::apply_fields([&](const auto&... f) { (fill_floats(v.*(f.member), x), ...); }, d.fields);
    } else if constexpr (requires { v.begin(); } && !std::is_same_v<T, std::string>) {
        for (auto& e : v) fill_floats(e, x);
    }
}

// The positional array form of a record: its field values in declaration order, none left out.
template <class T>
nlohmann::json positional(const T& record) {
    using D = typename Described<T>::type;
    const D v{record};
    nlohmann::json a = nlohmann::json::array();
    constexpr auto d = json_record(std::type_identity<D>{});
    // Each value through the field's own codec, as the record writes it.
    auto value_of = [](const auto& f, const auto& member) {
        std::string text;
        zj::StringSink sink(text);
        zj::Writer w(sink);
        std::remove_cvref_t<decltype(f)>::codec::write(w, member);
        return zj::value_of_text(text);
    };
    zj::apply_fields([&](const auto&... f) { (a.push_back(value_of(f, v.*(f.member))), ...); }, d.fields);
    return a;
}

}  // namespace section_test
