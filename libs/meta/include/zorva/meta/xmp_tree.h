#pragma once
// An XMP packet as a tree of elements with canonical names, a flat map from property paths
// ("dc:subject", "exif:Flash/exif:Fired") to their texts, and a map from top-level property
// names to structured values. Names always use the one prefix this program knows for each
// namespace, whatever the packet declared.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/base/error.h"

namespace zorva::meta::xmp {

struct Namespace {
    std::string_view prefix;
    std::string_view uri;
};

inline constexpr std::string_view XML_NAMESPACE = "http://www.w3.org/XML/1998/namespace";

// The namespaces this program reads and writes, in the order the writer declares them.
inline constexpr std::array<Namespace, 17> NAMESPACES{{
    {"x", "adobe:ns:meta/"},
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"xmp", "http://ns.adobe.com/xap/1.0/"},
    {"xmpRights", "http://ns.adobe.com/xap/1.0/rights/"},
    {"photoshop", "http://ns.adobe.com/photoshop/1.0/"},
    {"exif", "http://ns.adobe.com/exif/1.0/"},
    {"exifEX", "http://cipa.jp/exif/1.0/"},
    {"tiff", "http://ns.adobe.com/tiff/1.0/"},
    {"aux", "http://ns.adobe.com/exif/1.0/aux/"},
    {"lr", "http://ns.adobe.com/lightroom/1.0/"},
    {"Iptc4xmpCore", "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"},
    {"bn", "http://ns.kelvara-zorva.org/bn/1.0/"},  // ours; packets on disk depend on it
    {"crs", "http://ns.adobe.com/camera-raw-settings/1.0/"},
    {"mwg-rs", "http://www.metadataworkinggroup.com/schemas/regions/"},
    {"stArea", "http://ns.adobe.com/xmp/sType/Area#"},
    {"stDim", "http://ns.adobe.com/xap/1.0/sType/Dimensions#"},
}};

// The prefix this program uses for a namespace URI (exact comparison); none for others.
std::optional<std::string_view> known_prefix(std::string_view uri);

// Namespace declarations in force: one scope per open element, "xml" bound at the bottom.
class Scopes {
public:
    Scopes();
    // The declarations (prefix, URI) of one element, in order; "" is the default namespace.
    void push(const std::vector<std::pair<std::string, std::string>>& declarations);
    void pop();
    // The URI of the innermost declaration of `prefix`, the last one within a scope.
    const std::string* find(std::string_view prefix) const;
    // known_prefix of that URI; none when `prefix` is unbound.
    std::optional<std::string_view> known(std::string_view prefix) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Binding {
        std::string uri;
        std::optional<std::string_view> known;  // looked up once, as every name in scope asks
    };
    std::vector<std::vector<std::string>> declared_;  // per scope, the prefixes it bound
    std::unordered_map<std::string, std::vector<Binding>, Hash, std::equal_to<>> bound_;
};

// "prefix:local" with the canonical prefix of the namespace the packet bound the prefix to;
// unchanged for "xml:" and "xmlns:" names, unknown namespaces and unbound prefixes.
std::string canonical(std::string_view name, const Scopes& scopes);

struct Node {
    std::string name;                                        // canonical
    std::vector<std::pair<std::string, std::string>> attrs;  // canonical names, unescaped values
    std::vector<Node> children;
    std::string text;  // character data directly inside, untrimmed

    // The value of the first attribute of that name.
    const std::string* attr(std::string_view attr_name) const;
};

class XmpError {
public:
    enum class Kind : std::uint8_t { TooLarge, Malformed };

    static XmpError too_large() { return {Kind::TooLarge, {}}; }
    static XmpError malformed(std::string what) { return {Kind::Malformed, std::move(what)}; }

    Kind reason() const noexcept { return reason_; }
    const std::string& detail() const noexcept { return detail_; }  // Malformed: the XML reader's message
    base::ErrorKind kind() const noexcept {
        return reason_ == Kind::TooLarge ? base::ErrorKind::TooLarge : base::ErrorKind::Malformed;
    }
    // "XMP packet too deeply nested or too large", "XMP is not well-formed XML: ..."
    std::string message() const;

    friend bool operator==(const XmpError&, const XmpError&) = default;

private:
    XmpError(Kind reason, std::string detail) : reason_(reason), detail_(std::move(detail)) {}

    Kind reason_ = Kind::Malformed;
    std::string detail_;
};

static_assert(base::LibraryError<XmpError>);

// Packets beyond these limits are refused as too large.
inline constexpr std::size_t MAX_ELEMENTS = 200'000;
inline constexpr std::size_t MAX_DEPTH = 64;

// The packet's elements under a synthetic "#root" node. Leading U+FEFF characters are
// dropped; elements left open at the end are closed.
std::expected<Node, XmpError> parse_tree(std::string_view text);

// Whether a property of a description is wanted, by its canonical name.
using PropertyFilter = bool (*)(std::string_view name);

// The same tree with only the wanted properties of each description that is not inside
// another; the others are still read, so errors and limits are the whole tree's. A packet
// with blank nodes (rdf:nodeID) is read whole.
std::expected<Node, XmpError> parse_tree(std::string_view text, PropertyFilter keep);

// The character of an entity or character reference name ("amp", "#x41"); none otherwise.
std::optional<char32_t> entity(std::string_view name);

// RDF and XML syntax attributes, which are never properties.
bool is_rdf_meta_attr(std::string_view name);

// Properties that name a blank node (rdf:nodeID) get a copy of that top-level description or
// container as their content; the nodes so used are taken out of the tree's top level.
void resolve_node_ids(Node& root);

// Every rdf:Description of the subtree not inside another one, in document order.
void find_descriptions(const Node& node, std::vector<const Node*>& out);

// Property path to its texts, in document order; sorted by path.
using PropertyMap = std::map<std::string, std::vector<std::string>, std::less<>>;

void collect_description(const Node& desc, std::string_view prefix, PropertyMap& props);
void collect_property(const Node& node, std::string_view prefix, PropertyMap& props);

class XmpValue {
public:
    using Array = std::vector<XmpValue>;
    using Struct = std::map<std::string, XmpValue, std::less<>>;

    XmpValue() = default;
    explicit XmpValue(std::string text) : v_(std::move(text)) {}
    explicit XmpValue(Array items) : v_(std::move(items)) {}
    explicit XmpValue(Struct fields) : v_(std::move(fields)) {}

    const std::string* as_text() const { return std::get_if<std::string>(&v_); }
    const Array* as_array() const { return std::get_if<Array>(&v_); }
    const Struct* as_struct() const { return std::get_if<Struct>(&v_); }

    // Text trimmed; a non-empty array's first item's text; none for a structure.
    std::optional<std::string_view> text() const;
    // The field of that exact name of a structure.
    const XmpValue* field(std::string_view name) const;

    friend bool operator==(const XmpValue&, const XmpValue&) = default;

private:
    std::variant<std::string, Array, Struct> v_;
};

using ValueMap = std::map<std::string, XmpValue, std::less<>>;

XmpValue node_value(const Node& node);
XmpValue node_struct(const Node& node);

}  // namespace zorva::meta::xmp
