// The Versions tab: a photo's versions, the named or the automatic ones, newest first, each
// with a thumbnail rendered from its own settings, its name and its date. A click restores
// it, a double click renames it, resting on it previews it on the canvas, and its menu holds
// the other version commands.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/right/develop_tab_parts.h"
#include "panels/right/parts.h"
#include "panels/variant_thumb.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/render/bridge.h"
#include "zorva/ui/panels/detail/loupe_state.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/right/develop_tabs.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::right {
namespace {

using catalog::model::Version;
using kit::Rect;
using nlohmann::json;

// In points: the thumbnail starts 5 below the row's top and is 48 high, which leaves 5 of the
// row's 58 below it.
constexpr float VERSION_ROW = 58, THUMB_W = 72, THUMB_H = 48;
// The size asked of the render job, larger than the 72 by 48 box the picture is drawn into.
constexpr unsigned THUMB_SIZE = 160;

// Each channel, alpha too, times `f`, rounded and capped.
kit::Color32 faded(kit::Color32 c, float f) {
    // The colour is premultiplied, so alpha must shrink with the other channels: at 0.7 a channel
    // of 200 becomes 140. The cap comes before the cast because a float above 255 does not fit the
    // byte.
    const auto ch = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(std::round(float(v) * f), 255.0f)); };
    return kit::Color32::from_rgba_premultiplied(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

// Only English is shortened, as short_display_time looks for the English " at " between date and
// time.
std::string version_date(std::string_view created) {
    if (i18n::language() != i18n::Locale::English) return i18n::display_time(created);
    return short_display_time(catalog::dates::display_time(created));
}

// Only opens the dialog, with the present name filled in. The change itself is left to the
// "version.rename" command handed over with the index.
void rename_prompt(const ViewScope& scope, std::size_t index, const Version& v) {
    dialogs::prompt(scope.state, std::string(i18n::tr("Rename Version")), std::string(i18n::tr("Version name")), v.name,
                    "version.rename", json{{"index", index}}, "name");
}

void version_menu(const ViewScope& scope, kit::Ui& menu, std::size_t index, const Version& v) {
    // Draws one entry and tells whether it was chosen in this frame, by click or by activation.
    // The menu is closed here, so the callers below only run their command.
    const auto entry = [&](std::string_view key, std::string_view label) {
        const kit::Response r = menu.button(i18n::tr(label));
        widgets::register_widget(menu.ctx(), fmt::format("versionMenu:{}:", key), std::to_string(index), r.rect);
        const bool chosen = r.clicked() || r.activated();
        if (chosen) kit::close_current_menu();
        return chosen;
    };
    if (entry("restore", "Restore")) (void)scope.commands.run_for_user("version.restore", {{"index", index}});
    if (entry("update", "Update with Current Settings")) (void)scope.commands.run_for_user("version.update", {{"index", index}});
    if (entry("rename", "Rename…")) rename_prompt(scope, index, v);
    // The version is named by its name here, while the other commands take its index.
    if (entry("before", "Set as Before"))
        (void)scope.commands.run_for_user("beforeAfter.setBefore", {{"source", "version"}, {"name", v.name}});
    widgets::menu_separator(menu);
    if (entry("delete", "Delete")) (void)scope.commands.run_for_user("version.delete", {{"index", index}});
}

// Draws one row and handles its input. `index` is the place in the photo's whole version list, not
// in the filtered one, and must be in range, as it is used unchecked.
void version_row(const panels::ToolsScope& scope, kit::Ui& ui, const catalog::model::Photo& photo, const theme::Tokens& t,
                 catalog::model::PhotoId id, std::size_t index) {
    kit::Context& ctx = ui.ctx();
    const Version& v = photo.versions[index];
    // Keyed by the version rather than by its place: a newer version coming above leaves this
    // row its press and its open menu (whose Delete would otherwise take the other version).
    const Rect R = ui.allocate_space({ui.available_width(), VERSION_ROW});
    const kit::Response r = ui.interact(R, kit::Id::of("version-row").with(std::uint64_t{index}), kit::Sense::click_only());
    widgets::announce(ctx, r, fmt::format("{} {}", i18n::tr("Version"), index + 1));
    widgets::register_widget(ctx, "version:", std::to_string(index), R);
    // Compares settings, not places in the list, so more than one row can carry the check mark.
    const bool current = v.settings == photo.develop;
    kit::Painter& p = ui.painter();
    if (r.hovered()) p.rect_filled(R, 4, faded(t.control_hover, 0.7f));
    const Rect thumb = Rect::from_min_size({R.min.x + 4, R.min.y + 5}, {THUMB_W, THUMB_H});
    // Painted first, so that the box shows as an empty frame while there is no job or no texture
    // for the version.
    p.rect_filled(thumb, 2, t.sunken);
    if (auto job = engine::RenderJobs{scope.session}.variant(id, *v.settings, THUMB_SIZE))
        if (const render::Tex* tex = scope.bridge.renderer().variant(std::move(*job)))
            p.image(tex->texture, thumb, thumbnail_uv(tex->width, tex->height, thumb));
    // The text stops 24 points before the right edge. The check mark is 14 wide and centred 14
    // from that edge, so it begins at 21 and a long name cannot run into it.
    kit::Painter clipped = p.with_clip_rect(Rect{R.min, {R.max.x - 24, R.max.y}}.intersect(p.clip_rect()));
    const float x = thumb.max.x + 10;
    // Centres a text vertically on `centre_y`, paints it through the narrower clip and registers
    // it as a label. The row's index in the id keeps equal names in different rows apart.
    const auto line = [&](const std::string& text, const kit::TextLayout& font, float centre_y, kit::Color32 colour) {
        const kit::Galley g = kit::Galley::layout(text, font);
        const kit::Pos2 at{x, centre_y - g.size().y / 2};
        clipped.galley(at, g, colour);
        ctx.register_widget({ui.id().with(std::uint64_t{index}).with(text), kit::Role::Label, text, std::nullopt, false, true,
                             std::nullopt, Rect::from_min_size(at, g.size())});
    };
    line(v.name, {.size = 13, .family = theme::SEMIBOLD_FAMILY}, R.min.y + 18, t.text);
    line(version_date(v.created), {.size = 11, .family = theme::PROPORTIONAL}, R.min.y + 38, t.text_weak);
    if (current) {
        icons::paint_with(p, Rect::from_center_size({R.max.x - 14, R.center().y}, {14, 14}), icons::Icon::Check, t.accent);
    } else if (r.hovered()) {
        // Set again in each frame the row is hovered. The current version is left out, since the
        // photo already has its settings.
        scope.loupe.hover_preview_next = HoverPreview{v.settings.handle(), version_caption(v.name)};
    }
    // Tested before the single click: the second click of a pair counts as a click too and would
    // otherwise restore the version instead of opening the prompt.
    if (r.clicked() && r.double_clicked()) {
        rename_prompt(scope, index, v);
    } else if ((r.clicked() || r.activated()) && !current) {
        (void)scope.commands.run_for_user("version.restore", {{"index", index}});
    }
    ui.on_hover_text(r, i18n::tr(current ? "The photo has these settings" : "Click to restore · double-click to rename"));
    ui.context_menu(r, [&](kit::Ui& menu) { version_menu(scope, menu, index, v); });
}

}  // namespace

// Compares the picture's shape with the box's: 160 by 90 is about 1.78 against 1.5 for a box of 72
// by 48. The lower bounds of 1 keep a height of 0 from dividing by zero.
kit::Rect thumbnail_uv(std::uint64_t width, std::uint64_t height, kit::Rect box) {
    const float a = static_cast<float>(width) / static_cast<float>(std::max<std::uint64_t>(height, 1));
    const float b = box.width() / std::max(box.height(), 1.0f);
    return fill_uv(a, b);
}

// Shortens the month to three letters and drops the seconds: "September 5, 2024 at 3:07:09 PM"
// becomes "Sep 5, 2024, 3:07 PM". A text without " at ", or without a space in its time, gives the
// date alone.
std::string short_display_time(std::string_view display) {
    const auto at = display.find(" at ");
    const std::string_view date = display.substr(0, at);
    std::string short_date(date);
    // The first word is cut to three letters at most, so "May" stays whole, and the rest follows
    // with its space.
    if (const auto space = date.find(' '); space != std::string_view::npos)
        short_date = std::string(date.substr(0, std::min<std::size_t>(space, 3))) + std::string(date.substr(space));
    if (at == std::string_view::npos) return short_date;
    const std::string_view time = display.substr(at + 4);
    const auto space = time.rfind(' ');
    if (space == std::string_view::npos) return short_date;
    std::string_view clock = time.substr(0, space);
    // Cuts at the last colon, so the clock must come with seconds: "3:07:09" gives "3:07".
    if (const auto colon = clock.rfind(':'); colon != std::string_view::npos) clock = clock.substr(0, colon);
    return fmt::format("{}, {} {}", short_date, clock, time.substr(space + 1));
}

void versions(const panels::ToolsScope& scope, kit::Ui& ui, const catalog::model::Photo& photo, const theme::Tokens& t,
              catalog::model::PhotoId id) {
    kit::Context& ctx = ui.ctx();
    if (widgets::text_button(ui, "versionCreate", "Create Version", false).clicked())
        (void)scope.commands.run_for_user("version.create", json::object());
    ui.add_space(8);
    // Counts the versions not marked automatic; the automatic ones are the remainder.
    const auto named = static_cast<std::size_t>(std::ranges::count(photo.versions, false, &Version::automatic));
    const std::string named_label = named_versions(named), auto_label = auto_versions(photo.versions.size() - named);
    const std::array<widgets::SegmentedOption, 2> options{{{named_label, "named"}, {auto_label, "auto"}}};
    // The chosen side lives in the context's temporary store, not in the photo, so it stays the
    // same from photo to photo. With nothing stored, the named versions are shown.
    const kit::Id filter = kit::Id::of("versions-tab");
    const bool* stored = ctx.get_temp<bool>(filter);
    if (const auto picked = widgets::segmented(ui, "versionsTab", options, stored && *stored ? 1 : 0, 2))
        ctx.insert_temp(filter, *picked == 1);
    // Read again after the control, so that a pick made in this frame already decides the rows
    // below.
    const bool automatic = ctx.get_temp<bool>(filter) && *ctx.get_temp<bool>(filter);
    ui.add_space(6);
    bool any = false;
    // Runs from the last version to the first, and not at all for an empty list. `i` counts hidden
    // versions too: with three versions it is 2, 1, 0, the index the commands expect.
    for (std::size_t i = photo.versions.size(); i-- > 0;) {
        if (photo.versions[i].automatic != automatic) continue;
        any = true;
        version_row(scope, ui, photo, t, id, i);
    }
    if (!any) ui.label(i18n::tr(automatic ? "No automatic versions." : "No versions yet. Create one to keep this look."), t.text_weak);
}

}  // namespace zorva::ui::panels::right
