#pragma once
// The culling views: Compare (a select and a candidate side by side, zoomed and panned
// together), Survey (up to 48 selected photos tiled) and Reference (a fixed photo beside the
// active one), their photo tiles, and the operations behind their commands, which the
// dispatcher, the shortcut handler, the menus, the bottom bar and the filmstrip call. UI
// thread only.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/kit/geometry.h"
#include "zorva/ui/kit/response.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/render/slot.h"
#include "zorva/ui/state/enums.h"

namespace zorva::ui::kit {
class Ui;
}

namespace zorva::ui::panels::compare {

using catalog::model::PhotoId;
// A JSON answer, or the error text of the command that called the operation.
using Answer = std::expected<nlohmann::json, std::string>;

struct Pair {
    PhotoId select, candidate;
    friend bool operator==(const Pair&, const Pair&) = default;
};

// The stored pair while both photos exist and differ, else a default from the active photo,
// the selection and the visible list (stored when found).
std::optional<Pair> compare_pair(const ViewScope& scope);
// Stores the pair and makes the two photos the selection with `active` active.
void select_pair(const ViewScope& scope, PhotoId select, PhotoId candidate, std::optional<PhotoId> active);

// "view.compare": {"select", "candidate"}, or "Compare needs at least two photos".
Answer enter_compare(const ViewScope& scope);
// The candidate becomes the select, the next visible photo the candidate.
Answer make_select(const ViewScope& scope);
Answer swap(const ViewScope& scope);
// The candidate moved `delta` places among the visible photos other than the select, clamped.
Answer compare_step(const ViewScope& scope, std::int64_t delta);
// The photo on one side ("select" or "candidate"; none: the side the active photo is on).
Answer set_photo(const ViewScope& scope, PhotoId photo, std::optional<std::string_view> side);
// A Shift (`extend`) or Cmd click in the filmstrip under Compare: both compared photos stay
// selected.
Answer select_with_modifier(const ViewScope& scope, PhotoId photo, bool extend);

inline constexpr std::size_t SURVEY_MAX = 48;
// The selected photos in visible order, then the selected ones the filter hides, else the
// active photo alone; at most 48.
std::vector<PhotoId> survey_photos(const ViewScope& scope);
// The survey's active photo moved `delta` places, clamped; {"active"}, or null when empty.
Answer survey_step(const ViewScope& scope, std::int64_t delta);
// Makes `photo` active and keeps the selection, through "library.select" as every change of
// the active photo goes (the photo left gets its automatic version, the mask and spot go).
void make_active(const ViewScope& scope, PhotoId photo);

// In Compare and Survey a rating, flag or label command without "ids" reaches the active
// photo only.
void target_active(const ViewScope& scope, nlohmann::json& params);
// After such a command: the next candidate, the next surveyed photo, or the next photo.
void advance(const ViewScope& scope);

// Once a frame before the centre view: which photo the media cache keeps on screen, how many
// full-size sources it keeps, and the zoomed-region slots of views no longer shown released.
void prepare(const panels::detail::LoupeScope& scope);

// The survey's column count for n photos in W × H points: the largest 3:2 picture per cell,
// the smaller count on ties.
std::size_t survey_columns(double width, double height, std::size_t n);

// What of a tile's label band fits: from `x` (after the label) the file name of `name_width`
// when 110 points stay for the stars and flag before `right`, then each star and the flag
// while its right edge stays inside; `stars_x` is where the stars start.
struct BandFit {
    bool name = false;
    std::uint8_t stars = 0;  // how many of the five places are drawn
    bool flag = false;
    float stars_x = 0;
    friend bool operator==(const BandFit&, const BandFit&) = default;
};
BandFit band_fit(float x, float name_width, float right);

// The three views in the centre panel's area.
void show_compare(const detail::LoupeFrameScope& scope, kit::Ui& ui);
void show_survey(const detail::LoupeFrameScope& scope, kit::Ui& ui);
void show_reference(const detail::LoupeFrameScope& scope, kit::Ui& ui);

// One photo of those views in `rect` (its bottom 26 points the label band), rendered into
// `slot`; the tile's response over the drawn image.
kit::Response photo_tile(const panels::detail::LoupeScope& scope, kit::Ui& ui, PhotoId photo, const render::Slot& slot, kit::Rect rect,
                         std::string_view label, const state::Zoom& zoom);

}  // namespace zorva::ui::panels::compare
