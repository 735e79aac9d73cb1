#pragma once
// The id or label of a menu node: borrowed from text that outlives every menu tree (the
// command tables, string literals, the layout lists) or owned (live labels, names users and
// the file system gave). The tree is built anew every frame and most of its texts are the
// tables' own; borrowing them spares a copy and a free each.

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zorva::ui::menubar {

class NodeText {
public:
    NodeText() = default;
    NodeText(std::string owned) : text_(std::move(owned)) {}
    // Copied: a pointer says nothing about how long its text lives.
    NodeText(const char* owned) : text_(std::string(owned)) {}
    // Text that outlives every tree a node holding it goes into.
    static NodeText borrowed(std::string_view lasting) {
        NodeText out;
        out.text_ = lasting;
        return out;
    }

    std::string_view view() const {
        if (const auto* owned = std::get_if<std::string>(&text_)) return *owned;
        return std::get<std::string_view>(text_);
    }
    operator std::string_view() const { return view(); }
    bool empty() const { return view().empty(); }

    friend bool operator==(const NodeText& a, std::string_view b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const NodeText& text) { return out << text.view(); }

private:
    std::variant<std::string_view, std::string> text_;
};

}  // namespace zorva::ui::menubar
