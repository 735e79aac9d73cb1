/*
 * Checks how a look, named by its id and applied by an amount, alters a settings document, against
 * a hand-written table of expected adjustments. with_look builds the input and profiles::effective
 * returns the adjusted document, while expect_row applies the same table row to the input's JSON
 * form and expect_near_json compares the two trees. The strength factor is the amount over 100,
 * capped at 2. Other tests pin down which inputs give back the input handle, and call
 * profiles::fade and profiles::wheel directly for limits that no table row reaches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/pipeline/profiles.h"

namespace {

namespace ds = zorva::develop::settings;
namespace profiles = zorva::pipeline::profiles;
using zorva::geom::Point;
using Json = nlohmann::json;

// Builds a new document on each call, so no test sees another's changes. Curves and grading wheels
// keep their defaults, which expect_row relies on when it writes those fields outright.
ds::SettingsHandle with_look(const std::string& id, double amount) {
    auto d = std::make_shared<ds::DevelopSettings>();
    d->profile.id = id;
    d->profile.amount = amount;
    // Start from non-zero values so that clamping shows.
    d->light.contrast = 95;
    d->light.blacks = -97;
    d->color.saturation = -10;
    // The row with -30 for this field gives -80 - 60 = -140 at strength 2, so a mixer field also
    // runs into the lower limit.
    d->mixer().green.sat = -80;
    return d;
}

// A field by its JSON path, "light.contrast".
Json::json_pointer pointer(const std::string& path) {
    // "light.contrast" becomes "/light.contrast" here and "/light/contrast" on the next step. The
    // parts must be spelled like the keys that to_json writes, and a key that itself holds a dot
    // can't be reached.
    std::string p = "/" + path;
    std::replace(p.begin(), p.end(), '.', '/');
    return Json::json_pointer(p);
}

// The kind decides how expect_row uses the strength: an offset is added to the value already
// there, while a fade or wheel replaces the whole field.
enum class Kind { Offset, Fade, Wheel };
struct Adj {
    Kind kind;
    std::string field;
    double a = 0, b = 0, c = 0;  // offset n; fade lift, top; wheel hue, strength, lum
};
// b and c stay 0, since an offset needs one number.
Adj off(std::string f, double n) { return {Kind::Offset, std::move(f), n}; }
// lift is the curve's output at x = 0 and top its output at x = 1. A lift of 0 or a top of 1
// leaves that end where it was, so (0, 0.97) moves the bright end alone.
Adj fade(std::string f, double lift, double top) { return {Kind::Fade, std::move(f), lift, top}; }
// hue is in degrees and does not change with the amount; strength and lum are multiplied by it.
Adj wheel(std::string f, double hue, double strength, double lum) { return {Kind::Wheel, std::move(f), hue, strength, lum}; }

// With bw false the expected treatment is whatever the input document had.
struct LookRow {
    std::string id;
    bool bw;
    std::vector<Adj> adjustments;
};

const std::vector<LookRow>& look_table() {
    // Built on the first call and shared by later ones. No field occurs twice in a row, so the
    // order of a row's adjustments does not affect the result. A changed look in the library needs
    // the same change here.
    static const std::vector<LookRow> rows{
        {"bn.vivid", false, {off("light.contrast", 16), off("color.saturation", 14), off("light.blacks", -6), off("color.vibrance", 14)}},
        {"bn.mono", true, {off("light.contrast", 8)}},
        {"bn.neutral", false, {off("color.saturation", -10), off("light.contrast", -18), off("light.highlights", -10), off("light.shadows", 8)}},
        {"bn.bw.soft", true, {off("light.contrast", -14), off("bw_mix.orange", 12), fade("curve.master", 0.06, 0.97)}},
        {"bn.portrait", false, {off("light.contrast", -6), off("mixer.orange.sat", -8), off("mixer.orange.lum", 6), off("mixer.red.sat", -5), off("effects.texture", -6)}},
        {"bn.bw.sepia", true, {off("light.contrast", 6), fade("curve.master", 0.04, 0.98), wheel("grading.shadows", 28, 18, 0), wheel("grading.highlights", 45, 14, 0)}},
        {"bn.landscape", false, {off("light.contrast", 10), off("color.vibrance", 10), off("mixer.green.sat", 14), off("mixer.aqua.sat", 10), off("mixer.blue.sat", 14), off("mixer.blue.lum", -6), off("effects.clarity", 6)}},
        {"bn.bw.mono-rich", true, {off("light.contrast", 18), off("curve.lights", 6), off("curve.darks", -8), off("bw_mix.red", 8), off("bw_mix.orange", 10), off("bw_mix.blue", -12)}},
        {"bn.bw.red-filter", true, {off("light.contrast", 12), off("bw_mix.red", 40), off("bw_mix.orange", 30), off("bw_mix.yellow", 10), off("bw_mix.green", -20), off("bw_mix.aqua", -30), off("bw_mix.blue", -45)}},
        {"bn.film.cool-fade", false, {off("light.contrast", -8), off("color.saturation", -10), fade("curve.master", 0.07, 0.95), wheel("grading.shadows", 210, 16, 0), wheel("grading.highlights", 190, 6, 0)}},
        {"bn.cine.neon-dusk", false, {off("light.contrast", 10), off("color.vibrance", 18), off("mixer.magenta.sat", 12), off("mixer.purple.sat", 12), wheel("grading.shadows", 265, 22, 0), wheel("grading.highlights", 330, 14, 0)}},
        {"bn.muted.bleached", false, {off("color.saturation", -38), off("light.contrast", 22), off("curve.lights", 6), off("effects.clarity", 8)}},
        {"bn.film.warm-print", false, {off("light.contrast", 6), off("color.saturation", -4), off("mixer.orange.lum", 4), fade("curve.master", 0.04, 0.97), wheel("grading.highlights", 40, 18, 0), wheel("grading.shadows", 25, 8, 0)}},
        {"bn.cine.teal-amber", false, {off("light.contrast", 10), off("mixer.orange.sat", 6), off("mixer.green.hue", 20), off("mixer.green.sat", -20), off("mixer.blue.hue", -8), wheel("grading.shadows", 195, 30, 0), wheel("grading.highlights", 38, 24, 0)}},
        {"bn.cine.night-blue", false, {off("color.saturation", -12), off("light.contrast", 12), off("curve.darks", -8), wheel("grading.shadows", 220, 28, -4), wheel("grading.midtones", 215, 10, 0)}},
        {"bn.film.golden-hour", false, {off("color.vibrance", 10), off("curve.highlights", -8), off("mixer.orange.sat", 8), off("mixer.yellow.hue", -6), wheel("grading.global", 45, 10, 0), wheel("grading.highlights", 35, 20, 0)}},
        {"bn.film.faded-slide", false, {off("color.vibrance", 8), off("color.saturation", 6), off("light.contrast", 14), off("curve.shadows", 10), fade("curve.blue", 0.06, 1), fade("curve.red", 0, 0.97)}},
        {"bn.cine.desert-heat", false, {off("light.contrast", 8), off("curve.lights", 6), off("mixer.blue.sat", -25), off("mixer.aqua.sat", -20), wheel("grading.global", 32, 16, 0), wheel("grading.highlights", 48, 12, 0)}},
        {"bn.muted.matte-soft", false, {off("color.saturation", -14), off("light.contrast", -12), off("curve.highlights", -6), fade("curve.master", 0.08, 0.96)}},
        {"bn.muted.pastel-haze", false, {off("light.contrast", -18), off("color.vibrance", 12), off("color.saturation", -20), fade("curve.master", 0.1, 1), wheel("grading.highlights", 330, 6, 0), wheel("grading.shadows", 200, 6, 0)}},
        {"bn.muted.quiet-green", false, {off("light.contrast", -4), off("color.saturation", -8), off("mixer.green.hue", -10), off("mixer.green.sat", -30), off("mixer.yellow.sat", -18), off("mixer.aqua.sat", -15), fade("curve.master", 0.04, 1)}},
    };
    return rows;
}

// What a row does to the JSON form of a document whose curves are empty and wheels neutral.
void expect_row(Json& doc, const LookRow& row, double k) {
    for (const Adj& a : row.adjustments) {
        // For a missing key, operator[] inserts a null, and reading that null as a number throws.
        // A misspelt offset field therefore fails the test instead of being skipped.
        Json& f = doc[pointer(a.field)];
        switch (a.kind) {
            // The limit applies after the addition: contrast 95 with an offset of 18 at strength 2
            // gives 131, then 100.
            case Kind::Offset: f = std::clamp(f.get<double>() + a.a * k, -100.0, 100.0); break;
            case Kind::Fade: {
                // What scales is the distance of top from 1, not top itself: lift 0.07 and top
                // 0.95 at strength 2 give 0.14 and 0.9. The two limits keep the ends at least 0.1
                // apart, so the curve can't turn over.
                const double lift = std::min(a.a * k, 0.45), top = std::clamp(1 - (1 - a.b) * k, 0.55, 1.0);
                f = Json::array({{{"x", 0.0}, {"y", lift}}, {{"x", 1.0}, {"y", top}}});
                break;
            }
            case Kind::Wheel:
                // Plain assignment equals the library's vector sum only because the wheel starts
                // neutral. No limit is needed on the saturation: the table's largest strength, 30,
                // doubles to 60.
                f["hue"] = a.a;
                f["sat"] = a.b * k;
                f["lum"] = a.c * k;
                break;
        }
    }
    if (row.bw) doc["treatment"] = "bw";
}

// Walks want and looks each key up in got. Equal sizes together with at(), which throws on a
// missing key, rule out extra fields in got as well. Numbers are compared by value, so an integer
// 100 matches 100.0. A failed ASSERT ends only the current level of the recursion, and the levels
// above go on with their next fields.
void expect_near_json(const Json& got, const Json& want, const std::string& where) {
    if (want.is_number()) {
        ASSERT_TRUE(got.is_number()) << where;
        EXPECT_NEAR(got.get<double>(), want.get<double>(), 1e-9) << where;
    } else if (want.is_object() || want.is_array()) {
        ASSERT_EQ(got.size(), want.size()) << where;
        for (auto it = want.begin(); it != want.end(); ++it) {
            const std::string key = want.is_object() ? it.key() : std::to_string(std::distance(want.begin(), it));
            expect_near_json(want.is_object() ? got.at(it.key()) : got.at(std::stoul(key)), *it, where + "." + key);
        }
    } else {
        EXPECT_EQ(got, want) << where;
    }
}

TEST(Looks, EveryLookAtAmounts100And300) {
    // A row added to or dropped from the table has to be matched here, so a look can't lose its
    // check unnoticed.
    ASSERT_EQ(look_table().size(), 21u);  // with "bn.color", 22 looks
    for (const LookRow& row : look_table()) {
        for (const auto& [amount, k] : {std::pair{100.0, 1.0}, std::pair{300.0, 2.0}}) {
            SCOPED_TRACE(row.id + " at " + std::to_string(amount));
            const auto doc = with_look(row.id, amount);
            const auto out = profiles::effective(doc);
            ASSERT_NE(out, doc);
            // The expectation starts from the whole input document, so fields the row does not
            // name must come through unchanged.
            Json want = doc->to_json();
            expect_row(want, row, k);
            expect_near_json(out->to_json(), want, "doc");
            EXPECT_EQ(out->profile, doc->profile);
        }
        // 300 acts exactly as 200.
        ds::DevelopSettings at300 = *profiles::effective(with_look(row.id, 300));
        // The result keeps the requested amount, 300 here against 200 below. Making the two equal
        // first lets the rest of the documents be compared as a whole.
        at300.profile.amount = 200;
        EXPECT_EQ(at300, *profiles::effective(with_look(row.id, 200))) << row.id;
    }
}

// Covers ids outside the table and a listed look at zero and at a negative amount. Letter case
// counts, so "BN.VIVID" is an unknown id, and "bn.color" changes nothing even at 250.
TEST(Looks, DocumentItselfComesBack) {
    for (const auto& [id, amount] : std::vector<std::pair<std::string, double>>{
             {"bn.color", 100}, {"bn.color", 250}, {"bn.vivid", 0}, {"bn.vivid", -20}, {"", 100},
             {"Adobe Standard", 100}, {"lut:teal", 100}, {"bn.unknown", 100}, {"BN.VIVID", 100}}) {
        const auto doc = with_look(id, amount);
        EXPECT_EQ(profiles::effective(doc), doc) << id << " " << amount;
    }
}

// At strength 1 contrast 95 + 16 = 111 stops at 100, saturation -10 + 14 = 4 is in range, blacks
// -97 - 6 = -103 stops at -100, and vibrance rises from 0 to 14.
TEST(Looks, VividOnHighContrast) {
    const auto out = profiles::effective(with_look("bn.vivid", 100));
    EXPECT_EQ(out->light.contrast, 100);
    EXPECT_EQ(out->color.saturation, 4);
    EXPECT_EQ(out->light.blacks, -100);
    EXPECT_EQ(out->color.vibrance, 14);
}

TEST(Looks, MonoTurnsBlackAndWhiteAndKeepsItsId) {
    const auto out = profiles::effective(with_look("bn.mono", 150));
    EXPECT_EQ(out->treatment, ds::Treatment::Bw);
    EXPECT_EQ(out->profile.id, "bn.mono");
    // 95 + 8 * 1.5 = 107, which stops at 100.
    EXPECT_DOUBLE_EQ(out->light.contrast, 100);
}

TEST(Fade, EmptyCurveBecomesTwoPoints) {
    // The expected ends are 0.03 and 0.985 at strength 0.5, and 0.12 and 0.94 at 2, so neither
    // limit takes effect here.
    for (double k : {0.5, 1.0, 2.0}) {
        std::vector<Point> pts;
        profiles::fade(pts, 0.06, 0.97, k);
        ASSERT_EQ(pts.size(), 2u);
        EXPECT_EQ(pts[0].x, 0.0);
        EXPECT_NEAR(pts[0].y, std::min(0.06 * k, 0.45), 1e-15);
        EXPECT_EQ(pts[1].x, 1.0);
        EXPECT_NEAR(pts[1].y, std::clamp(1 - 0.03 * k, 0.55, 1.0), 1e-15);
    }
}

TEST(Fade, LargeStrengthNeverPassesTheLimits) {
    // The last two points are out of x order and have y outside 0..1. 0.4 * 50 = 20 stops at 0.45
    // and 1 - 0.5 * 50 = -24 stops at 0.55. A straight line between those ends would send y = 1.4
    // to 0.59, so the points need limiting too.
    std::vector<Point> pts{{0, 0}, {0.3, 0.2}, {0.7, 0.9}, {1, 1}, {0.5, 1.4}, {0.2, -0.3}};
    profiles::fade(pts, 0.4, 0.5, 50);
    for (const Point& p : pts) {
        EXPECT_GE(p.y, 0.45 - 1e-12);
        EXPECT_LE(p.y, 0.55 + 1e-12);
    }
    EXPECT_DOUBLE_EQ(pts[0].y, 0.45);
    EXPECT_DOUBLE_EQ(pts[3].y, 0.55);
    EXPECT_DOUBLE_EQ(pts[1].x, 0.3);
    // Fewer than two points count as the identity.
    std::vector<Point> one{{0.4, 0.9}};
    // The lone point is discarded: the fade acts on (0, 0) and (1, 1), whose outputs become 0.1
    // and 0.9.
    profiles::fade(one, 0.1, 0.9, 1);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_DOUBLE_EQ(one[0].y, 0.1);
    EXPECT_DOUBLE_EQ(one[1].y, 0.9);
}

TEST(Wheel, SepiaOnNeutralShadows) {
    const auto out = profiles::effective(with_look("bn.bw.sepia", 100));
    // The wheel starts without saturation, so the tint's own hue and strength arrive unaltered.
    EXPECT_NEAR(out->grading().shadows.hue, 28, 1e-9);
    EXPECT_NEAR(out->grading().shadows.sat, 18, 1e-9);
    EXPECT_EQ(profiles::effective(with_look("bn.bw.sepia", 0))->grading(), ds::ColorGrading{});
}

TEST(Wheel, TintAddsAsAVector) {
    ds::Wheel w{0, 30, 10};
    // Strength 40 * 1.5 = 60 at 90 degrees, added to 30 at 0 degrees, gives a hue near 63.4 and a
    // saturation near 67.1. lum is an ordinary sum: 10 - 20 * 1.5 = -20.
    profiles::wheel(w, 90, 40, -20, 1.5);  // (30, 0) + (0, 60)
    EXPECT_NEAR(w.hue, std::atan2(60.0, 30.0) * 180 / std::numbers::pi, 1e-9);
    EXPECT_NEAR(w.sat, std::hypot(30.0, 60.0), 1e-9);
    EXPECT_DOUBLE_EQ(w.lum, -20);
    ds::Wheel big{200, 90, 95};
    // Both vectors point to 200 degrees, so the hue holds while 90 + 50 and 95 + 20 stop at 100.
    profiles::wheel(big, 200, 50, 20, 1);
    EXPECT_NEAR(big.hue, 200, 1e-9);
    EXPECT_EQ(big.sat, 100);
    EXPECT_EQ(big.lum, 100);
    ds::Wheel negative{0, 10, 0};
    // atan2 gives about -63.4 degrees here, and a full turn is added to reach 296.6.
    profiles::wheel(negative, 270, 20, 0, 1);  // (10, -20): hue in 0..360
    EXPECT_NEAR(negative.hue, 360 + std::atan2(-20.0, 10.0) * 180 / std::numbers::pi, 1e-9);
}

TEST(Wheel, CancellingTintKeepsTheOldHue) {
    ds::Wheel w{30, 20, 0};
    // Opposite vectors of equal length leave a remainder of rounding noise, whose angle means
    // nothing. The old hue has to come back exactly.
    profiles::wheel(w, 210, 20, 0, 1);
    EXPECT_EQ(w.hue, 30);
    EXPECT_NEAR(w.sat, 0, 1e-9);
    ds::Wheel none{30, 0, 0};
    // A wheel with no saturation has no old hue worth keeping, so the tint's hue is taken even at
    // strength 0.
    profiles::wheel(none, 210, 0, 0, 1);
    EXPECT_EQ(none.hue, 210);
    EXPECT_EQ(none.sat, 0);
}

}  // namespace
