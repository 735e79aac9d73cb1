/*
 * Describes plain structs and enums to the JSON codec through constexpr functions that take a
 * std::type_identity tag, so an overload is chosen by type without an object of it. The overloads
 * share the namespace of their types, which lets argument-dependent lookup find them through the
 * tag. Doc nests Balance, Spot and Eye, while Strict stands alone. The defaulted comparisons let a
 * test check a whole record at once.
 */
#pragma once
// Small records that exercise every kind of field the record layer supports.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zorva/json/json.h"
#include "zorva/json/record_codec.h"

namespace sample {

enum class Mode { AsShot, Auto, Daylight, Custom };

// The array takes its size from the entries listed, so a new enumerator left out here still
// compiles but has no JSON name.
constexpr auto json_enum(std::type_identity<Mode>) {
    return std::array{zorva::json::name(Mode::AsShot, "asShot"), zorva::json::name(Mode::Auto, "auto"),
                      zorva::json::name(Mode::Daylight, "daylight"), zorva::json::name(Mode::Custom, "custom")};
}

enum class Treatment { Color, Bw };

constexpr auto json_enum(std::type_identity<Treatment>) {
    return std::array{zorva::json::name(Treatment::Color, "color"), zorva::json::name(Treatment::Bw, "bw")};
}

struct Balance {
    Mode mode = Mode::AsShot;
    // Defaults such as 5500.0, 3, true and "x" differ from their types' zero values, so a field
    // that was zeroed instead of left at its default shows up in operator==.
    double temp = 5500.0;
    double tint = 0.0;
    std::uint32_t steps = 3;
    bool on = true;
    std::optional<double> scale;
    std::string label = "x";
    friend bool operator==(const Balance&, const Balance&) = default;
};

constexpr auto json_record(std::type_identity<Balance>) {
    using zorva::json::field;
    return zorva::json::record("Balance", field("mode", &Balance::mode), field("temp", &Balance::temp),
                               field("tint", &Balance::tint), field("steps", &Balance::steps),
                               field("on", &Balance::on), field("scale", &Balance::scale),
                               field("label", &Balance::label));
}

struct Spot {
    double x = 0;
    double y = 0;
    // Narrower than its neighbours: 0.1f widened to double is about 0.1000000015, not 0.1, so a
    // value compares equal again only once narrowed back to float.
    float weight = 1.0f;
    std::pair<double, double> offset{0, 0};
    std::array<std::uint32_t, 3> rgb{0, 0, 0};
    friend bool operator==(const Spot&, const Spot&) = default;
};

constexpr auto json_record(std::type_identity<Spot>) {
    using zorva::json::field;
    return zorva::json::record("Spot", field("x", &Spot::x), field("y", &Spot::y), field("weight", &Spot::weight),
                               field("offset", &Spot::offset), field("rgb", &Spot::rgb));
}

// A record with required keys and a key left out when empty.
struct Eye {
    double x = 0;
    double y = 0;
    std::optional<bool> done;
    std::optional<std::string> note;
    friend bool operator==(const Eye&, const Eye&) = default;
};

constexpr auto json_record(std::type_identity<Eye>) {
    using zorva::json::field;
    // Both optionals start empty, but only note is marked omit_if_none, so the pair covers an
    // empty optional with and without that mark. required() applies to the single field it is
    // chained to.
    return zorva::json::record("Eye", field("x", &Eye::x).required(), field("y", &Eye::y).required(),
                               field("done", &Eye::done), field("note", &Eye::note).omit_if_none());
}

// A document holding the others.
struct Doc {
    std::uint32_t version = 1;
    Treatment treatment = Treatment::Color;
    Balance wb;
    std::vector<Spot> spots;
    // Empty by default, so the required keys of Eye matter only once an element is present.
    std::vector<Eye> eyes;
    std::vector<std::string> disabled;
    friend bool operator==(const Doc&, const Doc&) = default;
};

constexpr auto json_record(std::type_identity<Doc>) {
    using zorva::json::field;
    return zorva::json::record("Doc", field("version", &Doc::version), field("treatment", &Doc::treatment),
                               field("wb", &Doc::wb), field("spots", &Doc::spots), field("eyes", &Doc::eyes),
                               field("disabled", &Doc::disabled));
}

// A record whose reader names a key it does not declare.
struct Strict {
    double w = 1.0;
    double h = 2.0;
    friend bool operator==(const Strict&, const Strict&) = default;
};

constexpr auto json_record(std::type_identity<Strict>) {
    using zorva::json::field;
    // deny_unknown_keys() is chained to the whole record, not to a field; the other records here
    // do not set it.
    return zorva::json::record("Strict", field("w", &Strict::w), field("h", &Strict::h)).deny_unknown_keys();
}

}  // namespace sample
