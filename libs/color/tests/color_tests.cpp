/*
 * Checks the colour library in three ways: against fixed numbers, against properties such as round
 * trips and monotonicity, and against values computed by a Python script. The script's output is
 * parsed once into a map that the reference tests share through ref_values. Tests with exact
 * comparisons pin special cases and float evaluation order, while tolerances elsewhere follow the
 * rounding of the expected numbers. The sections go from transfer tables through matrices,
 * temperature and OkLab to curves and tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "python_ref.h"
#include "zorva/color.h"

using namespace zorva::color;

namespace {

const std::string SCRIPT = std::string(ZORVA_TEST_DIR) + "/py/color_ref.py";

// The script runs at most once per process, on first use. If it fails the map stays empty, and the
// failure shows up later in ref_values.
const std::map<std::string, std::vector<double>>& reference() {
    static const auto ref = [] {
        std::string out;
        std::map<std::string, std::vector<double>> parsed;
        if (zorva_test::run_python(SCRIPT, "", out)) parsed = zorva_test::parse_named(out);
        return parsed;
    }();
    return ref;
}

// A missing name records a failure and returns an empty vector, without ending the calling test.
// Callers must therefore assert the size before they index the result.
std::vector<double> ref_values(const std::string& name) {
    const auto& r = reference();
    auto it = r.find(name);
    if (it == r.end()) {
        ADD_FAILURE() << "reference value '" << name << "' missing (python reference did not run)";
        return {};
    }
    return it->second;
}

}  // namespace

// ---------------------------------------------------------------- transfer

TEST(Transfer, EncodingTableTellingRows) {
    const auto& t = enc_lut();
    struct Row { std::size_t index; int code; };
    // The rows straddle places where the code changes. Entry 201 gives 0.496 before rounding and
    // so code 0, entry 202 gives 0.5009 and so code 1; 16346 and 16347 do the same for 254 and
    // 255.
    for (const Row r : {Row{0, 0}, Row{201, 0}, Row{202, 1}, Row{916, 10}, Row{4096, 71}, Row{8192, 137},
                        Row{16346, 254}, Row{16347, 255}, Row{16383, 255}}) {
        EXPECT_EQ(t[r.index], r.code) << "entry " << r.index;
    }
    // Entries 0..916 lie on the linear segment: entry 917 is the first with c > 0.0031308.
    const float c916 = (916.0f / 16383.0f) * (916.0f / 16383.0f);
    const float c917 = (917.0f / 16383.0f) * (917.0f / 16383.0f);
    EXPECT_LE(c916, 0.0031308f);
    EXPECT_GT(c917, 0.0031308f);
}

TEST(Transfer, EncodeFixedValues) {
    EXPECT_EQ(encode_srgb8(0.5f), 188);
    // sqrt(0.5) * 16383 is about 11584.53; the added half makes 11585.03, which truncates to
    // 11585.
    EXPECT_EQ(enc_index(0.5f), 11585u);
    EXPECT_EQ(encode_srgb8(0.18f), 118);
    EXPECT_EQ(enc_index(0.18f), 6951u);
    EXPECT_EQ(encode_srgb8(-1.0f), 0);
    EXPECT_EQ(encode_srgb8(-0.0f), 0);
    // Both comparisons in enc_index are written so that NaN fails the first one and becomes 0; the
    // sign of the NaN plays no part.
    EXPECT_EQ(encode_srgb8(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(encode_srgb8(-std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(encode_srgb8(1.0f), 255);
    EXPECT_EQ(encode_srgb8(2.0f), 255);
    // Infinity fails v < 1 and becomes 1, so the cast to integer never sees a value outside its
    // range.
    EXPECT_EQ(encode_srgb8(std::numeric_limits<float>::infinity()), 255);
    EXPECT_EQ(encode_srgb8(-std::numeric_limits<float>::infinity()), 0);
    // Even the square root of the smallest float is far below half an index step, so it rounds to
    // entry 0.
    EXPECT_EQ(encode_srgb8(std::numeric_limits<float>::denorm_min()), 0);
}

TEST(Transfer, DecodeFixedValues) {
    EXPECT_EQ(decode_srgb8(0), 0.0f);
    // Exact, because (1 + 0.055) / 1.055 comes out as 1 and any power of 1 is 1.
    EXPECT_EQ(decode_srgb8(255), 1.0f);
    // Repeats the float expression of the table builder, so equality can be exact on the linear
    // segment.
    EXPECT_EQ(decode_srgb8(10), (10.0f / 255.0f) / 12.92f);
    EXPECT_NEAR(decode_srgb8(128), 0.2158605f, 5e-8f);
    // Codes 0..10 are on the linear segment, 11 is not.
    EXPECT_LE(10.0f / 255.0f, 0.04045f);
    EXPECT_GT(11.0f / 255.0f, 0.04045f);
}

TEST(Transfer, EncodeOfDecodeIsIdentity) {
    // Shows that the encoding table is fine enough for 8-bit data: no code shifts to a neighbour
    // when it is decoded to linear and encoded again.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(encode_srgb8(decode_srgb8(static_cast<std::uint8_t>(b))), b) << b;
}

TEST(Transfer, TablesAreMonotone) {
    const auto& d = dec_lut();
    // Decoding must rise strictly, or two codes would share a linear value. Encoding below may
    // only be non-decreasing, as 16384 entries share 256 codes.
    for (std::size_t i = 1; i < d.size(); ++i) EXPECT_LT(d[i - 1], d[i]);
    const auto& e = enc_lut();
    for (std::size_t i = 1; i < e.size(); ++i) EXPECT_LE(e[i - 1], e[i]);
}

TEST(Transfer, ConcurrentFirstUseSeesOneTable) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element and nothing
    // reallocates under them. The joins come before the reads, which makes those free of races.
    std::vector<const void*> seen(8);
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[static_cast<size_t>(i)] = &enc_lut(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, &enc_lut());
}

TEST(Transfer, LuminanceWeights) {
    // The decimal weights add up to exactly 1, but the float sum ends one step below it. The exact
    // value pins both the rounding and the order of the additions.
    EXPECT_EQ(luminance_2020(1.0f, 1.0f, 1.0f), 0.99999994f);
    EXPECT_EQ(luminance_2020(1.0f, 1.0f, 1.0f), std::nextafter(1.0f, 0.0f));
    EXPECT_EQ(luminance_2020(1.0f, 0.0f, 0.0f), 0.2627f);
    EXPECT_EQ(luminance_2020(0.0f, 1.0f, 0.0f), 0.678f);
    EXPECT_EQ(luminance_2020(0.0f, 0.0f, 1.0f), 0.0593f);
}

TEST(TransferReference, DecodeMatchesIec61966) {
    const auto ref = ref_values("dec");
    ASSERT_EQ(ref.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) {
        // The tolerance is relative, with a floor of 1e-9 for dark codes. Without the floor, code
        // 0 would have a tolerance of zero.
        EXPECT_NEAR(dec_lut()[i], ref[i], 1e-6 * std::max(ref[i], 1e-3)) << "code " << i;
    }
}

TEST(TransferReference, EncodeMatchesIec61966) {
    // The table is built in 32-bit floats; the reference in doubles. They agree except where
    // the double value sits within float rounding of a code boundary (x.5): allow those to
    // differ by one code, and require them to be rare.
    const auto ref = ref_values("enc");
    ASSERT_EQ(ref.size(), ENC_LUT_SIZE);
    int differ = 0;
    for (std::size_t i = 0; i < ENC_LUT_SIZE; ++i) {
        const double diff = std::fabs(enc_lut()[i] - ref[i]);
        EXPECT_LE(diff, 1.0) << "entry " << i;
        if (diff != 0.0) ++differ;
    }
    EXPECT_LE(differ, 8) << "entries that differ from the double-precision curve";
}

// ---------------------------------------------------------------- matrices

namespace {
void expect_mat_near(const Mat3& a, const Mat3& b, double tol) {
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "entry " << i;
}
// The size assertion returns from this helper only, so the calling test goes on. It also keeps the
// loop from indexing an empty vector when the reference is missing.
void expect_mat_near(const Mat3& a, const std::vector<double>& b, double tol) {
    ASSERT_EQ(b.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b[i], tol) << "entry " << i;
}
}  // namespace

TEST(Matrix, SrgbToXyz) {
    const Mat3 m = SRGB.to_xyz();
    // The expected entries carry six decimals, which sets the tolerance. The inverse check after
    // it compares double results with each other and can be much tighter.
    expect_mat_near(m, Mat3{{0.412391, 0.357584, 0.180481, 0.212639, 0.715169, 0.072192, 0.019331, 0.119195, 0.950532}},
                    1e-6);
    expect_mat_near(SRGB.from_xyz().mul(m), Mat3::identity(), 1e-12);
}

TEST(MatrixReference, SrgbAndRec2020ToXyzMatchChromaticityDerivation) {
    expect_mat_near(SRGB.to_xyz(), ref_values("srgb_xyz"), 1e-6);
    expect_mat_near(REC2020.to_xyz(), ref_values("rec2020_xyz"), 1e-6);
}

TEST(Matrix, Rec2020Luma) {
    const auto l = REC2020.luma();
    // These derived weights round to the constants 0.2627, 0.678 and 0.0593 that luminance_2020
    // uses.
    EXPECT_NEAR(l[0], 0.2627002, 1e-7);
    EXPECT_NEAR(l[1], 0.6779981, 1e-7);
    EXPECT_NEAR(l[2], 0.0593017, 1e-7);
}

TEST(Matrix, ToSpace) {
    // With equal whites the adaptation step is the exact identity, so only the error of the matrix
    // inverse remains.
    expect_mat_near(SRGB.to_space(SRGB), Mat3::identity(), 1e-12);
    const auto w = SRGB.to_space(REC2020).apply({1, 1, 1});
    for (double v : w) EXPECT_NEAR(v, 1.0, 1e-12);
    // ProPhoto (D50) to sRGB (D65): white maps to white through Bradford.
    const auto w2 = PROPHOTO_RGB.to_space(SRGB).apply({1, 1, 1});
    for (double v : w2) EXPECT_NEAR(v, 1.0, 1e-4);
    // White must reproduce itself by construction, since to_xyz solves its column scales for
    // exactly that. A mistake in one of the scale formulas shows up here for five different sets
    // of primaries.
    for (const RgbSpace* s : {&SRGB, &DISPLAY_P3, &ADOBE_RGB, &PROPHOTO_RGB, &REC2020}) {
        const auto white = s->to_xyz().apply({1, 1, 1});
        const auto expect = s->white.to_xyz();
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(white[static_cast<size_t>(i)], expect[static_cast<size_t>(i)], 1e-12) << s->name;
    }
}

TEST(Matrix, BradfordEqualWhitesIsExactIdentity) {
    // Exact equality holds only through the early return in bradford; the full product would
    // merely come close.
    EXPECT_EQ(bradford(D65, D65), Mat3::identity());
    EXPECT_EQ(bradford(Xy{0.3, 0.31}, Xy{0.3, 0.31}), Mat3::identity());
}

TEST(MatrixReference, BradfordD65ToD50) {
    const Mat3 b = bradford(D65, D50);
    // Adapting the source white itself must give the destination white, whatever the other entries
    // of the matrix do.
    const auto mapped = b.apply(D65.to_xyz());
    const auto d50 = D50.to_xyz();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(mapped[static_cast<size_t>(i)], d50[static_cast<size_t>(i)], 1e-9);
    const auto ref = ref_values("d50_from_d65");
    ASSERT_EQ(ref.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(mapped[static_cast<size_t>(i)], ref[static_cast<size_t>(i)], 1e-9);
    expect_mat_near(b, ref_values("bradford"), 1e-9);
    // The published inverse really is M's inverse.
    expect_mat_near(BRADFORD_M_INV.mul(BRADFORD_M), Mat3::identity(), 1e-9);
}

TEST(Matrix, DegenerateSpace) {
    // Red and green coincide, so the determinant in to_xyz is exactly zero and the column scales
    // stay at 1. That leaves a Y row of ones and an unscaled first entry of 0.64 / 0.33. Two equal
    // columns also make the matrix singular, so from_xyz falls back to the identity.
    const RgbSpace bad{"bad", {0.64, 0.33}, {0.64, 0.33}, {0.15, 0.06}, D65};
    const Mat3 m = bad.to_xyz();
    const auto luma = bad.luma();
    EXPECT_EQ(luma[0], 1.0);
    EXPECT_EQ(luma[1], 1.0);
    EXPECT_EQ(luma[2], 1.0);
    EXPECT_EQ(m.m[0], 0.64 / 0.33);
    EXPECT_EQ(bad.from_xyz(), Mat3::identity());
}

TEST(Matrix, InverseAndApply) {
    // Powers of two keep the arithmetic exact: the determinant is 64 and the first entry is 32 /
    // 64 = 0.5.
    const Mat3 a{{2, 0, 0, 0, 4, 0, 0, 0, 8}};
    EXPECT_EQ(a.inverse(), (Mat3{{0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125}}));
    EXPECT_EQ(Mat3{}.inverse(), Mat3::identity());
    const Mat3 s = SRGB.to_xyz();
    // A unit vector picks out one column, here entries 0, 3 and 6 of the row-major storage. This
    // would catch a mix-up of rows and columns.
    const auto c0 = s.apply_f32({1.0f, 0.0f, 0.0f});
    EXPECT_EQ(c0[0], static_cast<float>(s.m[0]));
    EXPECT_EQ(c0[1], static_cast<float>(s.m[3]));
    EXPECT_EQ(c0[2], static_cast<float>(s.m[6]));
    const Mat3f f = s.to_f32();
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(f.m[i], static_cast<float>(s.m[i]));
    // A NaN determinant must not take the singular branch, because returning the identity would
    // hide the bad input.
    const Mat3 nan_m{{std::nan(""), 0, 0, 0, 1, 0, 0, 0, 1}};
    EXPECT_TRUE(std::isnan(nan_m.inverse().m[0]));
}

// ---------------------------------------------------------------- cct

TEST(Cct, TempTintToXy) {
    // Tint 0 gives the locus point itself. It does not coincide with daylight of the same
    // temperature, which is why D65 gets a nonzero tint in the next test.
    auto a = temp_tint_to_xy(6504, 0);
    EXPECT_NEAR(a.x, 0.313432, 1e-6);
    EXPECT_NEAR(a.y, 0.323602, 1e-6);
    auto b = temp_tint_to_xy(5000, 0);
    EXPECT_NEAR(b.x, 0.344992, 1e-6);
    EXPECT_NEAR(b.y, 0.351587, 1e-6);
    // Tint 10 moves the point by 10 / 3000, about 0.0033, along the normal in (u, v), and the
    // larger v shows up as a larger y.
    auto c = temp_tint_to_xy(5000, 10);
    EXPECT_NEAR(c.x, 0.345651, 1e-6);
    EXPECT_NEAR(c.y, 0.358813, 1e-6);
    EXPECT_GT(c.y, b.y);
}

TEST(Cct, XyToTempTint) {
    auto d65 = xy_to_temp_tint(D65);
    EXPECT_NEAR(d65.temp, 6501.7, 0.05);
    // D65 lies about 9.52 / 3000 = 0.0032 away from the locus in (u, v), on the side of larger v.
    EXPECT_NEAR(d65.tint, 9.52, 0.005);
    auto d50 = xy_to_temp_tint(D50);
    EXPECT_NEAR(d50.temp, 4997.2, 0.05);
    EXPECT_NEAR(d50.tint, 9.48, 0.005);
}

TEST(Cct, RoundTrip) {
    // Steps of 7 percent pass through the extension below 1667, both branches of the x cubic and
    // the extension above 25000.
    for (double t = 1000; t <= 50000; t *= 1.07) {
        const auto r = xy_to_temp_tint(temp_tint_to_xy(t, 0));
        EXPECT_NEAR(r.temp / t, 1.0, 1e-9) << t;
        EXPECT_NEAR(r.tint, 0.0, 1e-9) << t;
        for (double tint : {-10.0, -3.0, 4.0, 10.0}) {
            const auto q = xy_to_temp_tint(temp_tint_to_xy(t, tint));
            // The tolerance is looser than for tint 0. The normal comes from a chord across two
            // mireds, so the nearest locus point to a shifted colour can differ slightly from t.
            EXPECT_NEAR(q.temp / t, 1.0, 3e-4) << t << " " << tint;
            EXPECT_NEAR(q.tint, tint, 0.01) << t << " " << tint;
        }
    }
}

TEST(Cct, LocusEdges) {
    // Temperatures below 1000 are raised to 1000, so both calls must agree to the last bit.
    const auto a = temp_tint_to_xy(800, 0), b = temp_tint_to_xy(1000, 0);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    // Below about 999 K the normal vanishes and the tint has no effect.
    const auto n = locus_normal(900);
    // At 900 both sample points of the normal are clamped to 1000. Their difference is exactly
    // zero, and the minimum length keeps the division from producing NaN.
    EXPECT_EQ(n.u, 0.0);
    EXPECT_EQ(n.v, 0.0);
    const auto c = temp_tint_to_xy(900, 50);
    const auto d = temp_tint_to_xy(900, 0);
    EXPECT_EQ(c.x, d.x);
    EXPECT_EQ(c.y, d.y);
    // NaN counts as 1000 K.
    const auto e = locus_uv(std::nan(""));
    const auto f = locus_uv(1000);
    EXPECT_EQ(e.u, f.u);
    EXPECT_EQ(e.v, f.v);
    // Anchors of the linear extensions.
    const Uv a1667 = xy_to_uv({0.5646383046146513, 0.40288714347586374});
    EXPECT_NEAR(locus_uv(1667).u, a1667.u, 1e-15);
    const Uv a24500 = xy_to_uv({0.25278164363997996, 0.25267875572454235});
    EXPECT_NEAR(locus_uv(24500).v, a24500.v, 1e-15);
    // The extension is continuous at its anchors.
    EXPECT_NEAR(locus_uv(1666.999).u, locus_uv(1667).u, 1e-6);
    // 25000 still uses the cubic, while 25000.001 uses the line through 24500 and 25000 with f
    // close to 1. A gap between them would mean that the second anchor is wrong.
    EXPECT_NEAR(locus_uv(25000.001).v, locus_uv(25000).v, 1e-8);
    // The normal points to larger v.
    for (double t : {1200.0, 3000.0, 6500.0, 30000.0}) EXPECT_GT(locus_normal(t).v, 0.0);
}

TEST(Cct, ResultRange) {
    // Far off the locus the search still answers from its own interval of 20..1000 mireds. The
    // factor in the upper bound allows for rounding in 1e6 / mired.
    const auto hot = xy_to_temp_tint({0.2, 0.2});
    EXPECT_GE(hot.temp, 1000.0);
    EXPECT_LE(hot.temp, 50000.0 * (1 + 1e-12));
    const auto cold = xy_to_temp_tint({0.65, 0.33});
    // A deep red ends at the 1000 mired limit. The golden-section search closes in on that end
    // without having to hit it exactly, hence a tolerance instead of equality.
    EXPECT_NEAR(cold.temp, 1000.0, 1e-6);
}

TEST(Cct, WbMatrix) {
    expect_mat_near(wb_matrix(REC2020, D65), Mat3::identity(), 1e-12);
    // A white of D50 maps to the space's white.
    const Mat3 m = wb_matrix(SRGB, D50);
    // In SRGB coordinates D50 is not (1, 1, 1). The matrix has to bring it there, which is what
    // balancing for that white means.
    const auto d50_rgb = SRGB.from_xyz().apply(D50.to_xyz());
    const auto out = m.apply(d50_rgb);
    for (double v : out) EXPECT_NEAR(v, 1.0, 1e-9);
}

// ---------------------------------------------------------------- OkLab

namespace {
std::array<float, 3> mul3(const std::array<float, 9>& m, const std::array<float, 3>& v) {
    return {(m[0] * v[0] + m[1] * v[1]) + m[2] * v[2], (m[3] * v[0] + m[4] * v[1]) + m[5] * v[2],
            (m[6] * v[0] + m[7] * v[1]) + m[8] * v[2]};
}
std::array<float, 3> rgb_to_oklab(const std::array<float, 3>& rgb) {
    const OkMats& k = mats();
    auto lms = mul3(k.rgb_to_lms, rgb);
    // std::cbrt accepts negative input, where std::pow with a fractional exponent would give NaN.
    // The published pairs below need this, since XYZ (0, 0, 1) has negative LMS components.
    for (auto& c : lms) c = std::cbrt(c);
    return mul3(k.lms_to_lab, lms);
}
}  // namespace

TEST(OkLab, Matrices) {
    const OkMats& k = mats();
    const std::array<float, 9> expect{0.6166884f, 0.3601591f, 0.0230433f, 0.2651402f, 0.6358565f,
                                      0.0990302f, 0.1001506f, 0.2040043f, 0.6963247f};
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(k.rgb_to_lms[i], expect[i], 1e-7);
    const auto white = mul3(k.rgb_to_lms, {1, 1, 1});
    // These are the row sums of the matrix, for example 0.6166884 + 0.3601591 + 0.0230433 =
    // 0.99989. As they are not exactly 1, white also comes out with tiny nonzero a and b.
    EXPECT_NEAR(white[0], 0.99989, 1e-5);
    EXPECT_NEAR(white[1], 1.00003, 1e-5);
    EXPECT_NEAR(white[2], 1.00048, 1e-5);
    const auto lab = rgb_to_oklab({1, 1, 1});
    EXPECT_NEAR(lab[0], 0.999999, 1e-5);
    EXPECT_NEAR(lab[1], -0.00002, 1e-5);
    EXPECT_NEAR(lab[2], -0.00012, 1e-5);
    // lms_to_rgb * rgb_to_lms is the identity within float precision.
    for (int c = 0; c < 3; ++c) {
        std::array<float, 3> e{0, 0, 0};
        e[static_cast<size_t>(c)] = 1;
        // Sends one basis vector through both matrices, so back is column c of their product.
        const auto back = mul3(k.lms_to_rgb, mul3(k.rgb_to_lms, e));
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(back[static_cast<size_t>(r)], r == c ? 1.0f : 0.0f, 1e-6);
    }
    const auto flat = oklab_matrices();
    // Compares the raw bytes of the struct with the flat copy. It holds only while the four arrays
    // sit in the struct without padding and in the same order as in oklab_matrices, so reordering
    // either one fails here.
    EXPECT_EQ(0, std::memcmp(flat.data(), &k, sizeof(float) * 36));
    EXPECT_EQ(&mats(), &k);
}

TEST(OkLabReference, RgbToLmsMatchesNumpy) {
    const auto ref = ref_values("rgb_to_lms");
    ASSERT_EQ(ref.size(), 9u);
    // Rounding a value below 1 to float costs at most about 3e-8, so 1e-7 leaves room for little
    // more than that.
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(mats().rgb_to_lms[i], ref[i], 1e-7);
}

TEST(OkLabReference, OttossonPublishedPairs) {
    // Björn Ottosson, "A perceptual color space for image processing" (2020): XYZ (D65) and the
    // OkLab values published for them, to three decimals.
    struct Pair { std::array<double, 3> xyz; std::array<double, 3> lab; };
    const Pair pairs[] = {
        {{0.950, 1.000, 1.089}, {1.000, 0.000, 0.000}},
        {{1.000, 0.000, 0.000}, {0.450, 1.236, -0.019}},
        {{0.000, 1.000, 0.000}, {0.922, -0.671, 0.263}},
        {{0.000, 0.000, 1.000}, {0.153, -1.415, -0.449}},
    };
    // The matrices start from linear Rec. 2020, so the XYZ inputs are first converted to that
    // space. The result may be negative or above 1 and is not clamped.
    const Mat3 from_xyz = REC2020.from_xyz();
    for (const auto& p : pairs) {
        const auto rgb = from_xyz.apply(p.xyz);
        const auto lab = rgb_to_oklab({static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2])});
        // Both the inputs and the expected values are rounded to three decimals, so the allowance
        // is 1.5 units of the last place.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(lab[static_cast<size_t>(i)], p.lab[static_cast<size_t>(i)], 1.5e-3) << i;
    }
}

// ---------------------------------------------------------------- spline

TEST(Spline, IdentityFallbacks) {
    const double nan = std::nan("");
    // Four ways to end up with fewer than two knots: none given, one given, both dropped as
    // non-finite, and two so close that they collapse into one.
    for (const auto& c : {MonotoneCurve{}, MonotoneCurve{{0.4, 0.7}}, MonotoneCurve{{nan, 1.0}, {2.0, nan}},
                          MonotoneCurve{{0.5, 0.2}, {0.5 + 5e-10, 0.9}}}) {
        EXPECT_NEAR(c.eval(0.3), 0.3, 1e-15);
        EXPECT_EQ(c.xs().size(), 2u);
    }
}

TEST(Spline, IdentityKnotsGiveIdentityTable) {
    const MonotoneCurve c{{0, 0}, {0.5, 0.5}, {1, 1}};
    const Lut1 t = c.to_lut(1024);
    ASSERT_EQ(t.values.size(), 1024u);
    for (std::size_t i = 0; i < 1024; ++i) EXPECT_NEAR(t.values[i], static_cast<double>(i) / 1023.0, 1e-7);
}

TEST(Spline, SortAndCollapse) {
    // The input is unsorted on purpose. After sorting, 0.5 + 5e-10 follows 0.5 within the 1e-9
    // limit, so its y of 0.9 is dropped and three knots remain.
    const MonotoneCurve c{{1, 1}, {0.5, 0.2}, {0.5 + 5e-10, 0.9}, {0, 0}};
    ASSERT_EQ(c.xs().size(), 3u);
    EXPECT_EQ(c.xs()[1], 0.5);
    EXPECT_EQ(c.ys()[1], 0.2);
    // -0 sorts before +0; the first of the cluster stays.
    const MonotoneCurve z{{0.0, 5.0}, {-0.0, 3.0}, {1.0, 6.0}};
    EXPECT_EQ(z.ys()[0], 3.0);
    // -0 and +0 compare equal, so only the sign bit tells which of the two knots was kept.
    EXPECT_TRUE(std::signbit(z.xs()[0]));
}

TEST(Spline, FlatSegmentStaysFlat) {
    const MonotoneCurve c{{0, 0}, {0.4, 0.5}, {0.6, 0.5}, {1, 1}};
    // The slopes are 1.25, 0 and 1.25. Each inner knot touches the flat segment, so the product of
    // its two neighbouring slopes is zero and its tangent with it.
    EXPECT_EQ(c.tangents()[1], 0.0);
    EXPECT_EQ(c.tangents()[2], 0.0);
    for (int i = 0; i <= 1000; ++i) {
        const double x = i / 1000.0;
        const double y = c.eval(x);
        EXPECT_GE(y, 0.0);
        EXPECT_LE(y, 1.0);
        if (x >= 0.4 && x <= 0.6) {
            EXPECT_EQ(y, 0.5) << x;
        }
    }
}

TEST(Spline, MonotoneDataGivesMonotoneCurve) {
    // The slope falls from 8 to 0.22 at the middle knot. With the plain average of 4.11 as tangent
    // the curve would rise above 1 in the second segment and come back down, so this data fails
    // without the limiter.
    const MonotoneCurve c{{0, 0}, {0.1, 0.8}, {1, 1}};
    double prev = c.eval(0);
    for (int i = 1; i <= 10000; ++i) {
        const double y = c.eval(i / 10000.0);
        EXPECT_GE(y, prev) << i;
        prev = y;
    }
}

TEST(Spline, EvalEdges) {
    const MonotoneCurve c{{0.2, 0.1}, {0.5, 0.7}, {0.9, 0.8}};
    EXPECT_EQ(c.eval(-5), 0.1);
    EXPECT_EQ(c.eval(7), 0.8);
    // An inner knot is found by the binary search and returned through the exact-match test. The
    // two end knots below leave earlier, through the range checks.
    EXPECT_EQ(c.eval(0.5), 0.7);
    EXPECT_EQ(c.eval(0.2), 0.1);
    EXPECT_EQ(c.eval(0.9), 0.8);
    EXPECT_TRUE(std::isnan(c.eval(std::nan(""))));
}

TEST(Spline, LutSizes) {
    const MonotoneCurve c{{0, 0.25}, {1, 0.75}};
    EXPECT_TRUE(c.to_lut(0).values.empty());
    const Lut1 one = c.to_lut(1);
    ASSERT_EQ(one.values.size(), 1u);
    // The single entry is the value at x = 0, not at the middle of the range.
    EXPECT_EQ(one.values[0], 0.25f);
}

TEST(Lut, Compose) {
    const Lut1 sq = MonotoneCurve{{0, 0}, {0.5, 0.25}, {1, 1}}.to_lut(1024);
    const Lut1 twice = sq.compose(sq);
    ASSERT_EQ(twice.values.size(), 1024u);
    for (std::size_t j = 0; j < 1024; j += 37) {
        const float v = sq.values[j];
        const float p = v * 1023.0f;
        const auto i = std::min<std::size_t>(static_cast<std::size_t>(p), 1022);
        // Repeats the interpolation of compose term by term in float, so the results can be
        // compared exactly. The cap of 1022 matches the last segment of a table with 1024 entries.
        EXPECT_EQ(twice.values[j], sq.values[i] + (p - static_cast<float>(i)) * (sq.values[i + 1] - sq.values[i]));
    }
    // The first two entries lie outside 0..1 and must act like 0 and 1, while the NaN must neither
    // be clamped nor used as an index.
    const Lut1 other{{-1.0f, 2.0f, std::nanf(""), 1.0f, 0.0f}};
    const Lut1 r = sq.compose(other);
    EXPECT_EQ(r.values[0], sq.values.front());
    EXPECT_EQ(r.values[1], sq.values.back());
    EXPECT_TRUE(std::isnan(r.values[2]));
    EXPECT_EQ(r.values[3], sq.values.back());
    EXPECT_EQ(r.values[4], sq.values.front());
}

TEST(Lut, ComposeDegenerateSelfNeverReadsOutOfBounds) {
    const Lut1 other{{-1.0f, 0.0f, 0.5f, 1.0f, 3.0f, std::nanf("")}};
    const Lut1 empty{};
    const Lut1 r0 = empty.compose(other);
    ASSERT_EQ(r0.values.size(), other.values.size());
    // An empty table passes entries through without clamping, so -1 and 3 stay as they are. The
    // loop stops before the last entry because NaN never equals itself.
    for (std::size_t i = 0; i + 1 < other.values.size(); ++i) EXPECT_EQ(r0.values[i], other.values[i]);
    const Lut1 single{{0.75f}};
    const Lut1 r1 = single.compose(other);
    ASSERT_EQ(r1.values.size(), other.values.size());
    for (std::size_t i = 0; i + 1 < other.values.size(); ++i) EXPECT_EQ(r1.values[i], 0.75f);
    // NaN takes precedence over the constant of a single-entry table.
    EXPECT_TRUE(std::isnan(r1.values.back()));
    const Lut1 two{{0.0f, 1.0f}};
    // Two entries leave one segment: v = 1 gives index 1, which is capped to 0, and then 0 + 1 *
    // (1 - 0) = 1.
    EXPECT_EQ(two.compose(Lut1{{1.0f}}).values[0], 1.0f);
    EXPECT_TRUE(two.compose(Lut1{}).values.empty());
}
