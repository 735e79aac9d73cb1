/*
 * Flattens the keyword tree into the rows the list shows, tells whether a branch matches a filter
 * or contains a path, and carries the list's state along when a keyword moves. add_rows walks the
 * tree depth first and asks holds which branches a filter opens. The filter must already be folded
 * by key_of, because just the node's name is folded before the search. follow belongs after the
 * move has succeeded, as it looks the new path up in the catalog.
 */
#include "zorva/ui/panels/right/keyword_list.h"

#include <algorithm>
#include <string>

#include "zorva/catalog/keywords/library.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/engine/session.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::keyword_list {
namespace {

namespace kw = catalog::keywords;

bool name_has(const kw::KeywordNode& node, std::string_view filter) {
    return kw::key_of(node.name).find(filter) != std::string::npos;
}

}  // namespace

bool holds(const kw::KeywordNode& node, std::string_view filter) {
    if (name_has(node, filter)) return true;
    return std::ranges::any_of(node.children, [&](const kw::KeywordNode& child) { return holds(child, filter); });
}

bool in_tree(const kw::KeywordNode& node, std::string_view path) {
    if (kw::same(node.path, path)) return true;
    // This prunes the search: for "A|B|C" a sibling such as "A|D" is left at once, without looking
    // at its children.
    if (!kw::is_under(path, node.path)) return false;
    return std::ranges::any_of(node.children, [&](const kw::KeywordNode& child) { return in_tree(child, path); });
}

void add_rows(std::span<const kw::KeywordNode> nodes, std::size_t depth, std::string_view filter,
              std::span<const std::string> open, std::vector<Row>& rows) {
    for (const auto& node : nodes) {
        bool is_open = false;
        if (filter.empty()) {
            is_open = std::ranges::any_of(open, [&](const std::string& e) { return kw::same(e, node.path); });
        } else if (std::ranges::any_of(node.children, [&](const kw::KeywordNode& c) { return holds(c, filter); })) {
            // A match further down opens the node whatever the open list says, so the match is in
            // sight. A node that matches by its own name alone is listed closed.
            is_open = true;
        } else if (!name_has(node, filter)) {
            continue;
        }
        rows.push_back({node.path, node.name, depth, node.count, !node.children.empty(), is_open});
        if (is_open) add_rows(node.children, depth + 1, filter, open, rows);
    }
}

void follow(const ViewScope& scope, std::string_view from, std::string_view to) {
    const auto listed = kw::keyword_path(scope.session.library.catalog, to);
    const std::string moved = listed ? *listed : std::string(to);
    auto& selected = scope.state.runtime.keyword_list_selected;
    if (selected && kw::is_under(*selected, from)) selected = kw::reparent(*selected, from, moved);
    auto& open = scope.state.keyword_list_open;
    for (auto& entry : open)
        if (kw::is_under(entry, from)) entry = kw::key_of(kw::reparent(entry, from, moved));
    // Its ancestors open; the keyword itself keeps its own state.
    std::string prefix;
    const auto levels = kw::split_levels(moved);
    // The last level is left out: moving to "A|B|C" opens "A" and "A|B", and a move to the top
    // level opens nothing.
    for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
        if (!prefix.empty()) prefix += '|';
        prefix += levels[i];
        std::string key = kw::key_of(prefix);
        if (std::ranges::none_of(open, [&](const std::string& e) { return kw::same(e, key); }))
            open.push_back(std::move(key));
    }
    // The sidebar brings the keyword into view too.
    scope.state.runtime.library.reveal_keyword = moved;
}

}  // namespace zorva::ui::panels::keyword_list
