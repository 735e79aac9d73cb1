// The presets panel's frame: the header with Create and More, the Amount slider of the last
// application, the groups with their rows (only those near the view laid out), and the hover
// preview that survives gaps and headers.

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "panels/presets/parts.h"
#include "panels/text.h"
#include "panels/variant_thumb.h"
#include "zorva/develop/control_keys.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/panels/presets/presets.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/texts/choosers.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::presets {

// Rows write their preview through this member into the loupe's panel state, although the scope
// itself is passed as const.
PresetsScope::PresetsScope(ZorvaApp& app)
    : ViewScope(app), hover_preview(app.panel_state().loupe.hover_preview_next) {}
namespace {

using nlohmann::json;

// The groups of one generation of the preset list. They are shared, so a frame that holds them
// keeps them alive when the cache entry is replaced.
struct GroupCache {
    std::uint64_t generation = 0;
    std::shared_ptr<const std::vector<Group>> groups;
};

// The preset is copied, not referenced, so the preview can be built again in a later frame without
// looking into the list. The photo ties it to the one it was hovered for.
struct LastPresetHover {
    PhotoId photo;
    Preset preset;
    std::string caption;
};

kit::Id amount_id() { return kit::Id::of("preset-amount"); }
kit::Id grouped_id() { return kit::Id::of("presets-grouped"); }
kit::Id preset_hover_id() { return kit::Id::of("last-preset-hover"); }

// The Amount slider's row: the numbers of "profile.amount" under its own key and label.
widgets::ControlSpec amount_spec() {
    // A copy, so the changes below leave the looked-up control as it is. The lookup isn't checked:
    // "profile.amount" has to exist.
    widgets::ControlSpec spec = *develop::controls::find("profile.amount");
    spec.id = "presetAmount";
    spec.label = "Amount";
    return spec;
}

void header(PanelFrame& f, kit::Ui& ui) {
    const kit::Rect row = ui.allocate_space({ui.available_width(), 46});
    text_centred_at(ui.painter(), kit::Galley::layout(i18n::tr("Presets"), {.size = 15, .family = theme::SEMIBOLD_FAMILY}),
                row.min.x + 24, row.center().y + 2, f.t.text);
    // 68 wide and 28 high, enough for two buttons of 28 with the gap of 8 between them.
    const kit::Rect buttons{{row.max.x - 80, row.min.y + 9}, {row.max.x - 12, row.min.y + 37}};
    ui.child_at(buttons, kit::Direction::LeftToRight, [&](kit::Ui& at) {
        at.set_spacing({8, 0});
        if (widgets::icon_button(at, "presetCreate", icons::Icon::Plus, false, f.active.has_value(), "Create Preset…",
                                 28, 28)
                .clicked())
            f.scope.state.dialog = state::Dialog::create_preset();
        const kit::Response more =
            widgets::icon_button(at, "presetMore", icons::Icon::More, false, true, "More preset options", 28, 28);
        // The popup's id derives from the button's, and toggling and drawing must use the same
        // one.
        const kit::Id popup = more.id.with("presetMoreMenu");
        if (more.clicked()) kit::Ui::toggle_popup(at.ctx(), popup);
        at.popup_below(popup, more, [&](kit::Ui& menu) { more_menu(f, menu); });
    });
}

// Runs before the groups are drawn, because it sets `applied`, by which a row knows to paint
// itself as selected.
void amount_slider(PanelFrame& f, kit::Ui& ui) {
    kit::Context& ctx = ui.ctx();
    const AppliedPreset* record = ctx.get_temp<AppliedPreset>(amount_id());
    if (!record) return;
    // A record that no longer matches the session is removed, not just hidden, so the slider stays
    // away until a preset is applied again.
    if (!record->is_current(f.scope.session)) {
        ctx.remove_temp(amount_id());
        return;
    }
    f.applied = record->id;
    // Copied before the slider runs: `record` points into the context's temporary storage, where
    // reapply replaces or removes the entry.
    const AppliedPreset kept = *record;
    const widgets::SliderOut out = widgets::slider(ui, amount_spec(), true, std::nullopt, kept.amount);
    if (out.changed) reapply(f.scope, ctx, kept.id, *out.changed);
    widgets::divider(ui);
}

// The height does double duty, since 54 also tells the row to leave room for a thumbnail. The
// order matters too: the preview settings are made first, then drawn as a thumbnail, and only then
// moved into the hover preview.
void row(PanelFrame& f, kit::Ui& ui, const Preset& p, float height) {
    kit::Context& ctx = ui.ctx();
    const auto [r, response] = ui.allocate_at_least_width(height, kit::Sense::click_only());
    const std::string_view name = display_name(p);
    widgets::announce(ctx, response, name);
    widgets::register_widget(ctx, "preset:", p.id, r);
    kit::Painter& painter = ui.painter();
    if (f.applied == p.id) painter.rect_filled(r, 0, f.t.selected);
    else if (response.hovered()) painter.rect_filled(r, 0, theme::scaled(f.t.control_hover, 0.7f));

    std::optional<DevelopSettings> preview;
    // Applying a preset costs work per row, so without thumbnails only the hovered row does it. If
    // there is no source or the apply fails, `preview` stays empty and the row shows its name
    // alone.
    if ((f.thumbs || response.hovered()) && f.source) {
        if (auto applied = p.apply(*f.source, 1.0)) preview = std::move(*applied);
    }
    float name_x = r.min.x + 40;
    // The exact comparison holds because group() passes the literal 54. The thumbnail is 66 by 44
    // with 5 free above and below, and the name then starts 10 to its right.
    if (height == 54 && preview && f.active) {
        const kit::Rect thumb{{r.min.x + 36, r.min.y + 5}, {r.min.x + 102, r.min.y + 49}};
        painter.rect_filled(thumb, 2, f.t.panel_dark);
        variant_thumbnail(f.scope, painter, *f.active, *preview, THUMB_SIZE, thumb);
        name_x = r.min.x + 112;
    }
    // The name stops 40 short of the right edge, which keeps it clear of the star, drawn from 28
    // to 12 before that edge.
    text_centred_at(painter, widgets::one_line(name, {.size = 13}, r.max.x - 40 - name_x), name_x, r.center().y,
                f.t.text_dim);
    if (p.favorite)
        icons::paint_with(painter, kit::Rect::from_center_size({r.max.x - 20, r.center().y}, {16, 16}),
                          icons::Icon::StarFilled, f.t.star);
    if (response.hovered() && preview) {
        std::string caption = i18n::preset_caption(name);
        // Remembered for the frames in which the pointer is over the list but on no row. It must
        // come before the next line, which moves the caption away.
        if (f.active) ctx.insert_temp(preset_hover_id(), LastPresetHover{*f.active, p, caption});
        f.scope.hover_preview = HoverPreview::of(std::move(*preview), std::move(caption));
        f.hover_set = true;
    }
    // The record is made only once the command has succeeded, because it reads the commit count
    // and selection as the application left them. The amount 100 is both sent and recorded, so the
    // slider starts there.
    if (response.clicked() && f.scope.commands.run_for_user("preset.apply", {{"id", p.id}, {"amount", 100}})) {
        ctx.insert_temp(amount_id(), AppliedPreset::make(f.scope.session, p.id, 100));
        ctx.remove_temp(preset_hover_id());
        f.scope.commands.toast_for(i18n::preset_caption(name), toast::SHORT_SECONDS);
    }
    ui.context_menu(response, [&](kit::Ui& menu) { row_menu(f, menu, p); });
}

void group(PanelFrame& f, kit::Ui& ui, const Group& g) {
    kit::Context& ctx = ui.ctx();
    // Keyed by the untranslated name, so a group keeps its open state when the language changes.
    const kit::Id state = kit::Id::of("preset-group").with(g.name);
    const bool* stored = ctx.get_temp<bool>(state);
    // A group nobody has clicked has nothing stored and counts as open.
    const bool open = !stored || *stored;
    const auto [r, response] = ui.allocate_at_least_width(32, kit::Sense::click_only());
    widgets::register_widget(ctx, "presetGroup:", g.name, r);
    widgets::announce(ctx, response, g.name);
    icons::paint_with(ui.painter(), kit::Rect::from_center_size({r.min.x + 22, r.center().y}, {16, 16}),
                      open ? icons::Icon::ChevronDown : icons::Icon::ChevronRight, f.t.text_dim);
    text_centred_at(ui.painter(), kit::Galley::layout(group_title(g), {.size = 13, .family = theme::SEMIBOLD_FAMILY}),
                r.min.x + 36, r.center().y, f.t.text_dim);
    // `open` was read above, so the click shows its effect in the next frame.
    if (response.clicked()) ctx.insert_temp(state, !open);
    ui.context_menu(response, [&](kit::Ui& menu) {
        if (menu.selectable(false, i18n::tr("Export Group…")).clicked()) {
            (void)f.scope.commands.run_for_user("file.exportPresets", {{"group", g.name}});
            ImGui::CloseCurrentPopup();
        }
    });
    if (!open) return;
    const auto& list = f.scope.session.library.presets.presets;
    const float height = f.thumbs ? 54.0f : 26.0f;
    const kit::Rect clip = ui.painter().clip_rect();
    // Every row has the same height, which lets the range be computed without laying rows out. It
    // has to be taken before the blank below moves the cursor.
    const auto [first, last] = rows_near_view(clip.min.y, clip.max.y, ui.cursor().y, height, g.indexes.size());
    // Blanks replace the rows left out, so the list keeps its full length and the scroll position
    // holds. With 100 rows of 26 and the range 2 to 13, that is 52 above, 286 of rows and 2262
    // below, 2600 in all. This relies on the zero vertical spacing that show() sets.
    if (first > 0) ui.allocate_space({ui.available_width(), height * static_cast<float>(first)});
    // The indexes come from the cached groups while the list is read live, so an index past its
    // end is skipped.
    for (std::size_t k = first; k < last; ++k)
        if (g.indexes[k] < list.size()) row(f, ui, list[g.indexes[k]], height);
    if (last < g.indexes.size())
        ui.allocate_space({ui.available_width(), height * static_cast<float>(g.indexes.size() - last)});
}

// Regrouping and sorting happen only when the list's generation changes or nothing is cached yet;
// a change to the list that left the generation alone would not be seen.
std::shared_ptr<const std::vector<Group>> groups_of(kit::Context& ctx, const engine::presets::PresetList& list) {
    if (const GroupCache* c = ctx.get_temp<GroupCache>(grouped_id()); c && c->generation == list.generation)
        return c->groups;
    auto groups = std::make_shared<const std::vector<Group>>(grouped(list.presets));
    ctx.insert_temp(grouped_id(), GroupCache{list.generation, groups});
    return groups;
}

}  // namespace

void reapply(const ViewScope& view, kit::Context& ctx, const std::string& id, double amount) {
    // Undoing first makes the new amount replace the old one; applying on top would stack a second
    // step. If the undo fails, nothing has been changed and the record is left as it is.
    if (!view.commands.run_for_user("edit.undo", json::object())) return;
    if (view.commands.run_for_user("preset.apply", {{"id", id}, {"amount", amount}})) {
        // The undo and the new application are edits as well, so the old record is replaced by one
        // made from the present state. `id` must not refer into the stored record, which this
        // overwrites.
        ctx.insert_temp(amount_id(), AppliedPreset::make(view.session, id, amount));
        return;
    }
    (void)view.commands.run_for_user("edit.redo", json::object());
    ctx.remove_temp(amount_id());
}

void show(const PresetsScope& scope, kit::Ui& ui) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    // The frame keeps references to `scope` and `t`, so both must outlive it.
    PanelFrame f{scope, t};
    f.active = scope.session.active();
    f.thumbs = scope.state.preset_thumbs && f.active;
    // Declared out here to own the document for the whole frame, as `source` is only a raw pointer
    // into it. Without a photo or a readable document it stays null and rows make no previews.
    std::shared_ptr<const DevelopSettings> held;
    if (f.active)
        if (auto own = engine::DevelopReads{scope.session}.develop_of(*f.active)) held = own->handle();
    if (held) f.source = held.get();
    f.groups = groups_of(ctx, scope.session.library.presets);

    ui.frame({.margin = kit::Margin{}, .rounding = 0, .fill = t.panel, .stroke = {1, t.divider}}, [&](kit::Ui& inner) {
        inner.set_spacing({inner.spacing().x, 0});
        inner.allocate_space({inner.available_width(), 0});
        header(f, inner);
        widgets::divider(inner);
        amount_slider(f, inner);
        kit::Rect visible;
        inner.scroll_area("presets-scroll", inner.available_size().y, [&](kit::Ui& list) {
            list.set_spacing({list.spacing().x, 0});
            // The list's visible part, read inside the scroll area and used after it, so that a
            // pointer over the header or slider doesn't count as being over the list.
            visible = list.painter().clip_rect();
            for (const Group& g : *f.groups) group(f, list, g);
            list.allocate_space({list.available_width(), 30});
        });
        // The frame reaches the panel's bottom however short the list.
        inner.allocate_space({inner.available_width(), std::max(inner.available_size().y - 1, 0.0f)});
        const std::optional<kit::Pos2> pointer = ctx.input().pointer();
        // Once the pointer has left the list the remembered hover is dropped, so coming back over
        // a heading doesn't revive an old preview.
        if (!pointer || !visible.contains(*pointer)) {
            ctx.remove_temp(preset_hover_id());
        } else if (!f.hover_set && f.active && f.source) {
            // The pointer is in the list but no row set a preview, as over a group's heading. The
            // last preset is applied afresh to the present document, and only if the same photo is
            // still active.
            const LastPresetHover* last = ctx.get_temp<LastPresetHover>(preset_hover_id());
            if (last && last->photo == *f.active) {
                if (auto doc = last->preset.apply(*f.source, 1.0))
                    scope.hover_preview = HoverPreview::of(std::move(*doc), last->caption);
            }
        }
    });
}

}  // namespace zorva::ui::panels::presets
