// The 16-bit page image: made in one colour and resampled, with the weight tables checked by
// hand and the whole resample against a numpy transcription.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "python_ref.h"
#include "python_session.h"
#include "shared_tools.h"
#include "zorva/print/image16.h"

namespace {

namespace pcx = zorva::print::compose;
using pcx::Image16;
using pcx::Tap;

// The table has one row per output position, listing source positions with their weights.
// Shrinking 3 to 2 makes an output span 1.5 source pixels: the first takes all of pixel 0 (1 /
// 1.5) and half of pixel 1 (0.5 / 1.5). Equal sizes give two taps as in enlarging, the second with
// weight 0 and held at the last position.
TEST(PrintAxisWeights, ShrinkAndEnlargeTables) {
    // The weights are compared exactly, so the expected values are divided in double and rounded
    // to float once. Dividing in float could differ in the last bit.
    const float third = static_cast<float>(0.5 / 1.5), two_thirds = static_cast<float>(1 / 1.5);
    struct Case {
        std::size_t n, m;
        pcx::WeightTable want;
    };
    for (const Case& c : {
             Case{4, 2, {{{0, 0.5f}, {1, 0.5f}}, {{2, 0.5f}, {3, 0.5f}}}},
             Case{3, 2, {{{0, two_thirds}, {1, third}}, {{1, third}, {2, two_thirds}}}},
             // Centres at -0.25, 0.25, 0.75, 1.25: both border taps on one position.
             Case{2, 4, {{{0, 0.25f}, {0, 0.75f}}, {{0, 0.75f}, {1, 0.25f}}, {{0, 0.25f}, {1, 0.75f}}, {{1, 0.75f}, {1, 0.25f}}}},
             Case{3, 3, {{{0, 1}, {1, 0}}, {{1, 1}, {2, 0}}, {{2, 1}, {2, 0}}}},
         }) {
        SCOPED_TRACE(std::to_string(c.n) + " -> " + std::to_string(c.m));
        EXPECT_EQ(pcx::axis_weights(c.n, c.m), c.want);
    }
}

TEST(PrintAxisWeights, ShrinkingWeightsSumToOne) {
    for (std::size_t n : {7u, 100u, 1999u})
        for (std::size_t m = 1; m < n; m += (n / 13) + 1) {
            // The step n / 13 + 1 samples the target sizes: every one for 7, every eighth for 100,
            // every 154th for 1999. At a target of 1 a single row holds the whole source, where
            // float rounding adds up most; hence a tolerance on the sum.
            const auto table = pcx::axis_weights(n, m);
            std::size_t covered = 0;
            for (const auto& taps : table) {
                float sum = 0;
                for (const Tap& t : taps) sum += t.weight;
                EXPECT_NEAR(sum, 1.0f, 1e-4f) << n << " -> " << m;
                covered += taps.size();
            }
            // The count may exceed the source length because a pixel on the border of two outputs
            // is read by both: 3 to 2 has four taps.
            EXPECT_GE(covered, n) << "every source position is read";
        }
}

TEST(PrintImage16, FilledAndItsErrors) {
    const auto grey = Image16::filled(3, 2, {1, 2, 3});
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->pixels, (std::vector<std::uint16_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
    // A zero side is a valid image without samples here. It is resizing that refuses it.
    const auto empty = Image16::filled(0, 5, {9, 9, 9});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->pixels.empty());
    // 2^62 times 4 is 2^64, which wraps to 0 in 64 bits. Without an overflow check the request
    // would pass for an empty image.
    EXPECT_EQ(Image16::filled(std::size_t{1} << 62, 4, {0, 0, 0}).error().message(), "image too large");
}

// 2^60 pixels of three 16-bit samples make 6 * 2^60 bytes, below 2^63, so the size passes a 64-bit
// count and the refusal has to come from the allocation itself.
TEST(PrintImage16, FilledBeyondMemoryIsAnError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's operator new ends the program on an allocation it cannot make, where "
                    "the standard one throws std::bad_alloc";
#endif
    // Possible to count, impossible to have: the failed allocation is an answer.
    EXPECT_EQ(Image16::filled(std::size_t{1} << 40, std::size_t{1} << 20, {0, 0, 0}).error().message(),
              "not enough memory for the page");
}

TEST(PrintImage16, ResizedEdgeCases) {
    std::mt19937 gen(3);
    Image16 noisy = *Image16::filled(9, 7, {0, 0, 0});
    for (auto& v : noisy.pixels) v = static_cast<std::uint16_t>(gen());
    const auto same = noisy.resized(9, 7);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->pixels, noisy.pixels);
    EXPECT_EQ(noisy.resized(0, 7).error().message(), "empty image");
    EXPECT_EQ(Image16{}.resized(3, 3).error().message(), "empty image");

    // A flat colour must come back exactly, although float weights sum only to about one: 65535
    // must not overflow and 0 must stay 0. The sizes shrink both axes, enlarge both, mix the two,
    // and shrink by uneven ratios.
    const Image16 flat = *Image16::filled(40, 30, {65535, 12345, 0});
    for (auto [w, h] : {std::pair{20, 15}, std::pair{80, 60}, std::pair{20, 60}, std::pair{13, 7}}) {
        const auto r = flat.resized(w, h);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->pixels, Image16::filled(w, h, {65535, 12345, 0})->pixels) << w << "x" << h;
    }
    // With a single source pixel both taps of every output fall on it, so reading a neighbour past
    // the edge would show.
    const auto dot = Image16::filled(1, 1, {7, 8, 9})->resized(3, 2);
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->pixels, Image16::filled(3, 2, {7, 8, 9})->pixels);
}

// Random images shrunk 1× to 17× and enlarged up to 4× on each axis, bit for bit.
TEST(PrintImage16, ResizedMatchesTheNumpyTranscription) {
    zorva_test::TempDir tmp;
    std::mt19937 gen(11);
    struct Case {
        std::size_t W, H, w, h;
    };
    // The sizes run from source W by H to target w by h. They include an axis left alone (34 to
    // 34, 9 to 9), shrinking by exactly 17, enlarging by exactly 4, and one axis shrunk while the
    // other grows (61 by 40 to 17 by 160).
    for (const Case& c : {Case{34, 17, 34, 1}, Case{170, 51, 10, 3}, Case{23, 29, 92, 116}, Case{61, 40, 17, 160},
                          Case{19, 45, 19, 15}, Case{5, 3, 7, 11}, Case{200, 9, 37, 9}}) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " -> " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        Image16 src = *Image16::filled(c.W, c.H, {0, 0, 0});
        for (auto& v : src.pixels) v = static_cast<std::uint16_t>(gen() % 65536);
        std::vector<std::uint8_t> bytes(src.pixels.size() * 2);
        std::memcpy(bytes.data(), src.pixels.data(), bytes.size());  // little-endian host
        zorva_test::write_file(tmp / "in.raw", bytes);
        std::string out;
        // The script's arguments are positional: input file, source width and height, target width
        // and height, output file. The order must match what the script reads.
        ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/image16_resize_ref.py",
                                                    zorva_test::shell_quote(tmp / "in.raw") + " " + std::to_string(c.W) + " " +
                                                        std::to_string(c.H) + " " + std::to_string(c.w) + " " +
                                                        std::to_string(c.h) + " " + zorva_test::shell_quote(tmp / "out.raw"),
                                                    out));
        const auto want_bytes = zorva_test::read_file(tmp / "out.raw");
        std::vector<std::uint16_t> want(want_bytes.size() / 2);
        std::memcpy(want.data(), want_bytes.data(), want_bytes.size());
        const auto got = src.resized(c.w, c.h);
        ASSERT_TRUE(got);
        // Equal sizes are asserted, not just expected, because the loop below indexes both vectors
        // with one counter.
        ASSERT_EQ(got->pixels.size(), want.size());
        // The vector's size stands for "no difference". The loop stops at the first mismatch, so a
        // failure reports one value and not thousands.
        std::size_t first_diff = want.size();
        for (std::size_t i = 0; i < want.size() && first_diff == want.size(); ++i)
            if (got->pixels[i] != want[i]) first_diff = i;
        // The streamed message is evaluated only when the check fails, and then first_diff is a
        // valid index. On success it equals the size and must not be used to index.
        EXPECT_EQ(first_diff, want.size()) << "value " << first_diff << ": " << got->pixels[first_diff] << " vs "
                                           << want[first_diff];
    }
}

}  // namespace
