// The element tree of an XMP packet, read leniently: end-tag names are not matched, bad or
// repeated attributes are skipped, unknown references stay as written.

#include <algorithm>
#include <forward_list>
#include <functional>

#include "text.h"
#include "zorva/base/unicode.h"
#include "zorva/meta/xml.h"
#include "zorva/meta/xmp_tree.h"

namespace zorva::meta::xmp {

namespace {

// Property paths repeat the names of their ancestors, so a few long names over many
// elements could make the maps far larger than the packet. Their total length is bounded.
std::size_t path_budget(std::size_t text_size) { return 64 * text_size + (std::size_t{1} << 20); }

// The bytes as they are when they are valid UTF-8, as names and values nearly always are;
// else their repaired copy, kept in `repaired`.
std::string_view valid_text(std::string_view bytes, std::forward_list<std::string>& repaired) {
    if (base::is_valid_utf8(bytes)) return bytes;
    return repaired.emplace_front(detail::utf8_lossy(bytes));
}

// A node's children: room for a few from the first, as most elements that have any have several.
void adopt(Node& parent, Node&& child) {
    if (parent.children.empty()) parent.children.reserve(4);
    parent.children.push_back(std::move(child));
}

void close_innermost(std::vector<Node>& open) {
    adopt(open[open.size() - 2], std::move(open.back()));
    open.pop_back();
}

// The length canonical() gives the name, without making it.
std::size_t canonical_size(std::string_view name, const Scopes& scopes) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return name.size();
    const std::string_view prefix = name.substr(0, colon);
    if (prefix == "xml" || prefix == "xmlns") return name.size();
    const auto known = scopes.known(prefix);
    return known ? known->size() + name.size() - colon : name.size();
}

std::string_view path_head(std::string_view name) { return name.substr(0, name.find('/')); }

using Declarations = std::vector<std::pair<std::string, std::string>>;
using Pending = std::vector<std::pair<std::string_view, std::string>>;  // one element's attributes

// An element's namespace declarations, and its other attributes into `pending`, their values
// left empty when the element is left out. Names stay views (into `repaired` where they were
// not valid text) until the element's own declarations are in scope.
Declarations take_attributes(std::string_view content, bool left_out, std::forward_list<std::string>& repaired,
                             Pending& pending) {
    Declarations declarations;
    pending.clear();
    xml::Attributes attrs(content);
    while (auto a = attrs.next()) {
        if (!*a) continue;
        const std::string_view name = valid_text((*a)->name, repaired);
        if (name == "xmlns") declarations.emplace_back("", xml::unescape(valid_text((*a)->value, repaired)));
        else if (name.starts_with("xmlns:"))
            declarations.emplace_back(name.substr(6), xml::unescape(valid_text((*a)->value, repaired)));
        else if (!left_out) pending.emplace_back(name, xml::unescape(valid_text((*a)->value, repaired)));
        else pending.emplace_back(name, std::string());
    }
    return declarations;
}

// The tree as the reader's events build it: the elements open, the scopes of their
// declarations and the length of their property paths.
struct TreeBuilder {
    PropertyFilter keep;
    std::size_t budget;
    Scopes scopes{};
    std::vector<Node> open = std::vector<Node>(1);
    std::vector<std::size_t> path_len{0};
    std::size_t path_total = 0;
    std::size_t count = 0;
    Pending pending{};
    // Descriptions open (one, for a property of a description that is not inside another),
    // and the elements open within a property left out, which are read but not kept.
    std::size_t descriptions_open = 0;
    std::size_t left_out = 0;

    TreeBuilder(PropertyFilter k, std::size_t text_size) : keep(k), budget(path_budget(text_size)) { open[0].name = "#root"; }

    std::expected<void, XmpError> start(const xml::Event& ev) {
        if (++count > MAX_ELEMENTS || open.size() + left_out > MAX_DEPTH) return std::unexpected(XmpError::too_large());
        std::forward_list<std::string> repaired;
        scopes.push(take_attributes(ev.content, left_out > 0, repaired, pending));
        const std::string_view raw_name = valid_text(ev.name, repaired);
        Node node;
        bool kept = left_out == 0;
        if (kept) {
            node.name = canonical(raw_name, scopes);
            if (keep && descriptions_open == 1 && open.back().name == "rdf:Description") kept = keep(path_head(node.name));
        }
        if (!kept) return leave_out(raw_name, ev.kind == xml::Kind::Empty);
        return add(std::move(node), ev.kind == xml::Kind::Empty);
    }

    // Only the path lengths of a property left out count, as they would kept.
    std::expected<void, XmpError> leave_out(std::string_view raw_name, bool empty) {
        const std::size_t own = path_len.back() + canonical_size(raw_name, scopes) + 1;
        path_total += own;
        for (const auto& attr : pending) path_total += own + canonical_size(attr.first, scopes);
        if (path_total > budget) return std::unexpected(XmpError::too_large());
        if (empty) {
            scopes.pop();
        } else {
            ++left_out;
            path_len.push_back(own);
        }
        return {};
    }

    std::expected<void, XmpError> add(Node&& node, bool empty) {
        node.attrs.reserve(pending.size());
        for (auto& [name, value] : pending) node.attrs.emplace_back(canonical(name, scopes), std::move(value));

        const std::size_t own = path_len.back() + node.name.size() + 1;
        path_total += own;
        for (const auto& attr : node.attrs) path_total += own + attr.first.size();
        if (path_total > budget) return std::unexpected(XmpError::too_large());

        if (empty) {
            scopes.pop();
            adopt(open.back(), std::move(node));
        } else {
            if (node.name == "rdf:Description") ++descriptions_open;
            open.push_back(std::move(node));
            path_len.push_back(own);
        }
        return {};
    }

    void end() {
        scopes.pop();
        path_len.pop_back();
        if (left_out > 0) {
            --left_out;
            return;
        }
        if (open.back().name == "rdf:Description") --descriptions_open;
        close_innermost(open);
    }

    void reference(std::string_view raw_name) {
        if (left_out > 0) return;
        std::string name = detail::utf8_lossy(raw_name);
        if (auto c = entity(name)) xml::append_utf8(open.back().text, *c);
        else open.back().text.append("&").append(name).append(";");
    }

    Node finish() {
        while (open.size() > 1) close_innermost(open);
        return std::move(open[0]);
    }
};

std::expected<Node, XmpError> read_tree(std::string_view packet, PropertyFilter keep) {
    // A packet read as bytes may be UTF-16 or UTF-32 (a sidecar saved so, say).
    const std::optional<std::string> converted = detail::wide_text(packet);
    std::string_view text = converted ? std::string_view(*converted) : packet;
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // A blank node may be named from a property left out, which takes it out of the
    // descriptions: such packets are kept whole.
    // (A searcher: find() stops at every 'n' of the packet.)
    constexpr std::string_view NODE_ID = "nodeID";
    if (keep && std::search(text.begin(), text.end(), std::boyer_moore_horspool_searcher(NODE_ID.begin(), NODE_ID.end())) !=
                    text.end())
        keep = nullptr;
    xml::Reader reader(text, {.check_end_names = false});
    TreeBuilder tree(keep, text.size());
    for (;;) {
        auto ev = reader.next();
        if (!ev) return std::unexpected(XmpError::malformed(ev.error().message()));
        switch (ev->kind) {
        case xml::Kind::Start:
        case xml::Kind::Empty:
            if (auto ok = tree.start(*ev); !ok) return std::unexpected(ok.error());
            break;
        case xml::Kind::End: tree.end(); break;
        case xml::Kind::Text:
            if (tree.left_out == 0) tree.open.back().text.append(ev->content);
            break;
        case xml::Kind::CData:
            if (tree.left_out == 0) tree.open.back().text += detail::utf8_lossy(ev->content);
            break;
        case xml::Kind::Reference: tree.reference(ev->name); break;
        case xml::Kind::Eof: return tree.finish();
        case xml::Kind::Comment:
        case xml::Kind::Pi:
        case xml::Kind::Declaration:
        case xml::Kind::Doctype:
            break;
        }
    }
}

}  // namespace

std::expected<Node, XmpError> parse_tree(std::string_view packet) { return read_tree(packet, nullptr); }

std::expected<Node, XmpError> parse_tree(std::string_view packet, PropertyFilter keep) { return read_tree(packet, keep); }

}  // namespace zorva::meta::xmp
