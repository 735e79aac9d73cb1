// Confirming every suggestion at or above one, from its ↑ badge or the A key over it.

#include <algorithm>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/frame_geometry.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/person/person.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::person {

namespace {

using nlohmann::json;

// A plain A: on Linux "Command" is Ctrl, and Super is macOS's Control.
bool plain_a_pressed(const kit::Input& input) {
    for (const kit::KeyEvent& k : input.key_events()) {
        const auto& m = k.modifiers;
        // Any modifier rules the event out, so combinations such as Ctrl+A do not confirm faces.
        // An event already consumed elsewhere is skipped too.
        if (k.pressed && !k.consumed && k.logical == GLFW_KEY_A && !m.alt && !m.ctrl && !m.shift && !m.super && !m.command)
            return true;
    }
    return false;
}

// The left and top edges belong to the rectangle, the right and bottom do not, so a point where
// two rectangles meet is inside only one.
bool contains(const NamedRect& r, kit::Pos2 p) { return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height; }

}  // namespace

// Sends all chosen faces in a single command. A NaN threshold chooses nothing and ends here
// without a command, and an error is shown as a short toast.
void confirm_above(UserCommands& commands, kit::Context&, std::string_view name, std::span<const Face> faces, float threshold) {
    const std::vector<FaceKey> chosen = at_or_above(faces, threshold);
    if (chosen.empty()) return;
    json list = json::array();
    for (const auto& [photo, index] : chosen) list.push_back({{"photo", photo}, {"index", index}});
    if (auto done = commands.run_typed("faces.nameFaces", json{{"faces", std::move(list)}, {"name", name}}); !done)
        commands.toast_for(done.error().message, panels::toast::SHORT_SECONDS);
}

// Returns true once a face was found and confirm_above was called, even if the command itself
// failed.
bool handle_bulk_key(const ViewScope& scope, faces::FaceState& faces, std::span<const NamedRect> widgets,
                     kit::Context& ctx) {
    const auto& rt = scope.state.runtime.library;
    if (scope.state.view != state::ViewMode::People || scope.state.dialog || !rt.shown_person) return false;
    if (!plain_a_pressed(ctx.input())) return false;
    // Works from the page already cached and fetches nothing. The name and catalog stamp must
    // still match, or the key would act on scores from another person or an older catalog.
    const auto& cache = faces.people.page;
    if (!cache || cache->name != *rt.shown_person || cache->stamp != scope.session.library.catalog.stamp()) return false;
    auto& held = faces.people;
    // The same list the page draws, so suggestions the user has hidden are not confirmed along
    // with the rest.
    const std::shared_ptr<const Shown> suggested = shown_of(held.shown, cache->page, held.hidden);
    const std::vector<Face>& shown = suggested->faces;
    const auto pointer = ctx.input().pointer();
    const Face* chosen = nullptr;
    // The pointer is tried first, through the widget rectangles registered by name. The name must
    // be spelled as the tile registers it, or no tile is found.
    if (pointer)
        for (const Face& f : shown) {
            const std::string id = fmt::format("more-face:{}:{}", f.photo, f.index);
            if (std::ranges::any_of(widgets, [&](const NamedRect& r) { return r.name == id && contains(r, *pointer); })) {
                chosen = &f;
                break;
            }
        }
    // Else the suggestion whose tile or ↑ badge has the keyboard.
    const kit::Id focused = ctx.focused();
    // Runs only to find a face when the pointer gave none. The ids must be built from the same
    // parts in the same order as the tile's own.
    for (const Face& f : shown) {
        if (chosen || focused.is_none()) break;
        if (focused == kit::Id::of("more-face").with(f.photo).with(f.index) ||
            focused == kit::Id::of("more-face-above").with(f.photo).with(f.index))
            chosen = &f;
    }
    if (!chosen) return false;
    // The face's own score is the threshold, so it is included: from 0.9, 0.71 and 0.6, choosing
    // 0.71 confirms the first two.
    confirm_above(scope.commands, ctx, *rt.shown_person, shown, chosen->score);
    return true;
}

}  // namespace zorva::ui::panels::person
