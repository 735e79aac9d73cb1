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
    Scopes scopes;
    std::vector<Node> open(1);
    open[0].name = "#root";
    std::vector<std::size_t> path_len{0};
    const std::size_t budget = path_budget(text.size());
    std::size_t path_total = 0;
    std::size_t count = 0;
    std::vector<std::pair<std::string_view, std::string>> pending;  // one element's attributes
    // Descriptions open (one, for a property of a description that is not inside another),
    // and the elements open within a property left out, which are read but not kept.
    std::size_t descriptions_open = 0;
    std::size_t left_out = 0;

    for (;;) {
        auto ev = reader.next();
        if (!ev) return std::unexpected(XmpError::malformed(ev.error().message()));
        switch (ev->kind) {
        case xml::Kind::Start:
        case xml::Kind::Empty: {
            if (++count > MAX_ELEMENTS || open.size() + left_out > MAX_DEPTH) return std::unexpected(XmpError::too_large());
            std::vector<std::pair<std::string, std::string>> declarations;
            // Names stay views until the element's own declarations are in scope.
            std::forward_list<std::string> repaired;
            pending.clear();
            xml::Attributes attrs(ev->content);
            while (auto a = attrs.next()) {
                if (!*a) continue;
                const std::string_view name = valid_text((*a)->name, repaired);
                if (name == "xmlns") declarations.emplace_back("", xml::unescape(valid_text((*a)->value, repaired)));
                else if (name.starts_with("xmlns:"))
                    declarations.emplace_back(name.substr(6), xml::unescape(valid_text((*a)->value, repaired)));
                else if (left_out == 0) pending.emplace_back(name, xml::unescape(valid_text((*a)->value, repaired)));
                else pending.emplace_back(name, std::string());
            }
            scopes.push(declarations);
            const std::string_view raw_name = valid_text(ev->name, repaired);
            Node node;
            bool kept = left_out == 0;
            if (kept) {
                node.name = canonical(raw_name, scopes);
                if (keep && descriptions_open == 1 && open.back().name == "rdf:Description") kept = keep(path_head(node.name));
            }
            if (!kept) {
                // Only the path lengths of a property left out count, as they would kept.
                const std::size_t own = path_len.back() + canonical_size(raw_name, scopes) + 1;
                path_total += own;
                for (const auto& attr : pending) path_total += own + canonical_size(attr.first, scopes);
                if (path_total > budget) return std::unexpected(XmpError::too_large());
                if (ev->kind == xml::Kind::Empty) {
                    scopes.pop();
                } else {
                    ++left_out;
                    path_len.push_back(own);
                }
                break;
            }
            node.attrs.reserve(pending.size());
            for (auto& [name, value] : pending) node.attrs.emplace_back(canonical(name, scopes), std::move(value));

            const std::size_t own = path_len.back() + node.name.size() + 1;
            path_total += own;
            for (const auto& attr : node.attrs) path_total += own + attr.first.size();
            if (path_total > budget) return std::unexpected(XmpError::too_large());

            if (ev->kind == xml::Kind::Empty) {
                scopes.pop();
                adopt(open.back(), std::move(node));
            } else {
                if (node.name == "rdf:Description") ++descriptions_open;
                open.push_back(std::move(node));
                path_len.push_back(own);
            }
            break;
        }
        case xml::Kind::End:
            scopes.pop();
            path_len.pop_back();
            if (left_out > 0) {
                --left_out;
                break;
            }
            if (open.back().name == "rdf:Description") --descriptions_open;
            close_innermost(open);
            break;
        case xml::Kind::Text:
            if (left_out == 0) open.back().text.append(ev->content);
            break;
        case xml::Kind::CData:
            if (left_out == 0) open.back().text += detail::utf8_lossy(ev->content);
            break;
        case xml::Kind::Reference: {
            if (left_out > 0) break;
            std::string name = detail::utf8_lossy(ev->name);
            if (auto c = entity(name)) xml::append_utf8(open.back().text, *c);
            else open.back().text.append("&").append(name).append(";");
            break;
        }
        case xml::Kind::Eof:
            while (open.size() > 1) close_innermost(open);
            return std::move(open[0]);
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
