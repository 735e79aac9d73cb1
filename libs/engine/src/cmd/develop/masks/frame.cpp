// The edit-and-commit frame of the mask commands, the mask limits and the clamp of a
// mask's adjustments.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "zorva/develop/sanitize.h"
#include "zorva/engine/cmd/develop/masks.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::engine::cmd::masks {
namespace {

namespace limits = zorva::develop::sanitize;
namespace ds = zorva::develop::settings;

// Gives the mask commands one way to change a photo: edit_document copies the active photo's
// settings, runs the edit on the copy, checks the mask limits and hands the copy to set_develop
// under the given label. An error at any step before that drops the copy, so an edit may fail
// halfway without harm to the stored settings. masks_edit narrows this to a single mask and keeps
// the selection. The stroke count here feeds the photo-wide limit, and clamp_local bounds a mask's
// adjustments.
std::size_t brush_strokes(const Mask& mask) {
    std::size_t n = 0;
    for (const auto& c : mask.components)
        if (const auto* brush = std::get_if<ds::BrushShape>(&c.shape.value)) n += brush->strokes.size();
    return n;
}

// std::clamp would let NaN through, so a value that is not finite becomes 0, which lies inside
// every range used below.
double clamped(double v, double lo, double hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0; }

}  // namespace

// Reaching a limit exactly is still allowed. Components are limited per mask, but strokes are
// summed over the whole photo, so masks with 3 and 4 strokes count as 7. Each piece of a tapered
// join is a stroke of its own here.
std::expected<void, EngineError> check_mask_limits(std::span<const Mask> masks, std::string_view command) {
    if (masks.size() > limits::MAX_MASKS)
        return std::unexpected(
            bad(command, fmt::format("a photo can have at most {} masks; delete one first", limits::MAX_MASKS)));
    for (const auto& m : masks)
        if (m.components.size() > limits::MAX_COMPONENTS)
            return std::unexpected(
                bad(command, fmt::format("a mask can have at most {} components", limits::MAX_COMPONENTS)));
    std::size_t strokes = 0;
    for (const auto& m : masks) strokes += brush_strokes(m);
    if (strokes > limits::MAX_STROKES)
        return std::unexpected(bad(command, fmt::format("a photo can have at most {} brush strokes; delete or reset "
                                                        "a brush mask first",
                                                        limits::MAX_STROKES)));
    return {};
}

std::expected<void, EngineError> edit_document(Session& session, std::string_view command, std::string_view label,
                                               DocumentEdit edit) {
    const auto photo = session.active();
    if (!photo) return std::unexpected(bad(command, "no active photo"));
    const auto current = DevelopReads{session}.develop_of(*photo);
    // A photo without settings of its own starts from the defaults, so its first edit needs no
    // special case.
    auto copy = current ? ds::DevelopSettings(**current) : ds::DevelopSettings::defaults();
    if (auto edited = edit(copy); !edited) return edited;
    // Checked after the edit because only the finished copy shows how many masks, components and
    // strokes it leads to.
    if (auto within = check_mask_limits(copy.masks, command); !within) return within;
    return DevelopEdits{session}.set_develop(*photo, std::move(copy), label);
}

Outcome masks_edit(Session& session, std::string_view command, std::uint32_t id, std::string_view label,
                   MaskEdit edit) {
    const auto selected = session.library.active_mask;
    auto stored =
        edit_document(session, command, label, [&](ds::DevelopSettings& doc) -> std::expected<void, EngineError> {
            const auto it = std::find_if(doc.masks.begin(), doc.masks.end(), [&](const Mask& m) { return m.id == id; });
            if (it == doc.masks.end()) return std::unexpected(bad(command, fmt::format("no mask {}", id)));
            return edit(*it);
        });
    if (!stored) return std::unexpected(std::move(stored.error()));
    // Written back before the reply is built, so both the session and the reply carry the
    // selection from before the edit.
    session.library.active_mask = selected;
    return active_reply(session);
}

// The key is present even with nothing selected, its value then being null. Callers must set the
// selection first.
nlohmann::json active_reply(const Session& session) {
    const auto& selected = session.library.active_mask;
    return {{"activeMask", selected ? nlohmann::json(*selected) : nlohmann::json(nullptr)}};
}

// Works on its own copy and returns it. A temp of 130 becomes 100, an exposure of -6 becomes -4
// and an amount of 250 becomes 200.
LocalAdjustments clamp_local(LocalAdjustments a) {
    for (double* v : {&a.temp, &a.tint, &a.contrast, &a.highlights, &a.shadows, &a.whites, &a.blacks, &a.texture,
                      &a.clarity, &a.dehaze, &a.hue, &a.saturation, &a.sharpness, &a.noise, &a.moire, &a.defringe})
        *v = clamped(*v, -100.0, 100.0);
    a.exposure = clamped(a.exposure, -4.0, 4.0);
    a.color_hue = clamped(a.color_hue, 0.0, 360.0);
    a.color_sat = clamped(a.color_sat, 0.0, 100.0);
    a.amount = clamped(a.amount, 0.0, 200.0);
    return a;
}

}  // namespace zorva::engine::cmd::masks
