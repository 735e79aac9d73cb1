#pragma once
// The keyword commands: the keyword sets whose nine slots the user applies with one key
// each, the recent keywords behind the built-in set, and the keyword tree's edits.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"
#include "zorva/json/describe.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd::keywords {

inline constexpr std::size_t RECENT_LIMIT = 9;
inline constexpr std::size_t SET_SLOTS = 9;
// The built-in set of the recent keywords; no saved set may take its name.
inline constexpr std::string_view RECENT_SET = "Recent Keywords";

// A saved set: its name as typed, trimmed, and its slots; an empty text is an empty slot.
struct KeywordSet {
    std::string name;
    std::vector<std::string> keywords;

    friend bool operator==(const KeywordSet&, const KeywordSet&) = default;
};

constexpr auto json_record(std::type_identity<KeywordSet>) {
    using json::field;
    return json::record("KeywordSet", field("name", &KeywordSet::name).required(),
                        field("keywords", &KeywordSet::keywords).required());
}

// The 18 entries of the keyword commands, the five set commands first.
std::vector<CommandSpec> specs();

// The keywords, cleaned, put first in the recent list in their given order (an earlier
// entry of the same keyword leaves its place), the list cut to nine and the library's
// preferences saved; a failed save is ignored.
void note_recent(Session& s, std::span<const std::string> keywords);

// A parameter as texts: a string alone, or an array's strings in order; else none.
std::vector<std::string> strs(const nlohmann::json& params, std::string_view key);
// At most nine slots, cleaned; a repeat becomes an empty slot; no empty slot at the end.
std::vector<std::string> slots(std::span<const std::string> list);
// The nine the keys apply: the current saved set's, else the recent keywords.
std::vector<std::string> current_keywords(const Session& s);
// {"current", "keywords", "sets"}, "Recent Keywords" the first set.
nlohmann::json keyword_sets_json(const Session& s);

}  // namespace zorva::engine::cmd::keywords
