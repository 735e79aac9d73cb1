// An album or folder dragged in the albums tree: where it would go over a row, the outline or
// insertion line that says so, the spring-open of a closed folder, the command on release and
// the label that follows the pointer.

#include "zorva/ui/panels/left/album_drag.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/panels/left/sidebar_scope.h"

namespace zorva::ui::panels::left {

namespace {

using catalog::model::Album;
using catalog::model::AlbumId;
using kit::Rect;
using nlohmann::json;

// How long a closed folder is hovered before it opens under a dragged album.
constexpr double SPRING_SECONDS = 0.6;
// The longest chain of parents looked at: rows stop at 65 levels.
constexpr int DRAG_ANCESTOR_STEPS = 65;

// Each folder has its own timer, holding the time at which the hover began.
kit::Id hover_timer(AlbumId id) { return kit::Id::of("album-hover").with(id.value); }

// `album` is `from` or one of its parents.
bool on_chain(const catalog::Catalog& catalog, AlbumId album, std::optional<AlbumId> from) {
    // The step limit ends the walk even if the parents form a loop. An album counts as on its own
    // chain, and an empty start gives false.
    for (int step = 0; from && step < DRAG_ANCESTOR_STEPS; ++step) {
        if (*from == album) return true;
        const Album* at = catalog.album(*from);
        if (!at) return false;
        from = at->parent;
    }
    return false;
}

// Looks for the release event among this frame's events, not at the button's state, so a drop is
// carried out only in the frame of the release.
bool released_primary(const kit::Input& input) {
    return std::any_of(input.pointer_events().begin(), input.pointer_events().end(),
                       [](const kit::PointerEvent& e) { return e.button == kit::Button::primary && !e.pressed; });
}

void forget_timers(const SidebarScope& scope, kit::Context& ctx) {
    // Only folders can be a place to drop into, so only they can have a timer.
    for (const auto& [id, album] : scope.session.library.catalog.albums())
        if (album.folder) ctx.remove_temp(hover_timer(id));
}

// Among the siblings under `parent`: before `target` or after it.
DropPlace reorder_place(const catalog::Catalog& catalog, const Album& dragged, const Album& target, bool before) {
    const std::optional<AlbumId> parent = target.parent;
    // The target sits inside the dragged folder, directly or deeper, and moving there would make
    // the folder its own ancestor.
    if (parent && on_chain(catalog, dragged.id, parent)) return {};
    const std::vector<const Album*> siblings = catalog.album_children(parent);
    const auto index_of = [&](AlbumId id) -> std::optional<std::size_t> {
        for (std::size_t k = 0; k < siblings.size(); ++k)
            if (siblings[k]->id == id) return k;
        return std::nullopt;
    };
    const auto i = index_of(target.id);
    if (!i) return {};
    // Empty when the dragged album comes from another parent. The checks for "already there" then
    // don't apply, and every position is a real move.
    const auto j = index_of(dragged.id);
    if (before) {
        // With siblings A, B, C, dragging A before B would leave the order as it is, so no line is
        // offered.
        if (j && *j + 1 == *i) return {};
        return {DropPlace::Kind::Before, parent, target.id};
    }
    if (j && *j == *i + 1) return {};
    // "After" is passed on as "before the next sibling": with A, B, C, dragging A after B names C,
    // and dragging it after C names none. A next sibling of the other kind, folder against album,
    // is not named either.
    std::optional<AlbumId> next;
    for (std::size_t k = *i + 1; k < siblings.size(); ++k) {
        if (siblings[k]->id == dragged.id) continue;
        if (siblings[k]->folder == dragged.folder) next = siblings[k]->id;
        break;
    }
    return {DropPlace::Kind::After, parent, next};
}

}  // namespace

// Decides from the catalog and the pointer's height alone and changes nothing, so it can be asked
// every frame. The fraction f runs from 0 at the row's top to 1 at its bottom.
DropPlace drop_place(const catalog::Catalog& catalog, AlbumId dragged_id, AlbumId target_id, float f, bool open_now) {
    const Album* dragged = catalog.album(dragged_id);
    const Album* target = catalog.album(target_id);
    if (!dragged || !target) return {};
    const auto into = [&]() -> DropPlace {
        // Refuses the folder the item is already directly in, and any folder that is the dragged
        // one or lies inside it.
        if (dragged->parent == target->id || on_chain(catalog, dragged->id, target->id)) return {};
        return {DropPlace::Kind::Into, target->id, std::nullopt};
    };
    // An album over a folder goes into it at any height, while a folder over an album has no place
    // at all. Below this, both are of the same kind.
    if (dragged->folder != target->folder) {
        if (dragged->folder) return {};
        return into();
    }
    if (target->id == dragged->id) return {};
    // Folder over folder has three zones: above 0.3 is before, 0.3 to 0.7 is into, the rest is
    // after. An open folder takes the lower zone as into as well, so f = 0.8 means after when
    // closed and into when open. Albums split at the middle.
    const float split = target->folder ? 0.7f : 0.5f;
    if (target->folder && f >= 0.3f && (f < split || open_now)) return into();
    return reorder_place(catalog, *dragged, *target, f < split);
}

bool pointer_over_row(kit::Ui& ui, Rect row) {
    const auto pointer = ui.ctx().input().pointer();
    // Only the visible part of the row counts, so one scrolled partly out of view doesn't react
    // beyond the clip, nor does one under another layer.
    if (!pointer || !row.intersect(ui.painter().clip_rect()).contains(*pointer) || !ui.layer_hovered()) return false;
    const auto pinned = pinned_rect(ui);
    // Rows scroll beneath the pinned area, so a pointer there is not over the row behind it.
    return !(pinned && pinned->contains(*pointer));
}

bool album_drag_over(const SidebarScope& scope, kit::Ui& ui, const kit::Response& row, const Album& target, bool* open,
                     float indent) {
    // Held as a copy, because a drop below clears the state's own value while the id is still in
    // use.
    const auto dragged = scope.state.runtime.library.dragged_album;
    if (!dragged) return false;
    kit::Context& ctx = ui.ctx();
    if (!pointer_over_row(ui, row.rect)) {
        // Leaving the row drops the timer, so the spring-open needs one unbroken hover.
        ctx.remove_temp(hover_timer(target.id));
        return false;
    }
    const kit::Input& input = ctx.input();
    // The height is kept at 1 or more to avoid dividing by zero. For a row at 100 with height 24,
    // a pointer at 118 gives 0.75.
    const float f = std::clamp((input.pointer()->y - row.rect.min.y) / std::max(row.rect.height(), 1.0f), 0.0f, 1.0f);
    const DropPlace place = drop_place(scope.session.library.catalog, *dragged, target.id, f, open && *open);
    bool sprang = false;
    if (place.kind != DropPlace::Kind::Into) {
        // Moving to the folder's edge, where the place becomes before or after, also starts the
        // wait over.
        ctx.remove_temp(hover_timer(target.id));
    } else if (open && !*open) {
        const double now = input.time();
        const double start = ctx.get_temp_mut_or<double>(hover_timer(target.id), now);
        if (now - start >= SPRING_SECONDS) {
            *open = sprang = true;
        } else {
            // A pointer at rest brings no events, so without this request no frame might come to
            // notice that the wait is over.
            ctx.request_repaint_after(0.1);
        }
    }
    const kit::Color32 accent = theme::tokens(ctx).accent;
    const bool released = released_primary(input);
    switch (place.kind) {
        case DropPlace::Kind::None: break;
        case DropPlace::Kind::Into: {
            const Rect outline{{row.rect.min.x + 8, row.rect.min.y + 1}, {row.rect.max.x - 8, row.rect.max.y - 1}};
            ui.painter().rect_stroke(outline, 4, {1.5f, accent});
            widgets::register_widget(ctx, "albumDropInto:", std::to_string(target.id.value), outline);
            if (released) drop_album(scope, ctx, *dragged, target.id);
            break;
        }
        case DropPlace::Kind::Before:
        case DropPlace::Kind::After: {
            const float y = place.kind == DropPlace::Kind::Before ? row.rect.min.y + 0.5f : row.rect.max.y - 0.5f;
            const float x0 = row.rect.min.x + 18 + indent;
            // At least as far as the line's start, so a deep indent in a narrow panel can't make
            // it run backwards.
            const float x1 = std::max(ui.painter().clip_rect().max.x - 8, x0 + 3);
            ui.painter().circle_stroke({x0, y}, 3, {1.5f, accent});
            ui.painter().line_segment({x0 + 3, y}, {x1, y}, {2, accent});
            widgets::register_widget(ctx, "albumDropLine", Rect{{x0 - 3, y - 3}, {x1, y + 3}});
            if (released) {
                // The parent is null when the target has none, and the sibling is null when
                // drop_place named none to go before.
                auto done = scope.commands.run_typed("album.reorder", json{{"id", dragged->value},
                                                                {"parent", place.parent ? json(place.parent->value) : json(nullptr)},
                                                                {"before", place.before ? json(place.before->value) : json(nullptr)}});
                finish_drop(scope, ctx, *dragged, done ? std::nullopt : std::optional(done.error().message));
            }
            break;
        }
    }
    return sprang;
}

void drop_album(const SidebarScope& scope, kit::Context& ctx, AlbumId album, std::optional<AlbumId> parent) {
    auto done = scope.commands.run_typed("album.move", json{{"id", album.value}, {"parent", parent ? json(parent->value) : json(nullptr)}});
    finish_drop(scope, ctx, album, done ? std::nullopt : std::optional(done.error().message));
}

// The common end of both commands. The drag is over even if the command failed; then the error is
// shown, and the album is revealed only on success.
void finish_drop(const SidebarScope& scope, kit::Context& ctx, AlbumId album, std::optional<std::string> error) {
    forget_timers(scope, ctx);
    if (error) {
        scope.commands.toast_for(std::move(*error), toast::SHORT_SECONDS);
    } else {
        scope.state.runtime.library.reveal_album = album;
        ctx.request_repaint();
    }
    scope.state.runtime.library.dragged_album.reset();
}

void album_drag_feedback(const SidebarScope& scope, kit::Context& ctx) {
    auto& dragged = scope.state.runtime.library.dragged_album;
    if (!dragged) return;
    const kit::Input& input = ctx.input();
    // The release also ends a drag that no row took. This has to run after the rows in a frame,
    // since clearing the drag first would leave album_drag_over nothing to drop. The last test
    // catches a drag whose release event never arrived.
    if (released_primary(input) || input.key_pressed(GLFW_KEY_ESCAPE) || !input.any_down()) {
        dragged.reset();
        forget_timers(scope, ctx);
        return;
    }
    const Album* album = scope.session.library.catalog.album(*dragged);
    const auto pointer = input.pointer();
    // If the album has gone or the pointer is unknown, only the label is left out, and the drag
    // itself goes on.
    if (!album || !pointer) return;
    widgets::drag_chip(ctx, *pointer, album->name, "drag-album");
}

}  // namespace zorva::ui::panels::left
