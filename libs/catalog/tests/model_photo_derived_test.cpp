/*
 * Checks what a photo works out from its own fields: starting develop settings, shown size,
 * history position, people, keywords, extension, fingerprint and whether a local photo is
 * untouched. Most tests start from a small sample photo, change a field or two and ask again.
 * Camera knowledge comes in through CameraWbData, so the tests plug in small look-ups of their
 * own. The fingerprint ties the later tests together, because set_local_baseline stores it and
 * untouched_local compares against it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "model_samples.h"
#include "zorva/catalog/local/fnv.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/json/write.h"

namespace zj = zorva::json;
namespace zm = zorva::catalog::model;
namespace ds = zorva::develop::settings;

namespace {

// A plugged-in look-up that knows one camera's white-balance data.
class OneCamera final : public zm::CameraWbData {
public:
    // Overrides only this question, so the one about kelvin presets keeps the base class's answer.
    bool has_spectral_data(std::string_view camera) const override { return camera == "Sony ILCE-7M4"; }
};

// Only the kelvin presets know this one.
class PresetsOnly final : public zm::CameraWbData {
public:
    // Paired with OneCamera, this shows that either kind of data is enough by itself: both give
    // the same row in the table below.
    bool has_kelvin_presets(std::string_view camera) const override { return camera == "Sony ILCE-7M4"; }
};

// A raw photo with no white balance as shot. The camera name must equal the one the two look-ups
// know, and the format is left to the caller because the defaults depend on it.
zm::Photo raw_photo(const char* format) {
    zm::Photo p = zm::Photo::create(zm::PhotoId{2}, zm::Source::file("/p/DSC1.ARW"), "DSC1.ARW", format, 6000, 4000,
                                    "2026-09-28T09:30:00");
    p.kind = zm::MediaKind::Raw;
    p.meta.camera = "Sony ILCE-7M4";
    return p;
}

// Hashes the plain bytes of a text, to compare with fingerprint().
std::uint64_t fnv_of_text(std::string_view text) {
    zorva::catalog::local::Fnv h;
    h.write(text);
    return h.finish();
}

// Two things decide the start: whether the photo counts as relative, and whether it has a white
// balance as shot. A relative photo starts at 6500 and 0 on the legacy scale even when 5200 and 3
// were recorded. Otherwise the recorded values are used when present.
TEST(ModelPhotoDefaults, StartingWhiteBalanceByCamera) {
    const OneCamera known;
    const PresetsOnly presets;
    struct Case {
        const char* what;
        const char* format;
        const zm::CameraWbData* cameras;
        bool as_shot;
        bool preview_only;
        double temp, tint;
        ds::WbScale scale;
        double sharpen;
        bool fitted, relative;
    };
    // Camera data turns an ARW photo from relative to kelvin. DNG needs no such data, and "ARW "
    // with its space is not recognised as ARW, so it behaves like DNG. A preview-only photo is not
    // relative, yet stays on the legacy scale. Sharpening is 0 only in the row that is neither
    // relative nor has a value as shot.
    const Case cases[] = {
        {"no data", "ARW", &zm::no_camera_data(), true, false, 6500, 0, ds::WbScale::Legacy, 40, true, true},
        {"lower-case format", "arw", &zm::no_camera_data(), false, false, 6500, 0, ds::WbScale::Legacy, 40, true, true},
        {"spectral data", "ARW", &known, true, false, 5200, 3, ds::WbScale::Kelvin, 40, true, false},
        {"kelvin presets", "ARW", &presets, true, false, 5200, 3, ds::WbScale::Kelvin, 40, true, false},
        {"data, nothing as shot", "ARW", &known, false, false, 6500, 0, ds::WbScale::Kelvin, 0, true, false},
        {"DNG", "DNG", &zm::no_camera_data(), true, false, 5200, 3, ds::WbScale::Kelvin, 40, false, false},
        {"format with a space", "ARW ", &zm::no_camera_data(), true, false, 5200, 3, ds::WbScale::Kelvin, 40, false, false},
        {"preview only", "ARW", &zm::no_camera_data(), true, true, 5200, 3, ds::WbScale::Legacy, 40, false, false},
    };
    for (const auto& c : cases) {
        zm::Photo p = raw_photo(c.format);
        if (c.as_shot) p.as_shot_wb = *zm::finite_pair(5200, 3, "white balance");
        if (c.preview_only) p.set_preview_only("compressed");
        const auto d = p.camera_defaults(*c.cameras);
        EXPECT_EQ(d.wb.temp, c.temp) << c.what;
        EXPECT_EQ(d.wb.tint, c.tint) << c.what;
        EXPECT_EQ(d.wb.scale, c.scale) << c.what;
        EXPECT_EQ(d.detail.sharpen_amount, c.sharpen) << c.what;
        // Colour noise reduction goes with sharpening: 25 where sharpening is 40, and 0 where it
        // is 0.
        EXPECT_EQ(d.detail.nr_color, c.sharpen == 0 ? 0.0 : 25.0) << c.what;
        EXPECT_EQ(p.fitted_look(), c.fitted) << c.what;
        EXPECT_EQ(p.relative_wb(*c.cameras), c.relative) << c.what;
        // With no import look set, the import defaults are just the camera defaults.
        EXPECT_EQ(p.import_defaults(*c.cameras), d) << c.what;
    }
    // Without a look-up argument the camera counts as unknown. The format is matched in either
    // case, so "nef" works, and a known camera or a DNG is not relative.
    EXPECT_TRUE(zm::relative_wb_camera("nef", "Unknown Cam"));
    EXPECT_FALSE(zm::relative_wb_camera("ARW", "Sony ILCE-7M4", known));
    EXPECT_FALSE(zm::relative_wb_camera("DNG", "Unknown Cam"));
}

// The same photo gives another answer once as_shot_wb is set, so the defaults follow the current
// fields and are not fixed when the photo is created.
TEST(ModelPhotoDefaults, ImageWithoutAsShotStartsFromTheDefault) {
    zm::Photo p = zorva_test::minimal_photo();
    EXPECT_EQ(p.camera_defaults(), zm::DevelopSettings{});
    p.as_shot_wb = *zm::finite_pair(4000, -2, "white balance");
    EXPECT_EQ(p.camera_defaults(), zm::DevelopSettings::for_raw(4000, -2));  // not raw: legacy scale stays
}

// An embedded lens, even an empty one, is enough to switch the lens profile on. The process number
// is taken from the photo's present settings, so a photo on process 1 is not moved to 2 by asking
// for its defaults.
TEST(ModelPhotoDefaults, LensDataAndProcessVersion) {
    zm::Photo p = raw_photo("CR3");
    p.embedded_lens = zm::EmbeddedLens{};
    zm::DevelopSettings first;
    first.process.number = 1;
    p.develop = zm::SharedSettings(first);
    const auto d = p.camera_defaults();
    EXPECT_TRUE(d.optics().lens_profile);
    EXPECT_EQ(d.process.number, 1u);
}

// The look replaces the camera's start, white balance included, except for the process number: the
// look says 1, the photo is on 2, and the result is 2. Taking over the look's number would change
// how the photo is processed.
TEST(ModelPhotoDefaults, ImportLookWinsWithThePhotosProcess) {
    zm::Photo p = raw_photo("ARW");
    zm::DevelopSettings look;
    look.version = 7;
    look.light.exposure = 0.5;
    look.process.number = 1;
    p.import_look = zm::SharedSettings(look);
    const auto d = p.import_defaults();
    EXPECT_EQ(d.process.number, 2u);
    EXPECT_EQ(d.version, 7u);
    EXPECT_EQ(d.light.exposure, 0.5);
    EXPECT_EQ(d.wb.temp, look.wb.temp);
}

// The steps build on each other, since each one starts from the settings the previous one left in
// p.develop.
TEST(ModelPhotoDefaults, IsEdited) {
    const OneCamera known;
    zm::Photo p = raw_photo("ARW");
    p.as_shot_wb = *zm::finite_pair(5200, 3, "white balance");
    p.develop = zm::SharedSettings(p.camera_defaults(known));
    EXPECT_FALSE(p.is_edited(known));

    // Another temperature and scale do not count as an edit while the white balance mode is the
    // one the defaults gave. The settings are copied out, changed and wrapped again, so the change
    // does not touch the shared document.
    auto other_as_shot = *p.develop;
    other_as_shot.wb.temp = 4100;
    other_as_shot.wb.scale = ds::WbScale::Legacy;
    p.develop = zm::SharedSettings(other_as_shot);
    EXPECT_FALSE(p.is_edited(known));

    // Still carries 4100 on the legacy scale, so the mode is the only thing that turns the answer
    // to edited.
    auto daylight = *p.develop;
    daylight.wb.mode = ds::WbMode::Daylight;
    p.develop = zm::SharedSettings(daylight);
    EXPECT_TRUE(p.is_edited(known));

    // Differs from the camera's defaults, but every section is at its neutral default.
    p.develop = zm::SharedSettings{};
    EXPECT_FALSE(p.is_edited(known));
    p.develop = zorva_test::edited_document(0.3);
    EXPECT_TRUE(p.is_edited(known));
}

// The orientation is applied first, and the crop is then a fraction of the turned picture. For
// Rotate90, 6000 x 4000 becomes 4000 x 6000, and a crop from 0.1 to 0.6 leaves 0.5 * 4000 = 2000
// in width.
TEST(ModelPhotoDerived, ShownSize) {
    struct Row {
        zorva::geom::Orientation orientation;
        double x0, x1, y0, y1;
        double width, height;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // It is the extent of the crop that is held between 0 and 1, not each edge: 0.25 to infinity
    // gives the full 4000, where limiting the edges would give 3000. Reversed edges, 0.6 to 0.1,
    // give 0, and a NaN edge gives the full side.
    const Row rows[] = {
        {zorva::geom::Orientation::Normal, 0, 1, 0, 1, 6000, 4000},
        {zorva::geom::Orientation::Rotate180, 0, 1, 0, 1, 6000, 4000},
        {zorva::geom::Orientation::Rotate90, 0.1, 0.6, 0, 1, 2000, 6000},
        {zorva::geom::Orientation::Transpose, 0.1, nan, 0, 1, 4000, 6000},
        {zorva::geom::Orientation::Rotate270, 0.6, 0.1, 0, 1, 0, 6000},
        {zorva::geom::Orientation::FlipV, -1, 2, 0.25, inf, 6000, 4000},
        {zorva::geom::Orientation::Transverse, 0, 0.5, 0.5, 1, 2000, 3000},
    };
    for (const auto& r : rows) {
        zm::Photo p = zorva_test::minimal_photo();
        zm::DevelopSettings d;
        d.orientation = r.orientation;
        d.crop.geometry.rect = {r.x0, r.y0, r.x1, r.y1};
        p.develop = zm::SharedSettings(d);
        EXPECT_EQ(p.shown_size(), (zm::ShownSize{r.width, r.height})) << static_cast<int>(r.orientation) << " " << r.x0;
    }
}

// An empty history has no index, even with a cursor of 0. With three entries, a cursor of 7 is
// held to the last index, 2, and a missing cursor also means the last entry.
TEST(ModelPhotoDerived, HistoryIndex) {
    zm::Photo p = zorva_test::minimal_photo();
    EXPECT_EQ(p.history_index(), std::nullopt);
    p.history_cursor = 0;
    EXPECT_EQ(p.history_index(), std::nullopt);
    p.history = {{"a", {}}, {"b", {}}, {"c", {}}};
    EXPECT_EQ(p.history_index(), 0u);
    p.history_cursor = 7;
    EXPECT_EQ(p.history_index(), 2u);
    // The largest 64-bit cursor must be held to the end as well, which adding 1 to it before
    // comparing would break by wrapping to 0.
    p.history_cursor = zorva_test::U64_MAX;
    EXPECT_EQ(p.history_index(), 2u);
    p.history_cursor.reset();
    EXPECT_EQ(p.history_index(), 2u);
}

// A region that covers the whole picture and has no description, so that tests differ only in kind
// and name.
zorva::meta::Region region(zorva::meta::RegionKind kind, std::optional<std::string> name) {
    return {{0, 0, 1, 1}, std::move(kind), std::move(name), std::nullopt};
}

// Only faces with a name that is not blank count as people, so Rex the pet and the unnamed face
// drop out. Names are compared without outer white space and without case, also beyond ASCII. The
// first spelling and the order of appearance are kept.
TEST(ModelPhotoDerived, PeopleAndKeywords) {
    using zorva::meta::RegionKind;
    zm::Photo p = zorva_test::minimal_photo();
    p.meta.regions = {region(RegionKind::face(), "Ann"), region(RegionKind::face(), "  ann "),
                      region(RegionKind::pet(), "Rex"), region(RegionKind::face(), std::nullopt),
                      region(RegionKind::face(), " \u00a0"), region(RegionKind::face(), "\u00c9mile"),
                      region(RegionKind::face(), "\u00e9mile"), region(RegionKind::face(), "Bob")};
    EXPECT_EQ(p.people(), (std::vector<std::string_view>{"Ann", "\u00c9mile", "Bob"}));
    p.meta.keywords = {"Sea", "sea ", "SEA", "", "  ", "\u00c9t\u00e9", "\u00e9t\u00e9", "Places|Sea"};
    EXPECT_EQ(p.keyword_count(), 3u);
}

// The extension is what follows the last dot, with its case kept. A dot at the very start of the
// name does not begin one, so ".hidden" has none, while in "..x" the last dot is the second
// character and gives "x".
TEST(ModelPhotoDerived, Extension) {
    struct Case {
        const char* name;
        const char* want;
    };
    const Case cases[] = {{"a.jpg", "jpg"}, {"a.tar.GZ", "GZ"}, {"README", ""}, {".hidden", ""},
                          {"ends.", ""},    {"", ""},           {"..x", "x"}};
    for (const auto& c : cases) {
        zm::Photo p = zorva_test::minimal_photo();
        p.file_name = c.name;
        EXPECT_EQ(p.extension(), c.want) << c.name;
    }
}

// The fingerprint is rebuilt by hand from the JSON text, so it depends on local_baseline being the
// last key. The assertion on the ending guards the cut that follows, which would otherwise remove
// the wrong bytes.
TEST(ModelPhotoFingerprint, IsTheHashOfTheTextWithoutTheBaseline) {
    zm::Photo full = zorva_test::full_photo();
    std::string text = zj::to_text(full);
    const std::string baseline = R"(,"local_baseline":18446744073709551615})";
    ASSERT_TRUE(text.ends_with(baseline));
    // The removed piece includes the closing brace of the object, so one is put back.
    text.replace(text.size() - baseline.size(), baseline.size(), "}");
    EXPECT_EQ(full.fingerprint(), fnv_of_text(text));

    // This sample has no baseline in its text, so the whole text is hashed as it is.
    const zm::Photo plain = zorva_test::minimal_photo();
    EXPECT_EQ(plain.fingerprint(), fnv_of_text(zj::to_text(plain)));
}

// Storing the baseline must not alter the fingerprint. If it did, the photo would differ from its
// baseline at the moment it was set.
TEST(ModelPhotoFingerprint, BaselineLeavesItAndEditsChangeIt) {
    zm::Photo p = zorva_test::minimal_photo();
    const auto before = p.fingerprint();
    EXPECT_EQ(p.set_local_baseline(), before);
    EXPECT_EQ(p.local_baseline, before);
    EXPECT_EQ(p.fingerprint(), before);
    // An outdated baseline is overwritten and has no influence on the new one.
    p.local_baseline = 1;
    EXPECT_EQ(p.set_local_baseline(), before);

    // Each copy changes one field in a different part of the photo: the rating, the metadata and
    // the develop settings.
    zm::Photo rated = p;
    rated.rating = 1;
    zm::Photo keyword = p;
    keyword.meta.keywords = {"sea"};
    zm::Photo developed = p;
    developed.develop = zorva_test::edited_document(0.01);
    for (const auto* changed : {&rated, &keyword, &developed}) EXPECT_NE(changed->fingerprint(), before);
}

TEST(ModelPhotoLocal, Untouched) {
    using zorva::meta::RegionKind;
    struct Case {
        const char* what;
        void (*change)(zm::Photo&);
        bool untouched;
    };
    // Without a baseline the fields themselves are judged. Lens, iso, focus, unnamed faces and
    // pets can be present on an untouched photo. A named face, a title, a keyword, a rating or a
    // history entry makes it touched, and so does being a copy, a demo or a file without a folder.
    const Case cases[] = {
        {"as browsed", [](zm::Photo&) {}, true},
        {"lens name from the file", [](zm::Photo& p) { p.meta.lens = "FE 24-70mm F2.8 GM"; }, true},
        {"camera facts and focus", [](zm::Photo& p) {
             p.meta.iso = 100;
             p.meta.focus = zorva::meta::focus::FocusPoint{};
         }, true},
        {"unnamed face", [](zm::Photo& p) { p.meta.regions = {region(RegionKind::face(), std::nullopt)}; }, true},
        {"named pet", [](zm::Photo& p) { p.meta.regions = {region(RegionKind::pet(), "Rex")}; }, true},
        {"named face", [](zm::Photo& p) { p.meta.regions = {region(RegionKind::face(), "Ann")}; }, false},
        {"title", [](zm::Photo& p) { p.meta.title = "t"; }, false},
        {"usage terms", [](zm::Photo& p) { p.meta.usage_terms = "u"; }, false},
        {"keyword", [](zm::Photo& p) { p.meta.keywords = {"k"}; }, false},
        {"copyright status", [](zm::Photo& p) { p.meta.copyright_status = zm::CopyrightStatus::Copyrighted; }, false},
        {"gps", [](zm::Photo& p) { p.meta.gps = *zm::finite_pair(1, 2, "GPS position"); }, false},
        {"rating", [](zm::Photo& p) { p.rating = 1; }, false},
        {"flag", [](zm::Photo& p) { p.flag = zm::Flag::Pick; }, false},
        {"label", [](zm::Photo& p) { p.label = zm::ColorLabel::Red; }, false},
        {"edited", [](zm::Photo& p) { p.edited = "2026-09-29T10:00:00"; }, false},
        {"history", [](zm::Photo& p) { p.history = {{"x", p.develop}}; }, false},
        {"version", [](zm::Photo& p) { p.versions = {{"v", "c", p.develop, false}}; }, false},
        {"develop", [](zm::Photo& p) { p.develop = zorva_test::edited_document(1); }, false},
        {"analysis", [](zm::Photo& p) { p.analysis = *zm::Analysis::make(1, 0, std::nullopt, false); }, false},
        {"not local", [](zm::Photo& p) { p.local = false; }, false},
        {"deleted", [](zm::Photo& p) { p.deleted = true; }, false},
        {"virtual copy", [](zm::Photo& p) { p.copy_of = zm::PhotoId{1}; }, false},
        {"copy name", [](zm::Photo& p) { p.copy_name = "Copy 1"; }, false},
        {"demo", [](zm::Photo& p) { p.source = zm::Source::demo(1); }, false},
        {"no folder", [](zm::Photo& p) { p.source = zm::Source::file("a.jpg"); }, false},
    };
    // The photo is marked local before the change runs, because the "not local" case has to be
    // able to undo it.
    for (const auto& c : cases) {
        zm::Photo p = zorva_test::minimal_photo();
        p.local = true;
        c.change(p);
        EXPECT_EQ(p.untouched_local(), c.untouched) << c.what << " (no baseline)";
    }
    // With a baseline only the fingerprint counts.
    zm::Photo p = zorva_test::minimal_photo();
    // The title is set before the baseline is taken and so belongs to it. In the table above a
    // title alone made the photo touched. The named face comes afterwards and changes the
    // fingerprint.
    p.local = true;
    p.meta.title = "set at import";
    p.set_local_baseline();
    EXPECT_TRUE(p.untouched_local());
    p.meta.regions = {region(RegionKind::face(), "Ann")};
    EXPECT_FALSE(p.untouched_local());
}

// The reason and the stamp are kept in step by set_preview_only: a reason records the present
// version_stamp(), and clearing the reason empties the stamp.
TEST(ModelPhotoPreview, StampFollowsTheReason) {
    zm::Photo p = zorva_test::minimal_photo();
    p.set_preview_only("unsupported compression");
    EXPECT_EQ(p.preview_only, "unsupported compression");
    EXPECT_EQ(p.preview_checked, zm::version_stamp());
    EXPECT_FALSE(zm::version_stamp().empty());
    // Finding no other character proves that the stamp consists only of digits and dots.
    EXPECT_EQ(zm::version_stamp().find_first_not_of("0123456789."), std::string_view::npos);
    p.set_preview_only(std::nullopt);
    EXPECT_EQ(p.preview_checked, "");
    EXPECT_EQ(zm::preview_stamp(std::nullopt), "");
}

// Accepts one number or one fraction, with spaces and trailing s or inch marks removed, and gives
// a result only if it is finite and above zero.
TEST(ModelShutter, Seconds) {
    struct Case {
        const char* text;
        std::optional<double> want;
    };
    // The sign is judged on the result, so "-1/-250" gives 0.004 while "-2" is refused. Several
    // trailing marks may follow each other, but a capital S is not one of them. "1e-400" is too
    // small for a double, so it cannot give a positive number and is refused like "0".
    const Case cases[] = {
        {"1/250", 0.004},     {"2\"", 2.0},          {" 1 / 4 s ", 0.25}, {"1/250s", 0.004},
        {"0.5", 0.5},         {"30", 30.0},          {"1/8000s\"s", 1.0 / 8000}, {"-1/-250", 0.004},
        {"+2", 2.0},          {"1/0", std::nullopt}, {"0", std::nullopt}, {"-2", std::nullopt},
        {"fast", std::nullopt}, {"1/250S", std::nullopt}, {"", std::nullopt}, {"/250", std::nullopt},
        {"1/", std::nullopt}, {"1/2/3", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
        {"0/0", std::nullopt}, {"1e-400", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(zm::parse_shutter_seconds(c.text), c.want) << '"' << c.text << '"';
}

}  // namespace
