/*
 * Builds the table of photo-stacking commands and holds the checks and view repair that their
 * handlers share. Each row ties a command id to its text, its enabling check and its handler; the
 * checks read the session and give a reason when they refuse. Collapsing goes through one helper
 * that commits the catalog change first and then repairs the active photo, because the repair
 * depends on what is visible after the commit.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/library/organize.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::organize {
namespace {

constexpr std::string_view PHOTO_MENU[] = {"Photo"};
constexpr std::string_view STACK_MENU[] = {"Photo", "Stack"};
constexpr std::string_view STACKS_VIEW_MENU[] = {"View", "Stacks"};

}  // namespace

// A missing key, a value that is not a boolean (such as 1 or "true") and params that are not an
// object all yield the fallback, so a wrongly typed switch is ignored rather than refused.
bool flag_param(const nlohmann::json& params, std::string_view key, bool fallback) {
    if (!params.is_object()) return fallback;
    const auto at = params.find(key);
    if (at == params.end() || !at->is_boolean()) return fallback;
    return at->get<bool>();
}

// One stacked photo in the selection is enough, so a mixed selection passes. Ids given in the
// command's params are not looked at here.
Enabled in_stack(const Session& s) {
    const auto photos = s.selected();
    if (photos.empty()) return not_now("no photos selected");
    const auto& catalog = s.library.catalog;
    if (std::any_of(photos.begin(), photos.end(), [&](PhotoId id) { return catalog.stack_of(id).has_value(); }))
        return {};
    return not_now("no stacked photo selected");
}

Enabled has_stacks(const Session& s) {
    if (!s.library.catalog.stacks().empty()) return {};
    return not_now("no stacks");
}

// Moves the active photo when its stack now hides it: with members 4, 5 and 6, photo 5 active and
// 4 the only member in view, 4 becomes active and the sole selection. Nothing changes when no
// photo is active, or when the active one is unstacked or still visible.
void fix_active(Session& s) {
    const auto active = s.library.view.active;
    if (!active) return;
    const auto held = s.library.catalog.stack_of(*active);
    if (!held) return;
    const auto& visible = s.visible();
    if (std::find(visible.begin(), visible.end(), *active) != visible.end()) return;
    const auto& members = held->second->photos;
    // The front member is the fallback when the view shows none of the stack; otherwise the first
    // member in view order wins, not the first in stack order.
    PhotoId next = members.front();
    const auto shown = std::find_if(visible.begin(), visible.end(), [&](PhotoId id) {
        return std::find(members.begin(), members.end(), id) != members.end();
    });
    if (shown != visible.end()) next = *shown;
    s.library.view.active = next;
    s.library.view.selection = {next};
}

Outcome set_collapsed(Session& s, std::span<const catalog::model::StackId> stacks, bool collapsed,
                      std::string_view label) {
    auto changes = s.library.catalog.set_collapsed_ops(stacks, collapsed);
    // Read before the vector is moved into the batch below. An empty list skips the commit and
    // still succeeds, with changed 0.
    const std::size_t changed = changes.size();
    if (changed > 0)
        if (auto done = s.commit(label, catalog::Op(catalog::ops::Batch{std::move(changes)})); !done)
            return std::unexpected(std::move(done.error()));
    // Runs after the commit so that visible() is asked about the new state, and also when there
    // was nothing to commit.
    if (collapsed) fix_active(s);
    return nlohmann::json{{"changed", changed}};
}

std::vector<CommandSpec> specs() {
    return {
        {"Cmd+'", "photo.virtualCopy", "Create Virtual Copy", PHOTO_MENU,
         "{ids?, name?} \u2192 {ids: [new photo ids]} \u2014 a new catalog entry sharing the original file, with "
         "independent settings; stacked with its original and named `name` or \"Copy N\"",
         has_selection, virtual_copy, true, false, "id ids name"},
        {"Cmd+G", "stack.group", "Group into Stack", STACK_MENU,
         "{ids?, top?: photoId (default: the active photo), collapsed?: bool (default true)} \u2014 stacks the "
         "photos are already in are merged",
         has_selection, group, true, false, "collapsed id ids top"},
        {"Cmd+Shift+G", "stack.ungroup", "Ungroup Stack", STACK_MENU, "{ids?}", in_stack, ungroup, true, false, "id ids"},
        {std::nullopt, "stack.remove", "Remove from Stack", STACK_MENU, "{ids?}", in_stack, remove, true, false, "id ids"},
        {"Shift+S", "stack.setTop", "Set as Top of Stack", STACK_MENU, "{id?} (default: the active photo)", in_stack,
         set_top, true, false, "id"},
        {std::nullopt, "stack.moveUp", "Move Up in Stack", STACK_MENU, "{id?} \u2014 one place towards the top",
         in_stack, move_up, true, false, "id"},
        {std::nullopt, "stack.moveDown", "Move Down in Stack", STACK_MENU, "{id?} \u2014 one place away from the top",
         in_stack, move_down, true, false, "id"},
        {std::nullopt, "stack.split", "Split Stack", STACK_MENU,
         "{id?} \u2014 this photo and the ones after it become their own stack", in_stack, split, true, false, "id"},
        {"S", "stack.toggle", "Expand/Collapse Stack", STACK_MENU, "{ids?, collapsed?: bool}", in_stack, toggle, true,
         false, "collapsed id ids"},
        {std::nullopt, "stack.expandAll", "Expand All Stacks", STACKS_VIEW_MENU, "{}", has_stacks, expand_all, true,
         false},
        {std::nullopt, "stack.collapseAll", "Collapse All Stacks", STACKS_VIEW_MENU, "{}", has_stacks, collapse_all,
         true, false},
        {std::nullopt, "stack.auto", "Auto-Stack by Capture Time", {},
         "{gap?: seconds between consecutive captures (default 60), ids? (default: the selection if several "
         "photos, else the current view), preview?: bool} \u2192 {stacks, photos}",
         always, auto_stack, true, false, "gap ids preview"},
    };
}

}  // namespace zorva::engine::cmd::organize
