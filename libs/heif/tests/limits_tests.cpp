// Files built by the test box writer: every limit refuses before any picture is decoded
// (the slice data here is not decodable, so reaching the decoder shows as another error),
// and the fixed refusals of unsupported structures.
#include <algorithm>

#include "heif_test_util.h"

namespace zorva::heif::test {
namespace {

// One length-prefixed NAL unit that no decoder can make a picture of.
const Bytes JUNK = [] {
    // The prefix 60 plus 60 filler bytes makes exactly 64, so the length field agrees with the
    // data and a refusal can't come from a bad NAL length.
    Bytes b{0, 0, 0, 60};
    b.resize(64, 0x5a);
    return b;
}();

// Only width and height are set; the other SpsFields members keep their defaults, so the chroma
// value a test passes to hvcc is not repeated in this parameter set.
Bytes sps(std::uint32_t w, std::uint32_t h) {
    SpsFields f;
    f.width = w;
    f.height = h;
    return sps_nal(f);
}

// By default the parameter set and ispe state the same size. A caller that passes its own nals can
// make the two disagree, which shows which of them a check reads. The false before the last member
// puts the item data in mdat rather than idat.
TestItem hevc_item(std::uint32_t id, std::uint32_t w, std::uint32_t h, std::uint8_t chroma = 1,
                   std::vector<Bytes> nals = {}) {
    // An empty list means "use the default", so an hvcC with no parameter sets can't be made
    // through this function; the test that needs one builds its TestItem directly.
    if (nals.empty()) nals.push_back(sps(w, h));
    return TestItem{id, "hvc1", JUNK, {hvcc(chroma, 8, nals), ispe(w, h)}, false, {}};
}

// A grid item 1 over `count` tiles with ids 2...
TestFile grid_of(std::uint32_t rows, std::uint32_t cols, std::uint32_t w, std::uint32_t h,
                 const std::vector<TestItem>& tiles) {
    // The number of tiles is not compared with rows x cols here, so callers must pass a matching
    // list. The dimg reference keeps the order of the vector, and that order gives each tile its
    // place in the grid.
    TestFile f;
    f.items.push_back(TestItem{1, "grid", grid_data(rows, cols, w, h), {ispe(w, h)}, true, {}});
    TestRef dimg{"dimg", 1, {}};
    for (const auto& t : tiles) {
        f.items.push_back(t);
        dimg.to.push_back(t.id);
    }
    f.refs.push_back(dimg);
    return f;
}

// Ids start at 2 because grid_of gives the grid itself id 1.
std::vector<TestItem> tiles(std::size_t n, std::uint32_t w, std::uint32_t h, std::uint8_t chroma = 1) {
    std::vector<TestItem> out;
    for (std::size_t k = 0; k < n; ++k) out.push_back(hevc_item(static_cast<std::uint32_t>(k + 2), w, h, chroma));
    return out;
}

// Empty means the file decoded, so a comparison with an expected Error also fails when nothing was
// refused. The default limit, 2^30 = 1,073,741,824 pixels, is far above the small pictures here
// and keeps size checks out of the structure tests.
std::optional<Error> decode_error(const TestFile& f, std::uint64_t limit = std::uint64_t{1} << 30) {
    const auto d = decode(build(f), Options{limit, true});
    if (d) return std::nullopt;
    return d.error();
}

// Each file breaks one rule and keeps the rest valid, so the exact message tells which check
// fired. JUNK would give a different error if any of these files got as far as the decoder.
TEST(HeifLimits, RefusedBeforeDecoding) {
    TestFile single;
    // 1200 x 900 = 1,080,000 pixels, just above the limit of 1,000,000 used for this case.
    single.items.push_back(hevc_item(1, 1200, 900));
    TestFile no_parameter_sets;
    no_parameter_sets.items.push_back(TestItem{1, "hvc1", JUNK, {hvcc(1, 8, {}), ispe(64, 64)}, false, {}});
    // The tile's ispe and the grid's output are both 64 x 64, so the zero can be found only by
    // reading the tile's parameter set.
    TestFile zero_sps = grid_of(1, 1, 64, 64, {hevc_item(2, 64, 64, 1, {sps(0, 64)})});
    TestFile zero_ispe;
    // The reverse of the case before: the parameter set is sound and only ispe has a zero side.
    zero_ispe.items.push_back(TestItem{1, "hvc1", JUNK, {hvcc(1, 8, {sps(64, 64)}), ispe(0, 64)}, false, {}});
    TestFile unreadable;
    // Two bytes of NAL header that mark a sequence parameter set, then a single byte of payload:
    // the kind is recognised but the fields run out.
    unreadable.items.push_back(hevc_item(1, 64, 64, 1, {Bytes{0x42, 0x01, 0x01}}));
    // The output is 500 x 500 = 250,000 pixels and passes. The tile is 2000 x 1000 = 2,000,000,
    // which is not more than twice the limit, so the check on a single image has to refuse it, not
    // the check on the sum.
    TestFile big_tile = grid_of(1, 1, 500, 500, {hevc_item(2, 2000, 1000)});
    TestFile rotated_big;  // 1000 x 1000 shown, but the item's own size counts too
    // clap takes width and height as fractions, here 1000/1 and 500/1. That area alone would pass
    // the limit; the 2000 x 1000 of ispe is what the expected message counts.
    rotated_big.items.push_back(TestItem{1, "hvc1", JUNK, {hvcc(1, 8, {sps(64, 64)}), ispe(2000, 1000),
                                                            clap(1000, 1, 500, 1, 0, 1, 0, 1)}, false, {}});

    struct Case {
        const char* name;
        TestFile file;
        std::uint64_t limit;
        Error expected;
    };
    // The nine-tile case has an output of 1000 x 1000, exactly at the limit and so allowed. Its
    // tiles hold 9 x 262,144 = 2,359,296 pixels, above 2 x 1,000,000, while each one is small
    // enough alone. The message quotes the plain limit, not the doubled one.
    const Case cases[] = {
        {"ispe over the limit", single, 1000000,
         Error::too_large("image would be 1080000 pixels, above the 1000000 pixel limit")},
        {"nine tiles of 512 x 512 add up to more than twice the limit",
         grid_of(3, 3, 1000, 1000, tiles(9, 512, 512)), 1000000,
         Error::too_large("the coded pictures hold 2359296 pixels, over the 1000000-pixel limit")},
        {"one tile's parameter set over the limit", big_tile, 1000000,
         Error::too_large("image would be 2000000 pixels, above the 1000000 pixel limit")},
        {"coded size before the clean aperture", rotated_big, 1000000,
         Error::too_large("image would be 2000000 pixels, above the 1000000 pixel limit")},
        {"zero parameter-set side", zero_sps, std::uint64_t{1} << 30,
         Error::malformed("malformed file: image has a zero dimension")},
        {"zero ispe side", zero_ispe, std::uint64_t{1} << 30, Error::malformed("malformed file: image has a zero dimension")},
        {"unreadable parameter set", unreadable, std::uint64_t{1} << 30,
         Error::malformed("unreadable sequence parameter set")},
        {"no parameter sets", no_parameter_sets, std::uint64_t{1} << 30, Error::malformed("hvcC carries no parameter sets")},
    };
    // Whole Error values are compared, so a change of wording in the library fails here as well as
    // a change of kind.
    for (const auto& c : cases) EXPECT_EQ(decode_error(c.file, c.limit), c.expected) << c.name;
}

TEST(HeifLimits, FourTilesWithinTwiceTheLimitReachTheDecoder) {
    // 4 x 262,144 = 1,048,576 coded pixels under an 800 x 600 output: within 2 x 1,000,000.
    const auto e = decode_error(grid_of(2, 2, 800, 600, tiles(4, 512, 512)), 1000000);
    // Some error is certain to be expected, since JUNK can't be decoded; the next two checks tell
    // a decoder failure from a refusal. The size messages all speak of pixels, so that word must
    // be absent.
    ASSERT_TRUE(e);
    EXPECT_EQ(e->reason(), Error::Kind::Malformed) << e->message();
    EXPECT_EQ(e->message().find("pixel"), std::string::npos) << e->message();
}

// The three grids differ only in the chroma value in hvcC: 2 is 4:2:2, 3 is 4:4:4 and 1 is 4:2:0.
// Their data fails in the same way, but for 2 and 3 the failure is reported as the chroma reason,
// while for 1 it stays Malformed.
TEST(HeifLimits, FailedTilesOf422And444GiveTheChromaReason) {
    const auto e422 = decode_error(grid_of(1, 1, 64, 64, tiles(1, 64, 64, 2)));
    ASSERT_TRUE(e422);
    EXPECT_EQ(*e422, Error::unsupported(CHROMA_REASON));
    const auto e444 = decode_error(grid_of(1, 1, 64, 64, tiles(1, 64, 64, 3)));
    ASSERT_TRUE(e444);
    EXPECT_EQ(*e444, Error::unsupported(CHROMA_REASON));
    const auto e420 = decode_error(grid_of(1, 1, 64, 64, tiles(1, 64, 64, 1)));
    ASSERT_TRUE(e420);
    EXPECT_EQ(e420->reason(), Error::Kind::Malformed);
    // A size failure is never replaced.
    const auto big = decode_error(grid_of(1, 1, 64, 64, {hevc_item(2, 2000, 1000, 2)}), 1000000);
    ASSERT_TRUE(big);
    // This tile is 4:2:2 and also 2,000,000 pixels against a limit of 1,000,000, so both reasons
    // could apply and the size must win.
    EXPECT_EQ(big->reason(), Error::Kind::TooLarge);
}

TEST(HeifStructure, FixedRefusals) {
    TestFile sequence;
    sequence.items.push_back(hevc_item(1, 64, 64));
    sequence.with_meta = false;
    TestFile overlay;
    overlay.items.push_back(TestItem{1, "iovl", Bytes(12, 0), {ispe(64, 64)}, true, {}});
    TestFile identity;
    // The source, item 2, is a complete hvc1 item properly linked by dimg, so the refusal is due
    // to the derivation and not to a broken reference.
    identity.items.push_back(TestItem{1, "iden", Bytes{}, {ispe(64, 64)}, true, {}});
    identity.items.push_back(hevc_item(2, 64, 64));
    identity.refs.push_back(TestRef{"dimg", 1, {2}});
    TestFile tile_without_hvcc = grid_of(1, 1, 64, 64, {TestItem{2, "hvc1", JUNK, {ispe(64, 64)}, false, {}}});
    TestFile no_tiles;
    // grid_of is not used because it always writes a dimg reference; here there is none at all.
    no_tiles.items.push_back(TestItem{1, "grid", grid_data(1, 1, 64, 64), {ispe(64, 64)}, true, {}});

    struct Case {
        const char* name;
        TestFile file;
        Error expected;
    };
    const Case cases[] = {
        {"image sequence", sequence, Error::unsupported(SEQUENCE_REASON)},
        {"overlay", overlay, Error::unsupported(NOT_HEVC_REASON)},
        {"identity derivation", identity, Error::unsupported(NOT_HEVC_REASON)},
        {"grid tile without hvcC", tile_without_hvcc, Error::unsupported(NOT_HEVC_REASON)},
        {"grid without tiles", no_tiles, Error::malformed("grid lists no tiles")},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_error(c.file), c.expected) << c.name;

    EXPECT_EQ(probe(build(sequence)).error(), Error::unsupported(SEQUENCE_REASON));
    // probe accepts a grid that decode refuses: it reports sizes without needing the tiles.
    const auto empty_grid = probe(build(no_tiles));
    ASSERT_TRUE(empty_grid) << empty_grid.error().message();
    EXPECT_EQ(*empty_grid, (ProbeSizes{64, 64, 64, 64}));
}

// The aperture cuts 640 x 480 to 600 x 400 and the quarter turn then swaps the sides, giving 400 x
// 600. The last two numbers stay at the size before both steps.
TEST(HeifStructure, ProbeReportsTheShownSize) {
    TestFile f;
    f.items.push_back(TestItem{1, "hvc1", JUNK, {hvcc(1, 8, {sps(640, 480)}), ispe(640, 480),
                                                  clap(600, 1, 400, 1, 0, 1, 0, 1), irot(1)}, false, {}});
    EXPECT_EQ(probe(build(f)), (ProbeSizes{400, 600, 640, 480}));
    // Item data past the end of the file fails the probe.
    Bytes cut = build(f);
    // Ten bytes off the end fall inside the 64 bytes of item 1, so probe has to check where item
    // data lies even though it decodes none of it.
    cut.resize(cut.size() - 10);
    const auto p = probe(cut);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message(), "truncated file: ran out of bytes reading item 1 data");
}

// The writer the other cases build their files with: a field wider than 8 bytes (the handler's
// reserved words) holds the number in its last bytes and zeros before them.
TEST(HeifStructure, TheFileWriterFillsWideFields) {
    // The width exceeds a 64-bit value, and C++ leaves a shift by 64 bits or more undefined, so
    // the leading bytes need their own handling.
    Bytes wide;
    be(wide, 0x0102, 12);
    Bytes expected(10, 0);
    expected.push_back(1);
    expected.push_back(2);
    EXPECT_EQ(wide, expected);

    TestFile f;
    f.items.push_back(hevc_item(1, 64, 64));
    const Bytes file = build(f);
    const Bytes type{'h', 'd', 'l', 'r'};
    const auto at = std::search(file.begin(), file.end(), type.begin(), type.end());
    ASSERT_NE(at, file.end());
    // Size 33: version and flags, pre_defined, "pict", three reserved words, an empty name.
    Bytes hdlr{0, 0, 0, 33, 'h', 'd', 'l', 'r', 0, 0, 0, 0, 0, 0, 0, 0, 'p', 'i', 'c', 't'};
    // 12 reserved bytes and the NUL of the empty name: 20 + 13 = 33, the size stated in the first
    // four bytes.
    hdlr.resize(hdlr.size() + 13, 0);
    // The size field sits four bytes before the type, so this must hold before at - 4 is formed.
    ASSERT_GE(at - file.begin(), 4);
    EXPECT_EQ(Bytes(at - 4, std::min(at - 4 + 33, file.end())), hdlr);
}

TEST(HeifStructure, DamagedBoxes) {
    TestFile f;
    f.items.push_back(hevc_item(1, 64, 64));
    const Bytes good = build(f);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::string text;
    };
    // Gives the offset of the box's size field, four bytes before its type. The search starts at 4
    // so that i - 4 can't wrap. A type that isn't found gives 0, the start of the file, so cases
    // must name boxes the writer produces.
    const auto at = [](const Bytes& b, const char* type) {
        const std::string t(type);
        for (std::size_t i = 4; i + 4 <= b.size(); ++i)
            if (std::equal(t.begin(), t.end(), b.begin() + static_cast<std::ptrdiff_t>(i))) return i - 4;
        return std::size_t{0};
    };
    // Offsets count from the size field. In pitm, byte 3 is the low size byte, and 4 is less than
    // the 8-byte header; byte 13 is the low byte of the item id, after 8 of header and 4 of
    // version and flags. In iinf, 0x70 in byte 2 adds 0x7000 = 28,672 to the size. In ipma, the
    // changed byte makes a property index 127, where the file's one item carries two properties. A
    // change to the writer's layout moves these offsets.
    const Case cases[] = {
        {"box smaller than its header", [&](Bytes& b) { b[at(b, "pitm") + 3] = 4; },
         "box `pitm` declares an implausible size of 4 bytes"},
        {"box past its parent", [&](Bytes& b) { b[at(b, "iinf") + 2] = 0x70; }, "truncated file: ran out of bytes reading box `iinf`"},
        {"primary item absent", [&](Bytes& b) { b[at(b, "pitm") + 13] = 9; }, "item 9 is referenced but not present"},
        {"property index beyond ipco",
         [&](Bytes& b) { b[at(b, "ipma") + 20] = 0x7f; },
         "malformed file: item 1 names property 127 that `ipco` does not hold"},
    };
    for (const auto& c : cases) {
        // Every case damages a fresh copy, so one case's change can't reach the next.
        Bytes b = good;
        c.damage(b);
        const auto d = decode(b, Options{});
        ASSERT_FALSE(d) << c.name;
        EXPECT_EQ(d.error().message(), c.text) << c.name;
    }
}

// ---- metadata and colour

Bytes tiff_header() { return Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0}; }

// The parameters are the iloc version and whether the metadata items live in idat instead of mdat.
class HeifIlocVersions : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(HeifIlocVersions, MetadataOfThePrimaryItem) {
    const auto [version, idat] = GetParam();
    TestFile f;
    f.iloc_version = version;
    f.items.push_back(hevc_item(1, 64, 64));
    // The first four bytes are an offset counted from the end of that field: 6 skips "Exif" and
    // two NULs and lands on the TIFF header.
    Bytes exif{0, 0, 0, 6, 'E', 'x', 'i', 'f', 0, 0};
    const Bytes tiff = tiff_header();
    exif.insert(exif.end(), tiff.begin(), tiff.end());
    f.items.push_back(TestItem{2, "Exif", exif, {}, idat, {}});
    Bytes xmp;
    text(xmp, "<x:xmpmeta/>", false);
    // Trailing NULs are padding, and the expected text below is without them.
    xmp.insert(xmp.end(), {0, 0, 0});
    f.items.push_back(TestItem{3, "mime", xmp, {}, idat, "application/rdf+xml"});
    f.refs.push_back(TestRef{"cdsc", 2, {1}});
    f.refs.push_back(TestRef{"cdsc", 3, {1}});
    const Bytes file = build(f);
    const auto c = Container::open(file);
    ASSERT_TRUE(c) << c.error().message();
    const auto m = metadata(*c);
    EXPECT_EQ(m.exif, tiff);
    EXPECT_EQ(m.xmp, "<x:xmpmeta/>");
}

// Version 0 with idat is not listed because iloc has a construction method field only from version
// 1 on.
INSTANTIATE_TEST_SUITE_P(Layouts, HeifIlocVersions,
                         ::testing::Values(std::tuple{0, false}, std::tuple{1, false}, std::tuple{1, true},
                                           std::tuple{2, false}, std::tuple{2, true}),
                         [](const auto& info) {
                             return "iloc_v" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_in_idat" : "_in_mdat");
                         });

TEST(HeifMetadata, UnreadableBlocksAreLeftOut) {
    TestFile f;
    f.items.push_back(hevc_item(1, 64, 64));
    // Offset 0 points straight at the bytes XX, which are neither of the TIFF byte orders II and
    // MM.
    f.items.push_back(TestItem{2, "Exif", Bytes{0, 0, 0, 0, 'X', 'X', 0, 42}, {}, true, {}});
    // The byte 0xff can't occur in valid UTF-8.
    f.items.push_back(TestItem{3, "mime", Bytes{'<', 0xff, '>'}, {}, true, "application/xmp+xml"});
    f.items.push_back(TestItem{4, "mime", Bytes{0, 0}, {}, true, "text/plain"});
    f.refs.push_back(TestRef{"cdsc", 2, {1}});
    f.refs.push_back(TestRef{"cdsc", 3, {1}});
    const Bytes file = build(f);
    const auto c = Container::open(file);
    ASSERT_TRUE(c);
    const auto m = metadata(*c);
    // metadata has no error to return here: a bad block just leaves its field empty, and the
    // picture stays usable.
    EXPECT_FALSE(m.exif);
    EXPECT_FALSE(m.xmp);
    // An all-NUL packet is an empty text.
    TestFile g;
    g.items.push_back(hevc_item(1, 64, 64));
    g.items.push_back(TestItem{2, "mime", Bytes{0, 0}, {}, true, "application/rdf+xml"});
    g.refs.push_back(TestRef{"cdsc", 2, {1}});
    const Bytes gf = build(g);
    // An empty string is not the same as no value: the packet was found and held nothing.
    EXPECT_EQ(metadata(*Container::open(gf)).xmp, "");
}

// The order tested is the item's own nclx, then the coding item's nclx, then the VUI of its
// parameter set, then 2, 2, 2 (unspecified) with limited range.
TEST(HeifColour, Precedence) {
    SpsFields vui_fields;
    vui_fields.vui_full_range = true;
    vui_fields.description = std::array<std::uint8_t, 3>{9, 16, 9};
    const Bytes with_vui = sps_nal(vui_fields);
    const std::span<const std::uint8_t> units[] = {with_vui};
    ItemProperties coding;
    coding.hvcc = HvcConfig{};
    coding.hvcc->nal_units.assign(std::begin(units), std::end(units));
    ItemProperties item;
    EXPECT_EQ(colour(item, coding), (Cicp{9, 16, 9, true}));
    ItemProperties coding_nclx = coding;
    // The VUI is still present and says full range, yet the result is limited: the chosen source
    // supplies all four values and nothing is merged.
    coding_nclx.nclx = Nclx{12, 13, 1, false};
    EXPECT_EQ(colour(item, coding_nclx), (Cicp{12, 13, 1, false}));
    item.nclx = Nclx{1, 13, 6, true};
    EXPECT_EQ(colour(item, coding_nclx), (Cicp{1, 13, 6, true}));
    EXPECT_EQ(colour(ItemProperties{}, ItemProperties{}), (Cicp{2, 2, 2, false}));
    ItemProperties unreadable;
    // An hvcC without NAL units has no VUI to read, which falls back to the defaults rather than
    // failing.
    unreadable.hvcc = HvcConfig{};
    EXPECT_EQ(colour(ItemProperties{}, unreadable), (Cicp{2, 2, 2, false}));
}

}  // namespace
}  // namespace zorva::heif::test
