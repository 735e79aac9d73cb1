// The element tree, built from the events of the metadata library's XML reader.

#include <algorithm>

#include "zorva/base/unicode.h"
#include "document.h"
#include "zorva/lensdb/xml.h"
#include "zorva/meta/xml.h"

namespace zorva::lensdb::xml {

namespace reader = meta::xml;

const Node* Node::first(std::string_view tag) const {
    const auto it = std::ranges::find(children, tag, &Node::name);
    return it == children.end() ? nullptr : &*it;
}

std::optional<std::string_view> Node::attribute(std::string_view key) const {
    for (const auto& [k, v] : attributes)
        if (k == key) return v;
    return std::nullopt;
}

namespace {

class Builder {
public:
    // Names, values and CDATA lie between ASCII delimiters, so in a well-formed document
    // they are well-formed too and need no check of their own.
    Builder(std::string_view bytes, bool valid_utf8) : checked_(valid_utf8 || base::is_valid_utf8(bytes)) {
        open_.push_back(Node{.name = "#root"});
    }

    std::vector<Node>& open() { return open_; }

    Node element(const reader::Event& ev) {
        Node node;
        node.name = utf8(ev.name);
        scratch_.clear();
        reader::Attributes attrs(ev.content);
        while (auto a = attrs.next()) {
            if (!*a) continue;  // a malformed attribute is passed over
            const std::string_view raw = (*a)->value;
            scratch_.emplace_back(utf8((*a)->name),
                                  raw.find('&') == std::string_view::npos ? utf8(raw) : unescape(utf8(raw)));
        }
        // Collected first, so that the node's own list is allocated once.
        node.attributes.assign(std::make_move_iterator(scratch_.begin()), std::make_move_iterator(scratch_.end()));
        return node;
    }

    // Ill-formed sequences replaced.
    std::string utf8(std::string_view bytes) const {
        return checked_ || base::is_valid_utf8(bytes) ? std::string(bytes) : base::to_valid_utf8(bytes);
    }

    // Pops the innermost open element into its parent.
    void close_top() {
        Node done = std::move(open_.back());
        open_.pop_back();
        open_.back().children.push_back(std::move(done));
    }

private:
    bool checked_;
    std::vector<Node> open_;
    std::vector<std::pair<std::string, std::string>> scratch_;
};

}  // namespace

std::expected<Node, Error> parse(std::string_view bytes) { return parse_document(bytes, false); }

std::expected<Node, Error> parse_document(std::string_view bytes, bool valid_utf8) {
    // End tags close the innermost element whatever they name.
    reader::Reader events(bytes, reader::Options{.check_end_names = false});
    Builder tree(bytes, valid_utf8);
    std::vector<Node>& open = tree.open();
    std::size_t elements = 0;
    for (;;) {
        auto ev = events.next();
        if (!ev) return std::unexpected(Error::xml(ev.error().message()));
        switch (ev->kind) {
            case reader::Kind::Start:
            case reader::Kind::Empty:
                if (++elements > MAX_ELEMENTS || open.size() > MAX_DEPTH) return std::unexpected(Error::too_large());
                if (ev->kind == reader::Kind::Empty) open.back().children.push_back(tree.element(*ev));
                else open.push_back(tree.element(*ev));
                break;
            case reader::Kind::End:
                if (open.size() > 1) tree.close_top();
                break;
            case reader::Kind::Text: open.back().text += ev->content; break;
            case reader::Kind::CData: open.back().text += tree.utf8(ev->content); break;
            case reader::Kind::Reference:
                if (auto c = entity(ev->name)) base::append_utf8(open.back().text, *c);
                break;
            case reader::Kind::Comment:
            case reader::Kind::Pi:
            case reader::Kind::Declaration:
            case reader::Kind::Doctype: break;
            case reader::Kind::Eof:
                while (open.size() > 1) tree.close_top();
                return std::move(open.back());
        }
    }
}

}  // namespace zorva::lensdb::xml
