#pragma once
// The library group's handlers built so far: the view's filter and sort, the selection and
// the steps through the visible list.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/query/filter.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/view/selection.h"

namespace zorva::engine::cmd::library {

using catalog::model::PhotoId;

inline constexpr std::string_view FILTER = "library.filter";
inline constexpr std::string_view SORT = "library.sort";
inline constexpr std::string_view SELECT = "library.select";

// The base filter with the partial one deep-merged into it, read back, its rules upgraded.
std::expected<catalog::query::Filter, EngineError> merge_filter(const catalog::query::Filter& base,
                                                                const nlohmann::json& partial,
                                                                std::string_view command);
// The seed of a new shuffle drawn at the clock text `now` from the old seed.
std::uint64_t next_seed(std::string_view now, std::uint64_t old_seed);

Outcome filter(Session& s, const nlohmann::json& params);
Outcome clear_filter(Session& s, const nlohmann::json& params);
Outcome sort(Session& s, const nlohmann::json& params);
Outcome select(Session& s, const nlohmann::json& params);
Outcome select_all(Session& s, const nlohmann::json& params);
// The one navigation step: the photo `delta` places on from the active one, clamped to the
// list, alone selected and active; the first photo when the active one is not shown.
Outcome step(Session& s, std::int64_t delta);
// A JSON number that is a whole count, else none.
std::optional<std::uint64_t> whole(const nlohmann::json& value);
// "rows" of "library.down" and "library.up": 0 counts as 1, at most 2^20, else 1.
std::int64_t rows_of(const nlohmann::json& params);

}  // namespace zorva::engine::cmd::library
