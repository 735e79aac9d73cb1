#pragma once
// The masking tool's marks for one frame, worked out from the masks, the canvas and a few
// settings alone: where the selected mask's gradient lines, outlines and handles lie and each
// shape's pin; and the points of the selected mask's object selections. The frame draws them
// and answers the pointer and keys from this plan.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorva/ui/panels/detail/masks.h"
#include "zorva/ui/state/enums.h"

namespace zorva::engine::segment {
struct PendingClicks;
}

namespace zorva::ui::panels::detail {

// One mask component's marks.
struct MaskMarks {
    // A linear gradient of the selected mask: its ends, and the half line drawn across each.
    struct Linear {
        Pos2 start, end;
        Vec2 across;
    };
    // A radial of the selected mask: its outline (from its 0° edge on) and the rotation handle.
    struct Radial {
        std::vector<Pos2> outline;
        Pos2 rotation;
    };
    std::uint32_t mask = 0;
    std::size_t component = 0;
    bool selected = false;
    std::optional<Linear> linear;
    std::optional<Radial> radial;
    std::optional<Pos2> pin;  // when the pins and the tool overlay setting show it
};

// A point of an object selection: one to keep, or one to leave out.
struct ObjectDot {
    Pos2 at;
    bool exclude = false;
};

struct MaskPlanInputs {
    std::optional<std::uint32_t> selected;
    bool pins = true;  // the "mask pins" setting
    state::ToolOverlay overlay = state::ToolOverlay::Auto;
    bool live = false;  // the pins are live (pointer over the canvas, a drag, a handle's focus)
    bool painting = false;  // a brush stroke is under way
};

struct MaskPlan {
    std::vector<MaskMarks> marks;
    // Every handle and pin in the order drawn: what the pointer and the keys find.
    std::vector<MaskHandle> handles;
    // The pins are listed but not drawn while a stroke is painted with the overlay on Auto.
    bool pins_drawn = true;
};

MaskPlan mask_plan(const CanvasMap& map, std::span<const develop::settings::Mask> masks, const MaskPlanInputs& in);

// The points of the selected mask's object selections; a component's clicks the segmenter is
// still working on (`computing`, when they are of the photo shown) in place of its stored ones.
std::vector<ObjectDot> object_dots(const CanvasMap& map, std::span<const develop::settings::Mask> masks,
                                   std::optional<std::uint32_t> selected,
                                   const engine::segment::PendingClicks* computing);

// Where a shape's pin sits, in normalised coordinates: a radial's centre, a linear's midpoint,
// a brush's first painting stroke's start.
std::optional<geom::Point> pin_of(const develop::settings::MaskShape& shape);

}  // namespace zorva::ui::panels::detail
