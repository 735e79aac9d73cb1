#pragma once
// A marked area of a photo (a face, a pet, a focus area, a bar code, something else) in
// 0..1 coordinates of the image. Its JSON text is hashed by the catalog, so the writer
// always puts the four keys in one order and writes absent texts as null.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "zorva/geom/point.h"
#include "zorva/json/describe.h"

namespace zorva::meta {

class RegionKind {
public:
    enum class Tag : std::uint8_t { Face, Pet, Focus, BarCode, Other };

    RegionKind() = default;
    static RegionKind face() { return RegionKind(Tag::Face); }
    static RegionKind pet() { return RegionKind(Tag::Pet); }
    static RegionKind focus() { return RegionKind(Tag::Focus); }
    static RegionKind bar_code() { return RegionKind(Tag::BarCode); }
    // A kind named by another writer; the text may be empty.
    static RegionKind other(std::string text);

    Tag tag() const { return tag_; }
    bool is_other() const { return tag_ == Tag::Other; }
    // The text of an Other kind; empty for the rest.
    const std::string& other_text() const { return other_; }

    friend bool operator==(const RegionKind& a, const RegionKind& b) {
        return a.tag_ == b.tag_ && (a.tag_ != Tag::Other || a.other_ == b.other_);
    }

private:
    explicit RegionKind(Tag tag) : tag_(tag) {}

    Tag tag_ = Tag::Face;
    std::string other_;
};

struct Region {
    geom::Rect rect;
    RegionKind kind;
    std::optional<std::string> name;
    std::optional<std::string> description;

    // Coordinates as doubles (NaN equals nothing), then kind, name and description byte
    // for byte; an absent text differs from an empty one. Lists compare position by position.
    friend bool operator==(const Region&, const Region&) = default;
};

constexpr auto json_record(std::type_identity<Region>) {
    return json::record("Region", json::field("rect", &Region::rect).required(),
                        json::field("kind", &Region::kind).required(), json::field("name", &Region::name),
                        json::field("description", &Region::description));
}

}  // namespace zorva::meta

namespace zorva::json {

// "Face", "Pet", "Focus", "BarCode", or {"Other": "text"}.
template <>
struct Codec<meta::RegionKind> {
    static void write(Writer& w, const meta::RegionKind& v);
    static Result<void> read(Source& s, meta::RegionKind& out);
};

}  // namespace zorva::json
