// The blender's filters, the blender and the push-pull fill against the float32 numpy
// transcription of tests/py/pano_blend_ref.py, bit for bit, on random buffers of 1 x 1 to
// 64 x 64 with 1, 3 and 4 channels, and on canvases with tiles on the level grid, off it and
// reaching past the canvas.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>

#include "tools.h"
#include "zorva/merge/pano/blend.h"

namespace merge_pano_blend_ref {
namespace {

namespace bl = zorva::merge::pano::blend;

// Wants exactly n floats in the machine's own byte order. A short file fails the read, a longer
// one shows at the peek. The failure is not fatal: the caller still gets n values, so its sizes
// hold.
std::vector<float> read_floats(const std::filesystem::path& path, std::size_t n) {
    std::vector<float> v(n);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n * sizeof(float)));
    if (!in || in.peek() != std::char_traits<char>::eof()) ADD_FAILURE() << path << " does not hold " << n << " floats";
    return v;
}

// The file must hold w * h * c floats, channels interleaved; all of the buffer is overwritten.
bl::Buf read_buf(const std::filesystem::path& path, std::size_t w, std::size_t h, std::size_t c) {
    bl::Buf b = bl::Buf::unset(w, h, c);
    const auto v = read_floats(path, w * h * c);
    std::copy(v.begin(), v.end(), b.data.begin());
    return b;
}

// The first value whose bits differ, or success.
::testing::AssertionResult same_bits(const bl::Buf& ours, const std::vector<float>& ref) {
    // Comes first because the loop indexes both sides by the reference's size.
    if (ours.data.size() != ref.size()) return ::testing::AssertionFailure() << ours.data.size() << " values, " << ref.size() << " expected";
    for (std::size_t i = 0; i < ref.size(); ++i) {
        // Bits instead of ==, so that 0 and -0 differ and a NaN matches a NaN of the same bits.
        if (std::bit_cast<std::uint32_t>(ours.data[i]) != std::bit_cast<std::uint32_t>(ref[i])) {
            // With 3 channels and a width of 4, value 31 is pixel 10, reported as (2, 2), channel
            // 1.
            const std::size_t px = i / ours.channels;
            return ::testing::AssertionFailure() << "pixel (" << px % ours.width << ", " << px / ours.width << ") channel "
                                                 << i % ours.channels << ": " << ours.data[i] << " against " << ref[i];
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(PanoBlendReference, BitIdenticalToNumpy) {
    zorva_test::TempDir dir;
    std::string out;
    // The script gets the directory for its files and prints one line per case; without that list
    // there is nothing to compare, hence the assertion.
    ASSERT_TRUE(merge_test::run_python("pano_blend_ref.py", zorva_test::shell_quote(dir.path()), out));
    const auto lines = merge_test::words_of(out);
    std::size_t cases = 0;
    // Counted by index because a blend case also consumes the tile lines that follow it.
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const auto& w = lines[l];
        const auto num = [&](std::size_t i) { return static_cast<std::size_t>(std::stoul(w.at(i))); };
        const auto file = [&](const std::string& suffix) { return dir / (w.at(1) + suffix + ".f32"); };
        SCOPED_TRACE(w[0] + " case " + w.at(1));
        if (w[0] == "down" || w[0] == "up" || w[0] == "fill") {
            const std::size_t width = num(2), height = num(3), c = num(4);
            bl::Buf in = read_buf(file(".in"), width, height, c);
            if (w[0] == "down") {
                // Halving rounds up: 5 x 3 becomes 3 x 2.
                EXPECT_TRUE(same_bits(bl::down(in), read_floats(file(".out"), ((width + 1) / 2) * ((height + 1) / 2) * c)));
            } else if (w[0] == "up") {
                const std::size_t tw = num(5), th = num(6);
                EXPECT_TRUE(same_bits(bl::up(in, tw, th), read_floats(file(".out"), tw * th * c)));
            } else {
                const auto mask = read_floats(file(".mask"), width * height);
                // Fills in place, so the input buffer itself is then compared. The mask has one
                // value per pixel, whatever the channel count.
                bl::push_pull(in, mask);
                EXPECT_TRUE(same_bits(in, read_floats(file(".out"), width * height * c)));
            }
            ++cases;
        } else if (w[0] == "blend") {
            const std::size_t width = num(2), height = num(3), levels = num(4), tiles = num(5);
            bl::Blender blender(width, height, levels);
            for (std::size_t t = 0; t < tiles; ++t) {
                // Steps to the next line before reading it, which leaves l on the last tile line
                // for the outer loop to move past. A list that ends early throws here.
                const auto& tw = lines.at(++l);
                const auto x = std::stoul(tw.at(1)), y = std::stoul(tw.at(2));
                const auto tile_w = std::stoul(tw.at(3)), tile_h = std::stoul(tw.at(4));
                // Tile 0 of case 7 is read from 7.0.img.f32 and 7.0.wt.f32.
                const std::string stem = w.at(1) + "." + std::to_string(t);
                blender.add(x, y, read_buf(dir / (stem + ".img.f32"), tile_w, tile_h, 3),
                            read_buf(dir / (stem + ".wt.f32"), tile_w, tile_h, 1));
            }
            EXPECT_TRUE(same_bits(std::move(blender).finish(), read_floats(file(".out"), width * height * 3)));
            ++cases;
        }
    }
    // Lines of an unknown kind are passed over, so an output without a single known case would
    // otherwise pass.
    EXPECT_GT(cases, 0u) << out;
}

}  // namespace
}  // namespace merge_pano_blend_ref
