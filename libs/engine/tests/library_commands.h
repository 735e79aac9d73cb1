#pragma once
// Sessions and checks shared by the tests of the library group's commands.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/json.h"

namespace library_cmds {

namespace zm = zorva::catalog::model;
namespace zq = zorva::catalog::query;
using zorva::engine::Session;

// Photos 1 … n shown in that order (by file name, ascending).
inline Session shown_in_order(std::uint64_t n) {
    Session s;
    for (std::uint64_t id = 1; id <= n; ++id) {
        auto p = samples::photo(id);
        p.file_name = "p" + std::to_string(1000 + id) + ".jpg";
        samples::add(s, std::move(p));
    }
    s.library.view.sort.key = zq::SortKey::FileName;
    s.library.view.sort.ascending = true;
    return s;
}

inline void select_ids(Session& s, const std::vector<std::uint64_t>& ids, std::optional<std::uint64_t> active) {
    s.library.view.selection.clear();
    for (auto id : ids) s.library.view.selection.push_back(zm::PhotoId{id});
    s.library.view.active = active ? std::optional(zm::PhotoId{*active}) : std::nullopt;
}

inline std::vector<std::uint64_t> numbers(const std::vector<zm::PhotoId>& ids) {
    std::vector<std::uint64_t> out;
    for (auto id : ids) out.push_back(id.value);
    return out;
}

inline std::optional<std::uint64_t> active_of(const Session& s) {
    return s.library.view.active ? std::optional(s.library.view.active->value) : std::nullopt;
}

// The view (source, filter, sort, hold, selection), the catalog and the undo stack as text:
// what a refused command must leave as it was.
inline std::string state_of(const Session& s) {
    return zorva::engine::LibraryStatus{s}.view_json() + "\n" + zorva::json::to_text(s.library.view.filter) + "\nhold " +
           (s.library.view.hold ? "on" : "off") + "\nundo " + std::to_string(s.library.stacks.undo.size()) + "\n" +
           s.library.catalog.to_snapshot();
}

// The message of a refused command, or "ok".
inline std::string message_of(const zorva::engine::cmd::Outcome& r) { return r ? "ok" : r.error().message(); }

}  // namespace library_cmds
