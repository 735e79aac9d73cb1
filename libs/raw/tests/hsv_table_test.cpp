/*
 * Checks hue/saturation/value correction tables from loading to use. from_tags and
 * hsv_table_from_json validate the dimensions and data and return either a table or a failure;
 * lookup interpolates an entry of hue shift in degrees, saturation scale and value scale; apply
 * uses that entry on an RGB colour. apply_lanes does the same for a block of colours and must
 * agree with apply to the bit, so the scalar path serves as its reference. The last tests cover
 * blending two tables by weight and preparing a profile's tables together with its colour
 * matrices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "zorva/json/read.h"
#include "zorva/raw/hsv_table.h"
#include "zorva/raw/profile.h"

using namespace zorva::raw::profile;

namespace {

// A table whose entries are a linear function of the indices, so that interpolation away from
// the hue wrap reproduces that function.
HsvTable linear_table(std::size_t h, std::size_t s, std::size_t v) {
    HsvTable t{h, s, v, {}, false};
    // The loop order is the storage order: saturation changes fastest, then hue, then value, so an
    // entry sits at (iv * h + ih) * s + is. Reordering the loops would put entries at the wrong
    // coordinates.
    for (std::size_t iv = 0; iv < v; ++iv)
        for (std::size_t ih = 0; ih < h; ++ih)
            for (std::size_t is = 0; is < s; ++is)
                t.data.push_back({10.0f * ih + 1.0f * is + 100.0f * iv, 0.5f + 0.1f * is, 1.0f + 0.25f * iv});
    return t;
}

// With equal entries lookup returns e for whatever colour comes in, so a test of apply depends on
// the entry alone.
HsvTable uniform_table(std::size_t h, std::size_t s, std::size_t v, HsvEntry e) {
    return HsvTable{h, s, v, std::vector<HsvEntry>(h * s * v, e), false};
}

// Tags store the table flat, three numbers per entry.
std::vector<double> tag_values(std::size_t entries, double fill = 1.0) { return std::vector<double>(3 * entries, fill); }

}  // namespace

TEST(HsvTableTags, Limits) {
    struct Row {
        const char* what;
        std::vector<std::uint64_t> dims;
        std::size_t values;
        bool ok;
    };
    // Refused rows carry a value count that fits their dimensions, except the last two, so it is
    // the dimension rule that fails. 4096 x 4096 passes the limit per axis but has 16777216
    // entries, too many, while 1024 x 1024 is still accepted.
    const Row rows[] = {
        {"smallest", {1, 2, 1}, 6, true},
        {"three-dimensional", {6, 4, 3}, 216, true},
        {"two dims only", {6, 4}, 72, false},
        {"four dims", {6, 4, 1, 1}, 72, false},
        {"hue 0", {0, 4, 1}, 0, false},
        {"hue 4097", {4097, 2, 1}, 3 * 4097 * 2, false},
        {"saturation 1", {6, 1, 1}, 18, false},
        {"saturation 4097", {1, 4097, 1}, 3 * 4097, false},
        {"value 0", {6, 4, 0}, 0, false},
        {"value 4097", {1, 2, 4097}, 3 * 2 * 4097, false},
        {"at the entry limit", {1024, 1024, 1}, 3 * 1024 * 1024, true},
        {"above the entry limit", {4096, 4096, 1}, 3 * 4096 * 4096, false},
        {"one value short", {6, 4, 1}, 71, false},
        {"one value over", {6, 4, 1}, 73, false},
    };
    for (const Row& r : rows) {
        const std::vector<double> values(r.values, 1.0);
        EXPECT_EQ(HsvTable::from_tags(r.dims, values, 0).has_value(), r.ok) << r.what;
    }
}

TEST(HsvTableTags, ValuesAndEncoding) {
    const std::uint64_t dims[] = {2, 2, 2};
    auto values = tag_values(8);
    // Indices 0 to 2 are the first entry's hue shift, saturation scale and value scale, and index
    // 3 starts the second entry. Negative scales are raised to 0 instead of refusing the table; a
    // negative hue shift is a valid turn.
    values[1] = -0.5;  // saturation scale raised to 0
    values[2] = -2;    // value scale raised to 0
    values[3] = -30;   // hue shift kept
    const auto t = HsvTable::from_tags(dims, values, 1);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->data[0], (HsvEntry{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(t->data[1][0], -30.0f);
    EXPECT_TRUE(t->srgb_value);
    EXPECT_FALSE(HsvTable::from_tags(dims, values, 0)->srgb_value);
    // Only encoding 1 selects the sRGB value axis. An unknown encoding such as 2 still yields a
    // table, read as linear.
    EXPECT_FALSE(HsvTable::from_tags(dims, values, 2)->srgb_value);

    const std::uint64_t flat[] = {2, 2, 1};
    // A single value division leaves no value axis to encode, so the flag is dropped.
    EXPECT_FALSE(HsvTable::from_tags(flat, tag_values(4), 1)->srgb_value) << "value divisions 1";

    for (const double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        auto v = tag_values(8);
        // Index 13 = 3 * 4 + 1 is the saturation scale of entry 4. Values that are not finite
        // refuse the table rather than being clamped.
        v[13] = bad;
        EXPECT_FALSE(HsvTable::from_tags(dims, v, 0)) << bad;
    }
}

TEST(HsvTableJson, ReadsBothForms) {
    // Unknown keys are skipped.
    const auto obj = hsv_table_from_json(
        R"({"hue_divisions": 1, "sat_divisions": 2, "val_divisions": 1, "extra": 5,
            "data": [[1, 1, 1], [2, 0.5, 1]], "srgb_value": false})");
    ASSERT_TRUE(obj) << obj.error().message();
    EXPECT_EQ(obj->data.size(), 2u);
    EXPECT_EQ(obj->data[1], (HsvEntry{2.0f, 0.5f, 1.0f}));
    // The array form has no keys, so its order is fixed: hue, saturation and value divisions,
    // data, then the sRGB flag.
    const auto arr = hsv_table_from_json(R"([1, 2, 1, [[1, 1, 1], [2, 0.5, 1]], false])");
    ASSERT_TRUE(arr) << arr.error().message();
    EXPECT_EQ(*arr, *obj);
}

TEST(HsvTableJson, RefusesMalformedAndOutOfLimitTables) {
    struct Row {
        const char* what;
        std::string text;
        std::string error_part;
    };
    const std::string entries2 = "[[0,1,1],[0,1,1]]";
    // Unlike from_tags, the JSON reader refuses a negative scale instead of raising it to 0. The
    // huge table multiplies out to 2^36 entries and has to be turned down by its divisions.
    const Row rows[] = {
        {"hue divisions 0", R"({"hue_divisions":0,"sat_divisions":2,"val_divisions":1,"data":[],"srgb_value":false})",
         "expected a hue/saturation table"},
        {"saturation divisions 1",
         R"({"hue_divisions":2,"sat_divisions":1,"val_divisions":1,"data":)" + entries2 + R"(,"srgb_value":false})",
         "expected a hue/saturation table"},
        {"huge divisions",
         R"({"hue_divisions":4096,"sat_divisions":4096,"val_divisions":4096,"data":[],"srgb_value":false})",
         "expected a hue/saturation table"},
        {"data count differs",
         R"({"hue_divisions":2,"sat_divisions":2,"val_divisions":1,"data":)" + entries2 + R"(,"srgb_value":false})",
         "expected a hue/saturation table"},
        {"negative scale",
         R"({"hue_divisions":1,"sat_divisions":2,"val_divisions":1,"data":[[0,-1,1],[0,1,1]],"srgb_value":false})",
         "expected a hue/saturation table"},
        {"missing key", R"({"hue_divisions":1,"sat_divisions":2,"val_divisions":1,"data":)" + entries2 + "}",
         "missing field `srgb_value`"},
        {"repeated key",
         R"({"hue_divisions":1,"sat_divisions":2,"val_divisions":1,"data":[],"data":[],"srgb_value":false})",
         "duplicate field `data`"},
        {"negative count", R"({"hue_divisions":-1,"sat_divisions":2,"val_divisions":1,"data":[],"srgb_value":false})",
         ""},
        {"not an object", "7", "struct HsvTable"},
    };
    for (const Row& r : rows) {
        const auto t = hsv_table_from_json(r.text);
        ASSERT_FALSE(t) << r.what;
        EXPECT_NE(t.error().message().find(r.error_part), std::string::npos) << r.what << ": " << t.error().message();
    }
}

TEST(HsvTableLookup, HueWrapsSaturationAndValueClamp) {
    // The hue shift of an entry is 10 * ih + is, so 315 degrees falls halfway between 30 at the
    // last sample and 0 at the first, giving 15.
    const HsvTable t = linear_table(4, 3, 1);  // hue samples at 0, 90, 180, 270
    // Between the last hue sample and the first one.
    EXPECT_FLOAT_EQ(t.lookup(315, 0, 0)[0], 0.5f * (30.0f + 0.0f));
    // 360 wraps to 0; -360 is -0, which counts as 0; 720 and -90 by the remainder rules.
    EXPECT_EQ(t.lookup(360, 0.5f, 0), t.lookup(0, 0.5f, 0));
    EXPECT_EQ(t.lookup(-360, 0.5f, 0), t.lookup(0, 0.5f, 0));
    EXPECT_EQ(t.lookup(-90, 0.5f, 0), t.lookup(270, 0.5f, 0));
    EXPECT_EQ(t.lookup(810, 0.5f, 0), t.lookup(90, 0.5f, 0));
    // -1000 + 3 * 360 = 80.
    EXPECT_EQ(t.lookup(-1000, 0.5f, 0), t.lookup(80, 0.5f, 0));
    // Saturation clamps at both ends; the two-dimensional table ignores the value.
    EXPECT_EQ(t.lookup(90, 1.5f, 0), t.lookup(90, 1, 0));
    EXPECT_EQ(t.lookup(90, -1, 0), t.lookup(90, 0, 0));
    EXPECT_EQ(t.lookup(90, 0.3f, 0.9f), t.lookup(90, 0.3f, 0.1f));
    // Out-of-range data reads as the identity entry.
    HsvTable short_data = t;
    // The lookup below needs entry 2 * 3 + 2 = 8, but only entries 0 and 1 are left.
    short_data.data.resize(2);
    EXPECT_EQ(short_data.lookup(180, 1, 0), (HsvEntry{0, 1, 1}));
}

TEST(HsvTableLookup, TrilinearReproducesALinearTable) {
    const HsvTable t = linear_table(6, 5, 4);  // hue step 60, saturation step 0.25, value step 1/3
    struct Probe {
        float hue, sat, val;
    };
    // The hues stay below 300, the last sample. Beyond it lookup blends back toward hue 0 and the
    // table is no longer linear.
    for (const Probe p : {Probe{30, 0.1f, 0.2f}, Probe{95, 0.6f, 0.5f}, Probe{250, 0.99f, 0.95f},
                          Probe{120, 0.25f, 1.0f / 3}, Probe{1, 0, 0}}) {
        const HsvEntry e = t.lookup(p.hue, p.sat, p.val);
        // The indices are hue / 60, 4 * sat and 3 * val, which turns 100 * iv into 300 * val. The
        // first probe gives 5 + 0.4 + 60 = 65.4.
        EXPECT_NEAR(e[0], 10.0f * p.hue / 60 + 4 * p.sat + 300 * p.val, 2e-4) << p.hue;
        EXPECT_NEAR(e[1], 0.5f + 0.4f * p.sat, 1e-6) << p.hue;
        EXPECT_NEAR(e[2], 1.0f + 0.75f * p.val, 1e-6) << p.hue;
    }
    // Value clamps at both ends.
    EXPECT_EQ(t.lookup(100, 0.5f, 2), t.lookup(100, 0.5f, 1));
    EXPECT_EQ(t.lookup(100, 0.5f, -2), t.lookup(100, 0.5f, 0));
}

TEST(HsvTableApply, SimpleTables) {
    struct Row {
        const char* what;
        HsvEntry entry;
        std::array<float, 3> in, out;
    };
    // Scaling saturation keeps the largest channel and moves the others, so desaturating gives a
    // grey at 0.8. Scaling value multiplies all three: 0.5 * 4 is capped at 1 and the other
    // channels follow in proportion. A maximum already above 1 may be lowered but not raised, and
    // one that is zero, negative or infinite returns the colour unchanged.
    const Row rows[] = {
        {"identity", {0, 1, 1}, {0.2f, 0.5f, 0.1f}, {0.2f, 0.5f, 0.1f}},
        {"hue +120", {120, 1, 1}, {0.8f, 0, 0}, {0, 0.8f, 0}},
        {"hue -120", {-120, 1, 1}, {0.8f, 0, 0}, {0, 0, 0.8f}},
        {"desaturate", {0, 0, 1}, {0.8f, 0.2f, 0.4f}, {0.8f, 0.8f, 0.8f}},
        {"saturation capped at 1", {0, 4, 1}, {0.8f, 0.4f, 0.4f}, {0.8f, 0, 0}},
        {"darken", {0, 1, 0.5f}, {0.8f, 0.4f, 0.2f}, {0.4f, 0.2f, 0.1f}},
        {"value capped at 1", {0, 1, 4}, {0.5f, 0.25f, 0.5f}, {1, 0.5f, 1}},
        {"bright colours not raised", {0, 1, 4}, {2, 1, 2}, {2, 1, 2}},
        {"bright colours lowered", {0, 1, 0.5f}, {2, 1, 2}, {1, 0.5f, 1}},
        {"black passes", {90, 0, 3}, {0, 0, 0}, {0, 0, 0}},
        {"negative maximum passes", {90, 0, 3}, {-0.1f, -0.5f, -0.2f}, {-0.1f, -0.5f, -0.2f}},
        {"infinite maximum passes", {90, 0, 3}, {INFINITY, 0, 0}, {INFINITY, 0, 0}},
    };
    for (const Row& r : rows) {
        const HsvTable t = uniform_table(6, 3, 1, r.entry);
        const auto out = t.apply(r.in);
        for (std::size_t k = 0; k < 3; ++k) {
            // The difference of two infinities is NaN, so a tolerance cannot judge them and they
            // are compared exactly.
            if (std::isfinite(r.out[k])) EXPECT_NEAR(out[k], r.out[k], 2e-6) << r.what << " channel " << k;
            else EXPECT_EQ(out[k], r.out[k]) << r.what << " channel " << k;
        }
    }
}

TEST(HsvTableApply, SrgbValueAxis) {
    HsvTable t = uniform_table(4, 2, 3, {0, 1, 1});
    t.srgb_value = true;
    const std::array<float, 3> c{0.5f, 0.25f, 0.125f};
    // Encoding and decoding 0.5 could change its last bits, so exact equality needs a scale of 1
    // to leave the maximum alone.
    EXPECT_EQ(t.apply(c)[0], 0.5f) << "value scale 1 keeps the maximum exactly";
    t.data.assign(t.data.size(), {0, 1, 0.5f});
    // The scale acts on the encoded maximum: 0.5 encodes to about 0.735, is halved to 0.368 and
    // decodes to about 0.111, where a linear value axis would give 0.25.
    const float encoded = 1.055f * std::pow(0.5f, 1.0f / 2.4f) - 0.055f;
    const float expected = std::pow((encoded * 0.5f + 0.055f) / 1.055f, 2.4f);
    EXPECT_NEAR(t.apply(c)[0], expected, 1e-6);
    // Above 1 the scale acts through the decoded curve: decode(0.5) times the maximum.
    EXPECT_NEAR(t.apply({3, 1.5f, 0.75f})[0], 3 * std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 1e-5);
}

TEST(HsvTableLanes, EqualScalarApplyBitForBit) {
    // The fixed seed repeats the same generator sequence on each run, so a mismatch can be
    // reproduced.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> unit(0, 1), wide(-0.5f, 3.0f), hue(-200, 200), scale(0, 2);
    std::vector<HsvTable> tables;
    for (const auto& d : {std::array<std::size_t, 3>{6, 3, 1}, {90, 30, 1}, {36, 8, 16}, {1, 2, 1}, {7, 5, 2}}) {
        HsvTable t{d[0], d[1], d[2], {}, false};
        for (std::size_t i = 0; i < d[0] * d[1] * d[2]; ++i) t.data.push_back({hue(rng), scale(rng), scale(rng)});
        tables.push_back(t);
        // The second copy uses the sRGB axis where there are at least two value divisions;
        // otherwise it equals the first.
        t.srgb_value = d[2] >= 2;
        tables.push_back(t);
    }
    tables.back().data.resize(tables.back().data.size() / 2);  // missing entries read as identity

    // Edge cases for branches a vector version has to reproduce: signed zeros, the point where the
    // sRGB curve turns linear, tiny and negative values, infinities and NaN.
    const float specials[] = {0, -0.0f, 1, 0.0031308f, 1e-30f, -1, INFINITY, -INFINITY, NAN};
    for (const HsvTable& t : tables) {
        ASSERT_TRUE(t.fits_lanes());
        for (int round = 0; round < 200; ++round) {
            Lanes planes{};
            for (std::size_t i = 0; i < planes.size(); ++i) {
                const int kind = static_cast<int>(rng() % 10);
                // About 60% of the values lie in 0 to 1, 30% reach outside it and 10% are special.
                planes[i] = kind < 6 ? unit(rng) : kind < 9 ? wide(rng) : specials[rng() % std::size(specials)];
            }
            // Planes hold all reds, then all greens, then all blues, so these are the three
            // channels of lane 3. Equal channels have no hue, a case random values would hardly
            // ever hit.
            if (round % 7 == 0) planes[3] = planes[LANES + 3] = planes[2 * LANES + 3];  // greys
            Lanes lanes = planes;
            t.apply_lanes(lanes);
            for (std::size_t i = 0; i < LANES; ++i) {
                const auto one = t.apply({planes[i], planes[LANES + i], planes[2 * LANES + i]});
                for (std::size_t k = 0; k < 3; ++k) {
                    const float got = lanes[k * LANES + i];
                    // Comparing bytes lets equal NaNs pass and tells 0 from -0, which == would get
                    // the other way round.
                    EXPECT_EQ(std::memcmp(&got, &one[k], sizeof(float)), 0)
                        << "lane " << i << " channel " << k << ": " << got << " vs " << one[k];
                }
            }
        }
    }
}

TEST(HsvTableLanes, FitsLanesLimit) {
    EXPECT_TRUE((HsvTable{2048, 4096, 1, {}, false}).fits_lanes());   // 2^23
    EXPECT_FALSE((HsvTable{2048, 4096, 2, {}, false}).fits_lanes());
    EXPECT_TRUE((HsvTable{2048, 4096, 0, {}, false}).fits_lanes());   // value 0 counts as 1
    EXPECT_FALSE((HsvTable{0, 4, 1, {}, false}).fits_lanes());
    EXPECT_FALSE((HsvTable{4, 0, 1, {}, false}).fits_lanes());
    // The product is 2^120, which would wrap to 0 in 64-bit arithmetic and look small.
    constexpr std::size_t big = std::size_t{1} << 40;
    EXPECT_FALSE((HsvTable{big, big, big, {}, false}).fits_lanes()) << "no overflow";

    // Too large for the vector path: every lane goes through apply.
    const HsvTable wide{4096, 4096, 1, {}, false};
    Lanes planes{};
    for (std::size_t i = 0; i < planes.size(); ++i) planes[i] = 0.05f * static_cast<float>(i % 17);
    Lanes lanes = planes;
    wide.apply_lanes(lanes);
    for (std::size_t i = 0; i < LANES; ++i) {
        const auto one = wide.apply({planes[i], planes[LANES + i], planes[2 * LANES + i]});
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(lanes[k * LANES + i], one[k]);
    }
}

TEST(HsvTableBlend, WeightsAndSizes) {
    const HsvTable a = uniform_table(2, 2, 1, {10, 2, 0.5f});
    const HsvTable b = uniform_table(2, 2, 1, {-30, 1, 1.5f});
    // The weight belongs to the first table and is clamped to 0 to 1.
    EXPECT_EQ(*HsvTable::blend(a, b, 1), a);
    EXPECT_EQ(*HsvTable::blend(a, b, 0), b);
    EXPECT_EQ(*HsvTable::blend(a, b, 1.7), a);
    EXPECT_EQ(*HsvTable::blend(a, b, -3), b);
    // Hue shifts are mixed as plain numbers, without wrapping: 2.5 - 22.5 = -20.
    EXPECT_EQ(HsvTable::blend(a, b, 0.25)->data[0], (HsvEntry{10 * 0.25f + -30 * 0.75f, 2 * 0.25f + 0.75f,
                                                              0.5f * 0.25f + 1.5f * 0.75f}));
    HsvTable shorter = b;
    shorter.data.resize(3);
    // Entries are paired up, so the result ends with the shorter table.
    EXPECT_EQ(HsvTable::blend(a, shorter, 0.5)->data.size(), 3u);
    EXPECT_FALSE(HsvTable::blend(a, uniform_table(3, 2, 1, {}), 0.5));

    ProfileLook look;
    EXPECT_FALSE(look.hue_sat_for(0.5));
    look.hue_sat_maps[1] = b;
    // A weight of 1 would mean map 1, but a lone map is used whatever the weight.
    EXPECT_EQ(*look.hue_sat_for(1), b) << "only map 2";
    look.hue_sat_maps[0] = a;
    EXPECT_EQ(*look.hue_sat_for(0.25), *HsvTable::blend(a, b, 0.25));
    look.hue_sat_maps[1] = uniform_table(4, 2, 1, {0, 1, 1});
    // A weight of 0 asks for map 2 alone, yet maps that cannot be blended fall back to map 1.
    EXPECT_EQ(*look.hue_sat_for(0), a) << "maps of different sizes: map 1";
}

TEST(ProfileTables, PreparedForAWhite) {
    ProfileLook look;
    // With no table in the profile there is nothing to prepare; a look table alone is enough for a
    // result.
    EXPECT_FALSE(ProfileTables::make(look, 0.5));
    look.look_table = uniform_table(2, 2, 1, {5, 1, 1});
    const auto t = ProfileTables::make(look, 0.5);
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->hue_sat_map);
    EXPECT_EQ(t->look, look.look_table);
    // Rec. 2020 white lands on ProPhoto's white after Bradford to D50, and back.
    const auto w = t->to_profile.apply({1, 1, 1});
    for (const float v : w) EXPECT_NEAR(v, 1.0f, 2e-5f);
    // The two matrices must undo each other, or even an identity table would shift colours.
    const auto back = t->from_profile.apply(t->to_profile.apply({0.2f, 0.7f, 0.4f}));
    EXPECT_NEAR(back[0], 0.2f, 1e-5f);
    EXPECT_NEAR(back[1], 0.7f, 1e-5f);
    EXPECT_NEAR(back[2], 0.4f, 1e-5f);
}
