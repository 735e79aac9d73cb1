// The selection and navigation commands of the library group.

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/catalog/model/labels.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/json/read.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/view/selection_edit.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;

// Changes which photos are selected and which one is active, the two values kept in the session's
// library view. The commands build the new selection from ids in the request or from the visible
// list, then store it together with an active photo. `select` and `step` first end any running
// develop interaction, and stop if that fails, so that an edit is finished while its photo is
// still the active one. They also drop the active mask and spot once the photo has changed.
constexpr std::uint64_t MAX_ROWS = std::uint64_t{1} << 20;

std::expected<void, EngineError> must_exist(const Session& s, PhotoId id) {
    if (s.library.catalog.find_photo(id)) return {};
    return std::unexpected(bad(SELECT, fmt::format("no such photo {}", id.value)));
}

void forget_mask_and_spot(Session& s) {
    s.library.active_mask.reset();
    s.library.active_spot.reset();
}

// Appends the ids not yet selected and makes the last id given active, even when it was selected
// before: [3, 5] with ids 5 and 7 becomes [3, 5, 7] with 7 active. With no ids, nothing changes.
void add_ids(view::Selection& sel, const std::vector<PhotoId>& ids) {
    std::unordered_set<PhotoId> have(sel.ids.begin(), sel.ids.end());
    for (const PhotoId id : ids) {
        if (have.insert(id).second) sel.ids.push_back(id);
        sel.active = id;
    }
}

// What "library.selectBy" looks for; an unset part asks nothing.
struct Marks {
    std::optional<catalog::model::Flag> flag;
    std::optional<std::uint8_t> rating;
    // A view and not a copy, so the text it was taken from must outlive the Marks.
    std::string_view rating_op = "gte";
    // The outer optional says whether the label is asked about at all, the inner one which label;
    // an empty inner value matches photos without a label.
    std::optional<std::optional<catalog::model::ColorLabel>> label;  // a label, or none for "none"

    // The comparison in rating_op does not count, since it means nothing without a rating.
    bool asks_something() const { return flag || rating || label; }
    // The parts that are set must all hold. An operator other than "eq" or "lte" is read as "gte".
    bool match(const catalog::model::Photo& p) const {
        if (flag && p.flag != *flag) return false;
        if (rating) {
            const bool ok = rating_op == "eq" ? p.rating == *rating : rating_op == "lte" ? p.rating <= *rating
                                                                                           : p.rating >= *rating;
            if (!ok) return false;
        }
        return !label || p.label == *label;
    }
};

std::expected<Marks, EngineError> marks_of(const Json& params) {
    Marks m;
    // The `contains` test is needed because operator[] on a const JSON object must not be given a
    // key that is absent.
    if (params.is_object() && params.contains("flag")) {
        auto flag = zorva::json::from_value<catalog::model::Flag>(params["flag"]);
        if (!flag) return std::unexpected(bad(SELECT_BY, "flag is pick, reject or none"));
        m.flag = *flag;
    }
    // Capped at 5 before narrowing to eight bits: 256 becomes 5, where a bare cast would make it
    // 0.
    if (const Json* rating = param(params, "rating"))
        if (const auto n = whole_number(*rating))
            m.rating = static_cast<std::uint8_t>(std::min<std::uint64_t>(*n, 5));
    if (const auto op = str_param(params, "ratingOp")) m.rating_op = *op;
    if (const auto label = str_param(params, "label")) {
        if (*label == "none") {
            // `emplace` fills the outer optional with an empty inner one; assigning nullopt would
            // clear the outer one and ask nothing.
            m.label.emplace(std::nullopt);
        } else {
            auto parsed = zorva::json::from_value<catalog::model::ColorLabel>(Json(*label));
            if (!parsed) return std::unexpected(bad(SELECT_BY, fmt::format("unknown label `{}`", *label)));
            m.label.emplace(*parsed);
        }
    }
    if (!m.asks_something()) return std::unexpected(bad(SELECT_BY, "give flag, rating and/or label"));
    return m;
}

}  // namespace

Outcome select(Session& s, const Json& params) {
    auto listed = photo_ids(params, s.library.catalog.photos().size());
    if (!listed) return std::unexpected(bad(SELECT, std::move(listed.error())));
    const std::vector<PhotoId> ids = listed->value_or(std::vector<PhotoId>{});
    // One unknown id refuses the whole request before anything has changed.
    for (const PhotoId id : ids)
        if (auto found = must_exist(s, id); !found) return std::unexpected(std::move(found.error()));
    std::optional<PhotoId> active;
    if (const Json* given = param(params, "active")) {
        if (const auto id = whole_number(*given)) {
            if (auto found = must_exist(s, PhotoId{*id}); !found) return std::unexpected(std::move(found.error()));
            active = PhotoId{*id};
        }
    }
    if (auto ended = DevelopEdits{s}.end_interaction(); !ended) return std::unexpected(std::move(ended.error()));
    const auto mode = str_param(params, "mode").value_or("replace");
    // The modes work on a copy, so an unknown mode returns without touching the stored selection.
    view::Selection sel{s.library.view.selection, s.library.view.active};
    if (mode == "replace") {
        sel.ids = ids;
        // An explicit `active` wins, then the first id, then none: ids 4 and 9 alone make 4
        // active. The other modes do not use `active`.
        sel.active = active ? active : ids.empty() ? std::nullopt : std::optional(ids.front());
    } else if (mode == "add") {
        add_ids(sel, ids);
    } else if (mode == "toggle") {
        for (const PhotoId id : ids) view::toggle(sel, id);
    } else if (mode == "range") {
        // Only the first id counts here, as the far end of the range in the visible order.
        if (!ids.empty()) view::extend_to(sel, s.visible(), ids.front());
    } else {
        return std::unexpected(bad(SELECT, fmt::format("unknown mode `{}`", mode)));
    }
    s.library.view.selection = std::move(sel.ids);
    s.library.view.active = sel.active;
    forget_mask_and_spot(s);
    return Json{{"selected", s.library.view.selection.size()}};
}

Outcome select_all(Session& s, const Json&) {
    const auto& visible = s.visible();
    s.library.view.selection = visible;
    // The active photo stays if it is visible; otherwise the first visible one takes over, or none
    // in an empty view.
    if (!s.library.view.active || std::find(visible.begin(), visible.end(), *s.library.view.active) == visible.end())
        s.library.view.active = visible.empty() ? std::nullopt : std::optional(visible.front());
    return Json{{"selected", s.library.view.selection.size()}};
}

// Leaves the active photo selected, so the selection becomes empty only when there is no active
// photo.
Outcome select_none(Session& s, const Json&) {
    auto& view = s.library.view;
    view.selection.clear();
    if (view.active) view.selection.push_back(*view.active);
    return Json(nullptr);
}

Outcome select_by(Session& s, const Json& params) {
    const auto marks = marks_of(params);
    if (!marks) return std::unexpected(std::move(marks.error()));
    const Json* add = param(params, "add");
    // With `add` true the search starts from the present selection, which may hold photos that are
    // not visible; they stay in front of the new matches.
    std::vector<PhotoId> list = add && add->is_boolean() && add->get<bool>() ? s.library.view.selection
                                                                              : std::vector<PhotoId>{};
    std::unordered_set<PhotoId> have(list.begin(), list.end());
    for (const PhotoId id : s.visible()) {
        if (have.contains(id)) continue;
        const auto* photo = s.library.catalog.find_photo(id);
        if (!photo || !marks->match(*photo)) continue;
        have.insert(id);
        list.push_back(id);
    }
    auto& view = s.library.view;
    // `have` holds the same ids as `list`, so this asks whether the active photo is in the new
    // selection without a linear search.
    if (!view.active || !have.contains(*view.active))
        view.active = list.empty() ? std::nullopt : std::optional(list.front());
    view.selection = std::move(list);
    return Json{{"selected", view.selection.size()}};
}

// Moves by `delta` within the visible order and stops at the ends: from position 8 of 10, a delta
// of 5 gives 13, clamped to 9. Without an active photo in the list it goes to the first one,
// whatever the delta.
Outcome step(Session& s, std::int64_t delta) {
    // A copy, so that `target` still points at the same photo after the interaction has ended.
    const std::vector<PhotoId> visible = s.visible_cloned();
    if (visible.empty()) return Json(nullptr);
    std::size_t target = 0;
    if (s.library.view.active) {
        const auto at = std::find(visible.begin(), visible.end(), *s.library.view.active);
        if (at != visible.end()) {
            const auto i = static_cast<std::int64_t>(at - visible.begin());
            target = static_cast<std::size_t>(std::clamp<std::int64_t>(
                i + delta, 0, static_cast<std::int64_t>(visible.size()) - 1));
        }
    }
    if (auto ended = DevelopEdits{s}.end_interaction(); !ended) return std::unexpected(std::move(ended.error()));
    s.library.view.selection = {visible[target]};
    s.library.view.active = visible[target];
    forget_mask_and_spot(s);
    return Json{{"active", visible[target].value}};
}

// A missing or unreadable count gives 1, and so does 0. The clamp runs on the unsigned value, so a
// huge number becomes MAX_ROWS and cannot turn negative in the cast.
std::int64_t rows_of(const Json& params) {
    const Json* rows = param(params, "rows");
    const auto n = rows ? whole_number(*rows) : std::nullopt;
    if (!n) return 1;
    return static_cast<std::int64_t>(std::clamp<std::uint64_t>(*n, 1, MAX_ROWS));
}

}  // namespace zorva::engine::cmd::library
