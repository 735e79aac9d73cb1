#pragma once
// Small shared widgets that give the panels one look (section header with its eye, flyout
// row, segmented choice, stars, divider), text fitting, accessibility helpers and the
// per-frame widget registry through which the control channel finds widgets by name.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/ui/icons.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui::widgets {

struct RegistryEntry {
    std::string name;
    kit::Rect rect;
    bool operator==(const RegistryEntry&) const = default;
};

// The widgets registered in the current frame, in order; a name may repeat.
using Registry = std::vector<RegistryEntry>;

// Appends an entry to the frame's registry.
void register_widget(kit::Context& ctx, std::string name, kit::Rect rect);
// Moves the frame's list out, leaving an empty one.
Registry take_registry(kit::Context& ctx);
// The last entry named exactly `name`.
const RegistryEntry* find(const Registry& registry, std::string_view name);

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

void divider(kit::Ui& ui);

// `text` on one line no wider than `max_width`, its end cut and "…" shown when longer.
kit::Galley one_line(std::string_view text, const kit::TextLayout& font, float max_width);

using Measure = std::function<float(std::string_view)>;
// Fits a path into `max_width` by dropping leading folders ("…/rest"), then cutting the last
// component's end ("abc…"), else "…".
std::string elide_head(std::string_view text, const Measure& measure, float max_width);

// The popup that took Escape this frame says so; the dialog host then leaves its Escape alone.
void take_escape(kit::Context& ctx);
bool escape_taken(kit::Context& ctx);

}  // namespace zorva::ui::widgets
