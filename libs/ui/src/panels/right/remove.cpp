// The Remove tab: the mode new spots are painted in, the photo's spot count, dust finding, the
// selected spot's size, feather and opacity (or the values new spots get), its refresh and
// delete, the spot visualisation and the tool-overlay row. Only commands change the photo.

#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/right/parts.h"
#include "zorva/develop/document.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/edit/tool_sliders.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::right {
namespace {

using develop::settings::SpotMode;
using nlohmann::json;
namespace ts = edit::tool_sliders;

struct SpotModeButton {
    std::string_view label, name;
    SpotMode mode;
};
// translated
constexpr std::array<std::string_view, 4> SPOT_MODE_LABELS{"Remove", "Content-Aware", "Heal", "Clone"};
constexpr std::array<SpotModeButton, 4> SPOT_MODES{{
    {SPOT_MODE_LABELS[0], "remove", SpotMode::Remove},
    {SPOT_MODE_LABELS[1], "fill", SpotMode::Fill},
    {SPOT_MODE_LABELS[2], "heal", SpotMode::Heal},
    {SPOT_MODE_LABELS[3], "clone", SpotMode::Clone},
}};
// translated
constexpr std::array<std::string_view, 1> SPOT_DELETE_LABEL{"Delete (\u232b)"};

constexpr develop::controls::ControlSpec THRESHOLD{"ui.spotsThreshold", "Threshold", develop::controls::Section::Detail,
                                                   0, 100, 50, 1, 0, {}};

std::string_view title_word(SpotMode mode) {
    for (const auto& m : SPOT_MODES)
        if (m.mode == mode) return m.label;
    return SPOT_MODES[0].label;
}

// The count "spot.findDust" answers as added: a whole number above 0, else none.
std::optional<std::uint64_t> added_count(const json& result) {
    const auto found = result.is_object() ? result.find("added") : result.end();
    if (!result.is_object() || found == result.end() || !found->is_number()) return std::nullopt;
    if (found->is_number_unsigned()) return found->get<std::uint64_t>() > 0 ? std::optional(found->get<std::uint64_t>()) : std::nullopt;
    if (found->is_number_integer()) {
        const auto v = found->get<std::int64_t>();
        return v > 0 ? std::optional(static_cast<std::uint64_t>(v)) : std::nullopt;
    }
    const double v = found->get<double>();
    if (!std::isfinite(v) || v < 1 || v != std::floor(v) || v > 1e15) return std::nullopt;
    return static_cast<std::uint64_t>(v);
}

void find_dust(const ViewScope& scope) {
    const auto result = scope.commands.run_typed("spot.findDust", json::object());
    if (!result) return scope.commands.toast_for(result.error().message, toast::SHORT_SECONDS);
    if (const auto added = added_count(*result)) return scope.commands.toast_for(healed_dust(*added), toast::SHORT_SECONDS);
    scope.commands.toast_for(std::string(i18n::tr("No dust spots found")), toast::SHORT_SECONDS);
}

// One of the three spot sliders; `stored` is the UI state's value it shows and sets.
void spot_slider(const ViewScope& scope, kit::Ui& ui, ts::RemoveSetting setting, float& stored, bool selected) {
    const ts::ToolSlider slider = ts::remove(setting);
    const double scale = setting == ts::RemoveSetting::Size ? 1000.0 : 1.0;
    // Whole steps, as the slider shows them: the stored f32 times 1000 is rarely one, and the
    // slider would take the difference for a change of its own.
    const double shown = widgets::snapped(slider.spec, double(stored) * scale);
    const widgets::SliderOut out = widgets::slider(ui, slider.spec, true, std::nullopt, shown);
    if (out.changed) stored = static_cast<float>(*out.changed / scale);
    // Every frame, so that the gesture's start and end are seen.
    if (selected) ts::apply(scope, slider, out);
}

}  // namespace

void remove_body(const ViewScope& scope, kit::Ui& ui, PhotoId, const DevelopSettings& doc) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    auto& s = scope.state;
    const std::size_t n = doc.spots.size();
    content_frame(ui, [&](kit::Ui& f) {
        f.horizontal_wrapped([&](kit::Ui& row) {
            row.set_spacing({8, 4});  // wrapped rows apart
            for (const auto& m : SPOT_MODES)
                if (widgets::text_button(row, fmt::format("removeMode-{}", m.name), m.label, s.tool == m.name).clicked())
                    s.tool = std::string(m.name);
        });
        f.add_space(8);
        f.label(spots_on_photo(n), t.text);
        f.add_space(4);
        const kit::Response dust = widgets::text_button(f, "findDust", "Find Dust Spots", false);
        f.on_hover_text(dust, i18n::tr("Heal the small, soft dark spots sensor dust leaves on smooth areas"));
        if (dust.clicked()) find_dust(scope);
        f.add_space(4);
        f.label(i18n::tr("Paint over a distraction on the photo to remove it."), t.text_weak);
    });
    const auto active = scope.session.library.active_spot;
    const bool selected = active && *active < n;
    if (selected) {
        const auto& spot = doc.spots[*active];
        s.remove_size = static_cast<float>(spot.size);
        s.remove_feather = static_cast<float>(spot.feather);
        s.remove_opacity = static_cast<float>(spot.opacity);
        widgets::divider(ui);
        listed_sub_title(ui, spot_title(i18n::tr(title_word(spot.mode)), *active + 1, n));
    }
    spot_slider(scope, ui, ts::RemoveSetting::Size, s.remove_size, selected);
    spot_slider(scope, ui, ts::RemoveSetting::Feather, s.remove_feather, selected);
    spot_slider(scope, ui, ts::RemoveSetting::Opacity, s.remove_opacity, selected);
    if (selected) {
        content_frame(ui, [&](kit::Ui& f) {
            // Wrapping: the platform's key names can make the pair wider than the panel.
            f.horizontal_wrapped([&](kit::Ui& row) {
                row.set_spacing({8, 4});  // wrapped rows apart
                if (widgets::text_button(row, "spotRefresh", "Refresh Source (/)", false).clicked())
                    (void)scope.commands.run_for_user("spot.refreshSource", json::object());
                if (widgets::text_button(row, "spotDelete", key_text(i18n::tr(SPOT_DELETE_LABEL[0])), false).clicked())
                    (void)scope.commands.run_for_user("spot.delete", json::object());
            });
        });
    }
    content_frame(ui, [&](kit::Ui& f) {
        if (const auto on = widgets::check_box(f, "check:visualizeSpots", "Visualize Spots (A)", s.visualize_spots))
            s.visualize_spots = *on;
    });
    const widgets::SliderOut threshold = widgets::slider(ui, THRESHOLD, s.visualize_spots, std::nullopt, s.spots_threshold);
    if (threshold.changed) s.spots_threshold = static_cast<float>(*threshold.changed);
    content_frame(ui, [&](kit::Ui& f) {
        tool_overlay_options(scope, f);
        f.add_space(4);
        if (n > 0 && widgets::text_button(f, "removeClear", "Delete all spots", false).clicked())
            for (std::size_t i = n; i-- > 0;) (void)scope.commands.run_for_user("spot.delete", {{"index", i}});
    });
}

}  // namespace zorva::ui::panels::right
