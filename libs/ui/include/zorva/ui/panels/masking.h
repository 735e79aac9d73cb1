#pragma once
// The masking tab: the list of the active photo's masks with their menus, the starts of the
// machine-learning selections (Object, Describe) with the description field, and the small
// control groups (how a brush paints, the colour samples of a colour-range component, how
// masks are shown over the photo). Every change to a photo goes out as a command through
// the scope's `commands`; only view state is written into the UI state directly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/develop/controls.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::develop::settings {
struct DevelopSettings;
struct LocalAdjustments;
struct Mask;
struct MaskComponent;
}  // namespace zorva::develop::settings

namespace zorva::ui::state {
struct UiState;
}

namespace zorva::ui::panels::masking {

// ---- the tab -----------------------------------------------------------------------------

// The Masking tab for `photo` (the active one) under its header: the new-mask tiles, the mask
// list, and for the selected mask its components, the brush sliders while the brush paints,
// its effect preset and its adjustment sliders.
void show(const panels::ToolsScope& scope, kit::Ui& ui, catalog::model::PhotoId photo);

// ---- the new-mask section ----------------------------------------------------------------

// A tile of the new-mask grid: the kind sent to the engine, its English label and its icon.
struct MaskType {
    std::string_view kind;
    std::string_view label;
    icons::Icon icon;
};
extern const std::array<MaskType, 10> MASK_TYPES;

// How the tiles fill a width: the column count, each tile's width and the labels' font size.
struct TileGrid {
    std::size_t columns = 2;
    float tile_width = 0;
    float font_size = 9.5f;
    friend bool operator==(const TileGrid&, const TileGrid&) = default;
};
// The tiles for `width`, where `widest` gives the widest translated label at a font size.
TileGrid fit_tiles(float width, const std::function<float(float size)>& widest);

// A tile's click: the mask of `kind` made (Object and Describe started), and the tool the
// kind works with.
void new_mask(const panels::ToolsScope& scope, kit::Context& ctx, std::string_view kind);

// What the segmenter is doing, as the status line tells it.
struct AiActivity {
    bool analyzing = false;  // preparing the photo for AI masks
    bool busy = false;       // selecting
    bool detail = false;     // a detail pass runs or is scheduled
};
AiActivity ai_activity(const ViewScope& scope);
// The status line's English text; none while nothing runs.
std::optional<std::string_view> ai_status_text(const AiActivity& activity);

// The segmentation model's download in progress.
struct ModelDownload {
    std::uint64_t done = 0, total = 0;
};
// None while no download runs.
std::optional<ModelDownload> model_download(const ViewScope& scope);
// The fraction done (0 for an unknown total) and the bar's text, "SAM 3: 42 %".
double download_fraction(const ModelDownload& download);
std::string download_text(const ModelDownload& download);

// ---- the selected mask's sliders ---------------------------------------------------------

// The selected mask's adjustment sliders, in the order they are drawn.
extern const std::array<develop::controls::ControlSpec, 17> MASK_SLIDERS;
// The brush's Size, Feather and Flow as their sliders show them; Size is the stored fraction
// of the long edge times 400.
extern const develop::controls::ControlSpec BRUSH_SIZE, BRUSH_FEATHER, BRUSH_FLOW;

// The masks of `doc`, the document of `photo`: the header's buttons, one row per mask, the
// add and subtract buttons and the description field under the selected one, then the
// overlay options.
void mask_list(const panels::ToolsScope& scope, kit::Ui& ui, catalog::model::PhotoId photo, const develop::settings::DevelopSettings& doc);

// The list's icon for a mask: its first component's kind, the generic mask without one.
icons::Icon mask_icon(const develop::settings::Mask& mask);
// The icon of a component of shape `kind`.
icons::Icon kind_icon(std::string_view kind);

// ---- the selected mask ------------------------------------------------------------------

// The selected mask's section: a row per component with the controls that shape it in place
// (colour range, luminance range, edge), then the add, subtract, intersect, invert and delete
// buttons. Every change is a command on the session's selected mask.
void components(const panels::ToolsScope& scope, kit::Ui& ui, std::uint32_t id, bool invert,
                std::span<const develop::settings::MaskComponent> components, kit::Color32 icon_colour);

// A component's own name, else its kind's display name (a prompt's text in curly quotes).
std::string component_name(const develop::settings::MaskComponent& component);
// The row's label: the operation's prefix, the name, and " (inverted)" for an inverted one.
std::string component_label(const develop::settings::MaskComponent& component);

// A luminance handle moved to `t` (0..1): the low one stops 0.01 below the high one, the high
// one 0.01 above the low one.
std::pair<double, double> move_luminance_handle(double lo, double hi, double t, bool low);
// The press at `x` (0..1 along the bar) is at least as near the low handle as the high one.
bool nearer_low_handle(double lo, double hi, double x);

// "Show Luminance Map" switched: on keeps the overlay's flag and mode and shows the colour
// over black and white; off brings them back (a kept "colorOnBw" as "color"), or turns the
// overlay off in "color" when nothing was kept.
void switch_luminance_map(state::UiState& s, bool on);

// ---- menus -----------------------------------------------------------------------------

// The context menu of the row of mask `id` at `index` of `count` masks.
void mask_menu(const ViewScope& scope, kit::Ui& menu, std::uint32_t id, std::string_view name, bool visible, std::size_t index,
               std::size_t count);
// The component kinds that can join the selected mask under `op` ("add", "subtract",
// "intersect").
void component_menu(const panels::ToolsScope& scope, kit::Ui& menu, std::string_view op);
// The context menu of component `index` (shown as `name`) of mask `id`, which has `count`.
void component_row_menu(const panels::ToolsScope& scope, kit::Ui& menu, std::uint32_t id, std::size_t index, std::string_view name,
                        std::size_t count);

// Duplicate "{name}" and the delete entry's label (with "(and the mask)" for a mask's last
// component) in the interface language.
std::string duplicate_component_label(std::string_view name);
std::string delete_component_label(std::string_view name, bool last);

// ---- the machine-learning selections ---------------------------------------------------

// What the panel knows of the segmentation model: a remote server configured, a model folder
// set, the model's files in it.
struct ModelFacts {
    bool remote = false;
    bool folder = false;
    bool installed = false;
};
ModelFacts model_facts(const ViewScope& scope);
// Missing: no remote server, a folder, and no model in it. Without a folder the engine decides.
bool model_missing(const ModelFacts& facts);

// Object for `op` ("new" is a new mask): the command at once, then the object tool.
void start_object(const ViewScope& scope, kit::Context& ctx, std::string_view op);
// Describe for `op`: opens the description field; nothing is sent yet.
void start_describe(const ViewScope& scope, std::string_view op);
// The description field of the pending Describe, drawn where its op belongs: the new-mask
// section (`for_new`) or under the selected mask's row.
void describe_field(const ViewScope& scope, kit::Ui& ui, bool for_new);
// A start held until the model was installed, replayed: kind "object" runs its command (its
// value or error for the caller), any other kind opens the description field.
std::expected<nlohmann::json, std::string> begin_ai(const ViewScope& scope, std::string_view kind, std::string_view op);
// The description field's hint for `op`.
std::string_view describe_hint(std::string_view op);
// One local adjustment value by its key; 0 for a key the record lacks.
double local_get(const develop::settings::LocalAdjustments& adjust, std::string_view key);

// ---- controls ----------------------------------------------------------------------------

// The overlay colours offered as swatches, in their order.
inline constexpr std::array<std::array<std::uint8_t, 3>, 5> OVERLAY_SWATCHES{{
    {230, 30, 40}, {40, 200, 70}, {40, 110, 240}, {250, 210, 30}, {255, 255, 255}}};

// The row "Brush  Add  Erase" with the Auto Mask and Pen Pressure check boxes below it.
void brush_options(const ViewScope& scope, kit::Ui& ui);

// The samples count and the Pick button of the colour-range component at `component`.
void color_samples_row(const ViewScope& scope, kit::Ui& ui, std::size_t component, std::size_t samples);

// The overlay mode, colour, opacity and the mask pins, with the tool-overlay row while pins show.
void overlay_options(const ViewScope& scope, kit::Ui& ui);

// "{n} sample(s)" in the interface language.
std::string samples_text(std::uint64_t n);
// A colour as six lower-case hexadecimal digits.
std::string hex6(const std::array<std::uint8_t, 3>& rgb);

}  // namespace zorva::ui::panels::masking
