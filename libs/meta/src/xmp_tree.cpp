// The element tree of an XMP packet, read leniently: end-tag names are not matched, bad or
// repeated attributes are skipped, unknown references stay as written.

#include <forward_list>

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

}  // namespace

std::expected<Node, XmpError> parse_tree(std::string_view packet) {
    // A packet read as bytes may be UTF-16 or UTF-32 (a sidecar saved so, say).
    const std::optional<std::string> converted = detail::wide_text(packet);
    std::string_view text = converted ? std::string_view(*converted) : packet;
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    xml::Reader reader(text, {.check_end_names = false});
    Scopes scopes;
    std::vector<Node> open(1);
    open[0].name = "#root";
    std::vector<std::size_t> path_len{0};
    const std::size_t budget = path_budget(text.size());
    std::size_t path_total = 0;
    std::size_t count = 0;
    std::vector<std::pair<std::string_view, std::string>> pending;  // one element's attributes

    for (;;) {
        auto ev = reader.next();
        if (!ev) return std::unexpected(XmpError::malformed(ev.error().message()));
        switch (ev->kind) {
        case xml::Kind::Start:
        case xml::Kind::Empty: {
            if (++count > MAX_ELEMENTS || open.size() > MAX_DEPTH) return std::unexpected(XmpError::too_large());
            Node node;
            std::vector<std::pair<std::string, std::string>> declarations;
            // Names stay views until the element's own declarations are in scope.
            std::forward_list<std::string> repaired;
            pending.clear();
            xml::Attributes attrs(ev->content);
            while (auto a = attrs.next()) {
                if (!*a) continue;
                const std::string_view name = valid_text((*a)->name, repaired);
                std::string value = xml::unescape(valid_text((*a)->value, repaired));
                if (name == "xmlns") declarations.emplace_back("", std::move(value));
                else if (name.starts_with("xmlns:")) declarations.emplace_back(name.substr(6), std::move(value));
                else pending.emplace_back(name, std::move(value));
            }
            scopes.push(declarations);
            node.name = canonical(valid_text(ev->name, repaired), scopes);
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
                open.push_back(std::move(node));
                path_len.push_back(own);
            }
            break;
        }
        case xml::Kind::End:
            scopes.pop();
            path_len.pop_back();
            close_innermost(open);
            break;
        case xml::Kind::Text:
            open.back().text.append(ev->content);
            break;
        case xml::Kind::CData:
            open.back().text += detail::utf8_lossy(ev->content);
            break;
        case xml::Kind::Reference: {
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

}  // namespace zorva::meta::xmp
