// Where the descriptions and properties of a packet lie, by byte offset, for editing it in
// place. Stricter than the XMP reader: end tags must name what they close and a bad
// attribute fails the scan.

#include "text.h"
#include "zorva/meta/xml.h"
#include "zorva/meta/xmp_merge.h"

namespace zorva::meta::xmp_merge {

namespace {

// One open element on the stack of scan(). The field desc is an index into Scan::descs and counts
// only for Desc and Prop; an index stays good when that vector grows, where a pointer would not.
struct Open {
    enum class Kind : std::uint8_t { Other, Rdf, Desc, Prop };
    Kind kind = Kind::Other;
    std::size_t desc = 0;
    std::string name;  // a property's canonical name
    std::size_t start = 0;
};

XmpError malformed(std::string what) { return XmpError::malformed(std::move(what)); }

}  // namespace

// Walks the events with a stack of open elements, whose kinds follow from the parent's kind:
// rdf:RDF, then a description, then a property. Anything deeper is Other and is only balanced.
// Each start pushes one scope, and each end or empty element pops one, so scopes and stack stay in
// step.
std::expected<Scan, XmpError> scan(std::string_view text) {
    xml::Reader reader(text);
    xmp::Scopes scopes;
    std::vector<Open> open;
    Scan out;
    std::size_t count = 0;
    for (;;) {
        auto ev = reader.next();
        if (!ev) return std::unexpected(malformed(ev.error().message()));
        switch (ev->kind) {
        case xml::Kind::Start:
        case xml::Kind::Empty: {
            if (++count > xmp::MAX_ELEMENTS || open.size() > xmp::MAX_DEPTH)
                return std::unexpected(XmpError::too_large());
            std::vector<Attr> attrs;
            std::vector<std::pair<std::string, std::string>> declarations;
            xml::Attributes reader_attrs(ev->content);
            while (auto a = reader_attrs.next()) {
                if (!*a) return std::unexpected(malformed(a->error()));
                Attr attr{detail::utf8_lossy((*a)->name), {}, detail::utf8_lossy((*a)->value)};
                if (attr.name == "xmlns") declarations.emplace_back("", attr.value);
                else if (attr.name.starts_with("xmlns:")) declarations.emplace_back(attr.name.substr(6), attr.value);
                attrs.push_back(std::move(attr));
            }
            // The declarations come into scope before any name is resolved, because an element's
            // own xmlns attributes apply to its own name and to its other attributes.
            scopes.push(declarations);
            const std::string name = xmp::canonical(detail::utf8_lossy(ev->name), scopes);

            Open entry;
            const Open::Kind parent = open.empty() ? Open::Kind::Other : open.back().kind;
            if (parent == Open::Kind::Rdf && name == "rdf:Description") {
                Desc d;
                d.name = detail::utf8_lossy(ev->name);
                for (auto& attr : attrs) attr.canonical = xmp::canonical(attr.name, scopes);
                d.attrs = std::move(attrs);
                d.tag_start = ev->start;
                d.tag_end = ev->end;
                // This is final for a self-closing description; for one with content, the end tag
                // later moves it past that tag.
                d.end = ev->end;
                d.self_closing = ev->kind == xml::Kind::Empty;
                entry.kind = Open::Kind::Desc;
                entry.desc = out.descs.size();
                out.descs.push_back(std::move(d));
            } else if (parent == Open::Kind::Desc) {
                // Every direct child of a description counts as a property, whatever its name. It
                // takes over the parent's index, so that its range can be filed there when it
                // closes.
                entry = {Open::Kind::Prop, open.back().desc, name, ev->start};
            } else if (name == "rdf:RDF" && !out.rdf_found) {
                entry.kind = Open::Kind::Rdf;
            }

            // An empty element isn't put on the stack, so its scope is popped and its property
            // recorded here.
            if (ev->kind == xml::Kind::Empty) {
                scopes.pop();
                if (entry.kind == Open::Kind::Prop)
                    out.descs[entry.desc].props.push_back({std::move(entry.name), entry.start, ev->end});
            } else {
                open.push_back(std::move(entry));
            }
            break;
        }
        case xml::Kind::End: {
            // Must precede the pop and back() below, which need an open element.
            if (open.empty()) return std::unexpected(malformed("unbalanced end tag"));
            scopes.pop();
            Open top = std::move(open.back());
            open.pop_back();
            if (top.kind == Open::Kind::Rdf && !out.rdf_found) {
                out.rdf_found = true;
                // The offset of the '<' of the end tag, so text inserted there becomes the last
                // content of rdf:RDF.
                out.rdf_end = ev->start;
            } else if (top.kind == Open::Kind::Desc) {
                out.descs[top.desc].end = ev->end;
            } else if (top.kind == Open::Kind::Prop) {
                // The range runs from the '<' of the start tag to just past the end tag. As
                // siblings close in order, a description's properties are listed in document
                // order.
                out.descs[top.desc].props.push_back({std::move(top.name), top.start, ev->end});
            }
            break;
        }
        case xml::Kind::Eof:
            if (!open.empty()) return std::unexpected(malformed("unclosed element"));
            return out;
        default:
            break;
        }
    }
}

}  // namespace zorva::meta::xmp_merge
