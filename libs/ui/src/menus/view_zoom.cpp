// The "view." commands that zoom and pan the loupe, set the click zoom, the focus point and
// the grid's thumbnail size.

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;
using state::ViewMode;
using state::Zoom;

// Must stay in ascending order: zoom_in takes the first step above the current value and zoom_out
// the last one below it.
constexpr std::array<float, 6> LADDER{25, 50, 100, 200, 400, 800};
// Whole percents, each a multiple of 100, so click_zoom can answer the ratio by integer division
// without losing anything.
constexpr std::array<long, 5> CLICK_ZOOMS{100, 200, 300, 400, 800};
constexpr float MAX_PERCENT = 800;
constexpr float THUMB_STEP = 30, THUMB_MIN = 90, THUMB_MAX = 480;

// A fit or fill counts as the ladder's first step.
float ladder_value(const Zoom& zoom) { return zoom.kind == Zoom::Kind::Percent ? zoom.percent : LADDER.front(); }

// Goes to the next step strictly above the current value, so 130 becomes 200 and 100 becomes 200
// as well. Fit counts as 25 and therefore goes to 50. At 800 or more the result stays 800.
Zoom zoom_in(const Zoom& zoom) {
    const float c = ladder_value(zoom);
    for (const float step : LADDER)
        if (step > c) return Zoom::with_percent(step);
    return Zoom::with_percent(LADDER.back());
}

// Goes to the highest step strictly below the current value: 130 becomes 100 and 100 becomes 50.
// At 25 or less there is no lower step, so the result is fit, which is also what fit and fill
// give.
Zoom zoom_out(const Zoom& zoom) {
    const float c = ladder_value(zoom);
    if (c <= LADDER.front()) return Zoom::fit();
    float out = LADDER.front();
    for (const float step : LADDER)
        if (step < c) out = step;
    return Zoom::with_percent(out);
}

// Switches between fit and the click zoom. Anything but fit, fill included, goes to fit first.
Outcome zoom_toggle(const ViewScope& scope) {
    auto& ui = scope.state;
    ui.runtime.animate_zoom = true;
    if (ui.zoom.kind != Zoom::Kind::Fit) {
        ui.zoom = Zoom::fit();
        return answer(nullptr);
    }
    // The zoom is stored before the focus lookup, so with the setting off, no active photo or no
    // focus position the zoom still happens and the pan stays where it was.
    ui.zoom = Zoom::with_percent(static_cast<float>(ui.click_zoom));
    if (!ui.settings.zoom_to_focus) return answer(nullptr);
    const auto active = scope.session.active();
    if (!active) return answer(nullptr);
    const auto focus = panels::detail::focus_pan(scope.session.library.catalog, *active);
    if (!focus) return answer(nullptr);
    ui.pan = *focus;
    return answer({{"focus", {number((*focus)[0]), number((*focus)[1])}}});
}

// Stores the click zoom from a ratio; a missing or non-numeric `ratio` changes nothing and just
// answers the current one.
Outcome click_zoom(const ViewScope& scope, const json& params) {
    const json& ratio = member(params, "ratio");
    auto& ui = scope.state;
    if (ratio.is_number()) {
        const double given = ratio.get<double>();
        // Rounding absorbs small float errors, so 2.999 counts as 300. Negative ratios become 0,
        // which is not in the list and is refused.
        const double percent = std::max(std::round(given * 100), 0.0);
        // The limit is tested before the cast, because converting a double that does not fit into
        // a long is undefined. NaN fails this comparison too.
        const bool allowed =
            percent <= MAX_PERCENT && std::ranges::find(CLICK_ZOOMS, static_cast<long>(percent)) != CLICK_ZOOMS.end();
        if (!allowed)
            return refuse(fmt::format("view.clickZoom: ratio {} (1, 2, 3, 4 or 8)", given));
        ui.click_zoom = static_cast<std::uint32_t>(percent);
    }
    return answer({{"ratio", ui.click_zoom / 100}});
}

Outcome navigate(const ViewScope& scope, const json& params) {
    auto& ui = scope.state;
    // Zoom and pan are worked out in copies and stored only after both have passed, so a bad `pan`
    // cannot leave a new zoom behind. A part that is not given keeps its current value.
    Zoom zoom = ui.zoom;
    std::array<float, 2> pan = ui.pan;
    if (const json& given = member(params, "zoom"); !given.is_null()) {
        auto read = zorva::json::from_value<Zoom>(given);
        if (!read) return refuse({fmt::format("view.navigate: {}", read.error().message()), read.error().kind()});
        if (read->kind == Zoom::Kind::Percent &&
            !(std::isfinite(read->percent) && read->percent > 0 && read->percent <= MAX_PERCENT))
            return refuse("view.navigate: zoom percent must be greater than 0 and at most 800");
        zoom = *read;
    }
    if (const json& given = member(params, "pan"); !given.is_null()) {
        // Accepts finite numbers from 0 to 1, both ends included. The array and size tests run
        // first, so indexing the two elements is valid.
        const auto coordinate = [](const json& v) {
            if (!v.is_number()) return false;
            const double d = v.get<double>();
            return std::isfinite(d) && d >= 0 && d <= 1;
        };
        if (!given.is_array() || given.size() != 2 || !coordinate(given[0]) || !coordinate(given[1]))
            return refuse("view.navigate: pan must be [x, y] with finite coordinates from 0 to 1");
        pan = {given[0].get<float>(), given[1].get<float>()};
    }
    ui.zoom = zoom;
    ui.pan = pan;
    // zoom_toggle asks for animation, and this clears that request so that the given position
    // applies without it.
    ui.runtime.animate_zoom = false;
    return answer({{"zoom", zorva::json::to_value(ui.zoom)}, {"pan", {number(ui.pan[0]), number(ui.pan[1])}}});
}

// `step` carries the sign: the up command passes 30 and the down command -30.
Outcome thumb_size(const ViewScope& scope, std::string_view id, float step) {
    auto& ui = scope.state;
    if (ui.view != ViewMode::PhotoGrid && ui.view != ViewMode::SquareGrid && ui.view != ViewMode::People)
        return refuse(fmt::format("{}: only in Photo Grid, Square Grid or People", id));
    // A step past a limit ends on the limit: 470 up gives 480, and 100 down gives 90.
    ui.thumb_size = std::clamp(ui.thumb_size + step, THUMB_MIN, THUMB_MAX);
    return answer({{"size", number(ui.thumb_size)}});
}

// Leaves the pan and the animation flag as they are.
Outcome set_zoom(const ViewScope& scope, Zoom zoom) {
    scope.state.zoom = zoom;
    return answer(nullptr);
}

}  // namespace

Outcome arm::view_zoom_fit(const ViewScope& scope, std::string_view, const json&) {
    return set_zoom(scope, Zoom::fit());
}
Outcome arm::view_zoom100(const ViewScope& scope, std::string_view, const json&) {
    return set_zoom(scope, Zoom::with_percent(100));
}
Outcome arm::view_zoom_in(const ViewScope& scope, std::string_view, const json&) {
    return set_zoom(scope, zoom_in(scope.state.zoom));
}
Outcome arm::view_zoom_out(const ViewScope& scope, std::string_view, const json&) {
    return set_zoom(scope, zoom_out(scope.state.zoom));
}
Outcome arm::view_zoom_toggle(const ViewScope& scope, std::string_view, const json&) { return zoom_toggle(scope); }
Outcome arm::view_click_zoom(const ViewScope& scope, std::string_view, const json& params) {
    return click_zoom(scope, params);
}
Outcome arm::view_navigate(const ViewScope& scope, std::string_view, const json& params) {
    return navigate(scope, params);
}
// This setting decides whether zoom_toggle moves the pan to the focus position when it zooms in.
Outcome arm::view_zoom_to_focus(const ViewScope& scope, std::string_view, const json& params) {
    auto& settings = scope.state.settings;
    settings.zoom_to_focus = flag_or_toggle(member(params, "on"), settings.zoom_to_focus);
    return answer({{"on", settings.zoom_to_focus}});
}
Outcome arm::view_focus_point(const ViewScope& scope, std::string_view, const json& params) {
    auto& settings = scope.state.settings;
    settings.focus_point = flag_or_toggle(member(params, "on"), settings.focus_point);
    return answer({{"on", settings.focus_point}});
}
Outcome arm::view_thumb_size_up(const ViewScope& scope, std::string_view id, const json&) {
    return thumb_size(scope, id, THUMB_STEP);
}
Outcome arm::view_thumb_size_down(const ViewScope& scope, std::string_view id, const json&) {
    return thumb_size(scope, id, -THUMB_STEP);
}
Outcome arm::view_navigator(const ViewScope& scope, std::string_view, const json&) {
    auto& ui = scope.state;
    ui.navigator = !ui.navigator;
    return answer({{"navigator", ui.navigator}});
}

}  // namespace zorva::ui::menus
