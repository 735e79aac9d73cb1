/*
 * Turns any settings value into text by choosing a branch from its type at compile time.
 * Optionals, pairs, records and lists call append_debug_text again for their parts, so nested
 * sections unfold depth first into one shared string. Records are walked through their json_record
 * description, so a field missing there is missing here too.
 */
#pragma once
// Diagnostic text of the section records: the record's name, then each field by its key
// and value in declaration order, e.g. "Spot { mode: Remove, size: 0.02, ... }". Floats
// print with the shortest digits that read back exactly, so records that differ in any
// field never print alike. For logs and cache keys, never for storage.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "zorva/geom/homography.h"
#include "zorva/json/codec.h"

namespace zorva::develop::settings {

namespace debug_detail {

void append_float(std::string& out, double v);
// A separate overload keeps single precision: widened to double first, 0.1f would need the digits
// 0.10000000149011612.
void append_float(std::string& out, float v);
void append_integer(std::string& out, std::uint64_t v);
void append_integer(std::string& out, std::int64_t v);

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class T>
inline constexpr bool is_pair = false;
template <class A, class B>
inline constexpr bool is_pair<std::pair<A, B>> = true;

}  // namespace debug_detail

template <class T>
void append_debug_text(std::string& out, const T& v) {
    // Tested before the integers, because bool also counts as an integral type and would otherwise
    // print as a number.
    if constexpr (std::is_same_v<T, bool>) {
        out += v ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<T>) {
        debug_detail::append_float(out, v);
    } else if constexpr (std::is_integral_v<T>) {
        // Widening to 64 bits lets two overloads serve every integer width, and makes one-byte
        // integers print as numbers.
        if constexpr (std::is_signed_v<T>) {
            debug_detail::append_integer(out, static_cast<std::int64_t>(v));
        } else {
            debug_detail::append_integer(out, static_cast<std::uint64_t>(v));
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        // Has to come before the final list branch, which would print a string character by
        // character.
        out += json::quoted(v);
    } else if constexpr (std::is_enum_v<T>) {
        // A debug_name overload for the enum wins; without one the JSON name is used.
        if constexpr (requires { debug_name(v); }) {
            out += debug_name(v);
        } else {
            out += json::Codec<T>::name_of(v);
        }
    } else if constexpr (debug_detail::is_optional<T>) {
        if (v) {
            append_debug_text(out, *v);
        } else {
            out += "absent";
        }
    } else if constexpr (debug_detail::is_pair<T>) {
        out += '(';
        append_debug_text(out, v.first);
        out += ", ";
        append_debug_text(out, v.second);
        out += ')';
    } else if constexpr (std::is_same_v<T, geom::homography::Homography>) {
        append_debug_text(out, v.m);
    } else if constexpr (json::DescribedRecord<T>) {
        constexpr auto description = json_record(std::type_identity<T>{});
        out += description.name;
        out += " { ";
        bool first = true;
        // The comma fold runs the lambda once per field from left to right, which keeps
        // declaration order and lets `first` place the separators.
        json::apply_fields(
            [&](const auto&... f) {
                (
                    [&] {
                        if (!first) out += ", ";
                        first = false;
                        out += f.name;
                        out += ": ";
                        append_debug_text(out, json::member_of(v, f));
                    }(),
                    ...);
            },
            description.fields);
        out += " }";
    } else {
        // Lists and fixed arrays.
        out += '[';
        // Whatever matched no earlier branch lands here and must be iterable, or it does not
        // compile. An empty list gives "[]".
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ", ";
            first = false;
            append_debug_text(out, e);
        }
        out += ']';
    }
}

template <class T>
std::string debug_text(const T& v) {
    std::string out;
    append_debug_text(out, v);
    return out;
}

}  // namespace zorva::develop::settings
