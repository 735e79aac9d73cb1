#pragma once
// The Keyword List of the right panel: the keyword tree flattened into the rows a frame
// shows (by the filter and the open branches), and what follows a keyword that was renamed
// or moved.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::kit {
class Context;
class Ui;
}
namespace zorva::ui::i18n {
class Locale;
}
namespace zorva::ui::keywording {
struct Ticks;
}
namespace zorva::ui::state::dialogs {
struct KeywordTag;
struct DeleteKeyword;
}
namespace zorva::catalog::keywords {
struct KeywordNode;
}
namespace zorva::catalog::model {
struct PhotoId;
}

namespace zorva::ui::panels::keyword_list {

// One visible row.
struct Row {
    std::string path;
    std::string name;
    std::size_t depth = 0;  // 0 for top-level keywords
    std::uint64_t count = 0;
    bool has_children = false;
    bool open = false;  // its visible children follow it
    friend bool operator==(const Row&, const Row&) = default;
};

// The section: its header, the filter row, and the rows of the keyword tree with the
// selection's tick states.
void show(const panels::ToolsScope& scope, kit::Ui& ui);

// One row: a click selects it; its chevron, tick box and show button act alone.
// `can_toggle` is false while a filter is active.
void row(const ViewScope& scope, kit::Ui& ui, const Row& r, std::span<const catalog::model::PhotoId> ids,
         const keywording::Ticks& ticks, bool can_toggle);

// Appends the visible rows of the nodes and their descendants, depth first. `filter` is
// trimmed and lower-cased; while it is not empty the open list is ignored and the branches
// leading to matching names are open.
void add_rows(std::span<const catalog::keywords::KeywordNode> nodes, std::size_t depth, std::string_view filter,
              std::span<const std::string> open, std::vector<Row>& rows);

// The node's name or a name below it contains the (lower-cased) filter.
bool holds(const catalog::keywords::KeywordNode& node, std::string_view filter);

// The path is the node's or one in its subtree.
bool in_tree(const catalog::keywords::KeywordNode& node, std::string_view path);

// The form for a new keyword: inside the selected keyword when the library knows it, else
// inside the default parent, if any.
state::dialogs::KeywordTag create_dialog(const ViewScope& scope);
// The form for the keyword the path stands for, with its attributes.
state::dialogs::KeywordTag edit_dialog(const ViewScope& scope, std::string_view path);
// The delete confirmation, with the number of library photos carrying the keyword or one below.
state::dialogs::DeleteKeyword delete_dialog(const ViewScope& scope, std::string_view path);

// The body of a row's context menu for the keyword at `path`; `ids` are the selected photos.
void menu(const ViewScope& scope, kit::Ui& ui, std::string_view path, std::span<const catalog::model::PhotoId> ids);

// Ends a keyword drag: the dragged keyword goes inside `target`, or to the top level without
// one. Nothing happens when it is there already or would go inside itself; a name taken at
// the destination asks to merge instead.
void drop_keyword(const ViewScope& scope, kit::Context& ctx, std::string_view dragged, std::optional<std::string> target);
// Once a frame after the panels and dialogs: the end of a keyword drag (a drop target drawn
// earlier has acted on its release), else the dragged keyword's chip at the pointer.
void drag_feedback(const ViewScope& scope, kit::Context& ctx);

// The path as the list shows it: " › " between its levels.
std::string shown_path(std::string_view path);

// "Added “{path}” to {n} photo{s}", the path's levels joined by " › ".
std::string added_text_in(i18n::Locale language, std::string_view path, std::uint64_t n);

// The keyword at path `from` is now at `to`: the selected keyword and the open branches
// below it follow it, and its new ancestors open.
void follow(const ViewScope& scope, std::string_view from, std::string_view to);

}  // namespace zorva::ui::panels::keyword_list
