#pragma once
// What the loupe and the compare tiles keep between frames: the hover preview the panels hand
// on, a gradient just added, the render regions and their holds, the drag in progress, the live
// brush stroke and the photo drawn last. It belongs to the open library: photo ids start at 1
// in every catalog, so opening another library starts it afresh.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zorva/catalog/model/ids.h"
#include "zorva/develop/document.h"
#include "zorva/ui/panels/detail/gesture.h"
#include "zorva/ui/render/brush_live.h"
#include "zorva/ui/render/region.h"

namespace zorva::ui {

struct LoupeShown {
    catalog::model::PhotoId photo;
    std::string_view source;
};

// The develop settings the profiles and presets panels show while the pointer rests on one.
// Shared, never null: a menu hands the same document every frame the pointer rests on one
// entry, without a copy of every stroke of its masks each time.
struct HoverPreview {
    develop::settings::SettingsHandle settings;
    std::string label;

    // A preview of a document of its own.
    static HoverPreview of(develop::settings::DevelopSettings doc, std::string label);
};

// A gradient just added to the selected mask: the loupe shows its handles at once and takes
// it at the next drag.
struct FreshGradient {
    std::size_t component = 0;
    std::uint32_t mask = 0;
    develop::settings::MaskShape shape;
};

}  // namespace zorva::ui

namespace zorva::ui::panels::detail {

struct LoupeState {
    // The loupe's render requests between frames. The profile and preset panels set
    // `hover_preview_next` in every frame the pointer rests on one; the next frame hands it to
    // `hover_preview`, which the canvas reads, whatever the order the panels and the canvas
    // are drawn in. A preview lasts only while something sets it.
    std::optional<HoverPreview> hover_preview;
    std::optional<HoverPreview> hover_preview_next;
    std::optional<FreshGradient> fresh_gradient;
    std::optional<region::PlanHold> loupe_plan_hold;
    std::optional<region::RegionRefused> loupe_region_refused;
    std::map<std::pair<bool, std::uint64_t>, region::RegionView> loupe_region_views;  // (before, job key)
    std::array<std::optional<region::RegionView>, 2> loupe_regions;  // after, before
    // The compare tiles' zoomed regions (tiles 0 and 1), the windows their textures show by
    // (tile, render key), and the GUI time until which a zoom or pan holds new windows back.
    std::array<std::optional<region::RegionView>, 2> compare_regions;
    std::map<std::pair<std::uint8_t, std::uint64_t>, region::RegionView> compare_region_views;
    double compare_hold_until = -std::numeric_limits<double>::infinity();
    // The loupe's drag in progress, shared by its tools.
    std::optional<Gesture> gesture;
    // The mask brush's stroke painted on screen while it is dragged.
    std::optional<brush_live::LiveStroke> live_stroke;
    // The photo the loupe drew last and the word naming its picture ("render", "thumb", …).
    std::optional<LoupeShown> loupe_shown;
};

}  // namespace zorva::ui::panels::detail
