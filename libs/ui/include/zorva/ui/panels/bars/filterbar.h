#pragma once
// The filter bar above the grid: rating with its comparison, flags, colour labels, type, edit
// state, camera, lens and keyword pickers, "Save as Smart Album…", "Clear" and the filter
// presets. It only reads the session's filter; every control sends "library.filter" with the
// keys it changes, and the next frame shows the result.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/json/boxed.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::catalog::model {
enum class ColorLabel : std::uint8_t;
}
namespace zorva::catalog::query {
struct Filter;
enum class RatingOp : std::uint8_t;
}
namespace zorva::ui {
class Caches;
}

namespace zorva::ui::panels::filterbar {

// One choice of a picker: its text, the partial filter sent when chosen, and whether it is
// the current one.
struct Option {
    std::string label;
    zorva::json::Boxed params;
    bool selected = false;
    bool operator==(const Option&) const = default;
};

// What the bar is given: a view's scope and the memoised camera, lens and keyword values its
// pickers list.
struct BarScope : ViewScope {
    BarScope(const ViewScope& view, Caches& caches) : ViewScope(view), caches(caches) {}
    // From the whole application, for the callers that still hold it.
    BarScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    Caches& caches;
};

// Draws the bar at the layout's position over its available width.
void show(const BarScope& view, kit::Ui& ui);
// One drop-down: `label` shown closed, an outline when `active`, the options in its menu.
void picker(const BarScope& view, kit::Ui& row, std::string_view key, std::string_view label, bool active,
            std::span<const Option> options);
// A group caption, 12 points, translated.
void caption(kit::Ui& row, std::string_view text);
// A toggle's background: the selected fill with an accent outline inside, or the hover fill.
void toggle_back(kit::Painter& painter, const theme::Tokens& tokens, kit::Rect rect, float rounding, bool selected,
                 bool hovered);

// ---- what the controls show and send ----

// From 1240 points on one row, else the pickers and buttons start a second row.
bool two_rows(float width);

// The bar's geometry: rows 32 points tall inside 16-point side margins, 4 points between
// items and 14 more between groups.
inline constexpr float ROW = 32, SIDE_MARGIN = 16, ITEM_SPACING = 4, GROUP_GAP = 14;

// The bar's groups of controls, in order: rating, flag, label, type and edit pickers, the
// camera, lens and keyword pickers (PICKERS, which follow the edit picker without a gap), the
// buttons.
inline constexpr std::size_t GROUPS = 6, PICKERS = 4;
using GroupWidths = std::array<float, GROUPS>;
// The row of each group in a bar `width` wide, given how wide each group is: the two-row
// layout below 1240 points, and a group that does not fit where its row has got to starts the
// next row, so that a narrow bar grows rows instead of running past its edge.
std::array<std::size_t, GROUPS> group_rows(float width, const GroupWidths& widths);
// 8 points and 32 a row.
float height_of(std::size_t rows);

std::string_view rating_symbol(catalog::query::RatingOp op);
std::vector<Option> rating_op_options(const catalog::query::Filter& filter);
// Star n: its rating, or 0 when it is the current one.
nlohmann::json star_params(std::uint8_t n, const catalog::query::Filter& filter);
// "pick", "reject" or "none"; null when it is the current flag.
nlohmann::json flag_params(std::string_view value, const catalog::query::Filter& filter);
// The labels shown selected: the list, then the single older label when not in it.
std::vector<catalog::model::ColorLabel> working_labels(const catalog::query::Filter& filter);
// The label toggled in or out of the working set, sorted, the single label folded in.
nlohmann::json label_params(catalog::model::ColorLabel label, const catalog::query::Filter& filter);

std::string type_label(const catalog::query::Filter& filter);
bool type_active(const catalog::query::Filter& filter);
std::vector<Option> type_options(const catalog::query::Filter& filter);
std::string edit_label(const catalog::query::Filter& filter);
std::vector<Option> edit_options(const catalog::query::Filter& filter);
// "Any {caption}" and one option per value for the "camera", "lens" or "keyword" term.
std::vector<Option> value_options(std::string_view key, std::string_view caption,
                                  const std::optional<std::string>& current, std::span<const std::string> values);
// A text longer than 22 characters (code points) as its first 21 and "…".
std::string cut_label(std::string_view text);

// "{name} label (click more labels to show any of them)" in the current language.
std::string label_tooltip(std::string_view name);

}  // namespace zorva::ui::panels::filterbar
