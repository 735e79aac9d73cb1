// Namespaces, canonical names and the small vocabulary of the XMP reader.

#include "zorva/meta/xml.h"
#include "zorva/meta/xmp_tree.h"

namespace zorva::meta::xmp {

std::optional<std::string_view> known_prefix(std::string_view uri) {
    for (const auto& ns : NAMESPACES)
        if (ns.uri == uri) return ns.prefix;
    return std::nullopt;
}

// The bottom scope binds "xml", which XML treats as declared without any declaration.
Scopes::Scopes() { push({{"xml", std::string(XML_NAMESPACE)}}); }

// Opens a scope. bound_ keeps a stack of bindings for each prefix, innermost last, and declared_
// remembers which prefixes this scope added. A scope without declarations still needs its push, or
// the matching pop() would remove an outer one.
void Scopes::push(const std::vector<std::pair<std::string, std::string>>& declarations) {
    std::vector<std::string>& scope = declared_.emplace_back();
    scope.reserve(declarations.size());
    for (const auto& [prefix, uri] : declarations) {
        bound_[prefix].push_back(Binding{uri, known_prefix(uri)});
        scope.push_back(prefix);
    }
}

// Undoes the latest push(). A prefix whose stack runs empty is erased, because find() and known()
// call back() on whatever they find.
void Scopes::pop() {
    if (declared_.empty()) return;
    for (const std::string& prefix : declared_.back()) {
        auto it = bound_.find(prefix);
        it->second.pop_back();
        if (it->second.empty()) bound_.erase(it);
    }
    declared_.pop_back();
}

// The pointer leads into the binding itself, so use it before the next push() or pop().
const std::string* Scopes::find(std::string_view prefix) const {
    auto it = bound_.find(prefix);
    return it == bound_.end() ? nullptr : &it->second.back().uri;
}

// None has two meanings here: the prefix is not bound, or its namespace is not in the table.
std::optional<std::string_view> Scopes::known(std::string_view prefix) const {
    auto it = bound_.find(prefix);
    return it == bound_.end() ? std::nullopt : it->second.back().known;
}

// Swaps the document's own prefix for the table's: if "d" is bound to the namespace listed as
// "dc", "d:title" becomes "dc:title". A name without a colon is looked up under the empty prefix,
// the default namespace. Names with an unknown namespace stay as written.
std::string canonical(std::string_view name, const Scopes& scopes) {
    std::size_t colon = name.find(':');
    std::string_view prefix = colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
    std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    if (prefix == "xml" || prefix == "xmlns") return std::string(name);
    const auto known = scopes.known(prefix);
    if (!known) return std::string(name);
    std::string out;
    out.reserve(known->size() + 1 + local.size());
    out.append(*known).append(":").append(local);
    return out;
}

// Expects a canonical name, since the rdf: names are compared as text.
bool is_rdf_meta_attr(std::string_view name) {
    return name.starts_with("xmlns") || name == "rdf:ID" || name == "xml:lang" || name == "rdf:about" ||
           name == "rdf:nodeID" || name == "rdf:resource" || name == "rdf:datatype" || name == "rdf:parseType";
}

std::optional<char32_t> entity(std::string_view name) { return xml::resolve_entity(name); }

std::string XmpError::message() const {
    if (reason_ == Kind::TooLarge) return "XMP packet too deeply nested or too large";
    return "XMP is not well-formed XML: " + detail_;
}

// The first match wins. The pointer leads into attrs and is null when no attribute has that name.
const std::string* Node::attr(std::string_view attr_name) const {
    for (const auto& [n, v] : attrs)
        if (n == attr_name) return &v;
    return nullptr;
}

}  // namespace zorva::meta::xmp
