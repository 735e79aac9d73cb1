#pragma once
// Texts the UI builds around values, in the current language (or the one given to the
// `_in` forms): date-group headers and times, filters and sources, colour labels, smart-album
// rule values, rules and their problems, history steps and the two failure messages. Two
// mechanisms meet here: catalog lookups of English pieces, and per-language formats carried
// in the code (numeric dates, history prefixes, the problem separator, the failure texts).
// Nothing here fails.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "zorva/ui/i18n/i18n.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::model {
enum class ColorLabel : std::uint8_t;
}
namespace zorva::catalog::query {
struct Filter;
}
namespace zorva::catalog::rules {
struct RuleSet;
struct Problem;
}  // namespace zorva::catalog::rules
namespace zorva::develop::presets {
struct Preset;
}
namespace zorva::engine {
class Session;
}
namespace zorva::engine::view {
struct LibrarySource;
}

namespace zorva::ui::i18n {

// The header of a date group ("2026", "2026-08", "2026-08-14"); `compact` leaves out what the
// enclosing group already says (the year of a month, the month and year of a day).
std::string date_group_label(std::string_view key, bool compact);
// A stored date-time ("2026-08-14T09:30:00") for display.
std::string display_time(std::string_view text);

// One line describing a library filter (chip texts joined by " · " outside English).
std::string filter_label(const catalog::query::Filter& filter, const catalog::Catalog& catalog);
// A library source's label; an existing album keeps its own name.
std::string source_label(const engine::view::LibrarySource& source, const catalog::Catalog& catalog);
// The current source's title: a library folder's short path, else its label.
std::string source_title(const engine::Session& session);
// The user's own name of a colour label, else its translated built-in name.
std::string color_label(const catalog::Catalog& catalog, catalog::model::ColorLabel label);

// A smart-album choice value's label; the value itself when the field has no such choice.
std::string_view choice_text(std::string_view field, std::string_view value);
// "Yes" or "No" as a smart-album rule value.
std::string_view bool_text(bool value);
// A built-in look's translated name; any other profile keeps its own.
std::string_view profile_label(std::string_view id, std::string_view name);

// The text with its first character in upper case (full mapping; Georgian left alone).
std::string upper_first(std::string_view text);

// An edit-history step's label ("Preset: …", "Reset …", "Quick Develop: …" or a plain text).
// A preset's name is translated only when it is a built-in preset's and no user preset's.
std::string history_label(std::string_view label, std::span<const develop::presets::Preset> presets);

// A rule problem's explanation, after its field's label when it has one.
std::string problem_text_in(Locale language, const catalog::rules::Problem& problem);
// The same with the rule's position first ("#2.1 Rating: needs a number").
std::string problem_line(const catalog::rules::Problem& problem);

namespace rules_label {
// A rule set as one sentence; groups nested `depth` levels and more below the top (16)
// read "Nested group". Callers start at 0.
std::string describe(const catalog::rules::RuleSet& rules, const catalog::Catalog& catalog, std::size_t depth = 0);
}  // namespace rules_label

// (title, message) of the box shown when the window loop ended with an error.
std::pair<std::string, std::string> stopped_message(std::string_view error, std::optional<std::string_view> log_path);
// (title, message) of the box shown when the window could not be created.
std::pair<std::string, std::string> startup_failed_message(std::string_view error,
                                                           std::optional<std::string_view> log_path);

}  // namespace zorva::ui::i18n
