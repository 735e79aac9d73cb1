// Catalog records for the model tests: the empty record of each kind, and records with
// every optional value set to an extreme (largest integers, awkward texts, tiny and huge
// floats).
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "zorva/catalog/model/album.h"
#include "zorva/catalog/model/photo.h"

namespace zorva_test {

namespace zm = zorva::catalog::model;

inline constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint32_t U32_MAX = std::numeric_limits<std::uint32_t>::max();

// Quotes, backslashes, control characters, a slash, non-ASCII letters and an emoji.
inline const std::string AWKWARD = "a \"quoted\" \\ back\tslash\n\x01\x1f/ \u00e9\u4e2d\U0001F600";

inline zm::Meta full_meta() {
    zm::Meta m;
    m.camera = "Sony ILCE-7M4";
    m.lens = AWKWARD;
    // The two ends of the positive float range: the largest finite value and the smallest
    // subnormal.
    m.focal_mm = std::numeric_limits<float>::max();
    m.aperture = std::numeric_limits<float>::denorm_min();
    m.shutter = "1/8000";
    m.iso = U32_MAX;
    m.location = "Quai d'Orsay";
    m.city = "Paris";
    m.state = "\u00cele-de-France";
    m.country = "France";
    // The result is dereferenced unchecked, so both numbers must be finite. The second is the
    // double next to -180, which takes all seventeen digits to read back unchanged.
    m.gps = *zm::finite_pair(-90.0, -179.99999999999997, "GPS position");
    m.title = AWKWARD;
    m.caption = "caption";
    m.alt_text = "alt";
    m.extended_description = std::string(1000, 'x');
    m.copyright = "\u00a9 Ann";
    m.copyright_status = zm::CopyrightStatus::PublicDomain;
    m.usage_terms = " ";
    m.copyright_url = "https://example.org/rights";
    m.creator = "Ann";
    // An empty keyword sits between two others, so a reader that drops empty texts changes the
    // list.
    m.keywords = {"Places|France|Paris", "", AWKWARD};
    zorva::meta::Region face{{0.1, 0.2, 0.3, 0.4}, zorva::meta::RegionKind::face(), "Ann", std::nullopt};
    // A lost sign on -0.0 escapes an equality check, since -0.0 == 0.0 holds, but it shows in
    // written text. 1e300 is far above the float maximum of about 3.4e38 and needs a double.
    zorva::meta::Region other{{-0.0, 1e-300, 1.0, 1e300}, zorva::meta::RegionKind::other(AWKWARD), std::nullopt,
                              "desc"};
    m.regions = {face, other};
    m.focus = zorva::meta::focus::FocusPoint{{0.4, 0.4, 0.6, 0.6}, "AF-C", std::nullopt, "Eye"};
    return m;
}

// The settings keep their defaults apart from the exposure, so two results built with different
// values compare unequal for that one reason.
inline zm::SharedSettings edited_document(double exposure) {
    zm::DevelopSettings d;
    d.light.exposure = exposure;
    return zm::SharedSettings(d);
}

inline zm::Photo minimal_photo() {
    return zm::Photo::create(zm::PhotoId{1}, zm::Source::file("/p/a.jpg"), "a.jpg", "JPG", 6000, 4000,
                             "2026-09-28T09:30:00");
}

// Every field set, every number at an edge of its range.
inline zm::Photo full_photo() {
    zm::Photo p = zm::Photo::create(zm::PhotoId{U64_MAX}, zm::Source::file("/Volumes/Card/" + AWKWARD), AWKWARD,
                                    "ARW", U32_MAX, U32_MAX, "2026-09-28T09:30:00");
    p.kind = zm::MediaKind::Raw;
    p.file_size = U64_MAX;
    p.captured = "2026-09-28T09:30:00.125+05:30";
    p.meta = full_meta();
    p.rating = 255;
    p.flag = zm::Flag::Reject;
    p.label = zm::ColorLabel::Purple;
    p.develop = edited_document(1.5);
    p.edited = "2026-09-29T10:00:00";
    // p.develop must be set before this line, because the first version and the first history step
    // copy it. The second entries carry settings of their own.
    p.versions = {{"Version 1", "2026-09-29T10:00:00", p.develop, false},
                  {AWKWARD, "2026-09-29T11:00:00", edited_document(-5.0), true}};
    p.history = {{"Exposure", p.develop}, {"Preset: " + AWKWARD, edited_document(0.25)}};
    // The cursor points far past the two history steps: this record is for writing and reading
    // extremes, not for walking through the history.
    p.history_cursor = U64_MAX;
    p.deleted = true;
    p.local = true;
    // max() is finite, so the result can be dereferenced at once; an infinity would not do here.
    p.duration = *zm::Finite<double>::make(std::numeric_limits<double>::max(), "duration");
    p.as_shot_wb = *zm::finite_pair(5200.0, -1e-300, "white balance");
    p.content_hash = "0123456789abcdef0123456789abcdef";
    zm::EmbeddedLens lens;
    lens.vignette = zorva::develop::settings::EmbeddedVignette{{0.1, -0.2, 0.3, -0.4, 0.5}, {0.5, 0.5}, 1.0};
    p.embedded_lens = lens;
    p.copy_of = zm::PhotoId{U64_MAX};
    p.copy_name = "Copy 1";
    p.import_look = edited_document(0.5);
    p.analysis = *zm::Analysis::make(std::numeric_limits<float>::max(), -0.0f, U32_MAX, true);
    p.set_preview_only("the sensor data is compressed in an unknown way");
    p.local_baseline = U64_MAX;
    return p;
}

inline zm::Album full_album() {
    zm::Album a;
    a.id = zm::AlbumId{U64_MAX};
    a.name = AWKWARD;
    // One below the album's own id, so the two fields can be told apart and the album is not its
    // own parent.
    a.parent = zm::AlbumId{U64_MAX - 1};
    a.folder = true;
    // Photo 1 is listed twice, so a reader that sorts or removes repeats changes the album.
    a.photos = {zm::PhotoId{U64_MAX}, zm::PhotoId{1}, zm::PhotoId{1}};
    a.cover = zm::PhotoId{U64_MAX};
    zorva::catalog::query::Filter f;
    f.text = AWKWARD;
    f.rating = 5;
    a.smart = f;
    a.quick = true;
    a.order = U32_MAX;
    return a;
}

}  // namespace zorva_test
