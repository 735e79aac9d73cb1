// The Color Grading flyout and its colour wheels: a hue–saturation disc per wheel with a
// handle the user drags (modifiers keep the hue or the saturation or slow the motion), a
// double-click reset, a readout and an eye that hides a tonal wheel from the preview only.

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/edit/parts.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/edit/wheels.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::edit {
namespace {

using nlohmann::json;
using kit::Color32;
using kit::Pos2;
using kit::Vec2;

// Lets the user grade by dragging handles on colour discs. grading() picks the layout from the
// mode in the shared state, either three compact wheels or a single large one, and calls
// grading_wheel with an index that selects the settings, id and label. A press stores a grab in
// the UI context, and each later frame combines it with the pointer into hue and saturation, sent
// as commands between the begin and end of an interaction. The eye instead changes runtime state
// and sends no command.
constexpr double WHEEL_DEG = std::numbers::pi / 180;

// The case order must match WHEEL_IDS and WHEEL_LABELS, which are read with the same index.
// Everything above 2 means the global wheel, so grading_wheel rejects indices out of range before
// calling this.
const develop::settings::Wheel& wheel_of(const DevelopSettings& shown, std::size_t index) {
    const auto& g = shown.grading();
    switch (index) {
        case 0: return g.shadows;
        case 1: return g.midtones;
        case 2: return g.highlights;
        default: return g.global;
    }
}

// The undo label of a wheel's drag around its English label, in the UI language.
std::string grading_label(std::string_view label) {
    using L = i18n::Locale;
    // The English form also serves a locale that has no case below.
    std::string_view form = "{} Grading";
    switch (i18n::language()) {
        case L::English: break;
        case L::SimplifiedChinese: form = "{} 颜色分级"; break;
        case L::TraditionalChinese: form = "{} 色彩分級"; break;
        case L::Japanese: form = "{} カラーグレーディング"; break;
        case L::Portuguese: form = "Gradação de {}"; break;
        case L::Spanish: form = "Gradación de {}"; break;
        case L::German: form = "{} Color Grading"; break;
        case L::Russian: form = "Цветокоррекция: {}"; break;
        case L::French: form = "Étalonnage {}"; break;
        case L::Ukrainian: form = "Кольорокорекція: {}"; break;
        case L::Polish: form = "Gradacja: {}"; break;
        case L::Czech: form = "Gradace: {}"; break;
        case L::Italian: form = "Color grading {}"; break;
        case L::Georgian: form = "{} ფერის გრადაცია"; break;
    }
    // The pattern is picked at run time, so fmt can't check it while compiling and fmt::runtime is
    // required. Each form needs exactly one placeholder: "Shadows" in German gives "Shadows Color
    // Grading".
    return fmt::format(fmt::runtime(form), label);
}

// A closed dashed circle: 4 points on, 3 off, along its polyline.
void dashed_circle(kit::Painter& p, Pos2 c, float radius, kit::Stroke stroke) {
    // Makes each segment about 2 points long, as the circumference is 2 pi r: a radius of 10 gives
    // 31 segments. The minimum of 8 keeps tiny circles round enough.
    const int n = std::max(8, static_cast<int>(std::numbers::pi * radius));
    std::vector<Pos2> pts;
    // Running to n inclusive repeats the starting point, which closes the ring.
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        // Screen y grows downwards, so the sine is subtracted to make angles run anticlockwise
        // from the right. The handle and the hue guide use the same convention.
        pts.push_back({static_cast<float>(c.x + radius * std::cos(a)), static_cast<float>(c.y - radius * std::sin(a))});
    }
    constexpr float ON = 4, OFF = 3;
    float phase = 0;  // distance into the current on-off period
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        Pos2 a = pts[i];
        const Pos2 b = pts[i + 1];
        float left = std::hypot(b.x - a.x, b.y - a.y);
        // Two equal points would divide by zero here; their loop below doesn't run either.
        const Vec2 dir = left > 0 ? (b - a) * (1 / left) : Vec2{};
        while (left > 0) {
            // The phase carries over from one segment to the next, so dashes keep their length
            // across corners. With phase 3 and a 2-point segment, 1 point is drawn, the phase
            // becomes 4, and the remaining 1 point falls in the gap.
            const float until = phase < ON ? ON - phase : ON + OFF - phase;
            const float step = std::min(until, left);
            const Pos2 next = a + dir * step;
            if (phase < ON) p.line_segment(a, next, stroke);
            phase = std::fmod(phase + step, ON + OFF);
            left -= step;
            a = next;
        }
    }
}

void eye(const ViewScope& scope, kit::Ui& ui, std::size_t index, PhotoId photo, Pos2 c, float radius, bool hidden) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const std::string_view id = WHEEL_IDS[index];
    const kit::Rect rect = kit::Rect::from_center_size({c.x - radius + 2, c.y + radius - 2}, {16, 16});
    // The eye overlaps the lower left corner of the wheel's square, which senses clicks and drags
    // as well, hence the raised sense.
    const kit::Response r = ui.interact(rect, kit::Id::of("wheelEye").with(id), kit::Sense::click_only().above());
    widgets::announce(ui.ctx(), r, i18n::tr("Show / hide"));
    widgets::register_widget(ui.ctx(), "wheelEye:", id, rect);
    icons::paint_with(ui.painter(), rect, hidden ? icons::Icon::EyeOff : icons::Icon::Eye,
                      hidden ? t.text_disabled : t.icon);
    ui.on_hover_text(r, hidden ? i18n::tr("Show this wheel's effect") : i18n::tr("Hide this wheel's effect"));
    // Hiding is recorded per photo and wheel in the runtime state, so the develop settings aren't
    // touched.
    if (r.clicked()) scope.state.runtime.library.hidden_grading = toggle_wheel(scope.state.runtime.library.hidden_grading, photo.value, index);
}

}  // namespace

void grading_wheel(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, PhotoId photo, std::size_t index,
                   bool compact, float cx, float cy, float radius) {
    if (index >= WHEEL_IDS.size()) return;
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const std::string_view id = WHEEL_IDS[index];
    const Pos2 c{cx, cy};
    // Copied before any command runs, so handle and readout show the values this frame began with,
    // and a drag's new values appear once the caller passes updated settings.
    const double h = wheel_of(shown, index).hue, s = wheel_of(shown, index).sat;
    const bool hidden = wheel_hidden(scope.state.runtime.library.hidden_grading, photo.value, index);
    const kit::Rect square = kit::Rect::from_center_size(c, {2 * radius, 2 * radius});
    const auto pointer = ctx.input().pointer();
    // The eye sticks out 6 points beyond the square. The 10-point margin keeps it visible while
    // the pointer travels onto it.
    const bool hovered = pointer && square.expand(10).contains(*pointer);

    const kit::Response r = ui.interact(square, kit::Id::of("wheel").with(id), kit::Sense::click_and_drag());
    widgets::announce(ctx, r, fmt::format("{} {}", i18n::tr("Color wheel"), id));
    widgets::register_widget(ctx, "wheel:", id, square);
    // One literal: the key of the translation.
    // Below the wheel, clear of it and of its readout above.
    ui.on_hover_text_beside(r, i18n::tr("Drag to set hue and saturation. Hold Shift to keep the hue, Cmd/Ctrl to keep the saturation, Alt/Option to fine-adjust. Double-click to reset."),  // NOLINT
                            square.expand(10), kit::Ui::Beside::Below);

    kit::Painter& p = ui.painter();
    const DiscMesh disc = disc_mesh(c, radius);
    p.triangles(disc.vertices, disc.colours, disc.indices);
    p.circle_stroke(c, radius, {1, Color32::from_rgb(40, 40, 40)});
    // Drawn after the disc and before the handle, so a hidden wheel is darkened while its handle
    // stays readable.
    if (hidden) p.circle_filled(c, radius, Color32{0, 0, 0, 150});
    if (!compact)
        for (const float f : {0.25f, 0.5f, 0.75f}) dashed_circle(p, c, radius * f, {0.8f, Color32{45, 45, 45, 45}});

    // The grab.
    const kit::Id grab_id = kit::Id::of("wheelGrab").with(id);
    const WheelMods mods = WheelMods::of(ctx.input().modifiers());
    std::optional<Pos2> at;
    if (pointer && std::isfinite(pointer->x) && std::isfinite(pointer->y)) at = pointer;
    // A click without movement counts too, so clicking on the disc also sends values.
    const bool engaged = r.clicked() || r.dragged() || r.drag_started();
    std::optional<WheelGrab> grab;
    if (at && engaged) {
        const WheelGrab* stored = ctx.get_temp<WheelGrab>(grab_id);
        // A grab is reused only while the modifiers stay the same. Pressing Shift in mid-drag
        // makes a new one from the current hue and saturation, so the hue kept is the one reached
        // by then, not the one from the first press.
        if (stored && stored->start_mods == mods && !r.drag_started()) {
            grab = *stored;
        } else {
            const auto origin = ctx.input().press_origin(kit::Button::primary);
            // A drag is recognised only after the pointer has moved, so its start is taken from
            // where the button went down. In the other cases the present position is the start.
            const Pos2 p0 = r.drag_started() && origin ? *origin : *at;
            grab = make_grab(h, s, p0 - c, mods);
            ctx.insert_temp(grab_id, *grab);
        }
    } else {
        // Forgotten as soon as the gesture ends or the pointer is gone, so the next press can't
        // continue from old start values.
        ctx.remove_temp(grab_id);
    }
    if (grab) {
        const Color32 guide{170, 170, 170, 170};
        const double h0 = grab->start_hue * WHEEL_DEG;
        if (mods.keep_hue)
            p.line_segment(c, {static_cast<float>(c.x + radius * std::cos(h0)), static_cast<float>(c.y - radius * std::sin(h0))},
                           {1.5f, guide});
        // The ring marks the saturation held since the grab: 50 on a wheel of radius 40 draws it
        // at 20. Likewise the spoke above marks the held hue.
        if (mods.keep_sat) p.circle_stroke(c, radius * grab->start_sat / 100, {1.5f, guide});
    }

    p.circle_filled(c, 2, kit::WHITE);
    // Hue is the angle and saturation the share of the radius. Hue 90 and saturation 50 on a
    // radius of 40 put the handle 20 points straight above the centre.
    const Pos2 handle{static_cast<float>(c.x + radius * (s / 100) * std::cos(h * WHEEL_DEG)),
                      static_cast<float>(c.y - radius * (s / 100) * std::sin(h * WHEEL_DEG))};
    p.circle_filled(handle, 5, hidden ? Color32::from_rgb(150, 150, 150) : kit::WHITE);
    p.circle_stroke(handle, 5, {1, kit::BLACK});
    const kit::Galley label = kit::Galley::layout(i18n::tr(WHEEL_LABELS[index]), {.size = 12, .family = kit::PROPORTIONAL_FAMILY});
    p.galley(Pos2{c.x, c.y + radius + 12} - label.size() * 0.5f, label, t.text_dim);

    // The gesture.
    const std::string key_hue = fmt::format("grading.{}.hue", id), key_sat = fmt::format("grading.{}.sat", id);
    // Must come before the first develop.set of the drag, so that the change falls inside the
    // interaction carrying this label.
    if (r.drag_started())
        (void)scope.commands.run_for_user("develop.beginInteraction", {{"label", grading_label(WHEEL_LABELS[index])}});
    if (grab && at) {
        // Both values go out in one command, so hue and saturation change together.
        const HueSat v = pointer_hue_sat(*grab, mods, *at - c, radius);
        (void)scope.commands.run_for_user("develop.set", {{"values", {{key_hue, v.hue}, {key_sat, v.sat}}}});
    }
    // Follows the set above, so the last pointer position still belongs to the interaction.
    if (r.drag_stopped() || r.clicked()) (void)scope.commands.run_for_user("develop.endInteraction", json::object());
    // Comes last because the second click has already sent its own position above; run earlier,
    // the zeros would be overwritten by it.
    if (r.clicked() && r.double_clicked())
        (void)scope.commands.run_for_user("develop.set", {{"values", {{key_hue, 0}, {key_sat, 0}}}});

    // Only compact wheels need this readout, as the single view has hue and saturation sliders
    // under its wheel.
    if (compact && (hovered || r.dragged())) {
        const kit::Galley g = kit::Galley::layout(fmt::format("H {}°  S {}", std::lround(h), std::lround(s)), {.size = 11});
        p.galley(Pos2{c.x, c.y - radius - 13} - g.size() * 0.5f, g, t.text_dim);
    }
    // The global wheel has no eye. A hidden wheel keeps its eye without hovering, so the user can
    // see why it is dimmed and switch it back on.
    if (index < 3 && (hidden || hovered)) eye(scope, ui, index, photo, c, radius, hidden);
}

void grading(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, PhotoId photo) {
    flyout(scope, ui, "grading", "Color Grading", icons::Icon::ThreeWay, [&](kit::Ui& ui) {
        const std::string_view view = grading_view(scope.state.grading_mode);
        ui.frame({.margin = kit::Margin{24, 22, 6, 2}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
            f.horizontal([&](kit::Ui& row) {
                row.set_spacing({4, 4});
                struct ViewButton {
                    std::string_view view, hover;
                    icons::Icon icon;
                };
                // The hover texts (icon_button translates them).
                // translated
                static constexpr std::array<std::string_view, 4> HOVERS{"3-Way", "Shadows", "Midtones", "Highlights"};
                static constexpr std::array<ViewButton, 4> BUTTONS{{{"3way", HOVERS[0], icons::Icon::ThreeWay},
                                                                    {"shadows", HOVERS[1], icons::Icon::Shadows},
                                                                    {"midtones", HOVERS[2], icons::Icon::Midtones},
                                                                    {"highlights", HOVERS[3], icons::Icon::Highlights}}};
                for (const ViewButton& b : BUTTONS)
                    if (widgets::icon_button(row, fmt::format("grading-{}", b.view), b.icon, view == b.view, true, b.hover,
                                             28, 28)
                            .clicked())
                        scope.state.grading_mode = std::string(b.view);
                if (widgets::text_button(row, "gradingView-global", "Global", view == "global").clicked())
                    scope.state.grading_mode = "global";
            });
        });
        const float w = ui.available_width();
        if (view == "3way") {
            // Midtones sit on top, with shadows lower left and highlights lower right. The upper
            // label is centred at 122 and the lower readouts at 143, so they don't collide, and
            // the lower labels at 248 still fit in the 276 points.
            const kit::Rect area = ui.allocate_space({w, 276});
            grading_wheel(scope, ui, shown, photo, 1, true, area.center().x, area.min.y + 70, 40);
            grading_wheel(scope, ui, shown, photo, 0, true, area.min.x + 0.28f * w, area.min.y + 196, 40);
            grading_wheel(scope, ui, shown, photo, 2, true, area.min.x + 0.72f * w, area.min.y + 196, 40);
            // Only luminance needs sliders here, since hue and saturation are set on the wheels.
            for (const std::string_view key : {"grading.shadows.lum", "grading.midtones.lum", "grading.highlights.lum"})
                control(scope, ui, shown, key, true);
        } else {
            // A view that matches no id gives the size of the list as index, and grading_wheel
            // then returns without drawing.
            const std::size_t index = static_cast<std::size_t>(std::ranges::find(WHEEL_IDS, view) - WHEEL_IDS.begin());
            const float radius = single_wheel_radius(w);
            // The wheel starts 10 points down, which leaves 30 below it for the label centred 12
            // points under the disc.
            const kit::Rect area = ui.allocate_space({w, 2 * radius + 40});
            grading_wheel(scope, ui, shown, photo, index, false, area.center().x, area.min.y + radius + 10, radius);
            for (const std::string_view part : {"hue", "sat", "lum"})
                control(scope, ui, shown, fmt::format("grading.{}.{}", view, part), true);
        }
        // Blending and balance belong to the grading as a whole, so they follow in both layouts.
        control(scope, ui, shown, "grading.blending", true);
        control(scope, ui, shown, "grading.balance", true);
    });
}

}  // namespace zorva::ui::panels::edit
