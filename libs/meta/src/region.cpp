/*
 * Builds RegionKind values and converts them to and from JSON. A plain kind is written as its
 * name, and the kind with free text as an object with the single key "Other". Reading takes both
 * forms and also a plain kind as an object key with a null value.
 */
#include "zorva/meta/region.h"

#include <array>
#include <string_view>
#include <utility>

#include "zorva/json/codec.h"

namespace zorva::meta {

RegionKind RegionKind::other(std::string text) {
    RegionKind k(Tag::Other);
    k.other_ = std::move(text);
    return k;
}

}  // namespace zorva::meta

namespace zorva::json {

using meta::RegionKind;

namespace {

// The index of a name must equal the value of its Tag, because tag_named and name_of cast between
// the two. Reordering either side alone would silently swap kinds.
constexpr std::array<std::string_view, 5> NAMES{"Face", "Pet", "Focus", "BarCode", "Other"};

std::optional<RegionKind::Tag> tag_named(std::string_view name) {
    for (std::size_t i = 0; i < NAMES.size(); ++i)
        if (NAMES[i] == name) return static_cast<RegionKind::Tag>(i);
    return std::nullopt;
}

RegionKind plain(RegionKind::Tag tag) {
    switch (tag) {
        case RegionKind::Tag::Face: return RegionKind::face();
        case RegionKind::Tag::Pet: return RegionKind::pet();
        case RegionKind::Tag::Focus: return RegionKind::focus();
        case RegionKind::Tag::BarCode: return RegionKind::bar_code();
        // The codec handles Other before it calls this, so the empty text below is only a
        // fallback.
        case RegionKind::Tag::Other: break;
    }
    return RegionKind::other({});
}

std::string_view name_of(const RegionKind& v) { return NAMES[static_cast<std::size_t>(v.tag())]; }

}  // namespace

void Codec<RegionKind>::write(Writer& w, const RegionKind& v) {
    if (!v.is_other()) {
        w.string(name_of(v));
        return;
    }
    w.begin_object();
    w.key("Other");
    w.string(v.other_text());
    w.end_object();
}

Result<void> Codec<RegionKind>::read(Source& s, RegionKind& out) {
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    if (*kind == Kind::String) {
        auto text = s.get_string();
        if (!text) return fail(text.error());
        auto tag = tag_named(*text);
        if (!tag) return fail(unknown_variant(*text, NAMES));
        // Other cannot stand without its text.
        if (*tag == RegionKind::Tag::Other) return fail(invalid_type("unit variant", "newtype variant"));
        out = plain(*tag);
        return {};
    }
    if (*kind == Kind::Object) {
        std::size_t keys = 0;
        auto r = s.for_each_field([&](std::string_view key, Source& value) -> Result<void> {
            // Counts before looking at the key, so a second key fails even when it is valid. By
            // then out may already hold the first kind, so its value matters only on success.
            if (++keys > 1) return fail(s.enum_map_not_single_key());
            auto tag = tag_named(key);
            if (!tag) return fail(unknown_variant(key, NAMES));
            if (*tag == RegionKind::Tag::Other) {
                std::string text;
                if (auto t = Codec<std::string>::read(value, text); !t) return t;
                out = RegionKind::other(std::move(text));
                return {};
            }
            auto vk = value.kind();
            if (!vk) return fail(vk.error());
            // {"Face": null} reads like "Face"; any other value under a plain name is an error.
            if (*vk != Kind::Null) return fail(invalid_type(value.found(), "unit variant"));
            out = plain(*tag);
            return value.get_null();
        });
        if (!r) return r;
        // An empty object never runs the callback, so it has to be caught here.
        if (keys == 0) return fail(s.enum_map_not_single_key());
        return {};
    }
    return fail(invalid_type(s.found(), "variant identifier"));
}

}  // namespace zorva::json
