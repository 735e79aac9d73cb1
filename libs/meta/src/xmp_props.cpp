// From the element tree to the property map and the structured values.

#include <algorithm>

#include "text.h"
#include "zorva/meta/xmp_tree.h"

namespace zorva::meta::xmp {

namespace {

const Node* first_child(const Node& node, std::initializer_list<std::string_view> names) {
    for (const Node& c : node.children)
        if (std::find(names.begin(), names.end(), c.name) != names.end()) return &c;
    return nullptr;
}

const Node* container_of(const Node& node) { return first_child(node, {"rdf:Seq", "rdf:Bag", "rdf:Alt"}); }

bool has_property_attrs(const Node& node) {
    return std::any_of(node.attrs.begin(), node.attrs.end(), [](const auto& a) { return !is_rdf_meta_attr(a.first); });
}

std::string item_text(const Node& li) {
    if (const std::string* res = li.attr("rdf:resource")) return *res;
    return std::string(detail::trim(li.text));
}

std::string joined(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    return out.append(a).append(b);
}

}  // namespace

// The descent stops at a description, so one inside a property, as a structure's value, is not
// listed. The pointers lead into the tree and hold only while its child vectors stay unchanged.
void find_descriptions(const Node& node, std::vector<const Node*>& out) {
    for (const Node& c : node.children) {
        if (c.name == "rdf:Description") out.push_back(&c);
        else find_descriptions(c, out);
    }
}

// Values are appended, so a property stated in two descriptions ends up with both in one list.
// Attributes go in before child elements.
void collect_description(const Node& desc, std::string_view prefix, PropertyMap& props) {
    for (const auto& [name, value] : desc.attrs)
        if (!is_rdf_meta_attr(name)) props[joined(prefix, name)].push_back(value);
    for (const Node& c : desc.children) collect_property(c, prefix, props);
}

void collect_property(const Node& node, std::string_view prefix, PropertyMap& props) {
    std::string path = joined(prefix, node.name);
    if (const Node* container = container_of(node)) {
        // For an rdf:Alt with de, x-default and fr the flags are true, false, true, and the stable
        // sort gives x-default, de, fr. A caller that takes the first value thus gets the default
        // language.
        std::vector<std::pair<bool, std::string>> items;  // (not the default language, text)
        items.reserve(container->children.size());
        for (const Node& li : container->children) {
            if (li.name != "rdf:li") continue;
            const std::string* lang = li.attr("xml:lang");
            items.emplace_back(!(lang && *lang == "x-default"), item_text(li));
        }
        if (container->name == "rdf:Alt")
            std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // This makes the entry even when the container has no rdf:li, so a path can be present
        // with an empty list.
        auto& list = props[std::move(path)];
        for (auto& item : items) list.push_back(std::move(item.second));
        return;
    }
    // Reads path when called, so it must not be called once path has been moved into the map.
    const auto fields = [&] { return path + "/"; };
    if (const std::string* parse_type = node.attr("rdf:parseType"); parse_type && *parse_type == "Resource") {
        const std::string within = fields();
        for (const Node& c : node.children) collect_property(c, within, props);
        return;
    }
    if (const Node* desc = first_child(node, {"rdf:Description"})) {
        collect_description(*desc, fields(), props);
        return;
    }
    std::string_view trimmed = detail::trim(node.text);
    // Attributes become fields only when the element has neither children nor text; otherwise
    // rdf:resource or the trimmed text is the value. An empty element without property attributes
    // still adds an empty string.
    if (!has_property_attrs(node) || !node.children.empty() || !trimmed.empty()) {
        const std::string* res = node.attr("rdf:resource");
        props[std::move(path)].push_back(res ? *res : std::string(trimmed));
        return;
    }
    // An empty exif:Flash with the attribute exif:Fired="True" gives the path
    // "exif:Flash/exif:Fired" the value "True".
    const std::string within = fields();
    for (const auto& [name, value] : node.attrs)
        if (!is_rdf_meta_attr(name)) props[within + name].push_back(value);
}

// Recurses together with node_struct. Unlike collect_property it keeps the items of an rdf:Alt in
// document order, and takes child elements as fields without asking for rdf:parseType.
XmpValue node_value(const Node& node) {
    if (const Node* container = container_of(node)) {
        XmpValue::Array items;
        for (const Node& li : container->children)
            if (li.name == "rdf:li") items.push_back(node_value(li));
        return XmpValue(std::move(items));
    }
    if (!node.children.empty()) {
        const Node* desc = first_child(node, {"rdf:Description"});
        return node_struct(desc ? *desc : node);
    }
    if (has_property_attrs(node)) return node_struct(node);
    if (const std::string* res = node.attr("rdf:resource")) return XmpValue(*res);
    return XmpValue(std::string(detail::trim(node.text)));
}

XmpValue node_struct(const Node& node) {
    XmpValue::Struct fields;
    for (const auto& [name, value] : node.attrs)
        if (!is_rdf_meta_attr(name)) fields.insert_or_assign(name, XmpValue(value));
    // A child element replaces the field an attribute of the same name made, and a later child
    // replaces an earlier one.
    for (const Node& c : node.children) fields.insert_or_assign(c.name, node_value(c));
    return XmpValue(std::move(fields));
}

// An array answers with the text of its first item, at whatever depth; a structure or an empty
// array has none. The view points into this value.
std::optional<std::string_view> XmpValue::text() const {
    if (const std::string* t = as_text()) return detail::trim(*t);
    if (const Array* a = as_array(); a && !a->empty()) return a->front().text();
    return std::nullopt;
}

const XmpValue* XmpValue::field(std::string_view name) const {
    const Struct* s = as_struct();
    if (!s) return nullptr;
    auto it = s->find(name);
    return it == s->end() ? nullptr : &it->second;
}

}  // namespace zorva::meta::xmp
