#pragma once
// The one widget behind every selectable row of the library sidebar (My Photos, albums,
// keywords, dates, folders) and the disclosure triangle of a row with children. Neither runs
// a command: the caller acts on the response.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/color.h"
#include "zorva/ui/kit/response.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui::panels::left {

inline constexpr float ROW_HEIGHT = 29;

struct RowSpec {
    std::string_view id;     // registered as "source:" + id and the rest
    icons::Icon icon = icons::Icon::Image;
    std::string_view label;  // final, except for the five My Photos ids, translated here
    float indent = 0;
    std::optional<std::string_view> accessible;  // the label when none
    std::optional<std::uint64_t> count;          // none: the row has no count
    bool selected = false;
    std::optional<kit::Color32> label_mark;      // a colour label's dot
};

// One full-width row, 29 points high; `show_counts` is the "showCounts" setting.
kit::Response row_sensed(bool show_counts, kit::Ui& ui, const RowSpec& row, kit::Sense sense = kit::Sense::click_only());
// The triangle of a row with children; flips `open` (kept under `open_id`) when clicked.
kit::Response tree_toggle(kit::Ui& ui, const kit::Response& row, kit::Id open_id, bool& open,
                          std::string_view registry_name, float indent);

// "{text}, {n} photos" in `language`'s own pattern.
std::string counted_name(i18n::Locale language, std::string_view text, std::uint64_t count);
// The width a row needs: indent + 42 + min(label, 140) + 18, + 12 with a dot, + count + 16.
float needed_width(float indent, float label_width, bool dot, std::optional<float> count_width);
// The width a row with this label, count and dot needs, its texts measured as the row lays them out.
float row_width(bool show_counts, std::string_view label, std::optional<std::uint64_t> count, bool dot, float indent);

}  // namespace zorva::ui::panels::left
