// The element tree of an XMP packet, read leniently: end-tag names are not matched, bad or
// repeated attributes are skipped, unknown references stay as written.

#include "text.h"
#include "zorva/meta/xml.h"
#include "zorva/meta/xmp_tree.h"

namespace zorva::meta::xmp {

namespace {

// Property paths repeat the names of their ancestors, so a few long names over many
// elements could make the maps far larger than the packet. Their total length is bounded.
std::size_t path_budget(std::size_t text_size) { return 64 * text_size + (std::size_t{1} << 20); }

void close_innermost(std::vector<Node>& open) {
    Node node = std::move(open.back());
    open.pop_back();
    open.back().children.push_back(std::move(node));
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

    for (;;) {
        auto ev = reader.next();
        if (!ev) return std::unexpected(XmpError::malformed(ev.error().message()));
        switch (ev->kind) {
        case xml::Kind::Start:
        case xml::Kind::Empty: {
            if (++count > MAX_ELEMENTS || open.size() > MAX_DEPTH) return std::unexpected(XmpError::too_large());
            Node node;
            std::vector<std::pair<std::string, std::string>> declarations;
            xml::Attributes attrs(ev->content);
            while (auto a = attrs.next()) {
                if (!*a) continue;
                std::string name = detail::utf8_lossy((*a)->name);
                std::string value = xml::unescape(detail::utf8_lossy((*a)->value));
                if (name == "xmlns") declarations.emplace_back("", std::move(value));
                else if (name.starts_with("xmlns:")) declarations.emplace_back(name.substr(6), std::move(value));
                else node.attrs.emplace_back(std::move(name), std::move(value));
            }
            scopes.push(declarations);
            node.name = canonical(detail::utf8_lossy(ev->name), scopes);
            for (auto& attr : node.attrs) attr.first = canonical(attr.first, scopes);

            const std::size_t own = path_len.back() + node.name.size() + 1;
            path_total += own;
            for (const auto& attr : node.attrs) path_total += own + attr.first.size();
            if (path_total > budget) return std::unexpected(XmpError::too_large());

            if (ev->kind == xml::Kind::Empty) {
                scopes.pop();
                open.back().children.push_back(std::move(node));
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
