// The Edit panel's frame: the shown settings, the order of its rows, the section chrome and
// flyouts, the deferred Reset and the reload of preview-only photos.

#include <algorithm>
#include <array>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/edit/parts.h"
#include "panels/text.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/pipeline/local/white_balance.h"
#include "zorva/pipeline/source.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/shortcut_text.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::edit {
namespace {

using nlohmann::json;

// Draws the Edit panel for one photo, top to bottom, every frame. show() gathers the photo's facts
// and the settings to display, lays out the fixed rows, then passes each entry of the section
// table to section(), which wraps a body in its header, menu and divider. Which blocks are open is
// read from the shared state, while the UI context's temporary store remembers what was open in
// the previous pass. Section toggles, the raw reload and the reset go out as named commands, and
// the reset waits until the last row is drawn.
struct PanelSection {
    std::string_view id, title;
    std::span<const std::string_view> covers;
};

// These lists say which finer section ids a panel section stands for, and panel_sections hands
// them out: "light" gives "light" and "curve". The table below holds only spans into them, so they
// must outlive it, as constants at namespace scope do.
constexpr std::array<std::string_view, 2> LIGHT{"light", "curve"};
constexpr std::array<std::string_view, 5> COLOR{"color", "mixer", "bwMix", "pointColor", "grading"};
constexpr std::array<std::string_view, 3> EFFECTS{"effects", "vignette", "grain"};
constexpr std::array<std::string_view, 1> DETAIL{"detail"};
constexpr std::array<std::string_view, 1> OPTICS{"optics"};
constexpr std::array<std::string_view, 1> CALIBRATION{"calibration"};

// translated
constexpr std::array<std::string_view, 6> TITLES{"Light", "Color", "Effects", "Detail", "Optics", "Calibration"};

// The order here is the order on screen. An id is also matched by name in show() to choose the
// body and becomes part of a command name in section(), so a new or renamed entry needs changes in
// both places.
constexpr std::array<PanelSection, 6> SECTIONS{{
    {"light", TITLES[0], LIGHT},
    {"color", TITLES[1], COLOR},
    {"effects", TITLES[2], EFFECTS},
    {"detail", TITLES[3], DETAIL},
    {"optics", TITLES[4], OPTICS},
    {"calibration", TITLES[5], CALIBRATION},
}};

}  // namespace

// Gives the settings to display, which may differ from the stored ones in temperature and tint
// only. Those are replaced on a copy, because the stored document is shared and const. A photo
// with nothing stored gets default settings, so the result is never null.
std::shared_ptr<const DevelopSettings> shown_settings(const ViewScope& scope, PhotoId photo) {
    const PhotoFacts facts = photo_facts(scope, photo);
    std::shared_ptr<const DevelopSettings> doc;
    if (auto stored = engine::DevelopReads{scope.session}.develop_of(photo)) doc = stored->handle();
    if (!doc) doc = std::make_shared<const DevelopSettings>();
    using develop::settings::WbMode;
    // A photo with relative white balance shows 6500 and 0 as its neutral position while the mode
    // is as shot. The mode itself is left alone, and once it is something else the stored numbers
    // are used unless the next case applies.
    if (doc->wb.mode == WbMode::AsShot && facts.relative_wb) {
        auto copy = std::make_shared<DevelopSettings>(*doc);
        copy->wb.temp = 6500;
        copy->wb.tint = 0;
        return copy;
    }
    if (facts.absolute_wb()) {
        // The numbers shown are worked out from the source together with the settings, so they can
        // differ from what the document stores.
        const color::TempTint wb = pipeline::local::effective_wb(engine::SourceFacts{scope.session}.source_info(photo), *doc);
        auto copy = std::make_shared<DevelopSettings>(*doc);
        copy->wb.temp = wb.temp;
        copy->wb.tint = wb.tint;
        return copy;
    }
    return doc;
}

namespace {

void title_row(kit::Ui& ui) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const kit::Rect row = ui.allocate_space({ui.available_width(), 40});
    const std::string_view text = i18n::tr("Edit");
    const kit::Galley g = kit::Galley::layout(text, {.size = 15, .family = theme::SEMIBOLD_FAMILY});
    // Centres the text 10 points above the row's lower edge, which is 30 points down in this
    // 40-point row.
    ui.painter().galley({row.min.x + 24, row.max.y - 10 - g.size().y / 2}, g, t.text);
}

// Whether a block was open in the last frame that drew it.
struct SeenOpen {
    // Tells a block that was drawn closed in the previous pass from one that wasn't drawn then at
    // all.
    std::uint64_t pass = 0;
    bool open = false;
};

// The block under `key` drawn (its header at `top`) and open now: when the frame before drew it
// closed, it was opened since, and it is scrolled into sight down to what it drew. The lower
// blocks (the curve, the grading wheels) opened below the window's bottom.
void reveal_when_opened(kit::Ui& ui, kit::Id key, bool open, float top) {
    kit::Context& ctx = ui.ctx();
    const SeenOpen* seen = ctx.get_temp<SeenOpen>(key);
    // A block drawn closed in pass 41 and open in pass 42 counts as opened. With no record, or one
    // from pass 30, it doesn't, so coming back to a panel with open blocks causes no scrolling.
    const bool opened = open && seen && !seen->open && seen->pass + 1 == ctx.pass();
    // Stored after the comparison above, which needs the previous pass's values.
    ctx.insert_temp(key, SeenOpen{ctx.pass(), open});
    // The lower edge comes from what has been drawn so far, so callers must draw the body before
    // calling this.
    if (opened) ui.scroll_into_view({{ui.max_rect().min.x, top}, {ui.max_rect().max.x, ui.min_rect().max.y}});
}

void solo_menu(const ViewScope& scope, kit::Ui& menu, std::string_view id, std::string_view title) {
    if (const auto on = widgets::check_box(menu, "sectionMenu:solo", "Solo Mode", scope.state.single_panel)) {
        if (auto r = scope.commands.run_typed("view.soloSections", {{"on", *on}}); !r)
            scope.commands.toast_for(r.error().message, toast::SHORT_SECONDS);
        // The menu closes whether or not the command succeeded; a failure is told by the toast.
        ImGui::CloseCurrentPopup();
    }
    widgets::menu_separator(menu);
    reset_menu(scope, menu, id, title);
}

}  // namespace

PhotoFacts photo_facts(const ViewScope& scope, PhotoId photo) {
    PhotoFacts f;
    const auto* p = scope.session.library.catalog.find_photo(photo);
    // An id the catalog doesn't know yields default facts instead of an error, so callers go on
    // without a check.
    if (!p) return f;
    f.raw = p->kind == catalog::model::MediaKind::Raw;
    f.preview_only = p->preview_only;
    f.relative_wb = p->relative_wb();
    f.embedded_lens = p->embedded_lens.has_value();
    return f;
}

void padded(kit::Ui& ui, float top, float bottom, const std::function<void(kit::Ui&)>& add) {
    ui.frame({.margin = kit::Margin{24, 22, top, bottom}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
        f.allocate_space({f.available_width(), 0});  // the row spans the width
        add(f);
    });
}

void gap(kit::Ui& ui, float points) { ui.allocate_space({ui.available_width(), points}); }

void at_right_end(kit::Ui& row, kit::Vec2 size, const std::function<void(kit::Ui&)>& add) {
    const kit::Rect used = row.min_rect();
    // An empty row has no height to centre on, so the child then starts at the cursor.
    const float centre = used.height() > 0 ? used.center().y : row.cursor().y + size.y / 2;
    // Aligns to the right edge but never starts left of the cursor, so it can't cover what the row
    // already holds. With the cursor at 200 and the edge at 300, a width of 80 starts at 220; a
    // width of 120 starts at 200 and runs past the edge.
    const float left = std::max(row.cursor().x, row.max_rect().max.x - size.x);
    row.child_at({{left, centre - size.y / 2}, {left + size.x, centre + size.y / 2}}, kit::Direction::LeftToRight, add);
}

float text_button_width(std::string_view label) {
    const kit::Galley g = kit::Galley::layout(i18n::tr(label), {.size = 11.5f, .family = theme::SEMIBOLD_FAMILY});
    // Measured on the translated label, so the width changes with the language. A 40-point text
    // gives 58, and a 15-point one is raised from 33 to 37.
    return std::max(g.size().x + 18, 37.0f);
}

void sub_title(kit::Ui& ui, std::string_view text) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const kit::Rect row = ui.allocate_space({ui.available_width(), 30});
    const std::string_view shown = i18n::tr(text);
    const kit::Galley g = kit::Galley::layout(shown, {.size = 13, .family = theme::SEMIBOLD_FAMILY});
    ui.painter().galley({row.min.x + 24, row.center().y + 4 - g.size().y / 2}, g, t.text_dim);
}

std::span<const std::string_view> panel_sections(std::string_view id) {
    for (const PanelSection& s : SECTIONS)
        if (s.id == id) return s.covers;
    // An unknown id gives an empty span, which callers can loop over without a special case.
    return {};
}

std::string reset_tip(const ViewScope& scope, bool mac) {
    std::string tip(i18n::tr("Reset all edits"));
    // The shortcut comes from the user's keymap, and the brackets are left out when none is bound.
    if (const auto shortcut = shortcuts::shortcut_of(scope.state.settings.keymap, "develop.reset"))
        tip += " (" + widgets::shortcut_text(*shortcut, mac) + ")";
    return tip;
}

void reload_preview_only(const ViewScope& scope, kit::Context& ctx, PhotoId photo) {
    (void)ctx;  // the toasts are the application's
    if (auto r = scope.commands.run_for_user("photo.reload", {{"ids", json::array({photo.value})}}); !r) return;
    const auto* p = scope.session.library.catalog.find_photo(photo);
    // Looked up after the command has run, because a successful reload doesn't by itself mean that
    // the raw could be decoded. A photo no longer in the catalog counts as not decoded.
    const bool decoded = p && !p->preview_only;
    scope.commands.toast_for(std::string(i18n::tr(decoded ? "This raw is now developed from its raw data"
                                               : "This raw variant still can't be decoded")),
                  toast::SHORT_SECONDS);
}

void section(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view title, const DevelopSettings& shown,
             const std::function<void(kit::Ui&)>& body) {
    const auto& open_list = scope.state.open_sections;
    // Read once, before the header handles a click, so header, body and the reveal check agree
    // within a frame; a click takes effect in the next one.
    const bool open = std::ranges::find(open_list, id) != open_list.end();
    const bool enabled = shown.section_enabled(id);
    const float top = ui.cursor().y;
    const widgets::SectionHeader header = widgets::section_header(ui, id, title, open, enabled);
    // The eye is tested first, so using it doesn't also fold or unfold the section.
    if (header.eye) {
        (void)scope.commands.run_for_user("develop.sectionEnabled", {{"section", id}, {"enabled", *header.eye}});
    } else if (header.response.clicked()) {
        const bool solo = header.response.modifiers().alt;
        // The command name is built from the id: "light" runs "section.light". Holding Alt asks
        // for solo.
        if (auto r = scope.commands.run_typed(fmt::format("section.{}", id), {{"solo", solo}}); !r)
            scope.commands.toast_for(r.error().message, toast::SHORT_SECONDS);
    }
    ui.context_menu(header.response, [&](kit::Ui& menu) { solo_menu(scope, menu, id, title); });
    if (open) body(ui);
    // The top was taken before the header, so the header comes into view along with the body.
    // Sections and flyouts use different key prefixes, so equal ids don't share a record.
    reveal_when_opened(ui, kit::Id::of("edit-section-open").with(id), open, top);
    widgets::divider(ui);
}

void flyout(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view label, icons::Icon icon,
            const std::function<void(kit::Ui&)>& body) {
    const auto& list = scope.state.open_flyouts;
    const bool open = std::ranges::find(list, id) != list.end();
    const float top = ui.cursor().y;
    // A flyout is toggled directly in the state, without a command, and the body follows in the
    // next frame because open was read above.
    if (widgets::flyout_row(ui, id, label, icon, open).clicked()) scope.state.toggle_flyout(id);
    if (open) body(ui);
    reveal_when_opened(ui, kit::Id::of("edit-flyout-open").with(id), open, top);
}

EditScope::EditScope(ZorvaApp& app) : EditScope(ToolsScope(app), models::ModelScope(app)) {}

void show(const EditScope& scope, kit::Ui& ui, PhotoId photo) {
    const PhotoFacts facts = photo_facts(scope, photo);
    // This pointer keeps the document alive for the whole call. Commands run by rows below may
    // replace the stored settings, and the reference taken from it must stay valid until the last
    // section.
    const std::shared_ptr<const DevelopSettings> held = shown_settings(scope, photo);
    const DevelopSettings& shown = *held;
    const auto& st = scope.state;
    if (st.histogram) histogram(scope, ui, photo);
    if (st.soft_proof) {
        soft_proofing(scope, ui, photo);
        widgets::divider(ui);
    }
    title_row(ui);
    // Only noted while drawing and acted on after the last row, so all rows of a frame show the
    // same settings.
    bool reset_request = false;
    padded(ui, 8, 14, [&](kit::Ui& row) { quick_actions(scope, row, shown, reset_request); });
    if (facts.preview_only) {
        padded(ui, 0, 12, [&](kit::Ui& row) {
            if (widgets::preview_only_notice(row, "edit", *facts.preview_only)) reload_preview_only(scope, row.ctx(), photo);
        });
    }
    const std::size_t selected = scope.session.library.view.selection.size();
    // The rows for working on several photos appear from two selected photos on, and quick develop
    // only in the two grid views.
    if (selected >= 2) {
        if (st.view == state::ViewMode::PhotoGrid || st.view == state::ViewMode::SquareGrid)
            quick_develop(scope, ui, selected);
        if (!scope.session.auto_sync) padded(ui, 0, 10, [&](kit::Ui& row) { sync_row(scope, row); });
        // Read again: a sync turned on in the row above shows its notice in this frame.
        if (scope.session.auto_sync) padded(ui, 0, 10, [&](kit::Ui& row) { auto_sync_notice(scope, row, selected); });
    }
    widgets::divider(ui);
    std::shared_ptr<const DevelopSettings> stored;
    // Fetched again because the settings shown may carry substituted white balance numbers; the
    // profile row gets both the shown and the stored document.
    if (auto own = engine::DevelopReads{scope.session}.develop_of(photo)) stored = own->handle();
    if (!stored) stored = std::make_shared<const DevelopSettings>();
    padded(ui, 14, 14, [&](kit::Ui& row) { profile_row(scope, row, shown, *stored); });
    // The default profile gets no amount slider.
    if (shown.profile.id != develop::settings::DEFAULT_PROFILE_ID) {
        control(scope, ui, shown, "profile.amount", true);
        gap(ui, 6);
    }
    if (engine::SourceFacts{scope.session}.source_info(photo).local_tone)
        padded(ui, 0, 10, [&](kit::Ui& row) { camera_local_tone_row(scope, row, shown); });
    widgets::divider(ui);
    for (const PanelSection& s : SECTIONS) {
        // section() calls this only for an open section, so closed ones cost no body work.
        // Capturing by reference is fine because the call happens before section() returns.
        section(scope, ui, s.id, s.title, shown, [&](kit::Ui& body) {
            if (s.id == "light") light_body(scope, body, shown, photo);
            if (s.id == "color") color_body(scope, body, shown, facts, photo);
            if (s.id == "effects") effects_body(scope, body, shown);
            if (s.id == "detail") detail_body(scope.models, body, shown, photo);
            if (s.id == "optics") optics_body(scope, body, shown, facts);
            if (s.id == "calibration") calibration_body(scope, body, shown);
        });
    }
    gap(ui, 40);
    if (reset_request) (void)scope.commands.run_for_user("develop.reset", json::object());
}

}  // namespace zorva::ui::panels::edit
