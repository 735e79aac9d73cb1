// The new-mask section of the Masking tab: the grid of mask-type tiles fitted to the panel's
// width, what a tile's click makes, and the lines that follow the segmenter's work and the
// model's download.

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/masking/sections.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/panels/detail/loupe_state.h"
#include "zorva/ui/app/helpers.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::masking {

using icons::Icon;

namespace {

// translated
constexpr std::array<std::string_view, 10> TILE_LABELS{"Object",    "Describe", "Subject",   "Sky",       "Background",
                                                       "Brush",     "Linear",   "Radial",    "Luminance", "Color"};

}  // namespace

// Each kind string is the key new_mask branches on, the value that "mask.add" receives and part of
// the tiles' widget names, so a renamed kind has to change in all of these together. The labels
// are taken from TILE_LABELS by index, and the tiles are drawn in this order.
const std::array<MaskType, 10> MASK_TYPES{{
    {"object", TILE_LABELS[0], Icon::Person},
    {"prompt", TILE_LABELS[1], Icon::Person},
    {"subject", TILE_LABELS[2], Icon::Person},
    {"sky", TILE_LABELS[3], Icon::Sky},
    {"background", TILE_LABELS[4], Icon::Person},
    {"brush", TILE_LABELS[5], Icon::Brush},
    {"linear", TILE_LABELS[6], Icon::Gradient},
    {"radial", TILE_LABELS[7], Icon::Ring},
    {"luminanceRange", TILE_LABELS[8], Icon::Contrast},
    {"colorRange", TILE_LABELS[9], Icon::Eyedropper},
}};

namespace {

// MIN_TILE widens tiles whose labels are short, but it is no hard minimum: four columns are
// accepted down to cells of 48, and a tile never grows past its cell.
constexpr float TILE_GAP = 6, TILE_HEIGHT = 52, MIN_TILE = 52, MIN_FOUR_COLUMN_CELL = 48, LABEL_PAD = 6;
// Largest first: fit_tiles tries them in this order and falls back on the last one.
constexpr std::array<float, 2> TILE_FONTS{10.5f, 9.5f};
constexpr double COLOR_HINT_SECONDS = 1.4;
constexpr double STATUS_REPAINT_SECONDS = 0.25;

kit::TextLayout tile_font(float size) { return {.size = size, .family = theme::PROPORTIONAL}; }

// Draws one tile and acts on its click at once. The widget names are built from the kind and not
// the label, so they stay the same in every language.
void tile(const panels::ToolsScope& scope, kit::Ui& ui, const MaskType& type, const TileGrid& grid, const theme::Tokens& t) {
    kit::Context& ctx = ui.ctx();
    const std::string_view label = i18n::tr(type.label);
    const auto [rect, r] = ui.allocate_exact_size({grid.tile_width, TILE_HEIGHT}, kit::Sense::click_only());
    widgets::announce(ctx, r, label);
    widgets::register_widget(ctx, "maskNew:", type.kind, rect);
    kit::Painter& p = ui.painter();
    p.rect_filled(rect, 4, r.hovered() ? t.control_hover : t.control);
    // The icon's centre sits 7 above the tile's middle and the label's centre 9 above its bottom
    // edge. In a tile 52 high that puts the icon at 9 to 29 and the label's centre at 43.
    const float cx = rect.center().x, icon_y = rect.center().y - 7;
    icons::paint_with(p, kit::Rect{{cx - 10, icon_y - 10}, {cx + 10, icon_y + 10}}, type.icon, t.icon);
    // The label may use the tile's width less LABEL_PAD, the same padding fit_tiles adds to the
    // widest label. The two must agree, or labels would be cut in a grid that was measured to hold
    // them.
    const kit::Galley g = widgets::one_line(label, tile_font(grid.font_size), grid.tile_width - LABEL_PAD);
    const kit::Pos2 at{cx - g.size().x / 2, rect.max.y - 9 - g.size().y / 2};
    p.galley(at, g, t.text_weak);
    widgets::register_widget(ctx, "maskNewLabel:", type.kind, kit::Rect{at, {at.x + g.size().x, at.y + g.size().y}});
    // The full label is needed on hover only when the tile shows it cut.
    if (g.elided()) ui.on_hover_text(r, label);
    if (r.clicked()) new_mask(scope, ctx, type.kind);
}

void tile_grid(const panels::ToolsScope& scope, kit::Ui& ui, const theme::Tokens& t) {
    // Measures the translated labels, so the number of columns depends on the language as well as
    // on the panel's width.
    const auto widest = [](float size) {
        float w = 0;
        for (const MaskType& type : MASK_TYPES)
            w = std::max(w, kit::Galley::layout(i18n::tr(type.label), tile_font(size)).size().x);
        return w;
    };
    const TileGrid grid = fit_tiles(ui.available_width(), widest);
    ui.scope([&](kit::Ui& area) {
        area.set_spacing({TILE_GAP, TILE_GAP});
        area.grid("mask-tiles", grid.columns, false, {}, [&](kit::Grid& cells) {
            for (std::size_t i = 0; i < MASK_TYPES.size(); ++i) {
                cells.cell([&](kit::Ui& cell) { tile(scope, cell, MASK_TYPES[i], grid, t); });
                // Closes a row after each full set of columns. With four columns the ten tiles
                // fall into rows of 4, 4 and 2, and the last row ends with the grid.
                if ((i + 1) % grid.columns == 0) cells.end_row();
            }
        });
    });
}

void download_line(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& t) {
    const auto download = model_download(scope);
    // Nothing is drawn without a running download, nor while any dialog is open.
    if (!download || scope.state.dialog) return;
    ui.add_space(4);
    ui.horizontal([&](kit::Ui& row) {
        // Keeps 70 of the row for the Details button; the lower bound stops the bar's width from
        // reaching zero or below in a narrow panel.
        const float width = std::max(row.available_width() - 70, 1.0f);
        widgets::progress_bar(row, t, {width, 16}, download_fraction(*download), download_text(*download),
                              "maskSamProgress", {.size = 10.5f, .family = theme::PROPORTIONAL});
        if (widgets::text_button(row, "maskSamDetails", "Details", false).clicked()) offer_sam_download(scope.state, std::nullopt);
    });
}

}  // namespace

// Tries both fonts at one column count before going to fewer columns, so four columns in small
// type win over three in large type. With a width of 300, four cells get floor((300 - 18) / 4) =
// 70. If the widest label measures 68 at 10.5, it needs 74 and fails; if it measures 61.5 at 9.5,
// it needs 68, and the result is four columns of 68 at 9.5.
TileGrid fit_tiles(float width, const std::function<float(float size)>& widest) {
    for (const std::size_t count : {4, 3, 2}) {
        const float n = static_cast<float>(count);
        const float cell = std::floor((width - TILE_GAP * (n - 1)) / n);
        // Four columns are refused below this width even when the labels would fit. A width of 208
        // gives cells of 47, so three columns with cells of 65 are tried next.
        if (count == 4 && cell < MIN_FOUR_COLUMN_CELL) continue;
        for (const float size : TILE_FONTS) {
            const float need = std::ceil(widest(size) + LABEL_PAD);
            if (need <= cell) return {count, std::min(cell, std::max(need, MIN_TILE)), size};
        }
    }
    // No label size fitted, so two columns in the smallest font are used and tile() cuts the
    // labels. The floor of 24 holds even where two such tiles are wider than the panel.
    return {2, std::max(std::floor((width - TILE_GAP) / 2), 24.0f), TILE_FONTS.back()};
}

// Takes a kind from MASK_TYPES. Brush, object and prompt have starts of their own; every other
// kind, including subject, sky, background and luminanceRange, goes to "mask.add" directly.
void new_mask(const panels::ToolsScope& scope, kit::Context& ctx, std::string_view kind) {
    using nlohmann::json;
    if (kind == "brush") {
        (void)scope.commands.run_for_user("tool.brush", {{"new", true}});
    } else if (kind == "object") {
        start_object(scope, ctx, "new");
    } else if (kind == "prompt") {
        start_describe(scope, "new");
    } else if (kind == "linear" || kind == "radial") {
        // The tool first: the loupe shows the gradient's handles even when the mask fails.
        scope.state.tool = std::string(kind);
        // The gradient is marked as fresh only when the command succeeded, since otherwise there
        // is no new mask to mark.
        if (scope.commands.run_for_user("mask.add", {{"kind", kind}})) detail::mark_fresh_gradient(scope, scope.loupe);
    } else if (kind == "colorRange") {
        (void)scope.commands.run_for_user("mask.add", {{"kind", kind}});
        // A colour range takes its colours from clicks on the photo, so its tool is selected and a
        // short hint says what to click.
        scope.state.tool = std::string(kind);
        scope.commands.toast_for(right::key_text(i18n::tr("Click the photo to pick a colour · ⇧-click adds more")),
                      COLOR_HINT_SECONDS);
    } else {
        (void)scope.commands.run_for_user("mask.add", {{"kind", kind}});
    }
}

// Takes a snapshot of the work going on now. A refinement still pending in the UI state counts as
// detail work too, even if the segmenter is not busy with it.
AiActivity ai_activity(const ViewScope& scope) {
    const auto& segmenter = scope.session.segmenter;
    AiActivity a;
    a.analyzing = segmenter.analyzing();
    a.busy = segmenter.busy();
    a.detail = segmenter.detail_busy() || scope.state.runtime.library.pending_refine.has_value();
    return a;
}

// Several flags can be set at once; the first match wins, so analyzing hides selecting, and
// selecting hides refining. The views point at string literals and stay valid, and the caller
// translates them.
std::optional<std::string_view> ai_status_text(const AiActivity& activity) {
    if (activity.analyzing) return "Analyzing the photo for AI masks…";
    if (activity.busy) return "Selecting…";
    if (activity.detail) return "Refining the mask's detail…";
    return std::nullopt;
}

std::optional<ModelDownload> model_download(const ViewScope& scope) {
    const auto status = scope.session.segmenter.download_status();
    if (!status.running) return std::nullopt;
    return ModelDownload{status.done, status.total};
}

// A total of zero gives 0 instead of a division by zero, and the clamp keeps a count beyond the
// total at 1. For example, 300 of 1200 gives 0.25.
double download_fraction(const ModelDownload& download) {
    if (download.total == 0) return 0;
    return std::clamp(static_cast<double>(download.done) / static_cast<double>(download.total), 0.0, 1.0);
}

// Rounds down, so 999 of 1000 reads 99 % and the text does not say 100 % ahead of the end.
std::string download_text(const ModelDownload& download) {
    return fmt::format("SAM 3: {} %", static_cast<int>(std::floor(download_fraction(download) * 100)));
}

// The section's body inside its frame.
void new_mask_section(const panels::ToolsScope& scope, kit::Ui& ui, const theme::Tokens& t) {
    ui.label(i18n::tr("Create New Mask"), t.text_weak);
    ui.add_space(6);
    tile_grid(scope, ui, t);
    describe_field(scope, ui, true);
    if (const auto status = ai_status_text(ai_activity(scope))) {
        ui.add_space(4);
        ui.label(i18n::tr(*status), t.text_weak);
        // The work can move on without any input from the user, so another frame is asked for
        // while a status shows. Once ai_status_text returns nothing, these requests stop.
        ui.ctx().request_repaint_after(STATUS_REPAINT_SECONDS);
    }
    download_line(scope, ui, t);
}

}  // namespace zorva::ui::panels::masking
