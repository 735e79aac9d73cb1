// Reading denoised pictures whole or by window at a scale (against numpy's block means),
// writing them (refused sizes, a missing folder, a failed rename) and mixing them in.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>

#include "product_files.h"

namespace {

using namespace denoise_core_test;
namespace fs = std::filesystem;

// Tests reading, writing and mixing of denoised pictures. WindowReads stores one random picture
// for the whole suite and reads it back by window and scale, comparing the pixels with block means
// that the Python script takes from the same file. For that, fmt_line turns each read into one
// line of a list, and the means come back as one flat run of doubles in the order of that list.
// The remaining tests make small pictures of their own whose results can be worked out by hand.
std::string fmt_line(const product::Window& w, std::uint64_t s, bool whole) {
    return std::to_string(w.left) + " " + std::to_string(w.top) + " " + std::to_string(w.width) + " " +
           std::to_string(w.height) + " " + std::to_string(s) + " " + (whole ? "1" : "0") + "\n";
}

class WindowReads : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new zorva_test::TempDir;
        // Stored under the key "w", which the reads below must pass. dir_ has to be set first
        // because path() dereferences it.
        ASSERT_TRUE(product::write(path(), "w", random_picture(W, H, 3)));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path path() { return *dir_ / "window.bndn"; }

    // 389 rows make four strips, the last of only 5 rows. Neither side divides evenly by 2 to 6,
    // so whole reads at those scales end in partial blocks both ways; at 7 the width fits exactly
    // (29 blocks) and the height leaves 4 rows.
    static constexpr std::size_t W = 203, H = 389;
    static zorva_test::TempDir* dir_;
};
zorva_test::TempDir* WindowReads::dir_ = nullptr;

TEST_F(WindowReads, BlockMeansMatchNumpyAtScalesOneToSeven) {
    struct Read {
        // No window means the whole picture, which is not the same as a window covering all of it:
        // the whole picture keeps partial blocks at the right and bottom, a window drops them.
        std::optional<product::Window> window;
        std::uint64_t scale;
    };
    std::vector<Read> reads;
    std::mt19937 rng(5);
    for (std::uint64_t s = 1; s <= 7; ++s) {
        reads.push_back({std::nullopt, s});
        for (int k = 0; k < 3; ++k) {
            // Keeps the window inside the picture and at least one block in size. At s = 7, left
            // is at most 195; then w is 7 + rng() % 2, so 7 or 8, and 195 + 8 is just the width of
            // 203.
            const std::uint64_t left = rng() % (W - s), top = rng() % (H - s);
            const std::uint64_t w = s + rng() % (W - left - s + 1), h = s + rng() % (H - top - s + 1);
            reads.push_back({product::Window{left, top, w, h}, s});
        }
    }
    // Blocks across the boundary of strips 0 and 1, and windows lying in one strip.
    reads.push_back({product::Window{3, 125, 20, 7}, 7});
    // Rows 127 and 128 are the last of strip 0 and the first of strip 1, so each block mean needs
    // both strips. Column 202 is left over and not read.
    reads.push_back({product::Window{0, 127, W, 2}, 2});
    reads.push_back({product::Window{10, 130, 5, 5}, 5});
    std::string list;
    for (const Read& r : reads) {
        // The script gets explicit numbers for a whole read too, so the flag at the end of the
        // line is what marks it as whole.
        const auto w = r.window.value_or(product::Window{0, 0, W, H});
        list += fmt_line(w, r.scale, !r.window);
    }
    const zorva_test::TempDir dir;
    {
        // The unnamed stream is closed at the end of this statement, so the list is complete on
        // disk before the script opens it.
        std::ofstream(dir / "reads") << list;
    }
    const std::string out = run_oracle("means " + zorva_test::shell_quote(path()) + " " + zorva_test::shell_quote(dir / "reads") +
                                       " " + zorva_test::shell_quote(dir / "means.f64"));
    ASSERT_TRUE(out.starts_with("ok")) << out;
    const auto means = read_values<double>(dir / "means.f64");
    // Runs on across all reads without a reset, since the means of one read follow directly on
    // those of the last.
    std::size_t at = 0;
    for (const Read& r : reads) {
        const auto got = product::read_window(path(), "w", r.window, r.scale);
        ASSERT_TRUE(got) << got.error().message();
        for (const Rgb& p : got->pixels()) {
            ASSERT_LT(at + 2, means.size());
            for (float v : {p.r, p.g, p.b}) {
                // The tolerance is relative and cannot shrink to zero, because the picture's
                // values start at 0.25: a mean of 0.5 allows a difference of 5e-7.
                ASSERT_NEAR(v, means[at], 1e-6 * means[at]) << "scale " << r.scale << " value " << at;
                ++at;
            }
        }
    }
    // Catches reads that returned fewer pixels than the script has means for.
    EXPECT_EQ(at, means.size());
}

TEST_F(WindowReads, OutputSizesAndRefusedWindows) {
    struct Case {
        const char* name;
        std::optional<product::Window> window;
        std::uint64_t scale;
        std::size_t width, height;  // 0: refused with `error`
        // A whole read rounds its size up and a window rounds down: 203 x 389 at scale 4 gives 51
        // x 98, while a 10 x 9 window gives 2 x 2. In the overflowing case left + width wraps
        // round to 1, which would pass a plain check against the picture's width.
        const char* error;
    } const cases[] = {
        {"whole at scale 4", std::nullopt, 4, 51, 98, ""},
        {"scale 0 as 1", std::nullopt, 0, W, H, ""},
        {"scale 5000 as 4096", std::nullopt, 5000, 1, 1, ""},
        {"window of whole blocks only", product::Window{1, 2, 10, 9}, 4, 2, 2, ""},
        {"window narrower than a block", product::Window{0, 0, 3, 8}, 4, 0, 0, "the window is smaller than one block"},
        {"window at scale 5000", product::Window{0, 0, W, H}, 5000, 0, 0, "the window is smaller than one block"},
        {"one past the right edge", product::Window{1, 0, W, 4}, 1, 0, 0, "the window does not lie inside the picture"},
        {"one past the bottom", product::Window{0, H - 3, 4, 4}, 1, 0, 0, "the window does not lie inside the picture"},
        {"empty", product::Window{0, 0, 0, 4}, 1, 0, 0, "the window does not lie inside the picture"},
        {"overflowing", product::Window{std::numeric_limits<std::uint64_t>::max(), 0, 2, 2}, 1, 0, 0,
         "the window does not lie inside the picture"},
    };
    for (const Case& c : cases) {
        const auto got = product::read_window(path(), "w", c.window, c.scale);
        if (c.width == 0) {
            EXPECT_EQ(message_of(got), std::string("not a usable denoised picture: ") + c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(got) << c.name << ": " << got.error().message();
        EXPECT_EQ(got->width(), c.width) << c.name;
        EXPECT_EQ(got->height(), c.height) << c.name;
    }
    // The table above checks only sizes for the scales 0 and 5000; these two lines check that the
    // pixels match those at 1 and 4096 as well.
    EXPECT_EQ(bits_of(*product::read(path(), "w", 0)), bits_of(*product::read(path(), "w", 1)));
    EXPECT_EQ(bits_of(*product::read(path(), "w", 5000)), bits_of(*product::read(path(), "w", 4096)));
}

// A picture 10 pixels wide whose column x holds x: the whole picture at scale 4 has a last
// column of 2 source columns; a 10-pixel window keeps 2 whole blocks and leaves 2 columns unread.
TEST(ProductRead, TenPixelsWideAtScaleFour) {
    const zorva_test::TempDir dir;
    // Whole numbers from 0 to 9 are exact in binary16 and so are their means here, which allows
    // the exact comparisons below.
    const auto picture = RgbImage::from_fn(10, 4, [](std::size_t x, std::size_t) {
        const float v = static_cast<float>(x);
        return Rgb{v, v, v};
    });
    ASSERT_TRUE(product::write(dir / "ten.bndn", "t", picture));
    const auto whole = product::read(dir / "ten.bndn", "t", 4);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->width(), 3u);
    ASSERT_EQ(whole->height(), 1u);
    EXPECT_EQ(whole->pixels()[0].r, 1.5f);
    EXPECT_EQ(whole->pixels()[1].r, 5.5f);
    // The last block is divided by the columns it really has: (8 + 9) / 2 = 8.5. Dividing by the
    // full 4 would give 4.25.
    EXPECT_EQ(whole->pixels()[2].r, 8.5f);
    const auto window = product::read_window(dir / "ten.bndn", "t", product::Window{0, 0, 10, 4}, 4);
    ASSERT_TRUE(window);
    ASSERT_EQ(window->width(), 2u);
    EXPECT_EQ(window->pixels()[1].g, 5.5f);
}

TEST(ProductRead, StripCountsFollowTheHeight) {
    const zorva_test::TempDir dir;
    for (const auto& [h, strips] : {std::pair<std::size_t, std::size_t>{1, 1}, {128, 1}, {129, 2}}) {
        ASSERT_TRUE(product::write(dir / "s.bndn", "k", random_picture(3, h, 1)));
        const auto header = product::read_header_at(dir / "s.bndn");
        ASSERT_TRUE(header);
        EXPECT_EQ(*header, (product::Header{3, h, 128, "k"}));
        std::ifstream in(dir / "s.bndn", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The header's length is little-endian from byte 8 on. Two bytes are enough for the short
        // headers written here.
        const std::uint32_t length = static_cast<std::uint8_t>(bytes[8]) | static_cast<std::uint8_t>(bytes[9]) << 8;
        // 12 bytes in front, the header, then a table with 8 bytes per strip. The loop adds each
        // strip's stored length, the first four bytes of its table entry, and the sum has to be
        // the exact file size.
        std::uint64_t total = 12 + length + 8 * strips;
        for (std::size_t s = 0; s < strips; ++s) {
            const auto* e = reinterpret_cast<const std::uint8_t*>(bytes.data() + 12 + length + 8 * s);
            total += e[0] | e[1] << 8 | e[2] << 16 | static_cast<std::uint32_t>(e[3]) << 24;
        }
        EXPECT_EQ(total, bytes.size()) << h;
        EXPECT_TRUE(product::is_current(dir / "s.bndn", "k"));
    }
}

// ---- writing ----

// (A picture over 110,000,000 pixels would take 1.3 GB to hand in; the readers' test of the
// same limit stands for it.)
TEST(ProductWrite, UnusableSizesAreRefusedAndNothingIsWritten) {
    const zorva_test::TempDir dir;
    // 131,073 is one more than the largest side allowed, tried once as width and once as height.
    for (const auto& [w, h] : {std::pair<std::size_t, std::size_t>{0, 5}, {5, 0}, {131'073, 1}, {1, 131'073}}) {
        const auto r = product::write(dir / "x.bndn", "k", RgbImage::zeroed(w, h));
        ASSERT_FALSE(r) << w << " x " << h;
        EXPECT_EQ(r.error().message(), "not a usable denoised picture: the picture has no usable size");
    }
    // An empty folder shows that no temporary file was left either.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ProductWrite, AMissingFolderIsMadeAndAFailedRenameLeavesNoTemporaryFile) {
    const zorva_test::TempDir dir;
    const fs::path deep = dir / "a/b/c.bndn";
    ASSERT_TRUE(product::write(deep, "k", random_picture(4, 4, 2)));
    EXPECT_TRUE(product::is_current(deep, "k"));
    EXPECT_EQ(fs::directory_iterator(dir / "a/b")->path().filename(), "c.bndn");
    // A folder with something in it can't be renamed over.
    fs::create_directories(dir / "busy.bndn/inside");
    const auto r = product::write(dir / "busy.bndn", "k", random_picture(4, 4, 2));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message().starts_with("the denoised picture could not be read or written: ")) << r.error().message();
    // The temporary file lies beside the target, with .tmp in place of its extension.
    EXPECT_FALSE(fs::exists(dir / "busy.tmp"));
    // A temporary file a killed writer left is replaced, and a link in its place never followed.
    fs::create_directories(dir / "elsewhere");
    // The link points to a file that does not exist, so writing through it would create victim,
    // which is checked below.
    fs::create_symlink(dir / "elsewhere/victim", dir / "c.tmp");
    ASSERT_TRUE(product::write(dir / "c.bndn", "k2", random_picture(4, 4, 2)));
    EXPECT_FALSE(fs::exists(dir / "elsewhere/victim"));
    // symlink_status looks at the link itself. A plain exists follows it and would report false
    // for a dangling link that is still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "c.tmp")));
    EXPECT_TRUE(product::is_current(dir / "c.bndn", "k2"));
}

// ---- mixing ----

TEST(ProductBlend, MixesByTheAmountHeldToZeroToOne) {
    struct Case {
        float amount;
        Rgb expected;
    } const cases[] = {{0.5f, {0.5f, 1.0f, 2.0f}},
                       {2.0f, {1.0f, 2.0f, 4.0f}},
                       {-1.0f, {0, 0, 0}},
                       {std::nanf(""), {0, 0, 0}},
                       {std::numeric_limits<float>::infinity(), {0, 0, 0}}};
    for (const Case& c : cases) {
        RgbImage target = RgbImage::filled(3, 2, Rgb{0, 0, 0});
        ASSERT_TRUE(product::blend(target, RgbImage::filled(3, 2, Rgb{1, 2, 4}), c.amount)) << c.amount;
        for (const Rgb& p : target.pixels()) EXPECT_EQ(p, c.expected) << c.amount;
    }
    RgbImage target = RgbImage::filled(3, 2, Rgb{1, 1, 1});
    // Both pictures have six pixels, so the refusal has to come from the differing sides and not
    // from the pixel count. The target must then be left unchanged.
    EXPECT_FALSE(product::blend(target, RgbImage::filled(2, 3, Rgb{5, 5, 5}), 1.0f));
    for (const Rgb& p : target.pixels()) EXPECT_EQ(p, (Rgb{1, 1, 1}));
}

}  // namespace
