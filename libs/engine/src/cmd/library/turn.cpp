// Turning and mirroring photos: a new orientation, or the crop's mirror toggled, in each
// target photo's develop settings; the files are never touched. All photos make one step.

#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/geom/orientation.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;
using develop::settings::DevelopSettings;

// Each target that is a photo, its settings changed by `change`, stored with a history step
// labelled `history`; one batch under `label`, committed also when it is empty.
template <class Change>
Outcome change_settings(Session& s, const Json& params, std::string_view history, std::string_view label,
                        Change change) {
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    std::vector<catalog::Op> changes;
    for (const PhotoId id : *targets) {
        const auto settings = DevelopReads{s}.develop_of(id);
        if (!settings) continue;
        DevelopSettings next = **settings;
        change(next);
        if (auto op = DevelopEdits{s}.develop_op(id, std::move(next), history)) changes.push_back(std::move(*op));
    }
    const std::size_t changed = changes.size();
    if (auto done = s.commit(label, catalog::Op(catalog::ops::Batch{std::move(changes)})); !done)
        return std::unexpected(std::move(done.error()));
    return Json{{"changed", changed}};
}

}  // namespace

Outcome rotate(Session& s, const Json& params, Turn direction) {
    const bool right = direction == Turn::Right;
    return change_settings(s, params, "Rotate", right ? "Rotate Right" : "Rotate Left", [right](DevelopSettings& d) {
        // Clockwise and back stay within the mirrored or the unmirrored cycle of four.
        d.orientation = right ? geom::turned_cw(d.orientation) : geom::turned_ccw(d.orientation);
        auto& rect = d.crop.geometry.rect;
        rect = geom::map_norm_rect(right ? geom::Orientation::Rotate90 : geom::Orientation::Rotate270, rect);
        if (auto& aspect = d.crop.aspect) std::swap(aspect->first, aspect->second);
    });
}

Outcome flip(Session& s, const Json& params, Axis axis) {
    const bool horizontal = axis == Axis::Horizontal;
    return change_settings(s, params, "Flip", "Flip", [horizontal](DevelopSettings& d) {
        bool& mirrored = horizontal ? d.crop.flip_h : d.crop.flip_v;
        mirrored = !mirrored;
    });
}

}  // namespace zorva::engine::cmd::library
