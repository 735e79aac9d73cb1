#pragma once
// Updating an existing XMP sidecar in place: the properties this program owns are removed
// from wherever they stand and the new values are added in one new rdf:Description; every
// other byte of the old text stays as it was. Languages of a title or description that the
// new packet lacks are carried over from the old one. The result is read back and checked
// before it is returned.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/meta/xmp_tree.h"

namespace zorva::meta::xmp_merge {

using xmp::XmpError;

// Canonical property names ("dc:title") or prefixes ending in "*" ("bn:*").
struct MergeRules {
    std::span<const std::string_view> always;        // owned whether or not the new packet has them
    std::span<const std::string_view> when_present;  // owned when the new packet has them
};

struct Attr {
    std::string name;       // as written
    std::string canonical;  // with the canonical prefix
    std::string value;      // raw text between the quotes
};

struct Prop {
    std::string name;  // canonical
    std::size_t start = 0;  // offset of its "<"
    std::size_t end = 0;    // just after its end tag or "/>"
};

// An rdf:Description directly under rdf:RDF.
struct Desc {
    std::string name;  // as written
    std::vector<Attr> attrs;
    std::vector<Prop> props;
    std::size_t tag_start = 0;
    std::size_t tag_end = 0;  // just after the start tag
    std::size_t end = 0;      // just after the end tag
    bool self_closing = false;
};

struct Scan {
    bool rdf_found = false;    // an rdf:RDF element was closed
    std::size_t rdf_end = 0;   // offset of the "<" of its end tag
    std::vector<Desc> descs;
};

// The descriptions and properties of a packet with their byte offsets; end tags must match.
std::expected<Scan, XmpError> scan(std::string_view text);

// (language, raw text) of the items of a language alternative other than "x-default".
std::vector<std::pair<std::string, std::string>> translations(std::string_view property_text);

bool is_meta_attr(std::string_view canonical_name);

// The old text with the owned properties of `fresh` (a packet of the writer) in place of its
// own; fails without output when either text cannot be read or the check fails.
std::expected<std::string, XmpError> merge_xmp(std::string_view old_text, std::string_view fresh,
                                               const MergeRules& rules);

}  // namespace zorva::meta::xmp_merge
