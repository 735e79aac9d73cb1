// Skin blemishes on drawn faces: a skin-toned face with fine noise, five landmarks, and moles
// and red spots planted where the test wants them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "zorva/pipeline/blemish.h"

namespace {

using zorva::geom::Point;
using zorva::pipeline::blemish::Blemish;
using zorva::pipeline::blemish::detect;
using zorva::pipeline::blemish::FaceBox;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;

// All channels are far enough from 0 and 255 that the ±2 noise cannot wrap a byte.
constexpr Rgba8 SKIN{224, 172, 140, 255};
constexpr Rgba8 BACKGROUND{70, 90, 140, 255};  // blue-grey: no skin colour
constexpr Rgba8 HAIR{60, 60, 66, 255};         // dark grey: no skin colour either

// A face in picture pixels: its box, eyes, nose and mouth corners.
struct Face {
    double x0, y0, fw, fh;
    Point eye1, eye2, nose, mouth1, mouth2;
};

// The face of a 400 × 500 box at (x0, y0), landmarks where a face has them.
Face face_at(double x0, double y0, double fw = 400, double fh = 500) {
    // Turns fractions of the box into pixels: for the box at (200, 150), (0.3, 0.36) is the eye at
    // (320, 330).
    const auto at = [&](double u, double v) { return Point{x0 + u * fw, y0 + v * fh}; };
    return {x0, y0, fw, fh, at(0.3, 0.36), at(0.7, 0.36), at(0.5, 0.54), at(0.375, 0.74), at(0.625, 0.74)};
}

// Detection takes fractions of the picture, so x is divided by the width and y by the height. The
// usual face in an 800 × 800 picture gets the box 0.25 to 0.75 across and 0.1875 to 0.8125 down,
// numbers that return in the table of odd boxes.
FaceBox face_box_of(const Face& f, double W, double H) {
    const auto n = [&](const Point& p) { return Point{p.x / W, p.y / H}; };
    return {{n(f.eye1), n(f.eye2), n(f.nose), n(f.mouth1), n(f.mouth2)},
            {f.x0 / W, f.y0 / H, (f.x0 + f.fw) / W, (f.y0 + f.fh) / H}};
}

struct Planted {
    double x, y, r;  // picture pixels
    Rgba8 colour;
};

// Skin with ±2 levels of noise inside each face's ellipse, the background elsewhere, and the
// spots drawn over it.
Rgba8Image face_picture(std::size_t W, std::size_t H, const std::vector<Face>& faces, const std::vector<Planted>& spots) {
    // The generator is seeded anew for each picture, so a repeated call with the same arguments
    // draws the same noise.
    std::mt19937 rng(41);
    std::uniform_int_distribution<int> noise(-2, 2);
    return Rgba8Image::from_fn(W, H, [&](std::size_t x, std::size_t y) {
        const double X = static_cast<double>(x) + 0.5, Y = static_cast<double>(y) + 0.5;
        // Spots are tried before skin so that they cover it, and the first in the list wins where
        // two overlap. Distances run from pixel centres: radius 3 around a whole coordinate
        // reaches offsets 0.5, 1.5 and 2.5 on both sides, six pixels across.
        for (const Planted& s : spots) {
            if ((X - s.x) * (X - s.x) + (Y - s.y) * (Y - s.y) <= s.r * s.r) return s.colour;
        }
        for (const Face& f : faces) {
            // The ellipse is larger than the box: for a 400 × 500 box its half axes are 240 and
            // 375 pixels. Skin therefore continues past the box edges, which the forehead places
            // above the box depend on.
            const double u = (X - (f.x0 + 0.5 * f.fw)) / (0.6 * f.fw), v = (Y - (f.y0 + 0.55 * f.fh)) / (0.75 * f.fh);
            if (u * u + v * v <= 1.0) {
                const auto jitter = [&](std::uint8_t c) { return static_cast<std::uint8_t>(c + noise(rng)); };
                return Rgba8{jitter(SKIN.r), jitter(SKIN.g), jitter(SKIN.b), 255};
            }
        }
        return BACKGROUND;
    });
}

// Skin darkened by a factor: a mole that is still skin-coloured.
Rgba8 mole(double factor) {
    // Scaling the three channels alike keeps the hue close to the skin's; a factor of 0.6 gives
    // (134, 103, 84).
    const auto c = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * factor)); };
    return {c(SKIN.r), c(SKIN.g), c(SKIN.b), 255};
}

// With Rec. 709 weights its luma is 180.2 against 180.7 for the skin, so only the redness can give
// it away.
constexpr Rgba8 PIMPLE{255, 162, 140, 255};  // as bright as the skin, much redder

// The same size serves the drawing and the boxes, so the fractions in the result must be
// multiplied by W and H to get back to pixels.
std::vector<Blemish> find_in(const std::vector<Face>& faces, const std::vector<Planted>& spots, float sensitivity = 50,
                          std::size_t W = 800, std::size_t H = 800) {
    std::vector<FaceBox> boxes;
    for (const Face& f : faces) boxes.push_back(face_box_of(f, static_cast<double>(W), static_cast<double>(H)));
    return detect(face_picture(W, H, faces, spots), boxes, sensitivity);
}

TEST(BlemishDetect, WhereABlemishIsLookedFor) {
    // Face box 400 × 500 at (200, 150): eyes (320, 330) and (480, 330), nose (400, 420), mouth
    // centre (400, 520); brow band 170 < y < 355; eye discs 48, mouth disc 64 pixels.
    const Face face = face_at(200, 150);
    struct Case {
        const char* name;
        std::vector<Planted> spots;
        // Higher values accept fainter spots: mole(0.92) is missed at 50 and found at 100. The
        // rows with 250 and -20 show that values beyond both ends are taken too.
        float sensitivity;
        std::size_t found;
    };
    // The excluded moles lie well inside their zones: 38 pixels below the eye where the disc
    // reaches 48, and 44.7 from the mouth centre where it reaches 64. They are as dark as the
    // cheek mole that is found, so only their place rules them out.
    const Case cases[] = {
        {"mole 6 px across on the cheek", {{300, 450, 3, mole(0.6)}}, 50, 1},
        {"the mole in an eye disc", {{320, 368, 3, mole(0.6)}}, 50, 0},
        {"the mole in the brow band", {{300, 250, 3, mole(0.6)}}, 50, 0},
        {"the mole in the mouth disc", {{440, 540, 3, mole(0.6)}}, 50, 0},
        {"the mole on the nose", {{400, 430, 3, mole(0.6)}}, 50, 0},
        {"a red, not darker pimple", {{300, 450, 3, PIMPLE}}, 50, 1},
        {"hair over the cheek", {{300, 450, 3, HAIR}, {330, 470, 4, HAIR}, {280, 480, 2, HAIR}}, 100, 0},
        {"a faint mole at 50", {{300, 450, 3, mole(0.92)}}, 50, 0},
        {"the faint mole at 100", {{300, 450, 3, mole(0.92)}}, 100, 1},
        {"the faint mole at 250", {{300, 450, 3, mole(0.92)}}, 250, 1},
        {"a mole at -20", {{300, 450, 3, mole(0.9)}}, -20, 0},
        {"the strong mole at 0", {{300, 450, 3, mole(0.8)}}, 0, 1},
        {"too large", {{300, 450, 24, mole(0.6)}}, 50, 0},
        {"clean face", {}, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = find_in({face}, c.spots, c.sensitivity);
        // Stops the test on a wrong count, before found[0] is read from a list that may be empty.
        ASSERT_EQ(found.size(), c.found);
        if (c.found == 1) {
            EXPECT_EQ(found[0].face, 0u);
            // Rows that expect a find plant exactly one spot, so spots[0] is the one to compare
            // with. The position must be right to 0.3 of a pixel.
            EXPECT_NEAR(found[0].x * 800, c.spots[0].x, 0.3);
            EXPECT_NEAR(found[0].y * 800, c.spots[0].y, 0.3);
        }
    }
}

TEST(BlemishDetect, RadiusIsNeverBelowTheFacesShare) {
    const Face face = face_at(200, 150);
    // A 4-pixel mole: 1.6 · 2 / 800 would be under 0.012 · 400 / 800.
    const auto small = find_in({face}, {{300, 450, 2, mole(0.6)}});
    ASSERT_EQ(small.size(), 1u);
    // In pixels the spot's own radius would be 3.2 and the face's share is 4.8, so the share wins.
    // The two rules meet at a spot six pixels across.
    EXPECT_DOUBLE_EQ(small[0].radius, 0.012 * 400 / 800);
    // One 14 pixels across: 1.6 times half its box.
    const auto large = find_in({face}, {{300, 450, 7, mole(0.6)}});
    ASSERT_EQ(large.size(), 1u);
    // Here the spot's own radius is 11.2 pixels, well over the 4.8 of the face's share.
    EXPECT_DOUBLE_EQ(large[0].radius, 1.6 * 7 / 800);
}

// Thirteen places on open skin: cheeks, forehead and chin.
const Point PLACES[13] = {{270, 400}, {310, 400}, {270, 450}, {310, 450}, {290, 500}, {490, 400}, {530, 400},
                          {490, 450}, {530, 450}, {510, 500}, {350, 120}, {450, 120}, {400, 630}};

// Each mole is darker than the one before, from 0.79 for the first to 0.55 for the thirteenth. n
// may not exceed the 13 entries of PLACES, whose coordinates fit the face at (200, 150).
std::vector<Planted> graded_moles(std::size_t n) {
    std::vector<Planted> spots;
    for (std::size_t i = 0; i < n; ++i) spots.push_back({PLACES[i].x, PLACES[i].y, 3, mole(0.79 - 0.02 * static_cast<double>(i))});
    return spots;
}

TEST(BlemishDetect, TwelveCandidatesGiveTheSixStrongestThirteenGiveNone) {
    const Face face = face_at(200, 150);
    const auto twelve = find_in({face}, graded_moles(12));
    ASSERT_EQ(twelve.size(), 6u);
    // The finds run from mole 11 with factor 0.57 to mole 6 with 0.67; moles 0 to 5 are cut off.
    for (std::size_t k = 0; k < 6; ++k) {
        // Mole 11 is the darkest: the k-th find is mole 11 − k.
        EXPECT_NEAR(twelve[k].x * 800, PLACES[11 - k].x, 0.3) << k;
        EXPECT_NEAR(twelve[k].y * 800, PLACES[11 - k].y, 0.3) << k;
        if (k > 0) EXPECT_GT(twelve[k - 1].strength, twelve[k].strength) << k;
    }
    // The first twelve moles are the same as above, so it is the count alone that discards the
    // whole face.
    EXPECT_TRUE(find_in({face}, graded_moles(13)).empty()) << "13 candidates: a textured face, not blemishes";
}

TEST(BlemishDetect, PlantedMolesAndRedSpotsPerFaceInOrderOfStrength) {
    // Three faces; on each, moles and red spots of known contrast (the larger of the darkening
    // and the extra redness), far enough apart to rank: 0.28, 0.24, 0.20, 0.16 (red), 0.13, 0.09
    // (red), then two too faint to count.
    const Rgba8 red_strong = PIMPLE, red_weak{245, 170, 140, 255}, red_faint{240, 172, 140, 255};
    // mole(0.6) lowers the luma by about 72.5 levels, 0.28 of 255. For the strong red, red minus
    // green grows from 52 to 93, and those 41 levels are 0.16 of 255.
    const std::vector<std::pair<Rgba8, const char*>> kinds = {
        {mole(0.6), "mole 0.28"}, {mole(0.66), "mole 0.24"},      {mole(0.72), "mole 0.20"}, {red_strong, "red 0.16"},
        {mole(0.82), "mole 0.13"}, {red_weak, "red 0.09"},        {mole(0.93), "faint mole"}, {red_faint, "faint red"}};
    struct Planted_face {
        double x0;
        std::vector<std::size_t> kinds;  // into `kinds`, in the order they are planted
        std::vector<std::size_t> expected;  // the finds, strongest first
    };
    // The second face gets all eight kinds in mixed order. The two faint ones, 6 and 7, are
    // missing from its expected list.
    const Planted_face planted[] = {
        {40, {4, 0, 3}, {0, 3, 4}},
        {600, {7, 5, 1, 6, 3, 0, 4, 2}, {0, 1, 2, 3, 4, 5}},
        {1160, {5, 3}, {3, 5}},
    };
    std::vector<Face> faces;
    std::vector<Planted> spots;
    // Indexed by face and then by kind, not by planting order, so an expected kind leads straight
    // to its position.
    std::vector<std::vector<Point>> where(3);
    for (std::size_t f = 0; f < 3; ++f) {
        // With these left edges the skin ellipses span 0 to 480, 560 to 1040 and 1120 to 1600, so
        // no face runs into the next.
        faces.push_back(face_at(planted[f].x0, 150));
        where[f].resize(kinds.size());
        for (std::size_t i = 0; i < planted[f].kinds.size(); ++i) {
            // PLACES is laid out for a face whose box starts at x = 200. On the second face 270
            // becomes 670; y needs no shift because all the boxes start at 150.
            const Point at{PLACES[i].x - 200 + planted[f].x0, PLACES[i].y};
            spots.push_back({at.x, at.y, 3, kinds[planted[f].kinds[i]].first});
            where[f][planted[f].kinds[i]] = at;
        }
    }
    const auto found = find_in(faces, spots, 50, 1800, 800);
    // Runs on across the faces without a reset, so the finds must be grouped by face in the given
    // order, strongest first within each.
    std::size_t next = 0;
    for (std::size_t f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        std::printf("face %zu: %zu found of %zu planted:", f,
                    static_cast<std::size_t>(std::count_if(found.begin(), found.end(),
                                                           [&](const Blemish& b) { return b.face == f; })),
                    planted[f].kinds.size());
        for (const std::size_t k : planted[f].expected) {
            ASSERT_LT(next, found.size());
            const Blemish& b = found[next++];
            std::printf(" %s (%.3f)", kinds[k].second, static_cast<double>(b.strength));
            EXPECT_EQ(b.face, f);
            EXPECT_NEAR(b.x * 1800, where[f][k].x, 0.3) << kinds[k].second;
            EXPECT_NEAR(b.y * 800, where[f][k].y, 0.3) << kinds[k].second;
        }
        std::printf("\n");
    }
    // Anything left over would be a find nobody expected, such as one of the faint spots.
    EXPECT_EQ(next, found.size());
}

TEST(BlemishDetect, FacesInTheOrderGivenWhateverTheirStrengths) {
    // Faint moles on the first face, dark ones on the second.
    const Face left = face_at(150, 150), right = face_at(1050, 150);
    // The darkest mole is on the second face, so sorting by strength alone would put it first and
    // fail the checks below.
    const std::vector<Planted> spots = {{230, 450, 3, mole(0.8)}, {270, 400, 3, mole(0.75)}, {1150, 450, 3, mole(0.5)}};
    const auto found = find_in({left, right}, spots, 50, 1600, 800);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].face, 0u);
    EXPECT_NEAR(found[0].x * 1600, 270, 0.3) << "the stronger of the first face first";
    EXPECT_EQ(found[1].face, 0u);
    EXPECT_EQ(found[2].face, 1u);
    EXPECT_GT(found[2].strength, found[0].strength);
    // The face index counts skipped faces too.
    const std::vector<FaceBox> boxes = {face_box_of(face_at(0, 0, 150, 200), 1600, 800), face_box_of(left, 1600, 800)};
    const auto second = detect(face_picture(1600, 800, {left}, spots), boxes, 50);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].face, 1u);
}

TEST(BlemishDetect, FacesTooSmallDegenerateOrOutsideAreSkipped) {
    const std::vector<Planted> spots = {{300, 450, 3, mole(0.5)}};
    const Rgba8Image picture = face_picture(800, 800, {face_at(200, 150)}, spots);
    const FaceBox good = face_box_of(face_at(200, 150), 800, 800);
    // Shows that the mole is found with a proper box, so each 0 in the table comes from the
    // changed rectangle.
    ASSERT_EQ(detect(picture, std::vector<FaceBox>{good}, 50).size(), 1u);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        const char* name;
        zorva::geom::Rect rect;
        std::size_t found;
    };
    // The width limit lies above 150 pixels and no higher than 160. The box far to the left keeps
    // a real width, because doubles near 1e300 are only about 1.5e284 apart. Its coordinates fit
    // no integer type, so it must be rejected before any conversion to pixel indices.
    const Case cases[] = {
        {"150 px wide", {0.3, 0.1875, 0.4875, 0.8125}, 0},
        {"160 px wide", {0.3, 0.1875, 0.5, 0.8125}, 1},
        {"no height", {0.25, 0.5, 0.75, 0.5}, 0},
        {"upside down", {0.25, 0.8125, 0.75, 0.1875}, 0},
        {"undefined", {nan, 0.1875, 0.75, 0.8125}, 0},
        {"infinite", {-inf, 0.1875, inf, 0.8125}, 0},
        {"far right", {1e6, 0.1875, 1e6 + 0.5, 0.8125}, 0},
        {"far left and up", {-1e300, -1e300, -1e300 + 1e290, -1e300 + 1e290}, 0},
        {"covering far more than the picture", {-1e6, -1e6, 1e6, 1e6}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceBox b = good;
        // Only the rectangle is replaced; the landmarks stay those of the good face.
        b.rect = c.rect;
        EXPECT_EQ(detect(picture, std::vector<FaceBox>{b}, 50).size(), c.found);
    }
    EXPECT_TRUE(detect(picture, {}, 50).empty());
    // In a picture 31 pixels wide the good box shrinks to 15.5 pixels, and the call must return
    // nothing even at full sensitivity.
    EXPECT_TRUE(detect(Rgba8Image::filled(31, 800, SKIN), std::vector<FaceBox>{good}, 100).empty());
}

}  // namespace
