// A catalog photo's settings converted onto a library record: the crop re-expressed for the
// stored orientation against the orientation geometry and hand-worked values, the corner
// codes, and the conversion's warnings, deferred markers and kept settings.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/catalog/model/photo.h"
#include "zorva/develop/presets.h"
#include "zorva/foreign/crs.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/engine/migrate/lightroom_develop.h"
#include "zorva/geom/orientation.h"
#include "zorva/json/value_dump.h"

namespace lightroom_develop_tests {

namespace lc = zorva::engine::lightroom_catalog;
using zorva::base::Orientation;
using zorva::catalog::model::Photo;
using zorva::catalog::model::PhotoId;
using zorva::catalog::model::Source;
using zorva::geom::Rect;
using nlohmann::json;

// Runs reexpress_crop and convert_develop on small made-up inputs and compares what they leave
// behind. The crop tests build a JSON partial, let reexpress_crop change it in place and read the
// rectangle back. The conversion tests pair catalog_photo, the incoming settings, with
// library_record, the record to be changed, then look at the record, the warning list and the map
// of deferred adjustments, all three of which convert_develop updates through its arguments. The
// last test converts in two steps, with convert_settings first, and expects the same three
// results.
constexpr double TOLERANCE = 1e-12;

// The doubled braces matter: nlohmann::json takes a braced list for an object only when each
// element is a pair that starts with a string. Rect and angle are both written, so a test that
// needs one of them missing has to spell out its own JSON.
json crop_partial(const Rect& r, double angle) {
    return {{"crop", {{"geometry", {{"rect", {{"x0", r.x0}, {"y0", r.y0}, {"x1", r.x1}, {"y1", r.y1}}}, {"angle", angle}}}}}};
}

// at() throws on a missing key, so a field lost in the conversion fails the test instead of being
// read as zero.
Rect rect_of(const json& partial) {
    const json& r = partial.at("crop").at("geometry").at("rect");
    return {r.at("x0").get<double>(), r.at("y0").get<double>(), r.at("x1").get<double>(), r.at("y1").get<double>()};
}

// A failure is reported at these lines, not at the caller's, so the tests that loop set a
// SCOPED_TRACE to tell which case was running.
void expect_rect(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.x0, want.x0, TOLERANCE);
    EXPECT_NEAR(got.y0, want.y0, TOLERANCE);
    EXPECT_NEAR(got.x1, want.x1, TOLERANCE);
    EXPECT_NEAR(got.y1, want.y1, TOLERANCE);
}

TEST(CatalogDevelop, CornerCodesNameTheEightOrientations) {
    // Codes are matched whole and with their case: "BC" is Rotate90 but "bc" gives Normal, as do
    // an empty code, three letters and a pair outside the eight, such as "AA".
    const std::vector<std::pair<std::string, Orientation>> cases{
        {"AB", Orientation::Normal},    {"BA", Orientation::FlipH},      {"CD", Orientation::Rotate180},
        {"DC", Orientation::FlipV},     {"AD", Orientation::Transpose},  {"BC", Orientation::Rotate90},
        {"CB", Orientation::Transverse}, {"DA", Orientation::Rotate270}, {"bc", Orientation::Normal},
        {"", Orientation::Normal},      {"BCD", Orientation::Normal},    {"AA", Orientation::Normal},
    };
    for (const auto& [code, want] : cases) EXPECT_EQ(lc::orientation_of_code(code), want) << code;
}

TEST(CatalogDevelop, UnrotatedCropMatchesTheOrientationGeometry) {
    // The fixed seed makes a failing rectangle come back on the next run with the same standard
    // library.
    std::mt19937 random(65111);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const char* code : {"AB", "BA", "CD", "DC", "AD", "BC", "CB", "DA"}) {
        const Orientation o = lc::orientation_of_code(code);
        for (int i = 0; i < 50; ++i) {
            const double a = unit(random), b = unit(random), c = unit(random), d = unit(random);
            // Two draws come in either order, so the smaller becomes the left or top side. For
            // example a = 0.7 and b = 0.2 give x0 = 0.2 and x1 = 0.7.
            const Rect r{std::min(a, b), std::min(c, d), std::max(a, b), std::max(c, d)};
            // map_norm_rect is given no size, so at angle 0 the photo's proportions must not
            // influence the result. Sizes between 100 and 9100, wide and tall, check that.
            const double width = 100 + 9000 * unit(random), height = 100 + 9000 * unit(random);
            json partial = crop_partial(r, 0);
            lc::reexpress_crop(partial, o, width, height);
            SCOPED_TRACE(code);
            expect_rect(rect_of(partial), zorva::geom::map_norm_rect(o, r));
            // The exact comparison also accepts a negated zero, since -0.0 equals 0.0.
            EXPECT_EQ(partial["crop"]["geometry"]["angle"].get<double>(), 0.0);
        }
    }
}

TEST(CatalogDevelop, RotatedCropTakesTheBoundsOfItsTurnedCorners) {
    struct Case {
        const char* name;
        Orientation o;
        // Width and height describe the photo before it is turned. For Rotate90 a 6000 by 4000
        // photo is therefore worked out in a box with the proportions of 4000 by 6000.
        double width, height, angle;
        Rect in, want;
        double want_angle;
    };
    // Worked by hand: corners scaled into the r by 1 box, turned, then rotated about the
    // box's centre; the bounds divided by the box's size.
    const std::vector<Case> cases{
        {"normal at 5 degrees, 3:2", Orientation::Normal, 3000, 2000, 5, {0.1, 0.2, 0.9, 0.8},
         {0.08409097221377014, 0.2534350362210713, 0.91590902778623, 0.7465649637789289}, -5},
        {"quarter turn at 10 degrees", Orientation::Rotate90, 6000, 4000, 10, {0.1, 0.2, 0.5, 0.6},
         {0.4015192246987792, 0.07134726326173076, 0.6912534193035043, 0.5115765451777954}, -10},
        {"quarter turn, level", Orientation::Rotate90, 6000, 4000, 0, {0.1, 0.2, 0.5, 0.6}, {0.4, 0.1, 0.8, 0.5}, 0},
        {"no height is square", Orientation::Normal, 3000, 0, 5, {0.1, 0.2, 0.9, 0.8},
         {0.0753753979390043, 0.23600388767153962, 0.9246246020609957, 0.7639961123284604}, -5},
        {"mirror keeps the angle", Orientation::FlipH, 1000, 1000, 5, {0.1, 0.2, 0.9, 0.8},
         {0.0753753979390043, 0.23600388767153962, 0.9246246020609957, 0.7639961123284604}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json partial = crop_partial(c.in, c.angle);
        lc::reexpress_crop(partial, c.o, c.width, c.height);
        expect_rect(rect_of(partial), c.want);
        // Compared exactly, because the angle may only change its sign and no rounding is allowed
        // for.
        EXPECT_EQ(partial["crop"]["geometry"]["angle"].get<double>(), c.want_angle);
    }
}

TEST(CatalogDevelop, IncompleteCropGeometryIsLeftAsItWas) {
    // The cases with an angle of 5 would change if their rectangle were complete, as the first
    // case of the test above does with the same size. Staying equal therefore shows that a missing
    // side, or one given as text, stops the whole step before anything is written. In the last
    // case the angle is text and counts as level.
    const std::vector<json> cases{
        json::object(),
        {{"crop", {{"geometry", 5}}}},
        {{"crop", {{"geometry", {{"angle", 5}}}}}},
        {{"crop", {{"geometry", {{"rect", {{"x0", 0.1}, {"y0", 0.1}, {"x1", 0.9}}}, {"angle", 5}}}}}},
        {{"crop", {{"geometry", {{"rect", {{"x0", 0.1}, {"y0", 0.1}, {"x1", 0.9}, {"y1", "0.9"}}}, {"angle", 5}}}}}},
        // Normal and level: nothing to do, the numbers stay exactly as converted.
        {{"crop", {{"geometry", {{"rect", {{"x0", 0.1}, {"y0", 0.2}, {"x1", 0.9}, {"y1", 0.8}}}, {"angle", "x"}}}}}},
    };
    for (const auto& original : cases) {
        // reexpress_crop works in place, so each case is copied and the original stays as the
        // value to compare with.
        json partial = original;
        lc::reexpress_crop(partial, Orientation::Normal, 3000, 2000);
        EXPECT_EQ(partial, original) << zorva::json::dump_text(original);
    }
    // A rectangle without an angle is level: a quarter turn still re-expresses it.
    json partial = {{"crop", {{"geometry", {{"rect", {{"x0", 0.1}, {"y0", 0.2}, {"x1", 0.5}, {"y1", 0.6}}}}}}}};
    // Rotate90 takes the point (x, y) to (1 - y, x). The x range becomes 1 - 0.6 = 0.4 to 1 - 0.2
    // = 0.8, and the old x range 0.1 to 0.5 becomes the y range.
    lc::reexpress_crop(partial, Orientation::Rotate90, 6000, 4000);
    expect_rect(rect_of(partial), {0.4, 0.1, 0.8, 0.5});
}

// ---- the conversion onto a record

lc::CatalogPhoto catalog_photo(std::string settings, std::string orientation = "AB") {
    lc::CatalogPhoto p;
    // This id comes back in two places: as the key in the map of deferred adjustments and in the
    // "image 41 settings: " warnings.
    p.id_local = 41;
    p.original_path = "/photos/a.jpg";
    p.develop_settings = std::move(settings);
    p.image = zorva::foreign::catalog_rows::CatalogRow::of({{"orientation", std::string_view(orientation)},
                                  {"fileWidth", std::int64_t{6000}},
                                  {"fileHeight", std::int64_t{4000}}});
    return p;
}

Photo library_record() {
    Photo record = Photo::create(PhotoId{3}, Source::file("/photos/a.jpg"), "a.jpg", "JPG", 6000, 4000,
                                 "2026-01-01T00:00:00Z");
    // An earlier time than CLOCK, so that a record stamped by the conversion differs from an
    // untouched one.
    record.edited = "2025-06-01T10:00:00Z";
    return record;
}

const zorva::foreign::crs::Target RENDERED{zorva::foreign::crs::Target::Kind::Rendered};
constexpr std::string_view CLOCK = "2026-12-29T14:00:00Z";

TEST(CatalogDevelop, SettingsBecomeTheRecordsDevelopDocument) {
    Photo record = library_record();
    std::vector<std::string> warnings;
    lc::UnmappedMap unmapped;
    lc::convert_develop(record, catalog_photo("s = { Exposure2012 = 0.5, CropLeft = 0.1, CropTop = 0.2, "
                                              "CropRight = 0.5, CropBottom = 0.6 }",
                                              "BC"),
                        RENDERED, CLOCK, warnings, unmapped);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_DOUBLE_EQ(record.develop->light.exposure, 0.5);
    // The crop values alone switch the crop on, and it is turned with the photo.
    const auto& rect = record.develop->crop.geometry.rect;
    EXPECT_NEAR(rect.x0, 0.4, 1e-9);
    EXPECT_NEAR(rect.y0, 0.1, 1e-9);
    EXPECT_NEAR(rect.x1, 0.8, 1e-9);
    EXPECT_NEAR(rect.y1, 0.5, 1e-9);
    EXPECT_EQ(record.edited, std::string(CLOCK));
    // A photo without deferred adjustments gets no entry at all, not an empty one.
    EXPECT_FALSE(unmapped.contains(41));
}

TEST(CatalogDevelop, DeferredMarkersAreDroppedAndListed) {
    for (const char* marker : {"-999999", "-999999.0"}) {
        Photo record = library_record();
        std::vector<std::string> warnings;
        // An entry from an earlier run is already there. The new list must replace it, so "stale"
        // may not survive beside the new marker text.
        lc::UnmappedMap unmapped{{41, {"stale"}}};
        lc::convert_develop(record, catalog_photo(std::string("s = { Exposure2012 = 1, Contrast2012 = ") + marker + " }"),
                            RENDERED, CLOCK, warnings, unmapped);
        EXPECT_TRUE(warnings.empty());
        EXPECT_DOUBLE_EQ(record.develop->light.exposure, 1.0);
        // The marker number must not arrive as a contrast value, so contrast is compared with that
        // of a fresh Photo.
        EXPECT_EQ(record.develop->light.contrast, Photo{}.develop->light.contrast);
        EXPECT_EQ(unmapped.at(41), std::vector<std::string>{std::string(lc::DEFERRED_ADJUSTMENTS)}) << marker;
    }
}

TEST(CatalogDevelop, UnreadableSettingsCostOneWarningAndKeepTheRecord) {
    struct Case {
        const char* text;
        const char* warning_start;
    };
    // The first text does not parse, the second parses but yields a number instead of settings.
    // Only the start of the first message is fixed here.
    const std::vector<Case> cases{
        {"this is not { Lua", "image 41 settings: "},
        {"return 5", "image 41 settings: no develop settings in this template"},
    };
    for (const auto& c : cases) {
        Photo record = library_record();
        // An exposure other than the default makes a reset visible: a conversion that fell back to
        // default settings would otherwise go unnoticed.
        record.develop = zorva::catalog::model::SharedSettings(
            zorva::develop::presets::apply_partial(*record.develop, {{"light", {{"exposure", -1.0}}}}, 1.0).value());
        const Photo before = record;
        std::vector<std::string> warnings;
        lc::UnmappedMap unmapped;
        lc::convert_develop(record, catalog_photo(c.text), RENDERED, CLOCK, warnings, unmapped);
        // ASSERT, because the next line reads warnings[0].
        ASSERT_EQ(warnings.size(), 1u) << c.text;
        EXPECT_TRUE(warnings[0].starts_with(c.warning_start)) << warnings[0];
        // The whole record is compared, so the edited time must not have moved either.
        EXPECT_EQ(record, before) << c.text;
        EXPECT_TRUE(unmapped.empty());
    }
}

// The job converts on its own thread what the apply step would: the record comes out the same.
TEST(CatalogDevelop, AConversionWorkedOutBeforeGivesTheSameRecord) {
    // The first case fills the record and the deferred map, with a turned crop at an angle. The
    // second fills the warnings. Together they give each of the three compared results some
    // content.
    const struct {
        const char* text;
        const char* orientation;
    } cases[] = {
        {"s = { Exposure2012 = 0.5, Contrast2012 = -999999, CropLeft = 0.1, CropTop = 0.2, CropRight = 0.5, "
         "CropBottom = 0.6, CropAngle = 4 }",
         "BC"},
        {"this is not { Lua", "AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto photo = catalog_photo(c.text, c.orientation);
        Photo direct = library_record(), ahead = library_record();
        std::vector<std::string> direct_warnings, ahead_warnings;
        lc::UnmappedMap direct_unmapped, ahead_unmapped;
        lc::convert_develop(direct, photo, RENDERED, CLOCK, direct_warnings, direct_unmapped);
        // The aspect is read from the record while it is still unconverted, and the result has to
        // outlive the next call, which gets only a pointer to it.
        auto converted = lc::convert_settings(photo, RENDERED, lc::conversion_aspect(ahead));
        lc::convert_develop(ahead, photo, RENDERED, CLOCK, ahead_warnings, ahead_unmapped, &converted);
        EXPECT_EQ(ahead, direct);
        EXPECT_EQ(ahead_warnings, direct_warnings);
        EXPECT_EQ(ahead_unmapped, direct_unmapped);
    }
}

}  // namespace lightroom_develop_tests
