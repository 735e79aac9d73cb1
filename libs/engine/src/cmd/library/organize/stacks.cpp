// The stack commands: grouping, dissolving, reordering, splitting, collapsing and grouping
// by capture time. The catalog builds every change; these handlers pick the photos, commit
// one undo step and keep the selection sensible.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/stacks/capture_groups.h"
#include "zorva/engine/cmd/library/organize.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::organize {
namespace {

using Json = nlohmann::json;
using catalog::model::StackId;

// "id" when it is a whole number from 0, else the active photo; else "no photo".
std::expected<PhotoId, EngineError> one_photo(const Session& s, const Json& params, std::string_view command) {
    // An "id" that is not usable falls through to the active photo instead of failing. Whether the
    // photo exists is not checked here.
    if (const Json* id = param(params, "id"))
        if (const auto n = whole_number(*id)) return PhotoId{*n};
    if (const auto active = s.active()) return *active;
    return std::unexpected(bad(command, "no photo"));
}

// Commits the operations, if any, as one batch; answers how many there were.
std::expected<std::size_t, EngineError> commit_all(Session& s, std::string_view label, std::vector<catalog::Op> ops) {
    const std::size_t n = ops.size();
    // Returns before the commit, so an empty list leaves no undo step behind.
    if (n == 0) return 0;
    if (auto done = s.commit(label, catalog::Op(catalog::ops::Batch{std::move(ops)})); !done)
        return std::unexpected(std::move(done.error()));
    return n;
}

using TargetsBuilder = std::vector<catalog::Op> (catalog::Catalog::*)(std::span<const PhotoId>) const;

// The catalog's operations for the targets, committed as one step; answers their number.
Outcome over_targets(Session& s, const Json& params, std::string_view label, std::string_view key,
                     TargetsBuilder build) {
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    auto n = commit_all(s, label, (s.library.catalog.*build)(*targets));
    if (!n) return std::unexpected(std::move(n.error()));
    return Json{{key, *n}};
}

// Having no operation is a normal outcome here, answered with 0 and no undo step, not an error.
Outcome changed_by_one(Session& s, std::string_view label, std::optional<catalog::Op> op) {
    if (!op) return Json{{"changed", 0}};
    if (auto done = s.commit(label, std::move(*op)); !done) return std::unexpected(std::move(done.error()));
    return Json{{"changed", 1}};
}

// The step is relative to the photo's place in its stack: -1 from move_up, 1 from move_down. When
// the catalog has no move to offer, changed_by_one answers 0.
Outcome move_by(Session& s, const Json& params, std::string_view command, std::int64_t step) {
    auto photo = one_photo(s, params, command);
    if (!photo) return std::unexpected(std::move(photo.error()));
    return changed_by_one(s, "Move in Stack", s.library.catalog.move_in_stack_ops(*photo, step));
}

}  // namespace

Outcome group(Session& s, const Json& params) {
    constexpr std::string_view COMMAND = "stack.group";
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    // The top is chosen in order: the "top" parameter, the active photo if it is a target, then
    // the first target. With targets 4, 5, 6 an active 5 becomes the top, but an active 9 gives 4.
    std::optional<PhotoId> top;
    if (const Json* given = param(params, "top"))
        if (const auto n = whole_number(*given)) top = PhotoId{*n};
    if (!top) {
        const auto active = s.library.view.active;
        if (active && std::find(targets->begin(), targets->end(), *active) != targets->end())
            top = *active;
        else if (!targets->empty())
            top = targets->front();
    }
    if (!top) return std::unexpected(bad(COMMAND, "no photos"));
    auto op = s.library.catalog.group_ops(*top, *targets, flag_param(params, "collapsed", true));
    if (!op) return std::unexpected(bad(COMMAND, "select at least two photos"));
    if (auto done = s.commit("Group into Stack", std::move(*op)); !done)
        return std::unexpected(std::move(done.error()));
    // The selection shrinks to the top photo, which also becomes the active one.
    s.library.view.selection = {*top};
    s.library.view.active = *top;
    // Looked up after the commit, since the answer needs the id and size of the stack as it now
    // is.
    const auto held = s.library.catalog.stack_of(*top);
    if (!held) return Json{{"count", 0}, {"stack", 0}};
    return Json{{"count", held->second->photos.size()}, {"stack", held->first.value}};
}

// Only the builder, label and answer key differ from remove: this one reports its count as
// "ungrouped".
Outcome ungroup(Session& s, const Json& params) {
    return over_targets(s, params, "Ungroup Stack", "ungrouped", &catalog::Catalog::ungroup_ops);
}

Outcome remove(Session& s, const Json& params) {
    return over_targets(s, params, "Remove from Stack", "changed", &catalog::Catalog::remove_from_stacks_ops);
}

// Acts on a single photo, not on the targets, and answers 0 when the catalog returns no operation.
Outcome set_top(Session& s, const Json& params) {
    auto photo = one_photo(s, params, "stack.setTop");
    if (!photo) return std::unexpected(std::move(photo.error()));
    return changed_by_one(s, "Set Top of Stack", s.library.catalog.set_top_ops(*photo));
}

Outcome move_up(Session& s, const Json& params) { return move_by(s, params, "stack.moveUp", -1); }
Outcome move_down(Session& s, const Json& params) { return move_by(s, params, "stack.moveDown", 1); }

Outcome split(Session& s, const Json& params) {
    constexpr std::string_view COMMAND = "stack.split";
    auto photo = one_photo(s, params, COMMAND);
    if (!photo) return std::unexpected(std::move(photo.error()));
    auto op = s.library.catalog.split_stack_ops(*photo);
    // Unlike set_top and the moves, a split that cannot be done is an error, so the user is told
    // which photo to pick.
    if (!op) return std::unexpected(bad(COMMAND, "pick a photo below the top of a stack"));
    if (auto done = s.commit("Split Stack", std::move(*op)); !done) return std::unexpected(std::move(done.error()));
    return Json{{"changed", 1}};
}

Outcome toggle(Session& s, const Json& params) {
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    // Each stack is kept once, in the order its first target appears, so two photos of one stack
    // do not act on it twice.
    std::vector<StackId> stacks;
    bool first_collapsed = false;
    for (const PhotoId id : *targets) {
        const auto held = s.library.catalog.stack_of(id);
        if (!held || std::find(stacks.begin(), stacks.end(), held->first) != stacks.end()) continue;
        if (stacks.empty()) first_collapsed = held->second->collapsed;
        stacks.push_back(held->first);
    }
    // The first stack found decides for all: if it is collapsed and the second is open, both end
    // up open. An explicit boolean "collapsed" overrides this.
    const bool fallback = stacks.empty() ? true : !first_collapsed;
    const bool collapsed = flag_param(params, "collapsed", fallback);
    return set_collapsed(s, stacks, collapsed, collapsed ? "Collapse Stack" : "Expand Stack");
}

// Ignores the parameters and the selection; every stack in the catalog is handed over.
Outcome expand_all(Session& s, const Json&) {
    return set_collapsed(s, all_stack_ids(s.library.catalog), false, "Expand All Stacks");
}

Outcome collapse_all(Session& s, const Json&) {
    return set_collapsed(s, all_stack_ids(s.library.catalog), true, "Collapse All Stacks");
}

Outcome auto_stack(Session& s, const Json& params) {
    double gap = 60;
    if (const Json* given = param(params, "gap"); given && given->is_number()) gap = given->get<double>();
    // Negative gaps and NaN, the one value not equal to itself, become 0.
    if (gap < 0 || gap != gap) gap = 0;
    std::vector<PhotoId> considered;
    const bool named = params.is_object() && params.contains("ids");
    // A selection of fewer than two photos has nothing to group, so without "ids" the visible
    // photos are considered instead. When "ids" is present, s.targets handles it whatever the
    // selection.
    if (named || s.library.view.selection.size() >= 2) {
        auto targets = s.targets(params);
        if (!targets) return std::unexpected(std::move(targets.error()));
        considered = std::move(*targets);
    } else {
        considered = s.visible_cloned();
    }
    const auto groups = catalog::stacks::auto_stack_groups(s.library.catalog, considered, gap);
    std::size_t photos = 0;
    for (const auto& g : groups) photos += g.size();
    // Counted from the groups found, so a preview and a real run over the same photos report the
    // same figures.
    const Json counts{{"photos", photos}, {"stacks", groups.size()}};
    // A preview leaves before any operation is built, with the catalog and selection untouched.
    if (flag_param(params, "preview", false)) return counts;
    std::vector<catalog::Op> changes;
    // The first photo of each group becomes its top. All operations are built from the same
    // catalog state, before the single commit below.
    for (const auto& g : groups)
        if (auto op = s.library.catalog.group_ops(g.front(), g, true)) changes.push_back(std::move(*op));
    if (auto n = commit_all(s, "Auto-Stack", std::move(changes)); !n) return std::unexpected(std::move(n.error()));
    // Comes after the commit because the new stacks can affect which photo should be active.
    fix_active(s);
    return counts;
}

}  // namespace zorva::engine::cmd::organize
