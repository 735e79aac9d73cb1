#pragma once
// The photo grid's date grouping, and the JSON form of the grouping results that the
// catalog core builds: runs of photos under one header, and the year/month/day tree.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "zorva/json/describe.h"

namespace zorva::catalog::dates {

enum class GroupBy : std::uint8_t { Auto, None, Day, Month, Year };

constexpr auto json_enum(std::type_identity<GroupBy>) {
    return std::array{json::name(GroupBy::Auto, "auto"), json::name(GroupBy::None, "none"),
                      json::name(GroupBy::Day, "day"), json::name(GroupBy::Month, "month"),
                      json::name(GroupBy::Year, "year")};
}

// A command's grouping word: the names in any ASCII case, and "off" for none.
std::optional<GroupBy> parse_group_by(std::string_view text);

// One date header of the grid over a run of consecutive photos.
struct DateRun {
    std::string key;
    std::string label;
    std::uint64_t start = 0;
    std::uint64_t count = 0;
    friend bool operator==(const DateRun&, const DateRun&) = default;
};

constexpr auto json_record(std::type_identity<DateRun>) {
    using json::field;
    return json::record("DateRun", field("key", &DateRun::key), field("label", &DateRun::label),
                        field("start", &DateRun::start), field("count", &DateRun::count));
}

// One year of the date tree, with its months and days and their photo counts.
struct DateGroup {
    std::string year;
    std::vector<std::pair<std::string, std::uint64_t>> months;
    std::vector<std::pair<std::string, std::uint64_t>> days;
    std::uint64_t count = 0;
    friend bool operator==(const DateGroup&, const DateGroup&) = default;
};

// Written with the count before the lists.
constexpr auto json_record(std::type_identity<DateGroup>) {
    using json::field;
    return json::record("DateGroup", field("year", &DateGroup::year), field("count", &DateGroup::count),
                        field("months", &DateGroup::months), field("days", &DateGroup::days));
}

}  // namespace zorva::catalog::dates
