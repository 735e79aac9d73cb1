/*
 * Tests the reading of .cube text into a 3D table, the trilinear lookup in it, and the set that
 * hands tables out by name. The parsing tests fix the exact error texts and the accepted
 * spellings, while the lookup tests use tables made from formulas whose results are known. Two
 * more tests write a table to a temporary file and compare the lookup with OpenColorIO, once
 * through a Python script and once through its command line tool. The last test checks that
 * changing a set yields a new one, with hashes that follow a table's content.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "shared_tools.h"
#include "zorva/pipeline/lut.h"

namespace {

using namespace zorva::pipeline::lut;
namespace test = zorva_test;
using Triple = std::array<float, 3>;

// Rows in red-fastest order of f(r, g, b) at the node coordinates (0..1).
template <class F>
std::string cube(std::size_t n, F f, const std::string& head = "") {
    // `n` must be at least 2, since the coordinates divide by n - 1: node 2 of 5 lies at 2 / 4 =
    // 0.5. `head` goes before the size line, so it has to end with a newline of its own.
    std::string s = head + "LUT_3D_SIZE " + std::to_string(n) + "\n";
    // Blue is the outermost loop and red the innermost, which puts node (r, g, b) at row r + n ×
    // (g + n × b).
    for (std::size_t b = 0; b < n; ++b)
        for (std::size_t g = 0; g < n; ++g)
            for (std::size_t r = 0; r < n; ++r) {
                const auto v = f(double(r) / double(n - 1), double(g) / double(n - 1), double(b) / double(n - 1));
                std::ostringstream row;
                // Nine significant digits are enough to bring back any float exactly.
                row.precision(9);
                row << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
                s += row.str();
            }
    return s;
}

const auto IDENTITY = [](double r, double g, double b) { return std::array<double, 3>{r, g, b}; };

// The size is fixed at 2, so the table is complete with 8 rows; any other count gives a mismatch.
// The size line is 14 characters long with its newline, which the `substr(14)` calls below rely on
// to cut it off.
std::string eight_rows(std::size_t rows) {
    std::string s = "LUT_3D_SIZE 2\n";
    for (std::size_t i = 0; i < rows; ++i) s += "0 0 0\n";
    return s;
}

TEST(Lut3dParse, EveryErrorText) {
    struct Case {
        std::string name;
        std::string text;
        std::string error;
    };
    // The messages are part of what is tested, so a new wording has to be changed here too. A bad
    // line is quoted without its outer blanks and carriage return. Size 257 is refused for its
    // size although no rows follow, and a bad domain is reported although the size is missing, so
    // these errors come before the checks made at the end of the text.
    const std::vector<Case> cases{
        {"seven_rows", eight_rows(7), "expected 8 entries, found 7"},
        {"nine_rows", eight_rows(9), "expected 8 entries, found 9"},
        {"size_one", "LUT_3D_SIZE 1\n0 0 0\n", "LUT_3D_SIZE 1 out of range"},
        {"size_257", "LUT_3D_SIZE 257\n", "LUT_3D_SIZE 257 out of range"},
        {"size_decimal", "LUT_3D_SIZE 33.0\n", "bad LUT_3D_SIZE `33.0`"},
        {"size_missing", "LUT_3D_SIZE\n", "bad LUT_3D_SIZE ``"},
        {"size_negative", "LUT_3D_SIZE -2\n", "bad LUT_3D_SIZE `-2`"},
        {"size_overflow", "LUT_3D_SIZE 99999999999999999999999\n", "bad LUT_3D_SIZE `99999999999999999999999`"},
        {"one_d", "LUT_1D_SIZE 1024\n", "1D LUTs are not supported (only 3D .cube files)"},
        {"domain_min_two", "DOMAIN_MIN 0 0\nLUT_3D_SIZE 2\n", "bad DOMAIN_MIN"},
        {"domain_max_words", "DOMAIN_MAX 1 one 1\n", "bad DOMAIN_MAX"},
        {"domain_max_four", "DOMAIN_MAX 1 1 1 1\n", "bad DOMAIN_MAX"},
        {"no_size", "TITLE \"x\"\n0 0 0\n", "not a 3D .cube LUT (no LUT_3D_SIZE)"},
        {"empty", "", "not a 3D .cube LUT (no LUT_3D_SIZE)"},
        {"two_numbers", "LUT_3D_SIZE 2\n0.5 0.25\n", "bad line `0.5 0.25`"},
        {"row_of_words", "  -x y z  \r\n", "bad line `-x y z`"},
        // Lines are read in order: the earlier error is the one reported.
        {"bad_row_before_one_d", "1 2\nLUT_1D_SIZE 2\n", "bad line `1 2`"},
        {"one_d_before_size", "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n", "1D LUTs are not supported (only 3D .cube files)"},
    };
    for (const Case& c : cases) {
        const auto r = Lut3d::parse_cube(c.text);
        // The error may be read only when there is no table, so the test stops here if the text
        // was accepted.
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
    }
}

TEST(Lut3dParse, AcceptedForms) {
    // Uses EXPECT because an ASSERT cannot return from a lambda that yields a value. After a
    // failure the caller gets a default table, and its own checks go on from there.
    const auto ok = [](const std::string& text) {
        auto r = Lut3d::parse_cube(text);
        EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error());
        return r.value_or(Lut3d{});
    };
    EXPECT_EQ(ok(eight_rows(8)).size, 2u);
    EXPECT_EQ(ok("LUT_3D_SIZE +2\n" + eight_rows(8).substr(14)).size, 2u);
    // Comments, a trailing comment on a row, keywords and rows in any order, CRLF, no final newline.
    const Lut3d l = ok(
        "# made by hand\r\n0 0 0 # black\r\nTITLE \"\"My LUT\"\"\r\nLUT_3D_SIZE 2\r\nnan 1 2\r\n"
        "LUT_3D_INPUT_RANGE 0 1\r\n1 0 0\r\n0 1 0\r\n1 1 0\r\n0 0 1\r\n1 0 1\r\n0 1 1\r\n+1 1 1e0");
    EXPECT_EQ(l.title, "My LUT");
    EXPECT_EQ(l.data.size(), 8u);
    EXPECT_EQ(l.data[7], (Triple{1, 1, 1}));
    // The last title and the last size win.
    const Lut3d twice = ok("TITLE one\nTITLE   two  \nLUT_3D_SIZE 4\nLUT_3D_SIZE 2\n" + eight_rows(8).substr(14));
    EXPECT_EQ(twice.title, "two");
    EXPECT_EQ(twice.size, 2u);
    const Lut3d domain = ok("DOMAIN_MIN -1 0 0.5\nDOMAIN_MAX 2 2 2 # wide\n" + eight_rows(8));
    EXPECT_EQ(domain.domain_min, (Triple{-1, 0, 0.5f}));
    EXPECT_EQ(domain.domain_max, (Triple{2, 2, 2}));
    EXPECT_FALSE(ok(eight_rows(8)).title.has_value());
}

TEST(Lut3dApply, IdentityAndChannelSwap) {
    // An identity table is linear, so interpolation gives back the input with 2 nodes a side as
    // well as with 9.
    const Lut3d id2 = *Lut3d::parse_cube(cube(2, IDENTITY));
    const Lut3d id9 = *Lut3d::parse_cube(cube(9, IDENTITY));
    // The output is (b, r, g), a cycle whose inverse is a different one, so reading the channels
    // in the opposite sense does not pass.
    const Lut3d swap = *Lut3d::parse_cube(cube(5, [](double r, double g, double b) { return std::array<double, 3>{b, r, g}; }));
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> d(0, 1);
    for (int i = 0; i < 500; ++i) {
        const Triple c{d(rng), d(rng), d(rng)};
        for (const Lut3d* l : {&id2, &id9}) {
            const Triple o = l->apply(c);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(o[k], c[k], 1e-6f);
        }
        const Triple s = swap.apply(c);
        EXPECT_NEAR(s[0], c[2], 1e-6f);
        EXPECT_NEAR(s[1], c[0], 1e-6f);
        EXPECT_NEAR(s[2], c[1], 1e-6f);
    }
    // Outside the domain the colour is held to its edge.
    EXPECT_EQ(id2.apply({-1, 2, 0.5f}), (Triple{0, 1, 0.5f}));
}

TEST(Lut3dApply, Domain) {
    // The domain 0 to 2 is scaled to 0 to 1 before the lookup: 1 becomes 0.5 and 0.5 becomes 0.25,
    // while 4 is held to the upper edge.
    const Lut3d wide = *Lut3d::parse_cube(cube(3, IDENTITY, "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n"));
    EXPECT_EQ(wide.apply({2, 2, 2}), (Triple{1, 1, 1}));
    EXPECT_EQ(wide.apply({4, 4, 4}), (Triple{1, 1, 1}));
    EXPECT_NEAR(wide.apply({1, 0.5f, 0})[0], 0.5f, 1e-6f);
    EXPECT_NEAR(wide.apply({1, 0.5f, 0})[1], 0.25f, 1e-6f);
    // A degenerate domain divides by no zero.
    const Lut3d flat = *Lut3d::parse_cube(cube(2, IDENTITY, "DOMAIN_MIN 0.5 0.5 0.5\nDOMAIN_MAX 0.5 0.5 0.5\n"));
    for (float v : {0.0f, 0.5f, 0.6f}) {
        const Triple o = flat.apply({v, v, v});
        for (float x : o) EXPECT_TRUE(std::isfinite(x));
    }
    // With no width left, the domain acts as a step: 0.6 lies above it and gives 1, 0.4 below it
    // gives 0, and 0.5, exactly on it, gives 0.
    EXPECT_EQ(flat.apply({0.6f, 0.4f, 0.5f}), (Triple{1, 0, 0}));
}

// One point a line, with enough digits for the reader to get the same floats as the lookup here.
std::string points_text(const std::vector<Triple>& points) {
    std::ostringstream s;
    s.precision(9);
    for (const Triple& p : points) s << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    return s.str();
}

// OpenColorIO reads the same file and, told to interpolate trilinearly, agrees with us.
TEST(Lut3dApply, AgreesWithOpenColorIOTrilinear) {
    test::TempDir dir;
    std::mt19937 rng(21);
    // Entries reach below 0 and above 1, so a lookup that clipped its output would disagree with
    // the reference.
    std::uniform_real_distribution<double> value(-0.2, 1.2);
    // The coordinates are ignored. Unrelated neighbouring entries make trilinear and tetrahedral
    // interpolation differ, so the method matters here.
    const auto random_table = [&](double, double, double) {
        return std::array<double, 3>{value(rng), value(rng), value(rng)};
    };
    struct Case {
        std::string name;
        std::string head;
        float lo, hi;  // where the sample points lie
    };
    // The sample ranges reach past both ends of the domains, so holding to the edge is compared as
    // well.
    const std::vector<Case> cases{
        {"unit_domain", "TITLE \"random\"\n", -0.1f, 1.1f},
        {"own_domain", "DOMAIN_MIN -0.5 0 0.25\nDOMAIN_MAX 1.5 2 0.75\n", -0.7f, 2.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = cube(17, random_table, c.head);
        const auto lut = Lut3d::parse_cube(text);
        ASSERT_TRUE(lut.has_value()) << lut.error();
        const auto path = dir / (c.name + ".cube");
        test::write_text(path, text);
        std::uniform_real_distribution<float> point(c.lo, c.hi);
        std::vector<Triple> points(200);
        for (Triple& p : points) p = {point(rng), point(rng), point(rng)};
        test::write_text(dir / "points.txt", points_text(points));
        // The script gets the table's path as its argument and the points on standard input. Its
        // answers are read back in the order the points were sent, three numbers for each.
        const auto r = test::run("/usr/bin/python3 " + test::shell_quote(std::string(ZORVA_TEST_DIR) + "/lut_ocio.py") + " " +
                                 test::shell_quote(path) + " < " + test::shell_quote(dir / "points.txt"),
                                 test::Stderr::dropped);
        ASSERT_EQ(r.status, 0) << "lut_ocio.py failed: install python3-pyopencolorio (scripts/install-deps)";
        std::istringstream out(r.output);
        for (const Triple& p : points) {
            Triple ref{};
            ASSERT_TRUE(out >> ref[0] >> ref[1] >> ref[2]) << r.output;
            const Triple ours = lut->apply(p);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(ours[k], ref[k], 1e-4f) << points_text({p}) << " channel " << k;
        }
    }
}

// ociochecklut interpolates tetrahedrally, which equals trilinear on a table that is affine
// in each channel: it checks the file order and the domain, inside it and beyond.
TEST(Lut3dApply, AgreesWithOcioCheckLutOnAnAffineTable) {
    ASSERT_TRUE(test::have_tool("ociochecklut")) << "ociochecklut is missing: run scripts/install-deps (opencolorio-tools)";
    test::TempDir dir;
    // Without products of r, g and b both interpolations are exact. The point (0.3, 1.1, 0.6) lies
    // at (0.4, 0.55, 0.7) of the domain and gives (0.235, 0.67, 0.625).
    const auto affine = [](double r, double g, double b) {
        return std::array<double, 3>{0.2 + 0.5 * r - 0.3 * g, 0.9 * b + 0.1 * r, 1.0 - g + 0.25 * b};
    };
    const std::string text = cube(5, affine, "DOMAIN_MIN -0.5 0 0.25\nDOMAIN_MAX 1.5 2 0.75\n");
    const Lut3d lut = *Lut3d::parse_cube(text);
    const auto path = dir / "affine.cube";
    test::write_text(path, text);
    // (-2, 3, 0.1) lies outside in all three channels, and (0.9, -1, 1) in green and blue but not
    // in red.
    const std::vector<Triple> points{{0, 0, 0.25f},  {1.5f, 2, 0.75f}, {0.3f, 1.1f, 0.6f}, {-2, 3, 0.1f},
                                  {0.9f, -1, 1}, {1.2f, 0.4f, 0.5f}, {-0.5f, 0.7f, 0.3f}};
    for (const Triple& p : points) {
        std::ostringstream args;
        args.precision(9);
        args << p[0] << ' ' << p[1] << ' ' << p[2];
        const auto r = test::run("ociochecklut " + test::shell_quote(path) + " " + args.str(), test::Stderr::dropped);
        ASSERT_EQ(r.status, 0) << r.output;
        std::istringstream out(r.output);
        Triple ref{};
        ASSERT_TRUE(out >> ref[0] >> ref[1] >> ref[2]) << r.output;
        const Triple ours = lut.apply(p);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(ours[k], ref[k], 1e-4f) << args.str() << " channel " << k;
    }
}

TEST(LutSet, CopiesByNameWithContentHashes) {
    // The prefix alone is enough, even with nothing after it, and its case matters.
    EXPECT_TRUE(is_lut_profile("lut:"));
    EXPECT_TRUE(is_lut_profile("lut:teal"));
    EXPECT_FALSE(is_lut_profile("lut"));
    EXPECT_FALSE(is_lut_profile("LUT:teal"));
    EXPECT_FALSE(is_lut_profile(""));

    const Lut3d first = *Lut3d::parse_cube(cube(2, IDENTITY));
    const Lut3d second = *Lut3d::parse_cube(cube(3, IDENTITY));
    const LutSet empty;
    // `with` returns a new set and leaves the one it is called on unchanged, so the calls can be
    // chained.
    const LutSet one = empty.with("lut:teal", first).with("photo", first);
    EXPECT_EQ(one.table("photo"), nullptr);  // only "lut:" names are looked up
    EXPECT_EQ(one.hash_of("photo"), 0u);
    // Held through the changes below to show that replacing a name does not touch a table already
    // handed out.
    const SharedLut held = one.table("lut:teal");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->size, 2u);
    EXPECT_EQ(empty.table("lut:teal"), nullptr);  // the set it was made from stays as it was

    // The same table under another name hashes alike; another table under the same name does not.
    EXPECT_EQ(one.hash_of("lut:teal"), content_hash(first));
    EXPECT_EQ(empty.with("lut:warm", first).hash_of("lut:warm"), one.hash_of("lut:teal"));
    const LutSet replaced = one.with("lut:teal", second);
    EXPECT_EQ(replaced.table("lut:teal")->size, 3u);
    EXPECT_NE(replaced.hash_of("lut:teal"), one.hash_of("lut:teal"));
    EXPECT_EQ(held->size, 2u);  // a render that holds the first keeps it
    Lut3d titled = first;
    titled.title = "Teal";
    // The title is left out of the hash, as it does not change the colours; the entries and the
    // domain are part of it.
    EXPECT_EQ(content_hash(titled), content_hash(first));
    Lut3d moved = first;
    // Entry 3 is the node r = 1, g = 1, b = 0; changing its green alone must change the hash.
    moved.data[3][1] = 0.5f;
    EXPECT_NE(content_hash(moved), content_hash(first));
    Lut3d narrowed = first;
    narrowed.domain_max = {1, 1, 0.5f};
    EXPECT_NE(content_hash(narrowed), content_hash(first));

    const LutSet gone = replaced.without("lut:teal");
    EXPECT_EQ(gone.table("lut:teal"), nullptr);
    EXPECT_EQ(gone.hash_of("lut:teal"), 0u);
    // Removing a name that is not there leaves the size as it was.
    EXPECT_EQ(gone.without("lut:teal").size(), gone.size());
}

}  // namespace
