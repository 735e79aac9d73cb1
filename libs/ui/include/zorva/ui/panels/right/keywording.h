#pragma once
// The Keywords tab, where keywords are given to the selected photos: the keyword field with
// its completion list (comma-separated keywords, Return or a chosen offer adds them), the
// chips of what the selection carries, the keyword set block with its nine slots (a click or
// Alt+1 to Alt+9 toggles a slot's keyword), the keyword painter row and the suggestions.
// Every change is a command; the tab keeps only a few entries of the toolkit's memory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/kit/geometry.h"
#include "zorva/ui/panels/keyword_chip_rows.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::kit {
class Ui;
}
namespace zorva::ui::keywording {
struct Chip;
}
namespace zorva::ui::state::dialogs {
struct KeywordSet;
}

namespace zorva::ui::panels::right {

// The tab's body, below its fold title.
void keywording(const keywording::ChipsScope& scope, kit::Ui& ui);
// The keyword set block: the set chooser with its menu, and the slots of the current set.
void keyword_set(const panels::ToolsScope& scope, kit::Ui& ui);

// The completion list's state from one pass to the next, kept under "kw-offers".
struct OffersRecord {
    std::string typed;                       // the token the offers were for
    std::optional<std::string> highlighted;  // the offer the arrows highlighted
    kit::Rect list_rect = kit::Rect::nothing();
    std::uint64_t pass = 0;
    bool hidden = false;  // the field was out of view
};

// The keyword being typed: what follows the text's last comma, trimmed.
std::string keyword_token(std::string_view text);
// The keywords a whole field's text gives, in their order: each comma-separated piece as the
// library takes a typed keyword, empty pieces dropped.
std::vector<std::string> typed_keywords(const catalog::Catalog& catalog, std::string_view text);
// The keywords every considered photo carries, in chip order.
std::vector<std::string> shared_paths(std::span<const keywording::Chip> chips);

// Whether the selection carries a slot's keyword.
enum class SlotState { None, Some, All };
SlotState slot_state(std::span<const keywording::Chip> chips, std::string_view keyword);
// A slot's hover text: the keyword's levels joined by " › ", then its shortcut.
std::string slot_hover_text(std::string_view keyword, std::size_t slot);
// The width of a slot's column in a row `available` points wide.
float set_column_width(float available);
// The set dialog "Edit Set…" opens for the keyword set view `sets` ("current", "keywords").
state::dialogs::KeywordSet edit_set_form(const nlohmann::json& sets);
// "Delete “{name}”".
std::string delete_set_text(std::string_view name);

}  // namespace zorva::ui::panels::right
