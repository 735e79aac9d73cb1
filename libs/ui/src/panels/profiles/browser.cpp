// The profile browser: header, the current profile with its amount, then the groups of
// profile cells. Each cell is a variant render of the photo with that profile; the render
// bridge keeps them by job key, so unchanged settings cost no new renders.

#include <algorithm>
#include <functional>
#include <map>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/text.h"
#include "panels/variant_thumb.h"
#include "zorva/engine/cmd/develop/lut_profiles.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/profiles/profiles.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/texts/choosers.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/engine/develop/profiles.h"

namespace zorva::ui::panels::profiles {
namespace {

using nlohmann::json;

// Views on strings owned elsewhere, such as the favourites' ids, so an entry must not outlive
// them. browser_groups builds the entries anew for each call of show, group_block lays them out
// and cell draws them in that same call. What has to last into later frames is copied: LastHover
// and ThumbKeys hold profile ids as strings of their own.
struct Entry {
    std::string_view id, name, group;
};

struct BrowserGroup {
    std::string_view label;
    std::string_view key;  // "fav" for the favourites, else empty
    bool imported = false;
    std::vector<Entry> entries;
};

// What the frame's cells leave for the hover fallback.
struct LastHover {
    PhotoId photo;
    std::string profile;
};

// The thumbnails' job keys by profile id while the photo's record and the LUT tables stay the
// ones held here (held, so that a new record can never take an old one's place): a frame
// then finds each ready thumbnail without building its settings and job again.
struct ThumbKeys {
    catalog::PhotoPtr record;
    pipeline::lut::SharedLutSet luts;
    // The transparent comparator lets cell_thumbnail look a key up by string_view without building
    // a string for each cell.
    std::map<std::string, std::uint64_t, std::less<>> keys;
};

// Groups come in display order: favourites, the built-in groups as profile_groups lists them, then
// the imported LUT groups by name. A favourite appears both here and in its own group. A favourite
// id that info does not know is skipped, and with none left the favourites group is left out.
std::vector<BrowserGroup> browser_groups(const engine::Session& session) {
    std::vector<BrowserGroup> out;
    BrowserGroup fav{"Favorites", "fav", false, {}};
    for (const std::string& id : session.library.profile_favorites)
        if (const auto info = engine::Profiles{session}.info(id)) fav.entries.push_back({id, info->first, info->second});
    if (!fav.entries.empty()) out.push_back(std::move(fav));
    for (const std::string_view group : engine::presets::profile_groups()) {
        BrowserGroup g{group, {}, false, {}};
        for (const auto& look : engine::presets::BUILTIN_PROFILES)
            if (look.group == group) g.entries.push_back({look.id, look.name, look.group});
        out.push_back(std::move(g));
    }
    const auto& luts = session.library.prefs.lut_profiles;
    std::vector<std::string_view> names;
    for (const auto& lut : luts) names.push_back(lut.group);
    // Sorting has to come first because unique only drops neighbours: groups B, A, B become A, B,
    // B and then A, B.
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string_view name : names) {
        BrowserGroup g{name, {}, true, {}};
        for (const auto& lut : luts)
            if (lut.group == name) g.entries.push_back({lut.id, lut.name, lut.group});
        out.push_back(std::move(g));
    }
    return out;
}

// The "imported" or "look" part keeps apart an imported group and a built-in one with the same
// label, so that folding one leaves the other as it was.
kit::Id group_state_id(const BrowserGroup& g) {
    return kit::Id::of("profile-group").with(g.imported ? "imported" : "look").with(g.label);
}
// One slot for the whole browser: cell fills or clears it, and show reads it once the cells are
// done.
kit::Id last_hover_id() { return kit::Id::of("last-profile-hover"); }

// Where the primary click of this frame happened: its release's position.
std::optional<kit::Pos2> click_position(const kit::Context& ctx) {
    // Later events overwrite earlier ones, so the last primary release of the frame counts;
    // without a release the result is empty.
    std::optional<kit::Pos2> at;
    for (const auto& e : ctx.input().pointer_events())
        if (e.button == kit::Button::primary && !e.pressed) at = e.pos;
    return at;
}

// Lives for one call of show and mostly refers to that call's locals, so it must not be kept.
// hover_set tells show, after the cells, that one of them has already set this frame's preview.
struct Frame {
    const panels::ToolsScope& scope;
    PhotoId photo;
    const DevelopSettings& doc;
    const theme::Tokens& t;
    ThumbKeys& thumbs;
    bool hover_set = false;
};

// The cell's thumbnail: the ready texture of its known key, else its job asked for.
void cell_thumbnail(Frame& f, kit::Painter& painter, std::string_view id,
                    const std::function<const DevelopSettings&()>& settings, kit::Rect thumb) {
    const render::Tex* tex = nullptr;
    // A known key does not mean a ready texture: when variant_ready has none, the code goes on to
    // build the job again.
    if (const auto it = f.thumbs.keys.find(id); it != f.thumbs.keys.end()) tex = f.scope.bridge.renderer().variant_ready(it->second);
    if (!tex) {
        // This is where settings() is called for the thumbnail, so a cell with a ready texture
        // skips that copy. Without a job the dark rectangle painted by cell remains.
        auto job = engine::RenderJobs{f.scope.session}.variant(f.photo, settings(), THUMB_SIZE);
        if (!job) return;
        // The key must be read before the job is moved into the renderer below. It is stored even
        // when no texture comes back yet, so that later frames can ask by key.
        f.thumbs.keys.insert_or_assign(std::string(id), job->key);
        tex = f.scope.bridge.renderer().variant(std::move(*job));
    }
    if (tex) draw_filling(painter, *tex, thumb);
}

void cell(Frame& f, kit::Ui& ui, const BrowserGroup& group, const Entry& e, kit::Rect thumb, float c) {
    kit::Context& ctx = ui.ctx();
    kit::Painter& painter = ui.painter();
    // A favourite is drawn twice in one frame, so its two cells need different ids:
    // profileCell:fav:x in the favourites and profileCell:x in its own group.
    const std::string name = group.key.empty() ? fmt::format("profileCell:{}", e.id)
                                               : fmt::format("profileCell:{}:{}", group.key, e.id);
    // The clickable area reaches 24 below the picture to take in the label, which is centred 12
    // below it.
    const kit::Rect sense{thumb.min, {thumb.max.x, thumb.max.y + 24}};
    const kit::Response r = ui.interact(sense, kit::Id::of(name), kit::Sense::click_only());
    widgets::register_widget(ctx, name, sense);
    const std::string_view shown = i18n::profile_label(e.id, e.name);
    widgets::announce(ctx, r, e.name);
    const bool current = e.id == f.doc.profile.id;

    painter.rect_filled(thumb, 3, f.t.panel_dark);
    // Built only when a job or the hover preview needs them.
    std::optional<DevelopSettings> built;
    // Copies the document at most once per cell. The returned reference points into built, so it
    // holds only while this call of cell runs.
    const auto settings = [&]() -> const DevelopSettings& {
        if (!built) built = with_profile_id(f.doc, e.id);
        return *built;
    };
    cell_thumbnail(f, painter, e.id, settings, thumb);
    kit::Color32 label_colour = f.t.text_dim;
    // The current profile's outline wins over the hover outline, so a hovered current cell looks
    // the same as an unhovered one.
    if (current) {
        painter.rect_stroke(thumb.expand(1), 4, {2, f.t.text_strong});
        label_colour = f.t.text;
    } else if (r.hovered()) {
        painter.rect_stroke(thumb, 3, {1, f.t.text_weak});
    }
    const kit::Galley label = widgets::one_line(shown, {.size = 12}, c - 2);
    text_centred_at(painter, label, thumb.min.x + 2, thumb.max.y + 12, label_colour);

    const auto& favs = f.scope.session.library.profile_favorites;
    const bool favorite = std::ranges::find(favs, e.id) != favs.end();
    const kit::Rect star = star_square(thumb.min, c);
    const std::optional<kit::Pos2> pointer = ctx.input().pointer();
    // Over the star the cell still counts as hovered, but a click there means the favourite, not
    // the profile, so no new preview is started from it.
    const bool star_hovered = r.hovered() && pointer && on_star(star, *pointer);
    if (favorite || r.hovered()) {
        painter.circle_filled(star.center(), 10, {0, 0, 0, 110});
        // A 12 by 12 icon centred in the 20 by 20 star square; the numbers must follow
        // star_square, or the picture and its hit area drift apart.
        const kit::Rect icon{{thumb.min.x + c - 19, thumb.min.y + 7}, {thumb.min.x + c - 7, thumb.min.y + 19}};
        icons::paint_with(painter, icon, favorite ? icons::Icon::StarFilled : icons::Icon::Star,
                          favorite || star_hovered ? f.t.star : kit::Color32{255, 255, 255, 255});
    }
    widgets::register_widget(ctx, fmt::format("profileStar:{}{}", group.key == "fav" ? "fav:" : "", e.id), star);

    // Three cases: another profile's picture or label sets the preview and remembers it; the
    // current profile clears the memory, so the fallback in show cannot bring an older preview
    // back; another profile's star does neither, which lets that fallback keep the last preview.
    if (r.hovered() && !star_hovered && !current) {
        f.scope.loupe.hover_preview_next = HoverPreview::of(settings(), i18n::profile_caption(shown));
        f.hover_set = true;
        ctx.insert_temp(last_hover_id(), LastHover{f.photo, std::string(e.id)});
    } else if (r.hovered() && current) {
        ctx.remove_temp(last_hover_id());
    }
    if (r.hovered()) {
        // Built-in group names go through translation; an imported group's name is shown as
        // stored. group_block does the same for its title.
        const std::string_view group_name = engine::presets::profile(e.id) ? i18n::tr(e.group) : e.group;
        ui.on_hover_text(r, fmt::format("{} ({})", shown, group_name));
    }
    // Only a profile missing from the built-in table gets the delete menu.
    if (!engine::presets::profile(e.id)) {
        ui.context_menu(r, [&](kit::Ui& menu) {
            const kit::Response del = menu.selectable(false, i18n::tr("Delete Imported Profile…"));
            widgets::register_widget(menu.ctx(), "profileMenu:deleteImported", del.rect);
            if (del.clicked()) {
                (void)f.scope.commands.run_for_user("dialog.deletePreset", {{"kind", "profile"}, {"id", e.id}});
                ImGui::CloseCurrentPopup();
            }
        });
    }
    if (r.clicked()) {
        // The release position decides, since the pointer may have moved on or left by the end of
        // the frame. The pointer and then the thumbnail's centre stand in when there is no
        // release.
        const kit::Pos2 at = click_position(ctx).value_or(pointer.value_or(thumb.center()));
        if (on_star(star, at)) {
            (void)f.scope.commands.run_for_user("profile.favorite", {{"id", e.id}});
        } else if (!current) {
            (void)f.scope.commands.run_for_user("develop.profile", {{"id", e.id}, {"amount", 100}});
            // The profile just chosen must not come back as a hover preview through the fallback.
            // The amount of 100 in the command matches what with_profile_id used for the preview.
            ctx.remove_temp(last_hover_id());
        }
    }
}

void group_block(Frame& f, kit::Ui& ui, const BrowserGroup& g) {
    kit::Context& ctx = ui.ctx();
    const kit::Id state = group_state_id(g);
    // A group with no stored state counts as open, so the slot is written only once its header has
    // been clicked.
    const bool* stored = ctx.get_temp<bool>(state);
    const bool open = !stored || *stored;
    const auto [row, response] = ui.allocate_at_least_width(32, kit::Sense::click_only());
    widgets::register_widget(ctx, g.imported ? fmt::format("profileGroup:lut:{}", g.label)
                                             : fmt::format("profileGroup:{}", g.label),
                             row);
    widgets::announce(ctx, response, g.label);
    kit::Painter& painter = ui.painter();
    const float mid = row.center().y;
    icons::paint_with(painter, kit::Rect::from_center_size({row.min.x + 22, mid}, {16, 16}),
                      open ? icons::Icon::ChevronDown : icons::Icon::ChevronRight, f.t.text_dim);
    const std::string_view title = g.imported ? g.label : i18n::tr(g.label);
    text_centred_at(painter, kit::Galley::layout(title, {.size = 13, .family = theme::SEMIBOLD_FAMILY}), row.min.x + 36, mid,
            f.t.text_dim);
    const kit::Galley count = kit::Galley::layout(fmt::format("{}", g.entries.size()), {.size = 12});
    text_centred_at(painter, count, row.max.x - 22 - count.size().x, mid, f.t.text_weak);
    // open was read above, so this frame still draws the old state and the click shows from the
    // next frame on.
    if (response.clicked()) ctx.insert_temp(state, !open);
    // A closed group stops here: its cells are not drawn and ask for no thumbnails.
    if (!open) return;
    const CellGeometry geo = cell_geometry(ui.available_width());
    // Two cells to a band. Five entries give bands starting at 0, 2 and 4, and the min keeps the
    // last band to its single cell.
    for (std::size_t i = 0; i < g.entries.size(); i += 2) {
        const kit::Rect band = ui.allocate_space({ui.available_width(), geo.row_height});
        for (std::size_t k = i; k < std::min(i + 2, g.entries.size()); ++k) {
            const float x = band.min.x + (k == i ? geo.first_x : geo.second_x);
            cell(f, ui, g, g.entries[k], {{x, band.min.y}, {x + geo.width, band.min.y + geo.thumb_height}}, geo.width);
        }
    }
    ui.add_space(6);
}

}  // namespace

// Works on its own copy. The amount is reset only when the profile changes: with A at 60, asking
// for A keeps 60 and asking for B gives B at 100. The thumbnails and the hover preview both go
// through here, so they agree.
DevelopSettings with_profile_id(DevelopSettings doc, std::string_view id) {
    if (doc.profile.id != id) {
        doc.profile.id = std::string(id);
        doc.profile.amount = 100;
    }
    return doc;
}

// Two columns with 22 at each side and 8 between. A width of 300 gives cells of 124, a thumbnail
// height of 93, rows of 123 and a second column at 154, ending at 278. Below a width of 132 the
// cells stay at 40 and the pair no longer fits.
CellGeometry cell_geometry(float width) {
    CellGeometry g;
    g.width = std::max((width - 44 - 8) / 2, 40.0f);
    g.thumb_height = std::round(0.75f * g.width);
    g.row_height = g.thumb_height + 30;
    g.first_x = 22;
    g.second_x = 22 + g.width + 8;
    return g;
}

// A 20 by 20 square, 3 in from the top right corner. A cell of width 124 at (10, 50) has its star
// from (111, 53) to (131, 73).
kit::Rect star_square(kit::Pos2 top_left, float cell_width) {
    return {{top_left.x + cell_width - 23, top_left.y + 3}, {top_left.x + cell_width - 3, top_left.y + 23}};
}

// All four edges count as inside.
bool on_star(kit::Rect star, kit::Pos2 p) {
    return p.x >= star.min.x && p.x <= star.max.x && p.y >= star.min.y && p.y <= star.max.y;
}

void show(const panels::ToolsScope& scope, kit::Ui& ui, PhotoId photo) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    // Holding the handle keeps doc, and the references to it in Frame, valid for the whole call,
    // even while cells run commands. A photo without settings of its own is shown with default
    // ones.
    std::shared_ptr<const DevelopSettings> held;
    if (auto own = engine::DevelopReads{scope.session}.develop_of(photo)) held = own->handle();
    if (!held) held = std::make_shared<const DevelopSettings>();
    const DevelopSettings& doc = *held;
    // Only the visible part of the panel, so a pointer over content scrolled out of view counts as
    // outside in the test at the end.
    const kit::Rect area = ui.max_rect().intersect(ui.painter().clip_rect());
    // Rows meet without spacing: their heights are the layout.
    ui.set_spacing({ui.spacing().x, 0});

    {
        const kit::Rect row = ui.allocate_space({ui.available_width(), 46});
        ui.child_at({{row.min.x + 12, row.min.y + 9}, {row.min.x + 40, row.min.y + 37}}, kit::Direction::LeftToRight,
                    [&](kit::Ui& at) {
                        if (widgets::icon_button(at, "profilesBack", icons::Icon::ChevronLeft, false, true,
                                                 "Back to Edit", 28, 28)
                                .clicked())
                            scope.state.right = state::RightPanel::Edit;
                    });
        text_centred_at(ui.painter(), kit::Galley::layout(i18n::tr("Profiles"), {.size = 15, .family = theme::SEMIBOLD_FAMILY}),
                row.min.x + 46, row.center().y + 2, t.text);
    }
    widgets::divider(ui);
    {
        const kit::Rect row = ui.allocate_space({ui.available_width(), 34});
        text_centred_at(ui.painter(), kit::Galley::layout(i18n::tr("Profile"), {.size = 13}), row.min.x + 24, row.center().y,
                t.text_weak);
        const auto info = engine::Profiles{scope.session}.info(doc.profile.id);
        // An id that info does not know is shown as "Color".
        const std::string_view name = info ? i18n::profile_label(doc.profile.id, info->first) : "Color";
        text_centred_at(ui.painter(), widgets::one_line(name, {.size = 14}, row.width() - 108), row.min.x + 84, row.center().y,
                t.text_dim);
    }
    // The default profile has no amount to set, so its slider is left out.
    if (doc.profile.id != develop::settings::DEFAULT_PROFILE_ID) {
        edit::control(scope, ui, doc, "profile.amount", true);
        ui.add_space(6);
    }
    widgets::divider(ui);

    ThumbKeys& thumbs = ctx.get_temp_mut_or(kit::Id::of("profile-thumb-keys"), ThumbKeys{});
    catalog::PhotoPtr record = scope.session.library.catalog.photo(photo);
    // Compares the pointers, not the contents. Either one changing drops all keys at once, since
    // each key stands for a render of this record's settings with these tables.
    if (thumbs.record != record || thumbs.luts != scope.session.library.luts)
        thumbs = ThumbKeys{std::move(record), scope.session.library.luts, {}};
    Frame f{scope, photo, doc, t, thumbs};
    for (const BrowserGroup& g : browser_groups(scope.session)) group_block(f, ui, g);
    ui.add_space(30);

    // The preview stays while the pointer crosses gaps, headers and stars, and ends outside.
    const std::optional<kit::Pos2> pointer = ctx.input().pointer();
    if (!pointer || !area.contains(*pointer)) {
        ctx.remove_temp(last_hover_id());
    } else if (!f.hover_set) {
        // Reached when the pointer is inside but no cell set a preview. The photo must match, so
        // that a hover on one photo is not carried over to the next, and a profile that no longer
        // has info gives no preview.
        if (const LastHover* last = ctx.get_temp<LastHover>(last_hover_id()); last && last->photo == photo) {
            if (const auto info = engine::Profiles{scope.session}.info(last->profile)) {
                scope.loupe.hover_preview_next =
                    HoverPreview::of(with_profile_id(doc, last->profile),
                                     i18n::profile_caption(i18n::profile_label(last->profile, info->first)));
            }
        }
    }
}

}  // namespace zorva::ui::panels::profiles
