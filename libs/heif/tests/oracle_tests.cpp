// Files made by heif-enc decode within 2 (8-bit steps) of heif-convert's output; grids built
// from separately coded tiles decode to the untiled picture.
#include "heif_test_util.h"

namespace zorva::heif::test {
namespace {

// One row of the comparison with heif-convert. Both strings go into a shell command as they are,
// so they must already be escaped for it. An empty cicp skips the colour check, as the rows below
// do.
struct EncodeCase {
    const char* name;
    const char* source;   // ImageMagick arguments that write the source PNG
    const char* options;  // heif-enc options
    bool alpha;
    std::uint8_t depth;
    std::optional<Cicp> cicp;
};

class HeifEncOracle : public ::testing::TestWithParam<EncodeCase> {};

// The same heic file goes to both decoders, so losses of the encoder cancel out and the difference
// measures decoding alone. The flags and depth are checked first because a pixel comparison at
// 8-bit scale could miss a wrong depth.
TEST_P(HeifEncOracle, MatchesHeifConvert) {
    require_tool("heif-enc");
    require_tool("heif-convert");
    require_tool("convert");
    const EncodeCase& c = GetParam();
    TempDir dir;
    const auto png = dir / "source.png", heic = dir / "image.heic", ref = dir / "ref.png", ours = dir / "ours.pam";
    ASSERT_EQ(run(std::string("convert ") + c.source + " " + q(png)).status, 0);
    const auto enc = run(std::string("heif-enc ") + c.options + " -o " + q(heic) + " " + q(png));
    ASSERT_EQ(enc.status, 0) << enc.output;
    const auto dec = run("heif-convert " + q(heic) + " " + q(ref));
    ASSERT_EQ(dec.status, 0) << dec.output;

    const Bytes file = read_file(heic);
    const auto d = decode(file, Options{});
    ASSERT_TRUE(d.has_value()) << d.error().message();
    EXPECT_EQ(d->has_alpha, c.alpha);
    EXPECT_EQ(d->bit_depth, c.depth);
    if (c.cicp) EXPECT_EQ(d->cicp, *c.cicp);
    write_pam(ours, *d);
    // Two steps leave room for different rounding in the colour conversion and chroma scaling, but
    // not for a wrong matrix or range.
    EXPECT_LE(max_difference(ours, ref), 2.0);
}

// The fixed seed gives the same plasma picture on every run, so a failure can be repeated.
constexpr const char* PLASMA = "-seed 7 -size 96x64 plasma:red-blue -depth 8";
// The 16-bit source gives the ten-bit encoding real detail below the 8-bit step.
constexpr const char* PLASMA16 = "-seed 7 -size 96x64 plasma:green-yellow -depth 16";
// The parentheses belong to ImageMagick but would be read by the shell, hence the backslashes. The
// gradient becomes the alpha channel, so alpha varies over the picture instead of being constant.
constexpr const char* WITH_ALPHA =
    "-seed 3 -size 80x48 plasma:orange-navy \\( -size 80x48 gradient:white-black \\) -alpha off -compose copy_opacity "
    "-composite -depth 8";

// The thumbnail case checks that the main picture is returned although a smaller one is in the
// file. The odd size makes halved chroma round up: 37 x 23 luma goes with 19 x 12 chroma samples.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, HeifEncOracle,
    ::testing::Values(
        EncodeCase{"yuv420", PLASMA, "-q 90", false, 8, std::nullopt},
        EncodeCase{"yuv444", PLASMA, "-q 90 -p chroma=444", false, 8, std::nullopt},
        EncodeCase{"ten_bit", PLASMA16, "-q 90 -b 10", false, 10, std::nullopt},
        EncodeCase{"alpha", WITH_ALPHA, "-q 90", true, 8, std::nullopt},
        EncodeCase{"with_thumbnail", PLASMA, "-q 90 -t 32", false, 8, std::nullopt},
        EncodeCase{"odd_size", "-seed 5 -size 37x23 plasma: -depth 8", "-q 90", false, 8, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// heif-enc (this version) does not write the colour flags it is given, so the same coded
// picture is wrapped with a `colr` `nclx` property of our choosing; heif-convert reads it too.
struct NclxCase {
    const char* name;
    std::uint16_t matrix;
    bool full_range;
};

// Each run changes the declared matrix and range while the coded samples stay the same.
class NclxOracle : public ::testing::TestWithParam<NclxCase> {};

TEST_P(NclxOracle, MatchesHeifConvert) {
    require_tool("heif-enc");
    require_tool("heif-convert");
    require_tool("convert");
    const NclxCase& c = GetParam();
    TempDir dir;
    ASSERT_EQ(run(std::string("convert ") + PLASMA + " " + q(dir / "s.png")).status, 0);
    // 4:4:4 is needed because the identity matrix is defined only without chroma subsampling; it
    // also keeps chroma scaling out of the comparison.
    ASSERT_EQ(run("heif-enc -q 90 -p chroma=444 -o " + q(dir / "s.heic") + " " + q(dir / "s.png")).status, 0);
    // Takes the coded data, the hvcC box and the size out of the encoder's file, so that the new
    // file can hold them beside a different nclx.
    const Coded1 coded = extract(read_file(dir / "s.heic"));
    TestFile f;
    f.items.push_back(TestItem{1, "hvc1", coded.data,
                               {coded.hvcc_box, ispe(coded.width, coded.height), nclx(1, 13, c.matrix, c.full_range)},
                               false, {}});
    const Bytes file = build(f);
    write_file(dir / "n.heic", file);
    // The declared matrix is mostly not the one the encoder used, so the colours may differ from
    // the source PNG. The reference is therefore heif-convert's reading of the same bytes, not the
    // source.
    const auto dec = run("heif-convert " + q(dir / "n.heic") + " " + q(dir / "ref.png"));
    ASSERT_EQ(dec.status, 0) << dec.output;
    const auto d = decode(file, Options{});
    ASSERT_TRUE(d.has_value()) << d.error().message();
    // Primaries 1 and transfer 13 are the same in every run and must come back unchanged together
    // with the two varied values.
    EXPECT_EQ(d->cicp, (Cicp{1, 13, c.matrix, c.full_range}));
    write_pam(dir / "ours.pam", *d);
    EXPECT_LE(max_difference(dir / "ours.pam", dir / "ref.png"), 2.0);
}

// The names follow the matrix numbers. Matrix 1 runs in both ranges, which isolates the effect of
// the range flag; the others run in one.
INSTANTIATE_TEST_SUITE_P(Matrices, NclxOracle,
                         ::testing::Values(NclxCase{"bt709_limited", 1, false}, NclxCase{"bt709_full", 1, true},
                                           NclxCase{"bt601_limited", 6, false}, NclxCase{"bt2020_full", 9, true},
                                           NclxCase{"smpte240_full", 7, true}, NclxCase{"fcc_limited", 4, false},
                                           NclxCase{"identity_full", 0, true}, NclxCase{"ycgco_full", 8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The encoder fits 256 x 192 into a side of 64, which gives 64 x 48. A request for 48 is met by
// both sides, and one for 65 by neither.
TEST(HeifThumbnail, SmallestThumbnailAtLeastTheAskedSide) {
    require_tool("heif-enc");
    require_tool("convert");
    TempDir dir;
    ASSERT_EQ(run("convert -seed 1 -size 256x192 plasma: " + q(dir / "s.png")).status, 0);
    ASSERT_EQ(run("heif-enc -q 80 -t 64 -o " + q(dir / "t.heic") + " " + q(dir / "s.png")).status, 0);
    const Bytes file = read_file(dir / "t.heic");
    const auto small = decode_thumbnail(file, 48, Options{});
    ASSERT_TRUE(small.has_value()) << small.error().message();
    // The result has two layers: the outer one tells whether the file could be read, the inner one
    // whether a fitting thumbnail exists.
    ASSERT_TRUE(small->has_value());
    EXPECT_EQ((*small)->width, 64u);
    EXPECT_EQ((*small)->height, 48u);
    EXPECT_FALSE((*small)->has_alpha);
    // No thumbnail large enough is a normal answer, not an error, so the caller can turn to the
    // full picture.
    const auto none = decode_thumbnail(file, 65, Options{});
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
}

// ---- grids

// Cuts `source` (cols x rows tiles of tw x th) and codes each tile separately.
std::vector<Coded1> code_tiles(TempDir& dir, const std::string& source, int cols, int rows, int tw, int th,
                               const std::string& options) {
    // The tile files stay in dir afterwards, and the 4:2:0 test reads them back by name, so the
    // naming pattern is shared with it.
    std::vector<Coded1> out;
    // A crop size without an offset cuts the whole picture row by row from the top left, numbered
    // from 0, which is the order a grid expects. The repage drops the offset that each piece would
    // otherwise keep.
    const auto cut = run("convert " + q(dir / source) + " -crop " + std::to_string(tw) + "x" + std::to_string(th) +
                         " +repage " + q(dir / "tile_%d.png"));
    // EXPECT is used because the ASSERT macros return without a value and can't stand in a
    // function that returns a vector.
    EXPECT_EQ(cut.status, 0) << cut.output;
    for (int k = 0; k < cols * rows; ++k) {
        const auto png = dir / ("tile_" + std::to_string(k) + ".png");
        const auto heic = dir / ("tile_" + std::to_string(k) + ".heic");
        const auto enc = run("heif-enc " + options + " -o " + q(heic) + " " + q(png));
        EXPECT_EQ(enc.status, 0) << enc.output;
        out.push_back(extract(read_file(heic)));
    }
    return out;
}

// The counterpart of a grid the encoder would write: tiles get ids from 2 in vector order, each
// with its own hvcC and coded size, and w and h may be smaller than the area the tiles cover.
Bytes grid_file(const std::vector<Coded1>& tiles, std::uint32_t rows, std::uint32_t cols, std::uint32_t w,
                std::uint32_t h) {
    TestFile f;
    f.primary = 1;
    TestItem grid{1, "grid", grid_data(rows, cols, w, h), {ispe(w, h)}, true, {}};
    f.items.push_back(grid);
    TestRef dimg{"dimg", 1, {}};
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        const auto id = static_cast<std::uint32_t>(k + 2);
        f.items.push_back(TestItem{id, "hvc1", tiles[k].data, {tiles[k].hvcc_box, ispe(tiles[k].width, tiles[k].height)},
                                   false, {}});
        dimg.to.push_back(id);
    }
    f.refs.push_back(dimg);
    return build(f);
}

TEST(HeifGridFixture, TilesGiveTheUntiledSource) {
    require_tool("heif-enc");
    require_tool("convert");
    TempDir dir;
    // 2 x 2 tiles of 64 x 64 cover 128 x 128; the grid shows 120 x 100 of it. The tiles are
    // coded losslessly in 4:4:4 YCbCr, so only the rounding of the matrix remains.
    ASSERT_EQ(run("convert -seed 11 -size 128x128 plasma: -depth 8 " + q(dir / "full.png")).status, 0);
    // The grid cuts off its surplus at the right and bottom, here 8 columns and 28 rows, so the
    // expected picture is the top left part of the source.
    ASSERT_EQ(run("convert " + q(dir / "full.png") + " -crop 120x100+0+0 +repage " + q(dir / "shown.png")).status, 0);
    const auto tiles = code_tiles(dir, "full.png", 2, 2, 64, 64, "-L -p chroma=444");
    ASSERT_EQ(tiles.size(), 4u);
    const Bytes file = grid_file(tiles, 2, 2, 120, 100);
    const auto d = decode(file, Options{});
    ASSERT_TRUE(d.has_value()) << d.error().message();
    EXPECT_EQ(d->width, 120u);
    EXPECT_EQ(d->height, 100u);
    write_pam(dir / "grid.pam", *d);
    // This compares with the source itself, not another decoder, so tiles put in the wrong order
    // or place would show.
    EXPECT_LE(max_difference(dir / "grid.pam", dir / "shown.png"), 2.0);
}

// The tiles are lossy, so the source can't serve as the reference. Each area must equal its tile
// decoded alone, sample for sample, which fails if scaling the chroma draws on a neighbour across
// a seam.
TEST(HeifGridFixture, Yuv420TilesEqualEachTileDecodedAlone) {
    require_tool("heif-enc");
    require_tool("convert");
    TempDir dir;
    ASSERT_EQ(run("convert -seed 12 -size 128x128 plasma: -depth 8 " + q(dir / "full.png")).status, 0);
    const auto tiles = code_tiles(dir, "full.png", 2, 2, 64, 64, "-q 85");
    ASSERT_EQ(tiles.size(), 4u);
    const auto d = decode(grid_file(tiles, 2, 2, 128, 128), Options{});
    ASSERT_TRUE(d.has_value()) << d.error().message();
    ASSERT_EQ(d->width, 128u);
    for (int k = 0; k < 4; ++k) {
        const auto alone = decode(read_file(dir / ("tile_" + std::to_string(k) + ".heic")), Options{});
        ASSERT_TRUE(alone.has_value());
        // Column and row from the index: tile 3 starts at 64, 64.
        const std::size_t ox = (k % 2) * 64, oy = (k / 2) * 64;
        for (std::size_t y = 0; y < 64; ++y) {
            for (std::size_t x = 0; x < 64 * 3; ++x) {
                // x counts samples, three to a pixel, so a tile row has 192 of them. The first
                // sample of tile 3 is at (64 x 128 + 64) x 3 = 24,768 in the grid and at 0 in the
                // tile; x / 3 turns it back into a pixel column for the message.
                ASSERT_EQ(d->pixels[((oy + y) * 128 + ox) * 3 + x], alone->pixels[y * 64 * 3 + x])
                    << "tile " << k << " at " << x / 3 << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace zorva::heif::test

namespace zorva::heif::test {
namespace {

// An alpha auxiliary image is its luma, scaled to 16 bits; one of another size fails.
TEST(HeifAlphaFixture, SizeMustMatchThePicture) {
    require_tool("heif-enc");
    require_tool("convert");
    TempDir dir;
    const auto code = [&](const std::string& name, const std::string& args) {
        // The PNG24 prefix forces plain RGB without alpha; otherwise a flat white picture could be
        // written as grey or palette.
        EXPECT_EQ(run("convert " + args + " -depth 8 PNG24:" + (dir / (name + ".png")).string()).status, 0);
        EXPECT_EQ(run("heif-enc -q 90 -o " + q(dir / (name + ".heic")) + " " + q(dir / (name + ".png"))).status, 0);
        return extract(read_file(dir / (name + ".heic")));
    };
    const Coded1 colour = code("colour", "-size 128x96 xc:orange");
    const Coded1 white = code("white", "-size 128x96 xc:white");
    const Coded1 small = code("small", "-size 96x64 xc:white");
    // The colour picture stays the same and only the alpha item changes, so the two results below
    // differ by the alpha's size alone.
    const auto file = [&](const Coded1& alpha) {
        TestFile f;
        f.items.push_back(TestItem{1, "hvc1", colour.data, {colour.hvcc_box, ispe(colour.width, colour.height)}, false, {}});
        f.items.push_back(TestItem{2, "hvc1", alpha.data,
                                   {alpha.hvcc_box, ispe(alpha.width, alpha.height), auxc(ALPHA_URN)}, false, {}});
        // The reference runs from the alpha item to the picture it belongs to; together with the
        // auxC type this is what makes item 2 an alpha plane.
        f.refs.push_back(TestRef{"auxl", 2, {1}});
        return build(f);
    };
    const auto d = decode(file(white), Options{});
    ASSERT_TRUE(d) << d.error().message();
    ASSERT_TRUE(d->has_alpha);
    // Alpha adds a fourth sample to every pixel, so index 3 below is the alpha of the first one.
    ASSERT_EQ(d->pixels.size(), std::size_t{128} * 96 * 4);
    // One 8-bit step is 65535 / 255 = 257, so the bound is 65,021, or 253 in 8 bits. White left at
    // the limited-range level 235 would be 60,395 and fail.
    EXPECT_GE(d->pixels[3], 65535 - 2 * 257);  // white luma, limited range read as full
    // The alpha is 96 x 64 against a picture of 128 x 96. It is refused with its own reason,
    // neither scaled to fit nor dropped.
    const auto e = decode(file(small), Options{});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), Error::unsupported(ALPHA_SIZE_REASON));
}

}  // namespace
}  // namespace zorva::heif::test
