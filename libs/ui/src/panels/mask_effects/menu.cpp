// The mask-effect menu: the search field, the favourites and the groups' rows with the arrow
// keys and Enter, the hovered preset previewed on the photo, and the entries under the rows.
// Applying a preset goes through `apply`, which also takes over the preset's brush values.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/develop/document.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/app/services.h"
#include "zorva/ui/panels/detail/loupe_state.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/detail/mask_effects.h"
#include "zorva/ui/panels/mask_effects/menu.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::mask_effects {
namespace {

namespace ds = develop::settings;
namespace fx = engine::cmd::mask_effects;
using kit::Rect;
using nlohmann::json;

// Limits for the width that menu takes from its host: an available 200 becomes 260, and 500
// becomes 320.
constexpr float MIN_WIDTH = 260, MAX_WIDTH = 320;
// draw_rows also uses this height to work out how many rows lie above the view, so a row that
// takes a different height would break that count.
constexpr float ROW_HEIGHT = 22;
constexpr float ROWS_HEIGHT = 420;

// The hovered preset's document, kept while the photo's document, the mask and the library's
// presets stay.
struct PreviewKept {
    // Compared by pointer, not by content. Holding the pointer here also keeps the document alive,
    // so its address can't be reused by a newer document and mistaken for the same one.
    std::shared_ptr<const ds::DevelopSettings> source;
    std::uint32_t mask = 0;
    std::string name;
    std::uint64_t library = 0, version = 0;
    std::shared_ptr<const ds::DevelopSettings> preview;
};

// In the order of Locale::ALL.
constexpr std::array<std::string_view, i18n::Locale::COUNT> PREVIEW_CAPTION{
    "Effect: {}", "效果：{}", "效果：{}", "エフェクト：{}", "Efeito: {}", "Efecto: {}", "Effekt: {}",
    "Эффект: {}", "Effet : {}", "Ефект: {}", "Effect: {}", "Effect: {}", "Effect: {}", "Effect: {}",
};
// composed picks the pattern by the current language, so the order must match the locales as
// above. An array with too few entries still compiles, and the languages left over get an empty
// text.
constexpr std::array<std::string_view, i18n::Locale::COUNT> UPDATE_LABEL{
    "Update “{}” with Current Settings", "用当前设置更新“{}”", "用目前設定更新「{}」", "「{}」を現在の設定で更新",
    "Atualizar “{}” com as configurações atuais", "Actualizar “{}” con los ajustes actuales",
    "„{}“ mit aktuellen Einstellungen aktualisieren", "Обновить «{}» текущими настройками",
    "Mettre à jour « {} » avec les réglages actuels", "Оновити «{}» поточними налаштуваннями",
    "Update “{}” with Current Settings", "Update “{}” with Current Settings", "Update “{}” with Current Settings",
    "Update “{}” with Current Settings",
};

// fmt::runtime is needed because the pattern is picked at run time and can't be checked by the
// compiler; a malformed pattern throws when formatted. The value goes in as an argument, so braces
// in a preset's name are shown as they are.
std::string composed(const std::array<std::string_view, i18n::Locale::COUNT>& patterns, std::string_view value) {
    return fmt::format(fmt::runtime(patterns[static_cast<std::size_t>(i18n::language())]), value);
}

// Builds a copy of the active photo's document with the named preset applied to this mask, and
// hands it to the loupe with a caption. The session's own document is not changed. Without an
// active photo, its document, the preset or the mask, it returns and sets no preview.
void preview(const panels::ToolsScope& scope, kit::Context& ctx, const ds::Mask& mask, const std::string& name) {
    const auto photo = scope.session.active();
    if (!photo) return;
    const auto stored = engine::DevelopReads{scope.session}.develop_of(*photo);
    if (!stored) return;
    const std::shared_ptr<const ds::DevelopSettings> source = stored->handle();
    const engine::LibraryState& library = scope.session.library;
    const auto& effects = library.prefs.mask_effects;
    const kit::Id kept_id = kit::Id::of("maskEffectPreview");
    PreviewKept* kept = ctx.get_temp<PreviewKept>(kept_id);
    // menu calls this on each frame while a row is hovered or highlighted. The full document is
    // copied only when one of these six values differs; otherwise the copy from an earlier frame
    // is reused.
    if (!kept || kept->source != source || kept->mask != mask.id || kept->name != name ||
        kept->library != library.generation || kept->version != effects.version()) {
        const auto effect = std::ranges::find(effects, name, &MaskEffect::name);
        if (effect == effects.end()) return;
        auto copy = std::make_shared<ds::DevelopSettings>(*source);
        const auto target = std::ranges::find(copy->masks, mask.id, &ds::Mask::id);
        if (target == copy->masks.end()) return;
        // The preset is applied to the adjustments the mask has in the source document, so a
        // different source calls for a new copy.
        target->adjust = effect->apply(target->adjust);
        // The braces fill PreviewKept by position, so this list has to follow the order of its
        // members.
        ctx.insert_temp(kept_id,
                        PreviewKept{source, mask.id, name, library.generation, effects.version(), std::move(copy)});
        // The stored value is looked up again, because the pointer from before the insert was null
        // or referred to the outdated entry.
        kept = ctx.get_temp<PreviewKept>(kept_id);
    }
    // Set on every call that gets this far, also when the copy was reused.
    scope.loupe.hover_preview_next = HoverPreview{kept->preview, composed(PREVIEW_CAPTION, display_name(name))};
}

// The preset the Update entry names: the first whose name is, but for ASCII case, the one
// remembered for the kind of the mask's first component.
const MaskEffect* remembered_effect(const ViewScope& scope, const ds::Mask& mask) {
    // A mask for which mask_tool gives no kind has no remembered preset, so bottom_entries leaves
    // out the Update entry. The same happens when nothing is remembered for the kind, or when no
    // preset has the remembered name.
    const auto kind = fx::mask_tool(mask);
    if (!kind) return nullptr;
    const auto& prefs = scope.session.library.prefs;
    const auto remembered = prefs.mask_tool_effects.find(std::string(*kind));
    if (remembered == prefs.mask_tool_effects.end()) return nullptr;
    // The result points into the library's preset list, so it must not be used after that list has
    // changed.
    for (const MaskEffect& e : prefs.mask_effects)
        if (fx::same_text(e.name, remembered->second)) return &e;
    return nullptr;
}

// An entry under the rows: true when clicked while enabled.
bool entry(kit::Ui& ui, std::string_view widget, const std::string& label, float width, bool enabled) {
    bool clicked = false;
    ui.scope([&](kit::Ui& s) {
        s.set_enabled(enabled);
        const kit::Response r = widgets::menu_row(s, label, width);
        widgets::register_widget(s.ctx(), std::string(widget), r.rect);
        // Testing enabled here as well keeps the result false for a disabled entry, whatever the
        // row reports.
        clicked = enabled && r.clicked();
    });
    return clicked;
}

// Draws the entries under the rows and runs the one clicked. Every entry closes the menu after its
// action, and the results of the commands are ignored here.
void bottom_entries(const ViewScope& scope, kit::Ui& ui, const ds::Mask& mask, const std::optional<std::string>& current,
                    float width) {
    widgets::menu_separator(ui);
    const auto close = [] { kit::close_current_menu(); };
    if (entry(ui, "maskEffectMenu:reset", std::string(i18n::tr("Reset Sliders")), width, true)) {
        json values = json::object();
        // The command gets an explicit 0.0 for each effect field. Adjustments outside
        // EFFECT_FIELDS are not named in it.
        for (const auto field : fx::EFFECT_FIELDS) values[std::string(field)] = 0.0;
        (void)scope.commands.run_for_user("mask.adjust", {{"id", mask.id}, {"values", std::move(values)}});
        if (const auto kind = fx::mask_tool(mask)) (void)scope.commands.run_for_user("mask.toolEffect", {{"tool", *kind}});
        close();
    }
    if (entry(ui, "maskEffectMenu:save", std::string(i18n::tr("Save Current Settings as New Preset…")), width, true)) {
        open_save(scope);
        close();
    }
    if (const MaskEffect* found = remembered_effect(scope, mask)) {
        // Disabled when the mask's current preset is already the remembered one. This comparison
        // is exact, while the lookup ignores ASCII case, so "Glow" against "glow" finds the preset
        // and leaves the entry enabled.
        const bool enabled = !current || *current != found->name;
        if (entry(ui, "maskEffectMenu:update", composed(UPDATE_LABEL, found->name), width, enabled)) {
            (void)scope.commands.run_for_user("mask.updateEffect", {{"name", found->name}, {"id", mask.id}});
            close();
        }
    }
    if (entry(ui, "maskEffectMenu:manage", std::string(i18n::tr("Manage Presets…")), width, true)) {
        open_manage(scope, ui.ctx());
        close();
    }
    // The entry stays visible but disabled when no file picker is provided.
    if (entry(ui, "maskEffectMenu:import", std::string(i18n::tr("Import Presets…")), width,
              static_cast<bool>(scope.services.pick_preset_files))) {
        (void)scope.commands.run_for_user("file.importPresets", json::object());
        close();
    }
    // Export needs both a preset to write and a service that can save the file.
    const bool can_export = !scope.session.library.prefs.mask_effects.empty() && scope.services.save_preset_file;
    if (entry(ui, "maskEffectMenu:export", std::string(i18n::tr("Export Presets…")), width, can_export)) {
        (void)scope.commands.run_for_user("file.exportMaskEffects", json::object());
        close();
    }
}

// What text laid out in one family and size depends on besides the text: the installed fonts
// and their build. Without installed fonts nothing is kept.
struct FontsKey {
    // The generation is compared along with the pointer, so a rebuild of the same font set also
    // makes kept layouts outdated.
    const kit::InstalledFonts* fonts = nullptr;
    std::uint64_t generation = 0;
    const ImFont* font = nullptr;
    friend bool operator==(const FontsKey&, const FontsKey&) = default;
};

// An empty result tells draw_rows to lay text out afresh, since there is no key under which a
// layout could be kept.
std::optional<FontsKey> fonts_key(std::string_view family, float size) {
    const kit::InstalledFonts* fonts = kit::installed_fonts();
    if (!fonts) return std::nullopt;
    return FontsKey{fonts, fonts->generation, kit::font_for(family, size)};
}

// The rows of the last frame, kept while the library, its presets and the search stay:
// sorting thousands of names each frame would cost more than the whole menu.
struct RowsKept {
    // Rows under one header (none for ungrouped presets).
    struct Section {
        // A half-open range of indexes into rows. rows_for creates a section together with its
        // first row, so a section is never empty and rows[begin] can be read without a check.
        std::size_t begin = 0, end = 0;
    };
    std::uint64_t library = 0, version = 0;
    std::string search;
    std::vector<MenuRow> rows;
    std::vector<Section> sections;
    std::vector<char> starred;  // per row: a preset of its name is a favourite
    // Per row: its name as shown, made when the row is first drawn.
    std::vector<std::optional<std::string>> shown;
    // Per row: its name as last laid out, with the fonts and width it was laid out for.
    struct RowText {
        // Empty until the row is first drawn in view. Rows that are never scrolled into view cost
        // no text layout.
        std::optional<kit::Galley> galley;
        FontsKey fonts;
        float width = 0;
    };
    std::vector<RowText> texts;
    // Per section: its header's size as last laid out, with the title and fonts it was laid
    // out with. Headers out of view take their place from it instead of being laid out again.
    struct HeaderSize {
        std::string title;
        std::optional<FontsKey> fonts;
        kit::Vec2 size;
    };
    std::vector<HeaderSize> headers;

    // Fills the name on first use, so the names of rows that stay out of view are not made. The
    // reference points into this object and ends when rows_for replaces it.
    const std::string& shown_name(std::size_t row) {
        if (!shown[row]) shown[row] = display_name(rows[row].name);
        return *shown[row];
    }
};

// Returns the kept rows, rebuilding them when the library's generation, the presets' version or
// the search differs. A rebuild drops the names, row layouts and header sizes too, as they are
// stored by row and section index.
RowsKept& rows_for(kit::Context& ctx, const engine::LibraryState& library, const std::string& search) {
    const kit::Id id = kit::Id::of("maskEffectRowsKept");
    const auto& effects = library.prefs.mask_effects;
    RowsKept* kept = ctx.get_temp<RowsKept>(id);
    if (!kept || kept->library != library.generation || kept->version != effects.version() || kept->search != search) {
        // Filled by position: the three empty braces stand for sections, starred and shown. A
        // member added before them would shift the list.
        RowsKept fresh{library.generation, effects.version(), search, menu_rows(effects, search), {}, {}, {}};
        // The views borrow the names held in the preset list. That works because the set is used
        // only within this block, while the list stays unchanged.
        std::unordered_set<std::string_view> favorites;
        for (const MaskEffect& e : effects)
            if (e.favorite) favorites.insert(e.name);
        const std::vector<MenuRow>& rows = fresh.rows;
        fresh.starred.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A new section starts at the first row and wherever the group differs from the row
            // before, so rows of one group must be adjacent to share a header. Groups A, A, B give
            // the ranges 0 to 2 and 2 to 3.
            if (i == 0 || rows[i].group != rows[i - 1].group) fresh.sections.push_back({i, i});
            fresh.sections.back().end = i + 1;
            fresh.starred.push_back(favorites.contains(rows[i].name));
        }
        // These arrays must keep the lengths of rows and sections, because draw_rows indexes them
        // without a check.
        fresh.shown.resize(rows.size());
        fresh.texts.resize(rows.size());
        fresh.headers.resize(fresh.sections.size());
        ctx.insert_temp(id, std::move(fresh));
        kept = ctx.get_temp<RowsKept>(id);
    }
    return *kept;
}

// Names are copied out rather than returned as indexes, so they don't depend on the kept rows.
struct RowsOutcome {
    std::optional<std::string> hovered, chosen;
};

// Draws the scrolled list and reports the hovered and the clicked preset, leaving it to menu to
// act on them. Rows and headers out of view still take their space, so the scroll range stays that
// of the whole list. The text layouts made on the way are stored in kept for later frames.
RowsOutcome draw_rows(const ViewScope& scope, kit::Ui& ui, const ds::Mask& mask, RowsKept& kept,
                      const std::optional<std::string>& current, const KeyStep& keys, float width) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const std::vector<MenuRow>& rows = kept.rows;
    RowsOutcome out;
    const kit::Vec2 row_size{width, ROW_HEIGHT};
    ui.scroll_area("maskEffectRows", ROWS_HEIGHT, [&](kit::Ui& area) {
        const Rect shown = area.painter().clip_rect();
        const kit::TextLayout row_layout{.size = 12.5f, .family = theme::PROPORTIONAL};
        const std::optional<FontsKey> row_fonts = fonts_key(row_layout.family, row_layout.size);
        // The marks are laid out once a frame, when a row first shows one.
        std::optional<kit::Galley> check_mark, star_mark;
        const auto mark = [](std::optional<kit::Galley>& kept_mark, std::string_view text, float size) -> const kit::Galley& {
            if (!kept_mark) kept_mark = kit::Galley::layout(text, {.size = size, .family = theme::PROPORTIONAL});
            return *kept_mark;
        };
        const auto draw_row = [&](std::size_t i) {
            const MenuRow& row = rows[i];
            const Rect rect = area.allocate_space(row_size);
            // An empty highlight equals no index, so no row is lit then.
            const bool lit = keys.highlight == i;
            if (keys.moved && lit) {
                // Into view inside the scrolled region.
                const float top = ImGui::GetWindowPos().y, bottom = top + ImGui::GetWindowSize().y;
                // Scrolls by just the distance the row sticks out. With the region's top at 100,
                // the row's at 60 and the scroll at 200, the new scroll is 160. ImGui applies it
                // on a later frame, so the row keeps its place in this one.
                if (rect.min.y < top) ImGui::SetScrollY(ImGui::GetScrollY() - (top - rect.min.y));
                if (rect.max.y > bottom) ImGui::SetScrollY(ImGui::GetScrollY() + (rect.max.y - bottom));
                // Set before the test for visibility, so a row the keys reached outside the view
                // is previewed at once.
                out.hovered = row.name;
            }
            // The space has already been taken above, so leaving here doesn't move the rows that
            // follow.
            if (!rect.intersect(shown).is_positive()) return;
            const kit::Response r = area.interact(rect, area.id().with(row.widget), kit::Sense::click_only());
            const bool favorite = kept.starred[i] != 0;
            widgets::register_widget(ctx, row.widget, rect);
            kit::Painter& p = area.painter();
            if (lit || r.hovered()) p.rect_filled(rect, 3, t.control_hover);
            const bool checked = current && *current == row.name;
            if (checked) {
                const kit::Galley& check = mark(check_mark, "✓", 12);
                p.galley({rect.min.x + 4, rect.center().y - check.size().y / 2}, check, t.accent);
            }
            const std::string& name = kept.shown_name(i);
            // The text starts 18 from the left and keeps 4 free on the right, hence 22; a star
            // takes 16 more. At a width of 320 that leaves 298, or 282 for a favourite.
            const float room = width - 22 - (favorite ? 16.0f : 0.0f);
            RowsKept::RowText& text = kept.texts[i];
            // Laid out again when the fonts or the room changed. Without a font key the first test
            // is true, so it happens on every frame.
            if (!row_fonts || !text.galley || !(text.fonts == *row_fonts) || text.width != room) {
                text.galley = widgets::one_line(name, row_layout, room);
                if (row_fonts) text.fonts = *row_fonts;
                text.width = room;
            }
            const kit::Galley& g = *text.galley;
            p.galley({rect.min.x + 18, rect.center().y - g.size().y / 2}, g, t.text);
            // Registered with the full name, even when the drawn text is shortened.
            ctx.register_widget({r.id, kit::Role::MenuItem, name, std::nullopt, checked, true, std::nullopt, rect});
            if (g.elided()) area.on_hover_text(r, name);
            if (favorite) {
                const kit::Galley& star = mark(star_mark, "★", 11);
                p.galley({rect.max.x - 4 - star.size().x, rect.center().y - star.size().y / 2}, star, t.text_weak);
            }
            if (r.hovered()) out.hovered = row.name;
            if (r.clicked()) out.chosen = row.name;
            area.context_menu(r, [&](kit::Ui& menu) { row_menu(scope, menu, mask, row.name, favorite); });
        };
        // The row the arrow keys just moved to is placed on its own, however far out of view.
        const std::optional<std::size_t> brought = keys.moved ? keys.highlight : std::nullopt;
        // The distance from one row's top to the next, including the spacing that the layout adds
        // between them.
        const float step = ROW_HEIGHT + area.spacing().y;
        const kit::TextLayout header_layout{.size = 11.5f, .family = theme::SEMIBOLD_FAMILY};
        const std::optional<FontsKey> header_fonts = fonts_key(header_layout.family, header_layout.size);
        for (std::size_t s = 0; s < kept.sections.size(); ++s) {
            const RowsKept::Section& section = kept.sections[s];
            const std::string& group = rows[section.begin].group;
            if (!group.empty()) {
                area.add_space(4);
                const std::string_view title = group == FAVORITES ? i18n::tr(FAVORITES) : std::string_view(group);
                RowsKept::HeaderSize& known = kept.headers[s];
                // The title is compared as well, because the favourites' header is translated and
                // changes with the language.
                const bool sized = header_fonts && known.fonts == header_fonts && known.title == title;
                // The known size is tested at the cursor before any layout. A header in view is
                // laid out on each frame, as only its size is kept and drawing needs the text
                // itself.
                if (sized && !Rect::from_min_size(area.cursor(), known.size).intersect(shown).is_positive()) {
                    (void)area.allocate_space(known.size);
                } else {
                    const kit::Galley g = kit::Galley::layout(title, header_layout);
                    if (header_fonts) known = {std::string(title), header_fonts, g.size()};
                    const Rect at = area.allocate_space(g.size());
                    if (at.intersect(shown).is_positive()) {
                        area.painter().galley(at.min, g, t.text_weak);
                        ctx.register_widget({area.id().with(group), kit::Role::Label, std::string(title), std::nullopt,
                                             false, true, std::nullopt, at});
                    }
                }
            }
            // Rows out of view take their place only: nothing there can be pointed at. Those
            // below the view are placed all at once; of those above, all but the last two (a
            // guess from the step, checked row by row from there).
            for (std::size_t i = section.begin; i < section.end;) {
                const float top = area.cursor().y;
                std::size_t until = i;
                if (top >= shown.max.y) {
                    // The cursor is already below the view, so the rest of the section can be
                    // placed in one step.
                    until = section.end;
                } else if (top + ROW_HEIGHT <= shown.min.y) {
                    // With a step of 25, a row top at 0 and the view starting at 250, (250 - 22) /
                    // 25 is 9.12, which gives 9 and then 8. Rows 0 to 7 are placed at once, and
                    // rows 8 and 9, also above the view, go through draw_row.
                    const double above = std::floor((shown.min.y - top - ROW_HEIGHT) / step) - 1;
                    // The bound keeps the count inside the section, since the view may start far
                    // below its last row. A count of zero or less leaves until at i, and the row
                    // is handled singly.
                    if (above > 0) until = i + static_cast<std::size_t>(std::min(above, double(section.end - i)));
                }
                // The block ends just before the brought row. On the next pass i equals it, until
                // is cut back to i, and draw_row gets its turn.
                if (brought && *brought >= i && *brought < until) until = *brought;
                if (until > i) {
                    (void)area.allocate_spaces(row_size, until - i);
                    i = until;
                } else {
                    draw_row(i++);
                }
            }
        }
    });
    return out;
}

}  // namespace

void menu(const panels::ToolsScope& scope, kit::Ui& ui, const ds::Mask& mask, const std::optional<std::string>& current) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const float width = std::clamp(ui.available_width(), MIN_WIDTH, MAX_WIDTH);
    const kit::Id state_id = kit::Id::of(MENU_STATE);
    // Works on a copy, which is stored again further down; a change made to it after that point
    // would be lost.
    MenuState state = ctx.get_temp<MenuState>(state_id) ? *ctx.get_temp<MenuState>(state_id) : MenuState{};
    const std::string searched = state.search;

    text_field::TextField field{.key = "maskEffectSearch", .text = &state.search};
    field.hint(i18n::tr("Search effects"));
    field.desired_width = width;
    // Asks for the focus on the first frame of this state only. Asking on every frame would take
    // it back from whatever the user moves to.
    field.take_focus = !state.focused;
    state.focused = true;
    (void)field.show(ui);
    // The highlight is an index into the rows of the old search and would point at an unrelated
    // preset among the new ones. This has to come before menu_keys reads it.
    if (state.search != searched) state.highlight.reset();

    const auto& effects = scope.session.library.prefs.mask_effects;
    RowsKept& kept = rows_for(ctx, scope.session.library, state.search);
    const std::vector<MenuRow>& rows = kept.rows;
    kit::Input& input = ctx.input();
    const bool down = input.consume_key({}, GLFW_KEY_DOWN);
    const bool up = input.consume_key({}, GLFW_KEY_UP);
    const bool enter = input.key_pressed(GLFW_KEY_ENTER) || input.key_pressed(GLFW_KEY_KP_ENTER);
    // Gets the row count for the search as just edited, so the step is taken within the rows drawn
    // in this frame.
    const KeyStep keys = menu_keys(state.highlight, rows.size(), down, up, enter);
    state.highlight = keys.highlight;

    // Tells an empty library from a search without a match; both leave no rows to draw.
    if (effects.empty()) {
        ui.label(i18n::tr("No effect presets yet"), t.text_weak);
    } else if (rows.empty()) {
        ui.label(i18n::tr("No effect matches"), t.text_weak);
    }
    const RowsOutcome drawn = draw_rows(scope, ui, mask, kept, current, keys, width);

    // The row reported by draw_rows comes first. The highlighted one is the fallback, so its
    // preview stays while the pointer is elsewhere.
    std::optional<std::string> previewed = drawn.hovered;
    if (!previewed && state.highlight && *state.highlight < rows.size()) previewed = rows[*state.highlight].name;
    if (previewed) preview(scope, ctx, mask, *previewed);

    ctx.insert_temp(state_id, state);
    // A click wins over Enter when both arrive in one frame.
    std::optional<std::string> chosen = drawn.chosen;
    if (!chosen && keys.chosen) chosen = rows[*keys.chosen].name;
    if (chosen) {
        apply(scope, ctx, *chosen, {{"id", mask.id}});
        kit::close_current_menu();
        // The entries below are not drawn in the frame that applies a preset, so none of them can
        // act on the mask after the command.
        return;
    }
    bottom_entries(scope, ui, mask, current, width);
}

// Adds the name to the caller's parameters, which already say where the preset goes; menu passes
// the mask's id. The brush state changes only if the command answers with a brush object.
void apply(const ViewScope& scope, kit::Context&, std::string_view name, json params) {
    params["name"] = name;
    const auto answer = scope.commands.run_for_user("mask.applyEffect", std::move(params));
    if (!answer) return;
    const auto brush = answer->find("brush");
    if (brush == answer->end() || !brush->is_object()) return;
    auto& s = scope.state;
    // Gives nothing for a key that is missing, not a number or not finite, and the matching brush
    // value then stays as it was. The test for finite matters because std::clamp lets NaN through.
    const auto number = [&](const char* key) -> std::optional<double> {
        const auto v = brush->find(key);
        if (v == brush->end() || !v->is_number()) return std::nullopt;
        const double d = v->get<double>();
        return std::isfinite(d) ? std::optional(d) : std::nullopt;
    };
    // Values out of range are pulled to the nearest limit rather than refused: a size of 0.9
    // becomes 0.5, and below a flow of 0 becomes 1.
    if (const auto size = number("size")) s.brush_size = std::clamp(static_cast<float>(*size), 0.002f, 0.5f);
    if (const auto feather = number("feather")) s.brush_feather = static_cast<float>(std::clamp(*feather, 0.0, 100.0));
    if (const auto flow = number("flow")) s.brush_flow = static_cast<float>(std::clamp(*flow, 1.0, 100.0));
    if (const auto a = brush->find("auto_mask"); a != brush->end() && a->is_boolean()) s.brush_auto_mask = a->get<bool>();
}

}  // namespace zorva::ui::panels::mask_effects
