#pragma once
// The vocabulary of field rules: the 47 fields a rule may test, their kinds, the
// operators of each kind with their display labels, the choice lists, the menu groups,
// and the readers that turn a rule's JSON value into what evaluation compares.
// Constant data and pure functions.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"

namespace zorva::catalog::rules {

// One entry of a fixed list: what a rule holds, and its English label.
struct Named {
    std::string_view key;
    std::string_view label;
};

enum class ChoiceList : std::uint8_t { None, Flag, Label, Kind, Copyright, Aspect, Treatment };

class Kind {
public:
    enum Tag : std::uint8_t { Text, Keywords, Number, Date, Album, Choice, Bool };

    constexpr Kind(Tag tag, ChoiceList list = ChoiceList::None) : tag_(tag), list_(list) {}

    constexpr Tag tag() const { return tag_; }
    // The choices of a Choice field; empty for the other kinds.
    std::span<const Named> choices() const;
    // "text", "keywords", "number", "date", "album", "choice", "bool".
    std::string_view name() const;
    // The operators this kind accepts, in menu order.
    std::span<const Named> ops() const;
    // The label of an operator of this kind; none when the kind has no such operator.
    std::optional<std::string_view> op_label(std::string_view op) const;

    friend constexpr bool operator==(Kind, Kind) = default;

private:
    Tag tag_;
    ChoiceList list_;
};

struct FieldInfo {
    std::string_view key;
    std::string_view label;
    Kind kind;
    std::string_view group;  // empty: no group
};

// All 47 fields in menu order.
std::span<const FieldInfo> fields();

// The row of a key, compared byte for byte; none for a key not in the table.
const FieldInfo* field_info(std::string_view key);
std::optional<Kind> field_kind(std::string_view key);
std::optional<std::string_view> field_label(std::string_view key);
// None also for the four fields without a group (rating, flag, label, text).
std::optional<std::string_view> field_group(std::string_view key);
// The label of a Choice field's choice whose key equals `value` byte for byte.
std::optional<std::string_view> choice_label(std::string_view key, std::string_view value);

// The ten groups in menu order.
std::span<const std::string_view> field_groups();

// A number, or a text such as "f/2.8" or "35mm"; none for other values and bad text.
std::optional<double> number(const nlohmann::json& value);

enum class BoolValue : std::uint8_t { Yes, No, NotABoolean };
// Null means yes; 1/0, "yes"/"no", "true"/"false" (trimmed, any case) are read too.
BoolValue bool_value(const nlohmann::json& value);

// Seconds of a unit name (hour, day, week, month, year; one trailing "s"; any case);
// null means days.
std::optional<std::int64_t> unit_secs(const nlohmann::json& value);

// A whole, non-negative number naming an album (values past the range give the largest).
std::optional<model::AlbumId> album_rule_id(const nlohmann::json& value);

// A date as a rule holds it (2026, 2026-08, 2026-08-14, with a time to the hour, minute
// or second, then a fraction and a zone after the seconds), with a blank before the time
// turned into "T"; the text keeps the precision typed. None for anything else and for
// dates and times that do not exist.
std::optional<std::string> rule_date(std::string_view text);

// A shutterSpeed rule's value in seconds: texts read as shutter times, numbers kept when
// finite and above 0, arrays element by element; null where nothing reads.
nlohmann::json shutter_value(const nlohmann::json& value);

}  // namespace zorva::catalog::rules
