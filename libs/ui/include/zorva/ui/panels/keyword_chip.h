#pragma once
// One keyword chip of the Keywords tab: a pill showing a keyword, dimmed and marked " *" when
// only some of the selected photos carry it, with an optional remove button at its right end;
// its label fitting, size and drawing, and what it does (hover texts, registry entries, the
// removal from the selected photos, its context menu).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/response.h"

namespace zorva::ui::kit {
class Ui;
}
namespace zorva::ui::i18n {
class Locale;
}

namespace zorva::ui::keywording {

struct Chip;

// The width of a text, in points.
using Measure = std::function<float(std::string_view)>;

// The keyword with " › " between its levels, as chips, hover texts and toasts show it.
std::string shown(std::string_view keyword);

// The label for `text` within `max_width`: whole when it fits, else shortened from its start
// ("…" and as many of its last characters as fit), " *" kept at the end of a partial one.
std::string chip_label(std::string_view text, bool partial, const Measure& measure, float max_width);

struct ChipSize {
    std::string label;
    float width = 0;
};
// The label in the chip font and the chip's width with its margins and remove button; the
// label gets at least 24 points, so a chip may be wider than `max_width`.
ChipSize chip_size(kit::Ui& ui, std::string_view text, bool partial, bool has_remove, float max_width);

struct ChipResponse {
    kit::Response body;
    std::optional<kit::Response> remove;
};
// Allocates and draws one chip. `key` is the keyword path naming it (its id and accessible
// label), `text` what it shows.
ChipResponse chip(kit::Ui& ui, std::string_view key, std::string_view text, bool partial, bool has_remove,
                  float max_width);

// The drawn chip's registry entries, hover texts, remove click and context menu.
void chip_acts(const ViewScope& view, kit::Ui& ui, const Chip& chip, const ChipResponse& drawn);
// The body of the chip's context menu.
void menu(const ViewScope& view, kit::Ui& ui, const Chip& chip);
// Takes the chip's keyword from the selected photos; a failure shows as an error toast, and
// a removal from two photos or more says so.
void remove(const ViewScope& view, kit::Ui& ui, const Chip& chip);

// "On {count} of {total} selected photos".
std::string partial_text_in(i18n::Locale language, std::size_t count, std::size_t total);
// "Removed “{name}” from {count} photos. Edit ▸ Undo puts it back."
std::string removed_text_in(i18n::Locale language, std::string_view name, std::size_t count);

}  // namespace zorva::ui::keywording
