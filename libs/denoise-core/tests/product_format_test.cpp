// The denoised-picture format against an independent reader and writer (Python with numpy and
// zlib): files we write read there bit for bit, hostile files written there fail here with
// their texts, and the binary16 conversion matches numpy's.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "product_files.h"
#include "zorva/denoise_core/product/f16.h"

namespace {

using namespace denoise_core_test;
namespace fs = std::filesystem;

// Checks that a stored picture means the same here and to a Python script that reads and writes
// the format on its own. The first tests write pictures or converted values here and have the
// script decode or convert the same data for comparison. HostileFiles works the other way round:
// the script fills one folder, once for the suite, and the tests open its files by name with the
// right key or a near miss. The HOSTILE table holds separate answers for read, read_header_at and
// is_current, because the three look at different amounts of a file.
constexpr float INF = std::numeric_limits<float>::infinity();

// Values every stored picture should survive, cycled over the pixels.
RgbImage special_picture(std::size_t w, std::size_t h) {
    // Several values sit at the edges of binary16. 65519 is just under 65520, where rounding would
    // reach infinity, so it becomes 65504. 2.9e-8 is less than half the smallest subnormal (about
    // 5.96e-8) and rounds to zero, and 6.1e-5 lies just below the smallest normal value. The 16 in
    // the indexes below has to match the number of entries.
    const float values[] = {std::nanf(""), INF,      -INF,    70000.0f, 65504.0f, 65519.0f, -0.0f,   1.0f,
                            0.5f,          3e-7f,    -6e-8f,  1e-5f,    2.9e-8f,  0.333f,   -1234.5f, 6.1e-5f};
    zorva::raster::PixelVec<Rgb> px(w * h);
    std::size_t k = 0;
    for (auto& p : px) {
        // The offsets 5 and 11 give the three channels of a pixel different values, so a swapped
        // channel order would show. Pixel 0, for example, gets NaN, 65519 and 1e-5.
        p = Rgb{values[k % 16], values[(k + 5) % 16], values[(k + 11) % 16]};
        ++k;
    }
    return RgbImage(w, h, std::move(px));
}

TEST(ProductFormat, FilesWeWriteReadTheSameInTheOracleBitForBit) {
    const zorva_test::TempDir dir;
    // A strip holds 128 rows, so 129 rows put a single row into a second strip, and 257 rows make
    // three strips with one row in the last.
    for (const auto& [w, h] : {std::pair<std::size_t, std::size_t>{1, 1}, {1, 129}, {300, 257}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const fs::path file = dir / "picture.bndn";
        ASSERT_TRUE(product::write(file, "key-1", special_picture(w, h)));
        // This has to run before read_values below, because the script decodes the picture into
        // theirs.f32. The reply can be compared whole since run_oracle strips trailing newlines.
        ASSERT_EQ(run_oracle("read " + zorva_test::shell_quote(file) + " " + zorva_test::shell_quote(dir / "theirs.f32")),
                  "ok " + std::to_string(w) + " " + std::to_string(h));
        const auto ours = product::read(file, "key-1", 1);
        ASSERT_TRUE(ours) << ours.error().message();
        ASSERT_EQ(ours->width(), w);
        ASSERT_EQ(ours->height(), h);
        std::vector<std::uint32_t> theirs;
        for (float v : read_values<float>(dir / "theirs.f32")) theirs.push_back(std::bit_cast<std::uint32_t>(v));
        // Compared as bits, because float equality would accept 0.0 where -0.0 was stored.
        EXPECT_EQ(bits_of(*ours), theirs);
    }
}

TEST(ProductFormat, StoredValuesAreClampedAndNaNIsZero) {
    struct Case {
        float stored, read;
    } const cases[] = {{std::nanf(""), 0.0f}, {70000.0f, 65504.0f}, {INF, 65504.0f}, {-INF, -65504.0f},
                       {1.0f, 1.0f},          {0.5f, 0.5f},         {-0.0f, -0.0f},  {65519.0f, 65504.0f}};
    const zorva_test::TempDir dir;
    zorva::raster::PixelVec<Rgb> px;
    // One pixel per case in a single row, so pixel i of the picture read back belongs to cases[i].
    for (const Case& c : cases) px.push_back(Rgb{c.stored, c.stored, c.stored});
    ASSERT_TRUE(product::write(dir / "p.bndn", "k", RgbImage(px.size(), 1, px)));
    const auto back = product::read(dir / "p.bndn", "k", 1);
    ASSERT_TRUE(back);
    // The bits tell the 0.0 expected for NaN from the -0.0 that must keep its sign.
    for (std::size_t i = 0; i < px.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back->pixels()[i].g), std::bit_cast<std::uint32_t>(cases[i].read))
            << cases[i].stored;
}

TEST(ProductFormat, TheDecodeTableIsNumpysFloat16WithTheTopExponentAsTheLargest) {
    const zorva_test::TempDir dir;
    const auto table = product::f16_table();
    write_values(dir / "table.f32", std::vector<float>(table.begin(), table.end()));
    EXPECT_EQ(run_oracle("table " + zorva_test::shell_quote(dir / "table.f32")), "ok");
    // In IEEE binary16, 0x7C00 is infinity and 0xFE01 a NaN with the sign bit set. This format has
    // neither: a code with the top exponent decodes to 65504 with the code's sign, whatever its
    // low bits.
    EXPECT_EQ(product::from_f16(0x7C00), 65504.0f);
    EXPECT_EQ(product::from_f16(0xFE01), -65504.0f);
}

TEST(ProductFormat, RoundingMatchesNumpyWhereverItsResultIsFinite) {
    std::mt19937 rng(11);
    std::vector<float> values;
    constexpr std::size_t N = 1'000'000;
    values.reserve(N);
    // A uniform exponent gives each power of two the same share of values. The range runs past
    // both ends of binary16: 2^-30 is far below the smallest subnormal, 2^-24, and 2^17 is 131072,
    // above 65504.
    std::uniform_real_distribution<double> exponent(-30.0, 17.0);
    for (std::size_t i = 0; i < N; ++i) {
        if (i % 2 == 0) {
            // Any bit pattern: NaNs, infinities, huge and tiny values.
            values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
        } else {
            // Across binary16's range, with the ties and subnormals there.
            const float v = static_cast<float>(std::exp2(exponent(rng)));
            values.push_back(rng() % 2 ? -v : v);
        }
    }
    std::vector<std::uint16_t> codes;
    codes.reserve(N);
    // One code per value in the same order, so the two files handed to the script pair up by
    // position.
    for (float v : values) codes.push_back(product::to_f16(v));
    const zorva_test::TempDir dir;
    write_values(dir / "in.f32", values);
    write_values(dir / "ours.u16", codes);
    const std::string out = run_oracle("round " + zorva_test::shell_quote(dir / "in.f32") + " " +
                                       zorva_test::shell_quote(dir / "ours.u16"));
    // The reply is "ok " and a number. substr(3) skips to the digits, and the number has to exceed
    // 500,000, half of the values sent.
    ASSERT_TRUE(out.starts_with("ok ")) << out;
    EXPECT_GT(std::stoul(out.substr(3)), N / 2);
}

// ---- hostile files, written by the oracle ----

struct Hostile {
    const char* name;
    const char* read;    // the display of read's error, "read" when it reads, or a prefix ending in "…"
    const char* header;  // likewise for read_header_at; "read" when it succeeds
    // What is_current must answer for the key "hostile-key". It can be true for a file that read
    // refuses, as with strip-3-flipped.
    bool current;
};

// Ends in "…" because the rest of the text is left open; expect_text then compares only what comes
// before it.
constexpr const char* IO = "the denoised picture could not be read or written: …";

// The rows show how far each call looks. With byte-appended the header still reads, but read fails
// and is_current is false, so is_current takes the file's length into account. With
// strip-3-flipped only read fails. A row whose read column is "read" must also hold the same
// pixels as good, because the test compares them with good.codes.
const Hostile HOSTILE[] = {
    {"good", "read", "read", true},
    {"bad-magic", "not a usable denoised picture: not a denoised picture of this version",
     "not a usable denoised picture: not a denoised picture of this version", false},
    {"version-2", "not a usable denoised picture: not a denoised picture of this version",
     "not a usable denoised picture: not a denoised picture of this version", false},
    {"junk-after-version", "read", "read", true},
    {"too-short", IO, IO, false},
    {"header-4096", "read", "read", true},
    {"header-4097", "not a usable denoised picture: the header is too large",
     "not a usable denoised picture: the header is too large", false},
    {"header-empty", "not a usable denoised picture: …", "not a usable denoised picture: …", false},
    {"header-not-json", "not a usable denoised picture: …", "not a usable denoised picture: …", false},
    {"header-array", "not a usable denoised picture: …", "not a usable denoised picture: …", false},
    {"header-extra-member", "read", "read", true},
    {"header-no-key", "not a usable denoised picture: missing field `key`…",
     "not a usable denoised picture: missing field `key`…", false},
    {"header-twice", "not a usable denoised picture: duplicate field `width`…",
     "not a usable denoised picture: duplicate field `width`…", false},
    {"header-negative", "not a usable denoised picture: invalid…", "not a usable denoised picture: invalid…", false},
    {"strip-64", "not a usable denoised picture: the size is not usable",
     "not a usable denoised picture: the size is not usable", false},
    {"width-0", "not a usable denoised picture: the size is not usable",
     "not a usable denoised picture: the size is not usable", false},
    {"width-131073", "not a usable denoised picture: the size is not usable",
     "not a usable denoised picture: the size is not usable", false},
    {"over-110-megapixels", "not a usable denoised picture: the size is not usable",
     "not a usable denoised picture: the size is not usable", false},
    {"strip-at-bound", "read", "read", true},
    {"strip-above-bound", "not a usable denoised picture: a strip is larger than it can be",
     "not a usable denoised picture: a strip is larger than it can be", false},
    {"byte-appended", "not a usable denoised picture: the file is not the length its header says", "read", false},
    {"byte-cut", "not a usable denoised picture: the file is not the length its header says", "read", false},
    {"strip-3-flipped", "not a usable denoised picture: strip 3 is damaged", "read", true},
    {"strip-1-bad-data", "not a usable denoised picture: strip 1: bad data", "read", true},
    {"strip-1-too-long", "not a usable denoised picture: strip 1: insufficient space", "read", true},
    {"strip-1-too-short", "not a usable denoised picture: strip 1 has the wrong size", "read", true},
};

class HostileFiles : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder has to exist before the script runs, since file() and the tests dereference
        // dir_ without a check.
        dir_ = new zorva_test::TempDir;
        ASSERT_TRUE(run_oracle("hostile " + zorva_test::shell_quote(dir_->path())).starts_with("ok"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Builds a path without looking for the file, so file("missing") can name one that is not
    // there.
    static fs::path file(const std::string& name) { return *dir_ / (name + ".bndn"); }

    static zorva_test::TempDir* dir_;
};
zorva_test::TempDir* HostileFiles::dir_ = nullptr;

// A wanted text ending in "…" is a prefix, anything else must match exactly. The length of the
// mark is taken from a string because it is several bytes long in UTF-8. For example, "…:
// invalid…" accepts whatever follows "invalid".
void expect_text(const std::string& got, const std::string& want, const char* name) {
    if (want.ends_with("…"))
        EXPECT_TRUE(got.starts_with(want.substr(0, want.size() - std::string("…").size()))) << name << ": " << got;
    else
        EXPECT_EQ(got, want) << name;
}

TEST_F(HostileFiles, EachFailsWithItsTextOrReadsWhole) {
    // Three 16-bit codes per pixel, in the order r, g, b, shared by all rows that read.
    const auto codes = read_values<std::uint16_t>(*dir_ / "good.codes");
    for (const Hostile& c : HOSTILE) {
        const auto picture = product::read(file(c.name), "hostile-key", 1);
        expect_text(message_of(picture), c.read, c.name);
        if (picture) {
            ASSERT_EQ(picture->pixel_count() * 3, codes.size()) << c.name;
            // 97 leaves 1 when divided by 3, so successive samples move through the channels:
            // value 0 is an r, 97 a g and 194 a b.
            for (std::size_t i = 0; i < codes.size(); i += 97)
                ASSERT_EQ((&picture->pixels()[0].r)[i], product::from_f16(codes[i])) << c.name << " at " << i;
        }
        const auto header = product::read_header_at(file(c.name));
        expect_text(header ? "read" : header.error().message(), c.header, c.name);
        EXPECT_EQ(product::is_current(file(c.name), "hostile-key"), c.current) << c.name;
    }
}

// One key is a character shorter than the stored one and the other a character longer, so a
// comparison over the common length alone would accept both. The damaged files must give the same
// answer as the good one, which means the key is judged before damage in the strips is reported.
TEST_F(HostileFiles, AKeyDifferingOnlyInLengthIsOutOfDateEvenPastADamagedTable) {
    for (const char* name : {"good", "damaged-past-table", "strip-3-flipped"}) {
        EXPECT_EQ(message_of(product::read(file(name), "hostile-ke", 1)), "the denoised picture is out of date") << name;
        EXPECT_EQ(message_of(product::read(file(name), "hostile-key2", 2)), "the denoised picture is out of date") << name;
        EXPECT_FALSE(product::is_current(file(name), "hostile-ke")) << name;
    }
}

TEST_F(HostileFiles, AWindowInTheStripsBeforeADamagedOneStillReads) {
    // Rows 0 to 383 are exactly strips 0 to 2, and scale 2 halves the 384 rows to 192.
    const auto before = product::read_window(file("strip-3-flipped"), "hostile-key", product::Window{0, 0, 8, 384}, 2);
    ASSERT_TRUE(before) << before.error().message();
    EXPECT_EQ(before->height(), 192u);
    // Rows 380 to 387 reach four rows into strip 3, which starts at row 384, so the damage is met.
    EXPECT_EQ(message_of(product::read_window(file("strip-3-flipped"), "hostile-key", product::Window{0, 380, 8, 8}, 1)),
              "not a usable denoised picture: strip 3 is damaged");
}

TEST_F(HostileFiles, ErrorsTellDamageFromMissingFiles) {
    using zorva::base::ErrorKind;
    // A caller can tell a file that is not there from a damaged one by kind(), and a wrong key by
    // variant().
    EXPECT_EQ(product::read(file("missing"), "k", 1).error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(product::read(file("strip-3-flipped"), "hostile-key", 1).error().kind(), ErrorKind::Corrupt);
    EXPECT_EQ(product::read(file("good"), "other", 1).error().variant(), product::ProductError::Variant::OutOfDate);
}

}  // namespace
