// The settings column's widget functions: rows, headings, check boxes, colour buttons, drag
// values and lengths in the guides' unit, the texts of numbers and papers, and sending a
// change with its refusal shown as a toast.

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/print_view/settings_parts.h"
#include "zorva/json/write.h"
#include "zorva/print/layout.h"
#include "zorva/print/print_color.h"
#include "zorva/print/print_json.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/print_view/geometry.h"
#include "zorva/ui/panels/print_view/settings.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/colour_button.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::print_view {

namespace {

namespace layout = print::layout;

// The label column's width includes the spacing after it; the height is shared by the labels and
// the drag fields.
constexpr float ROW_LABEL_WIDTH = 86, ROW_HEIGHT = 22;
constexpr float LENGTH_FIELD_WIDTH = 82;

// How a length shows in each unit, in the order of `Unit`.
struct UnitLook {
    // Factor from stored inches to displayed units; `length` multiplies by it to show and divides
    // by it to store.
    double per_inch;
    float speed;  // display units per point dragged
    int decimals;
    const char* format;
};
// Each speed is a hundredth of an inch per point: 0.254 / 25.4 and 0.72 / 72 are both 0.01, so a
// drag feels the same in every unit. `decimals` must match the precision in `format`, because
// `length` rounds to the one and the field shows the other.
constexpr UnitLook UNIT_LOOKS[] = {
    {1.0, 0.01f, 2, "%.2f in"},
    {2.54, 0.0254f, 2, "%.2f cm"},
    {25.4, 0.254f, 1, "%.1f mm"},
    {72.0, 0.72f, 0, "%.0f pt"},
};

// The format must take exactly one floating-point argument. Text longer than 63 characters is cut,
// not written past the buffer.
std::string printf_text(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// What the UI inspection reads of a drawn toolkit widget: its registry id, what it shows,
// and whether it reacts.
void announce_shown(kit::Ui& ui, const std::string& id, kit::Role role, std::string shown, kit::Rect rect,
                    std::optional<kit::WidgetRange> range = std::nullopt, bool selected = false) {
    ui.ctx().register_widget(
        {ui.make_persistent_id(id), role, id, std::move(shown), selected, ui.is_enabled(), range, rect});
}

// The toolkit's cursor put on a rectangle the layout gave.
kit::Rect toolkit_place(kit::Ui& ui, const std::string& id, kit::Vec2 size) {
    // Called directly before the ImGui widget it places: the position and the width set here are
    // meant for the next item, and an item in between would take them.
    const kit::Rect rect = ui.allocate_space(size);
    widgets::register_widget(ui.ctx(), id, rect);
    ImGui::SetCursorScreenPos({rect.min.x, rect.min.y});
    ImGui::SetNextItemWidth(rect.width());
    return rect;
}

}  // namespace

namespace parts {

// The toast is the only report of a refusal that the user gets; callers that have nothing to undo
// may ignore the result.
bool run_or_toast(const ViewScope& scope, std::string_view id, nlohmann::json params) {
    auto done = scope.commands.run_typed(id, std::move(params));
    if (!done) scope.commands.toast_for(done.error().message, SETTINGS_TOAST_SECONDS);
    return done.has_value();
}

// The settings stay the source of the marked button: a click is reported and the caller sends it.
// Clicking the current button returns nothing, so no needless command runs. A `current` beyond the
// labels simply marks none.
std::optional<std::size_t> choices(kit::Ui& ui, std::string_view name, std::span<const std::string_view> labels,
                                   std::size_t current, bool enabled) {
    std::optional<std::size_t> picked;
    const auto add = [&](kit::Ui& line) {
        line.set_spacing({3, 3});
        line.set_enabled(enabled);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // The index makes the id unique within the group, as in "printSnap-2" for the third
            // button.
            const kit::Response r =
                widgets::text_button(line, fmt::format("{}-{}", name, i), labels[i], i == current);
            // Greyed: the panel's colour laid over the button.
            if (!enabled) line.painter().rect_filled(r.rect, 4, theme::scaled(theme::tokens(line.ctx()).panel, 0.6f));
            if (r.clicked() && i != current) picked = i;
        }
    };
    ui.horizontal_wrapped(add);
    // A second guard beside the disabled line: a greyed group returns no choice even if a click
    // was recorded.
    return enabled ? picked : std::nullopt;
}

void announce_item(kit::Context& ctx, const std::string& id, const std::string& text, bool selected) {
    // ImGui remembers just the last item's rectangle, so this has to follow the entry's own call
    // at once.
    const kit::Rect rect{{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y},
                         {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}};
    widgets::register_widget(ctx, id, rect);
    ctx.register_widget({kit::Id::of(id), kit::Role::MenuItem, id, text, selected, true, std::nullopt, rect});
}

// The value is the caller's copy, edited in place; the caller sends it when this returns true.
// `min` must not exceed `max`, as `std::clamp` requires.
bool drag_float(kit::Ui& ui, const std::string& id, float& value, float speed, float min, float max,
                const char* format, float width) {
    const kit::Rect rect = toolkit_place(ui, id, {width, ROW_HEIGHT});
    // A stored value outside the range shows at its nearest end. This alone does not count as a
    // change, so merely drawing the field sends nothing.
    value = std::clamp(value, min, max);
    // ImGui hides what follows "##" but still uses it for the widget's identity, so the field
    // shows no label and different ids stay apart.
    const std::string label = "##" + id;
    // The clamp flag also covers numbers typed into the field, which ImGui would otherwise let
    // leave the range.
    const bool changed =
        ImGui::DragFloat(label.c_str(), &value, speed, min, max, format, ImGuiSliderFlags_AlwaysClamp);
    value = std::clamp(value, min, max);
    announce_shown(ui, id, kit::Role::Slider, printf_text(format, value), rect, kit::WidgetRange{min, max, speed});
    return changed;
}

bool drag_int(kit::Ui& ui, const std::string& id, int& value, int min, int max, const char* format, float width) {
    const kit::Rect rect = toolkit_place(ui, id, {width, ROW_HEIGHT});
    value = std::clamp(value, min, max);
    const std::string label = "##" + id;
    // Like the float field, but with a fixed speed of one step per point dragged.
    const bool changed = ImGui::DragInt(label.c_str(), &value, 1.0f, min, max, format, ImGuiSliderFlags_AlwaysClamp);
    value = std::clamp(value, min, max);
    char shown[64];
    std::snprintf(shown, sizeof shown, format, value);
    announce_shown(ui, id, kit::Role::Slider, shown, rect, kit::WidgetRange{double(min), double(max), 1});
    return changed;
}

}  // namespace parts

void row(kit::Ui& ui, std::string_view label, const std::function<void(kit::Ui&)>& contents) {
    ui.horizontal([&](kit::Ui& line) {
        // The contents start 86 points from the left, the spacing after the label included.
        const kit::Rect cell = line.allocate_space({ROW_LABEL_WIDTH - line.spacing().x, ROW_HEIGHT});
        // An empty label still takes up its cell, so the contents line up with the other rows.
        if (!label.empty()) {
            const std::string_view shown = i18n::tr(label);
            const kit::Galley g = kit::Galley::layout(
                shown, {.size = 13, .family = kit::PROPORTIONAL_FAMILY, .wrap_width = cell.width(), .max_rows = 1});
            line.painter().galley({cell.min.x, cell.center().y - g.size().y / 2}, g, theme::tokens(line.ctx()).text_dim);
            // The id comes from the untranslated label and the shown text from the translation, so
            // a change of language leaves the id alone.
            line.ctx().register_widget({line.make_persistent_id(label), kit::Role::Label, std::string(shown),
                                        std::nullopt, false, line.is_enabled(), std::nullopt, cell});
        }
        contents(line);
    });
}

void heading(kit::Ui& ui, kit::Color32 colour, std::string_view text) {
    ui.add_space(8);
    const std::string_view shown = i18n::tr(text);
    const kit::Galley g = kit::Galley::layout(shown, {.size = 12, .family = theme::SEMIBOLD_FAMILY});
    const kit::Rect rect = ui.allocate_space(g.size());
    ui.painter().galley(rect.min, g, colour);
    // As in `row`, the id is built from the untranslated text.
    ui.ctx().register_widget({ui.make_persistent_id(text), kit::Role::Label, std::string(shown), std::nullopt, false,
                              true, std::nullopt, rect});
    ui.add_space(2);
}

// The result is empty unless the box was toggled in this frame. The "check:" prefix belongs to the
// registered id, so callers pass the bare name.
std::optional<bool> check(kit::Ui& ui, std::string_view name, std::string_view label, bool value) {
    return widgets::check_box(ui, fmt::format("check:{}", name), label, value);
}

std::optional<Rgb8> colour(kit::Ui& ui, std::string_view name, Rgb8 current) {
    return widgets::colour_button(ui, fmt::format("color:{}", name), current);
}

// Takes and returns inches while the field works in `unit`. In frames without a change it returns
// nothing, so a stored 0.333 in shown as "0.33 in" is not rounded just by being displayed.
std::optional<double> length(kit::Ui& ui, std::string_view name, layout::Unit unit, double inches, double min,
                             double max) {
    // A unit beyond the table falls back to its last entry, points.
    const UnitLook& look = UNIT_LOOKS[std::min<std::size_t>(static_cast<std::size_t>(unit), 3)];
    // The limits arrive in inches too: 0 to 2 becomes 0 to 50.8 in millimetres.
    const float low = static_cast<float>(min * look.per_inch), high = static_cast<float>(max * look.per_inch);
    // Rounded before it becomes a float, so that it shows as the preview's length texts do.
    float shown = static_cast<float>(shown_length(inches, unit));
    if (!parts::drag_float(ui, fmt::format("drag:{}", name), shown, look.speed, low, high, look.format,
                           LENGTH_FIELD_WIDTH))
        return std::nullopt;
    // The range's ends are the lengths themselves; between them the value as shown, so that
    // 12.7 mm is sent as 0.5 in and not as a float's neighbour of it.
    if (shown >= high) return max;
    // For a minimum of 0.05 in the field stops at 3.6 pt, which reads "4 pt". Going through the
    // text would send 4 / 72 = 0.056 in instead of the true limit.
    if (shown <= low) return min;
    const double as_shown = std::strtod(fmt::format("{:.{}f}", shown, look.decimals).c_str(), nullptr);
    // Rounding can step just outside the range: with a minimum of 0.1 in, 7.3 pt would become 7
    // pt, or 0.097 in, and the clamp lifts that back to 0.1.
    return std::clamp(as_shown / look.per_inch, min, max);
}

// At most two decimals: 2.5 goes from "2.50" to "2.5", and 8 from "8.00" to "8".
std::string trim(double value) {
    std::string text = fmt::format("{:.2f}", value);
    // Zeros are removed only from text with a decimal point, and the point itself goes last, so 10
    // becomes "10" and not "1".
    if (text.find('.') != std::string::npos) {
        while (text.ends_with('0')) text.pop_back();
        if (text.ends_with('.')) text.pop_back();
    }
    return text;
}

std::string paper_label(std::string_view key) {
    // Builds a two-character string, so "a4" becomes "A4".
    if (key == "a3" || key == "a4" || key == "a5") return {char(key[0] - 'a' + 'A'), key[1]};
    if (key == "letter") return "Letter";
    if (key == "legal") return "Legal";
    if (key == "tabloid") return "Tabloid";
    if (key == "custom") return "Custom";
    // Other keys are read as sizes in inches, with each "x" turned into a spaced multiplication
    // sign: "4x6" gives "4 × 6 in".
    std::string out;
    for (const char c : key) {
        if (c == 'x')
            out += " \u00d7 ";
        else
            out += c;
    }
    return out + " in";
}

// Wraps one colour field in its full path: key "intent" with "relative" sends {"job": {"color":
// {"intent": "relative"}}}. The result is dropped because a refusal has already been shown as a
// toast.
void patch_color(const ViewScope& scope, std::string_view key, nlohmann::json value) {
    nlohmann::json color = nlohmann::json::object();
    color[std::string(key)] = std::move(value);
    parts::set_print(scope, {{"job", {{"color", std::move(color)}}}});
}

// Called while the panel is being drawn, so a failed conversion must not throw through the open
// rows and combo; it yields a JSON null instead.
nlohmann::json to_value(const print::print_color::PrintProfile& profile) {
    try {
        return zorva::json::to_value(profile);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace zorva::ui::panels::print_view
