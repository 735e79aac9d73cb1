#pragma once
// Small shared widgets that give the panels one look (section header with its eye, flyout
// row, segmented choice, stars, divider), text fitting, accessibility helpers and the
// per-frame widget registry through which the control channel finds widgets by name.

#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui::theme {
struct Tokens;
}

namespace zorva::ui::widgets {

struct RegistryEntry {
    std::string name;
    kit::Rect rect;
    bool operator==(const RegistryEntry&) const = default;
};

// The widgets registered in a frame, in order; a name may repeat. Cleared, it keeps its
// entries' text storage for the next frame's names.
class Registry {
public:
    using const_iterator = std::vector<RegistryEntry>::const_iterator;

    Registry() = default;
    Registry(const Registry& other);
    Registry& operator=(const Registry& other);
    Registry(Registry&& other) noexcept;
    Registry& operator=(Registry&& other) noexcept;

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.begin() + static_cast<std::ptrdiff_t>(size_); }
    auto rbegin() const { return std::make_reverse_iterator(end()); }
    auto rend() const { return std::make_reverse_iterator(begin()); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const RegistryEntry& operator[](std::size_t i) const { return entries_[i]; }
    const RegistryEntry& back() const { return entries_[size_ - 1]; }
    bool operator==(const Registry& other) const;

    void push_back(RegistryEntry entry);
    // An entry named `prefix` + `key`.
    void add(std::string_view prefix, std::string_view key, kit::Rect rect);
    void clear() { size_ = 0; }

private:
    std::vector<RegistryEntry> entries_;  // the first `size_` are in use
    std::size_t size_ = 0;
};

// Appends an entry to the frame's registry.
void register_widget(kit::Context& ctx, std::string name, kit::Rect rect);
// The same, named `prefix` + `key` without a string of its own.
void register_widget(kit::Context& ctx, std::string_view prefix, std::string_view key, kit::Rect rect);
// The frame's list, leaving an empty one for the next; it stays as it is until the next
// call (callers that keep it across frames copy it).
const Registry& take_registry(kit::Context& ctx);
// The last entry named exactly `name`.
const RegistryEntry* find(const Registry& registry, std::string_view name);
// The toolkit id of the widget registered in `ui` as `name` (or `prefix` + `key`): taken from
// that name rather than from its place among the widgets, so that one coming or going above it
// between frames leaves it its press, hover and menu.
kit::Id named_id(const kit::Ui& ui, std::string_view name);
kit::Id named_id(const kit::Ui& ui, std::string_view prefix, std::string_view key);

// A button to the accessibility list, labelled `text`; with a selected state.
void announce(kit::Context& ctx, const kit::Response& response, std::string_view text);
void announce_selected(kit::Context& ctx, const kit::Response& response, std::string_view text, bool selected);

struct SectionHeader {
    kit::Response response;
    std::optional<bool> eye;  // the visibility a click on the eye asks for
};
// `title` is English; `eye` absent for a section without one.
SectionHeader section_header(kit::Ui& ui, std::string_view key, std::string_view title, bool open,
                             std::optional<bool> eye);

kit::Response flyout_row(kit::Ui& ui, std::string_view key, std::string_view label, icons::Icon icon, bool open);

struct SegmentedOption {
    std::string_view label;  // English
    std::string_view id;
};
// The index of the option clicked this frame.
std::optional<std::size_t> segmented(kit::Ui& ui, std::string_view key, std::span<const SegmentedOption> options,
                                     std::optional<std::size_t> current, std::size_t per_row);

// The new rating when a star was clicked this frame (0 clears).
std::optional<std::uint8_t> stars(kit::Ui& ui, std::string_view key, std::uint8_t rating, float cell);

// A check box with its label, registered as `name`; the state a click asks for. `label` and
// `hover` are English, shown translated unless `translate` is false.
std::optional<bool> check_box(kit::Ui& ui, std::string_view name, std::string_view label, bool checked,
                              std::string_view hover = {}, bool translate = true);
// The same with the translated `label` in `colour`, semibold when `strong`.
std::optional<bool> check_box_in(kit::Ui& ui, std::string_view name, std::string_view label, bool checked,
                                 kit::Color32 colour, bool strong);

// A radio button with its label (`shown`, already translated) in the colours of `tokens`,
// registered as `name`; whether it was clicked while not selected.
bool radio(kit::Ui& ui, std::string_view name, std::string_view shown, bool selected, const theme::Tokens& tokens);

void divider(kit::Ui& ui);
// A separator line inside a menu, as wide as the menu's entries so far (a popup's region
// has no width of its own to fill).
void menu_separator(kit::Ui& ui);
// What a drag carries, at the pointer in front of everything: `text` in a rounded accent
// chip, the grabbing hand, the chip registered as `name`.
void drag_chip(kit::Context& ctx, kit::Pos2 pointer, std::string_view text, std::string name);
// A plain entry of a drawn menu, `width` wide, as the toolkit's menus draw theirs.
kit::Response menu_row(kit::Ui& ui, const std::string& label, float width);

// `text` on one line no wider than `max_width`, its end cut and "…" shown when longer.
kit::Galley one_line(std::string_view text, const kit::TextLayout& font, float max_width);

// A progress bar of `size` at the cursor: the track, the accent share `fraction` (0..1) of
// it, `text` centred on one line over it. The text is also the registered widget's label,
// so that a test or a screen reader reads it without the picture.
kit::Rect progress_bar(kit::Ui& ui, const theme::Tokens& tokens, kit::Vec2 size, double fraction,
                       const std::string& text, std::string_view name, const kit::TextLayout& font);

using Measure = std::function<float(std::string_view)>;
// Fits a path into `max_width` by dropping leading folders ("…/rest"), then cutting the last
// component's end ("abc…"), else "…".
std::string elide_head(std::string_view text, const Measure& measure, float max_width);

// ---- buttons ---------------------------------------------------------------------------

// A framed text button, "semibold" 11.5 points, at least 37 × 24; `label` is English (kept
// as given when `key` starts with "labelSet-": the names of colour-label sets).
kit::Response text_button(kit::Ui& ui, std::string_view key, std::string_view label, bool selected);

// A button showing only `icon` in a `width` × `height` box; `hover` is English.
kit::Response icon_button(kit::Ui& ui, std::string_view key, icons::Icon icon, bool active, bool enabled,
                          std::string_view hover, float width, float height);
// The icon button's background square and icon square, centred in `rect`.
std::pair<kit::Rect, kit::Rect> icon_button_squares(kit::Rect rect);

// The toolkit's button with `label` and a 16-point icon before or after it; `accessible`
// (English) names it for the accessibility list and as its hover text when given.
kit::Response arrow_button(kit::Ui& ui, std::string_view label, icons::Icon icon, bool icon_first,
                           std::string_view accessible = {});
// The width arrow_button takes for `label`.
float arrow_button_width(std::string_view label);

// A compact drop-down face: the current text (as given) on one line, cut to fit, and a down
// chevron; the caller opens its own list on a click.
kit::Response dropdown_within(kit::Ui& ui, std::string_view key, std::string_view current, const kit::TextLayout& font,
                              kit::Color32 colour, float width);

// The toolkit's combo box with the program's down chevron.
kit::Response combo_box(kit::Ui& ui, std::string_view salt, std::string_view selected_text, float width,
                        const std::function<void(kit::Ui&)>& add);

// A button opening a menu of `add`'s entries; inside a menu, an entry opening a sub-menu,
// marked with the right chevron. The content's result when the menu was open this frame.
template <class R>
struct MenuResponse {
    kit::Response response;
    std::optional<R> inner;
};
struct MenuOpen {
    kit::Response response;
    bool open = false;
};
MenuOpen menu_button_shown(kit::Ui& ui, std::string_view label, const std::function<void(kit::Ui&)>& add);
template <class F>
auto menu_button(kit::Ui& ui, std::string_view label, F&& add) {
    using R = std::invoke_result_t<F&, kit::Ui&>;
    if constexpr (std::is_void_v<R>) {
        return menu_button_shown(ui, label, add).response;
    } else {
        std::optional<R> inner;
        const MenuOpen shown = menu_button_shown(ui, label, [&](kit::Ui& menu) { inner = add(menu); });
        return MenuResponse<R>{shown.response, std::move(inner)};
    }
}
// The chevron's centre of a sub-menu entry `entry` with the style's horizontal padding.
kit::Pos2 sub_menu_chevron_centre(kit::Rect entry, float padding_x);

// ---- the preview-only notice ------------------------------------------------------------

// The raw variant named by a preview-only reason: the text before its first " (", trimmed.
std::string preview_only_variant(std::string_view reason);
// Why only the preview is edited, in the current UI language.
std::string preview_only_explanation(std::string_view reason);
// The decoder text shown on hover: the language's prefix and the whole reason.
std::string preview_only_decoder_text(std::string_view reason);
// The notice box; true in the frame its "Reload from Disk" button was clicked.
bool preview_only_notice(kit::Ui& ui, std::string_view key, std::string_view reason);

// The popup that took Escape this frame says so; the dialog host then leaves its Escape alone.
void take_escape(kit::Context& ctx);
bool escape_taken(kit::Context& ctx);

}  // namespace zorva::ui::widgets
