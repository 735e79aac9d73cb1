// OpcodeList bytes: reading and writing back every opcode, the limits that turn a parameter
// block into Other, truncated lists, and the radius, crop and selection helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "opcode_test_bytes.h"
#include "zorva/raw/opcode.h"
#include "zorva/raw/warp.h"

namespace zorva::raw::opcodes {
namespace {

using test::Be;
using test::framed;
using test::list_of;

// The tests check opcode lists as bytes against opcodes as models, in both directions, and then
// the geometry helpers. Parameter blocks are put together with Be, given their header by framed
// and their count by list_of, read by parse_list and written again by write_list. One table holds
// blocks that must read as their own variant, another holds blocks that must fall back to Other
// without losing a byte. The later tests cover max_radius, the choice made by applied_ops, and
// cropped, which is finally held against a real warp of an image.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// One WarpRectilinear2 set is 19 doubles, 152 bytes: 15 radial coefficients, two tangential ones,
// then the minimum and maximum radius. The defaults pass every check, so a caller can break one
// value at a time.
std::vector<std::uint8_t> wr2_set(double min_r = 0.0, double max_r = 1.0, double kr0 = 1.0, double kr1 = 0.0) {
    Be b;
    b.f64(kr0).f64(kr1);
    for (int i = 2; i < 15; ++i) b.f64(0.0);
    return b.f64s({0.001, -0.002, min_r, max_r}).b;
}

// The model side of wr2_set: equal arguments must give the same 19 numbers, with indices 2 to 14
// at zero. Change the two together, or the WarpRectilinear2 case no longer matches its bytes.
std::array<double, 19> wr2_coefficients(double min_r = 0.0, double max_r = 1.0, double kr0 = 1.0, double kr1 = 0.0) {
    std::array<double, 19> s{};
    s[0] = kr0;
    s[1] = kr1;
    s[15] = 0.001;
    s[16] = -0.002;
    s[17] = min_r;
    s[18] = max_r;
    return s;
}

// The params are the bare block; the id, version, flags and length in front of it are added by
// framed.
struct KnownCase {
    std::string name;
    std::uint32_t id;
    std::vector<std::uint8_t> params;
    Opcode expected;
};

// Hand-made parameter blocks of every known opcode with the model they must read as.
std::vector<KnownCase> known_cases() {
    // Neighbouring fields differ, so a reader that swaps two of them fails the comparison. The
    // model here and the bytes from with_area must list the same eight numbers.
    const OpcodeArea area{1, 2, 30, 40, 0, 3, 2, 4};
    const auto with_area = [] { return Be{}.area(1, 2, 30, 40, 0, 3, 2, 4); };
    std::vector<KnownCase> c;
    c.push_back({"WarpRectilinear", 1,
                 Be{}.u32(2).f64s({1, -0.01, 0.002, 0, 1e-4, -2e-4, 1.001, 0.02, 0, 0, 0, 0, 0.45, 0.55}).b,
                 Opcode{WarpRectilinear{{{1, -0.01, 0.002, 0, 1e-4, -2e-4}, {1.001, 0.02, 0, 0, 0, 0}}, 0.45, 0.55}}});
    c.push_back({"WarpFisheye", 2, Be{}.u32(1).f64s({1, 0.1, 0.01, 0.001, 0.5, 0.5}).b,
                 Opcode{WarpFisheye{{{1, 0.1, 0.01, 0.001}}, 0.5, 0.5}}});
    c.push_back({"FixVignetteRadial", 3, Be{}.f64s({0.5, -0.25, 0.125, 0, 0.01, 0.4, 0.6}).b,
                 Opcode{FixVignetteRadial{{0.5, -0.25, 0.125, 0, 0.01}, 0.4, 0.6}}});
    c.push_back({"FixBadPixelsConstant", 4, Be{}.u32s({0, 1}).b, Opcode{FixBadPixelsConstant{0, 1}}});
    // Both counts come before the first point: 2 is the phase, then 2 points and 1 rectangle, then
    // two pairs and one group of four.
    c.push_back({"FixBadPixelsList", 5, Be{}.u32s({2, 2, 1, 10, 20, 11, 21, 5, 6, 7, 8}).b,
                 Opcode{FixBadPixelsList{2, {{10, 20}, {11, 21}}, {{5, 6, 7, 8}}}}});
    c.push_back({"TrimBounds", 6, Be{}.u32s({1, 2, 3, 4}).b, Opcode{TrimBounds{1, 2, 3, 4}}});
    c.push_back({"MapTable", 7, with_area().u32(3).u16(0).u16(1000).u16(65535).b,
                 Opcode{MapTable{area, {0, 1000, 65535}}}});
    // The block stores the degree, not the number of coefficients, so a 2 is followed by three
    // doubles.
    c.push_back({"MapPolynomial", 8, with_area().u32(2).f64s({0.01, 0.9, 0.05}).b,
                 Opcode{MapPolynomial{area, {0.01, 0.9, 0.05}}}});
    // The number of gains is not stored but follows from the counts: 2 x 1 points times 2 map
    // planes makes 4.
    c.push_back({"GainMap", 9,
                 with_area().u32s({2, 1}).f64s({1.0, 0.0, 0.0, 0.5}).u32(2).f32(1.f).f32(1.5f).f32(2.f).f32(2.5f).b,
                 Opcode{GainMap{area, 2, 1, 1.0, 0.0, 0.0, 0.5, 2, {1.f, 1.5f, 2.f, 2.5f}}}});
    c.push_back({"DeltaPerRow", 10, with_area().u32(2).f32(0.25f).f32(-0.5f).b, Opcode{DeltaPerRow{area, {0.25f, -0.5f}}}});
    c.push_back({"DeltaPerColumn", 11, with_area().u32(1).f32(3.f).b, Opcode{DeltaPerColumn{area, {3.f}}}});
    // A count of 0 is valid here and gives an empty list of values, whereas MapTable refuses an
    // empty table.
    c.push_back({"ScalePerRow", 12, with_area().u32(0).b, Opcode{ScalePerRow{area, {}}}});
    c.push_back({"ScalePerColumn", 13, with_area().u32(2).f32(1.f).f32(2.f).b, Opcode{ScalePerColumn{area, {1.f, 2.f}}}});
    // The closing 1 is the reciprocal field. The optional field is not in the block: it comes from
    // the opcode's flags, which are 0 here.
    c.push_back({"WarpRectilinear2", 14, Be{}.u32(1).bytes(wr2_set(0.1, 0.9)).f64s({0.5, 0.25}).u32(1).b,
                 Opcode{WarpRectilinear2{{wr2_coefficients(0.1, 0.9)}, 0.5, 0.25, true, false}}});
    return c;
}

TEST(OpcodeFormat, EveryKnownOpcodeReadsAsItsModelAndWritesBackByteForByte) {
    for (const KnownCase& k : known_cases()) {
        SCOPED_TRACE(k.name);
        // write_list chooses the version by id, 1.6 for id 14 and 1.3 for the others, so the input
        // must carry the same version to come back byte for byte.
        const auto bytes = list_of({framed(k.id, k.params, 0, k.id == 14 ? 0x01060000u : 0x01030000u)});
        const auto ops = parse_list(bytes);
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0], k.expected);
        EXPECT_EQ(ops[0].id(), k.id);
        EXPECT_EQ(write_list(ops), bytes);
    }
}

TEST(OpcodeFormat, AWholeListOfEveryOpcodeRoundTrips) {
    std::vector<Opcode> list;
    for (const KnownCase& k : known_cases()) list.push_back(k.expected);
    list.push_back(Opcode{Other{99, 0x5, {1, 2, 3}}});
    // This time the models come first, so the bytes have no outside reference; parsing and writing
    // them once more shows that they are stable.
    const auto bytes = write_list(list);
    EXPECT_EQ(parse_list(bytes), list);
    EXPECT_EQ(write_list(parse_list(bytes)), bytes);
}

TEST(OpcodeFormat, TrimBoundsIsThirtySixBytes) {
    const std::vector<Opcode> list{Opcode{TrimBounds{1, 2, 3, 4}}};
    // The count of 1 is followed by id 6, version 1.3, flags 0 and length 16, then the four
    // bounds: 4 + 16 + 16 = 36 bytes, all big-endian.
    const std::vector<std::uint8_t> expected{0, 0, 0, 1, 0, 0, 0, 6, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0, 16, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4};
    EXPECT_EQ(write_list(list), expected);
}

TEST(OpcodeFormat, ShortOrEmptyListsAndTruncatedOpcodes) {
    // Three bytes cannot even hold the 32-bit count.
    EXPECT_TRUE(parse_list(std::vector<std::uint8_t>{0, 0, 1}).empty());
    EXPECT_TRUE(parse_list(Be{}.u32(0).b).empty());
    EXPECT_TRUE(write_list({}) == Be{}.u32(0).b);

    const auto trim = framed(6, Be{}.u32s({1, 2, 3, 4}).b);
    // The second opcode declares 16 parameter bytes but only 15 follow.
    auto cut = list_of({trim, trim});
    cut.pop_back();
    EXPECT_EQ(parse_list(cut).size(), 1u);
    // A header cut short after the first opcode.
    auto header_cut = list_of({trim});
    // Byte 3 is the low byte of the big-endian count. Raising it to 2 makes the reader look for a
    // second opcode, which has only 7 of its 16 header bytes.
    header_cut[3] = 2;
    header_cut.insert(header_cut.end(), {0, 0, 0, 6, 1, 3, 0});
    EXPECT_EQ(parse_list(header_cut).size(), 1u);
    // A count larger than what follows reads what is there.
    auto more = list_of({trim});
    more[3] = 200;
    EXPECT_EQ(parse_list(more).size(), 1u);
}

TEST(OpcodeFormat, AtMost4096OpcodesAreRead) {
    Be b;
    b.u32(5000);
    const auto trim = framed(6, Be{}.u32s({1, 2, 3, 4}).b);
    for (int i = 0; i < 5000; ++i) b.bytes(trim);
    const auto ops = parse_list(b.b);
    EXPECT_EQ(ops.size(), MAX_OPCODES);
    const auto again = write_list(ops);
    // Each framed TrimBounds takes 32 bytes, so the list is 4 + 4096 * 32 = 131,076 bytes long.
    // The count written is the number of opcodes kept, not the 5000 declared.
    EXPECT_EQ(again.size(), 4 + 4096 * trim.size());
    EXPECT_EQ(parse_list(again), ops);
}

TEST(OpcodeFormat, UnknownIdsAreKeptAsOtherAndTheNextOpcodeIsRead) {
    // 0 and 15 lie just outside the known ids 1 to 14, and the last value is the largest an id can
    // have.
    for (std::uint32_t id : {0u, 15u, 0xffffffffu}) {
        SCOPED_TRACE(id);
        const std::vector<std::uint8_t> params{9, 8, 7, 6, 5};
        // Version 1.4 and flags 3 on the unknown opcode: flags kept, version not.
        const auto bytes = list_of({framed(id, params, 3, 0x01040000u), framed(6, Be{}.u32s({1, 2, 3, 4}).b)});
        const auto ops = parse_list(bytes);
        ASSERT_EQ(ops.size(), 2u);
        EXPECT_EQ(ops[0], (Opcode{Other{id, 3, params}}));
        // The unknown block is 5 bytes long and the next opcode follows it directly, so blocks are
        // not padded to a multiple of 4.
        EXPECT_EQ(ops[1], (Opcode{TrimBounds{1, 2, 3, 4}}));
        EXPECT_EQ(write_list(ops), list_of({framed(id, params, 3), framed(6, Be{}.u32s({1, 2, 3, 4}).b)}));
    }
}

struct RefusedCase {
    std::string name;
    std::uint32_t id;
    std::vector<std::uint8_t> params;
};

// Parameter blocks that fail their checks: each becomes Other with the whole block.
std::vector<RefusedCase> refused_cases() {
    const auto wr2 = [](const std::vector<std::uint8_t>& set, double cx = 0.5) {
        return Be{}.u32(1).bytes(set).f64s({cx, 0.5}).u32(0).b;
    };
    auto wr2_big = wr2_set();
    {
        auto big = Be{}.f64(2e9).b;
        // The fourth double starts at byte 24. A coefficient of 1e9 is still accepted, as
        // LimitsThatAreJustMet shows, so 2e9 is over the limit while being finite.
        std::copy(big.begin(), big.end(), wr2_big.begin() + 8 * 3);  // kr3
    }
    // The overflow cases guard the length arithmetic. 0x20000000 points of 8 bytes and 0x10000000
    // rectangles of 16 bytes each come to 2^32 bytes, which wraps to 0 in 32 bits and would make
    // the block look long enough.
    return {
        {"WarpRectilinear with 5 sets", 1, [] {
             Be b;
             b.u32(5);
             // All 5 * 6 coefficients and the centre are present, so the block can only be refused
             // for its number of sets.
             for (int i = 0; i < 30; ++i) b.f64(0.0);
             return b.f64s({0.5, 0.5}).b;
         }()},
        {"WarpRectilinear with no set", 1, Be{}.u32(0).f64s({0.5, 0.5}).b},
        {"WarpRectilinear with a NaN coefficient", 1, Be{}.u32(1).f64s({1, NaN, 0, 0, 0, 0, 0.5, 0.5}).b},
        {"WarpRectilinear with an infinite centre", 1, Be{}.u32(1).f64s({1, 0, 0, 0, 0, 0, Inf, 0.5}).b},
        {"WarpRectilinear without cy", 1, Be{}.u32(1).f64s({1, 0, 0, 0, 0, 0, 0.5}).b},
        {"WarpRectilinear of 3 bytes", 1, {0, 0, 1}},
        {"WarpFisheye with 5 sets", 2, Be{}.u32(5).b},
        {"WarpFisheye with a NaN centre", 2, Be{}.u32(1).f64s({1, 0, 0, 0, NaN, 0.5}).b},
        {"FixVignetteRadial of 55 bytes", 3, std::vector<std::uint8_t>(55, 0)},
        {"FixVignetteRadial with infinity", 3, Be{}.f64s({0, 0, 0, 0, -Inf, 0.5, 0.5}).b},
        {"FixBadPixelsConstant of 7 bytes", 4, std::vector<std::uint8_t>(7, 0)},
        {"FixBadPixelsList of 11 bytes", 5, std::vector<std::uint8_t>(11, 0)},
        {"FixBadPixelsList promising a point too many", 5, Be{}.u32s({0, 2, 0, 1, 1}).b},
        {"FixBadPixelsList promising a rectangle too many", 5, Be{}.u32s({0, 0, 1, 1, 2, 3}).b},
        {"FixBadPixelsList with counts that overflow 32 bits", 5, Be{}.u32s({0, 0x20000000u, 0x10000000u}).b},
        {"TrimBounds of 15 bytes", 6, std::vector<std::uint8_t>(15, 0)},
        {"MapTable with no entry", 7, Be{}.area(0, 0, 1, 1).u32(0).b},
        {"MapTable with 65,537 entries", 7, Be{}.area(0, 0, 1, 1).u32(65537).bytes(std::vector<std::uint8_t>(131074, 0)).b},
        {"MapTable with a short table", 7, Be{}.area(0, 0, 1, 1).u32(3).u16(1).u16(2).b},
        {"MapTable with a short area", 7, std::vector<std::uint8_t>(31, 0)},
        {"MapPolynomial of degree 9", 8, [] {
             Be b;
             b.area(0, 0, 1, 1).u32(9);
             // Degree 9 needs ten coefficients and gets them, which leaves the degree itself as
             // the reason for refusal.
             for (int i = 0; i < 10; ++i) b.f64(0.0);
             return b.b;
         }()},
        {"MapPolynomial with a NaN coefficient", 8, Be{}.area(0, 0, 1, 1).u32(1).f64s({0, NaN}).b},
        {"MapPolynomial with a missing coefficient", 8, Be{}.area(0, 0, 1, 1).u32(1).f64(0).b},
        {"GainMap with 0 map planes", 9, Be{}.area(0, 0, 1, 1).u32s({1, 1}).f64s({0, 0, 0, 0}).u32(0).b},
        {"GainMap with a NaN spacing", 9, Be{}.area(0, 0, 1, 1).u32s({1, 1}).f64s({NaN, 0, 0, 0}).u32(1).f32(1).b},
        {"GainMap whose counts overflow 64 bits", 9,
         Be{}.area(0, 0, 1, 1).u32s({0xffffffffu, 0xffffffffu}).f64s({0, 0, 0, 0}).u32(0xffffffffu).f32(1).b},
        {"GainMap with a gain missing", 9, Be{}.area(0, 0, 1, 1).u32s({1, 2}).f64s({0, 0, 0, 0}).u32(1).f32(1).b},
        {"DeltaPerRow with a value missing", 10, Be{}.area(0, 0, 1, 1).u32(2).f32(1).b},
        {"DeltaPerColumn with a huge count", 11, Be{}.area(0, 0, 1, 1).u32(0xffffffffu).f32(1).b},
        {"ScalePerRow without the count", 12, Be{}.area(0, 0, 1, 1).b},
        {"ScalePerColumn without an area", 13, Be{}.u32(0).b},
        {"WarpRectilinear2 one byte too long", 14, [&] {
             // One set takes exactly 4 + 152 + 16 + 4 = 176 bytes. This opcode must match its
             // length exactly, so 177 is refused where other opcodes would ignore the extra byte.
             auto b = wr2(wr2_set());
             b.push_back(0);
             return b;
         }()},
        {"WarpRectilinear2 one byte short", 14, [&] {
             auto b = wr2(wr2_set());
             b.pop_back();
             return b;
         }()},
        {"WarpRectilinear2 with 5 sets", 14, Be{}.u32(5).bytes(std::vector<std::uint8_t>(152 * 5 + 20, 0)).b},
        {"WarpRectilinear2 with no set", 14, Be{}.u32(0).bytes(std::vector<std::uint8_t>(20, 0)).b},
        {"WarpRectilinear2 whose minimum radius equals its maximum", 14, wr2(wr2_set(0.5, 0.5))},
        {"WarpRectilinear2 with a negative minimum radius", 14, wr2(wr2_set(-0.1, 1.0))},
        {"WarpRectilinear2 with a maximum radius of 1.5", 14, wr2(wr2_set(0.0, 1.5))},
        {"WarpRectilinear2 with cx 4.5", 14, wr2(wr2_set(), 4.5)},
        {"WarpRectilinear2 with a coefficient of 2e9", 14, wr2(wr2_big)},
        {"WarpRectilinear2 with a NaN coefficient", 14, wr2(wr2_set(0.0, 1.0, NaN))},
    };
}

TEST(OpcodeFormat, ParameterBlocksThatFailTheirChecksBecomeOtherAndAreWrittenBackUnchanged) {
    for (const RefusedCase& r : refused_cases()) {
        SCOPED_TRACE(r.name);
        const std::uint32_t version = r.id == 14 ? 0x01060000u : 0x01030000u;
        // Flags of 1 show that Other keeps them, and the TrimBounds behind it shows that the
        // reader moves on by the declared length even when the block is refused.
        const auto bytes = list_of({framed(r.id, r.params, 1, version), framed(6, Be{}.u32s({1, 2, 3, 4}).b)});
        const auto ops = parse_list(bytes);
        ASSERT_EQ(ops.size(), 2u);
        EXPECT_EQ(ops[0], (Opcode{Other{r.id, 1, r.params}}));
        EXPECT_TRUE(ops[1].is<TrimBounds>());
        EXPECT_EQ(write_list(ops), bytes);
    }
}

TEST(OpcodeFormat, LimitsThatAreJustMet) {
    // 65,536 table entries.
    Be table;
    // One entry for each 16-bit value is the largest table accepted; 65,537 is among the refused
    // cases.
    table.area(0, 0, 1, 1).u32(65536);
    for (int i = 0; i < 65536; ++i) table.u16(static_cast<std::uint16_t>(i));
    auto ops = parse_list(list_of({framed(7, table.b)}));
    ASSERT_EQ(ops.size(), 1u);
    ASSERT_TRUE(ops[0].is<MapTable>());
    EXPECT_EQ(ops[0].get_if<MapTable>()->table.size(), 65536u);

    // Four WarpRectilinear2 sets: 152 * 4 + 24 bytes, and limits at their edges.
    Be wr2;
    wr2.u32(4);
    // The first two coefficients sit at plus and minus 1e9 and the radii at 0 and 1, all still
    // accepted.
    for (int i = 0; i < 4; ++i) wr2.bytes(wr2_set(0.0, 1.0, 1e9, -1e9));
    // The centre coordinates are at their limits of -4 and 4, and the 7 shows that a reciprocal
    // field other than 1 also reads as true.
    wr2.f64s({-4.0, 4.0}).u32(7);
    ASSERT_EQ(wr2.b.size(), 152u * 4 + 24);
    ops = parse_list(list_of({framed(14, wr2.b, 0, 0x01060000u)}));
    ASSERT_EQ(ops.size(), 1u);
    ASSERT_TRUE(ops[0].is<WarpRectilinear2>());
    EXPECT_EQ(ops[0].get_if<WarpRectilinear2>()->sets.size(), 4u);
    EXPECT_TRUE(ops[0].get_if<WarpRectilinear2>()->reciprocal);

    // Degree 0: one coefficient, written back with degree 0.
    const auto poly = Be{}.area(0, 0, 1, 1).u32(0).f64(0.25).b;
    ops = parse_list(list_of({framed(8, poly)}));
    ASSERT_TRUE(ops[0].is<MapPolynomial>());
    EXPECT_EQ(ops[0].get_if<MapPolynomial>()->coefficients, std::vector<double>{0.25});
    EXPECT_EQ(write_list(ops), list_of({framed(8, poly)}));
}

TEST(OpcodeFormat, TrailingParameterBytesAreDroppedExceptForWarpRectilinear2) {
    const auto warp = Be{}.u32(1).f64s({1, 0, 0, 0, 0, 0, 0.5, 0.5}).b;
    auto padded = warp;
    // The 8 extra bytes are part of the block that framed wraps, so the declared length is 76
    // bytes although the warp needs only 4 + 8 * 8 = 68.
    padded.insert(padded.end(), 8, 0xAB);
    const auto ops = parse_list(list_of({framed(1, padded), framed(6, Be{}.u32s({1, 2, 3, 4}).b)}));
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_TRUE(ops[0].is<WarpRectilinear>());
    EXPECT_TRUE(ops[1].is<TrimBounds>());  // the next opcode starts after the declared block
    // Writing goes by the model, which has no room for the padding, so the block shrinks to 68
    // bytes and the round trip is not byte for byte here.
    EXPECT_EQ(write_list(ops), list_of({framed(1, warp), framed(6, Be{}.u32s({1, 2, 3, 4}).b)}));
}

TEST(OpcodeFormat, FlagsAndVersionsAreWrittenByVariant) {
    const auto wr2 = Be{}.u32(1).bytes(wr2_set()).f64s({0.5, 0.5}).u32(0).b;
    const auto table = Be{}.area(0, 0, 1, 1).u32(1).u16(7).b;
    const auto ops = parse_list(list_of({framed(14, wr2, 3, 0x01060000u), framed(7, table, 1)}));
    ASSERT_EQ(ops.size(), 2u);
    ASSERT_TRUE(ops[0].is<WarpRectilinear2>());
    EXPECT_TRUE(ops[0].get_if<WarpRectilinear2>()->optional);
    // Only the lowest flag bit survives on WarpRectilinear2, as its optional field, so 3 becomes
    // 1. MapTable has nowhere to keep flags and is written with 0.
    EXPECT_EQ(write_list(ops), list_of({framed(14, wr2, 1, 0x01060000u), framed(7, table, 0)}));

    // Other with id 14 says DNG 1.6 like WarpRectilinear2 itself.
    const std::vector<Opcode> other{Opcode{Other{14, 0, {1, 2}}}};
    EXPECT_EQ(write_list(other), list_of({framed(14, {1, 2}, 0, 0x01060000u)}));
}

TEST(OpcodeFormat, AreaPitchesOfZeroReadAsOne) {
    // A pitch of 0 would never move a loop over rows or columns forward, so the reader turns it
    // into 1.
    const auto bytes = Be{}.area(1, 2, 3, 4, 5, 6, 0, 0).b;
    Rd rd{bytes};
    const auto a = rd.area();
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (OpcodeArea{1, 2, 3, 4, 5, 6, 1, 1}));
    // The area used up all 32 bytes, so the next read has to fail.
    EXPECT_FALSE(rd.u32());

    // put_area appends, so the byte already there must stay in front, and it writes the pitches as
    // given.
    std::vector<std::uint8_t> out{0xEE};
    put_area(out, OpcodeArea{1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(out, (Be{}.bytes({0xEE}).area(1, 2, 3, 4, 5, 6, 7, 8).b));
}

TEST(OpcodeFormat, ReaderYieldsNothingPastTheEnd) {
    const std::vector<std::uint8_t> bytes{0x3f, 0x80, 0, 0, 0x12};
    Rd rd{bytes};
    // A read that fails must not move the position: after the 8-byte read fails on 5 bytes, the
    // next one still finds 0x3f800000, which is 1.0f, at the start. The single byte then left over
    // is too short for any later read.
    EXPECT_FALSE(rd.f64());
    EXPECT_EQ(rd.pos, 0u);
    EXPECT_EQ(rd.f32(), 1.0f);
    EXPECT_FALSE(rd.u16());
    EXPECT_EQ(rd.pos, 4u);
    EXPECT_FALSE(rd.u32());
    EXPECT_FALSE(rd.area());
}

TEST(OpcodeGeometry, MaxRadius) {
    EXPECT_DOUBLE_EQ(max_radius(0.5, 0.5, 1, 1), std::sqrt(0.5));
    // The result has a floor of 1e-9, which also stands in for NaN, so dividing by it cannot mean
    // dividing by 0.
    EXPECT_EQ(max_radius(0, 0, 0, 0), 1e-9);
    EXPECT_DOUBLE_EQ(max_radius(0, 0, 3, 4), 5.0);
    // From (1, 1) the farthest corner of a 3 x 4 area is (3, 4), at a distance of 2 across and 3
    // down.
    EXPECT_DOUBLE_EQ(max_radius(1, 1, 3, 4), std::hypot(2.0, 3.0));
    EXPECT_EQ(max_radius(NaN, 0, 3, 4), 1e-9);
}

TEST(OpcodeGeometry, AppliedOpsLetsAnOptionalWarpRectilinear2ReplaceTheNextWarp) {
    const Opcode opt{WarpRectilinear2{{wr2_coefficients()}, 0.5, 0.5, false, true}};
    const Opcode req{WarpRectilinear2{{wr2_coefficients()}, 0.5, 0.5, false, false}};
    const Opcode wr{WarpRectilinear{{{1, 0, 0, 0, 0, 0}}, 0.5, 0.5}};
    const Opcode wr_b{WarpRectilinear{{{1.01, 0, 0, 0, 0, 0}}, 0.5, 0.5}};
    const Opcode fish{WarpFisheye{{{1, 0, 0, 0}}, 0.5, 0.5}};
    const Opcode vig{FixVignetteRadial{{0.1, 0, 0, 0, 0}, 0.5, 0.5}};
    struct Case {
        std::vector<Opcode> list;
        std::vector<std::size_t> taken;
    };
    // An optional WarpRectilinear2 drops only the opcode directly after it, and only if that is
    // one of the two older warps. In the first case wr goes and wr_b stays; a vignette in between
    // saves the warp; in the fifth case the second opt is kept and then replaces wr itself.
    const std::vector<Case> cases{
        {{opt, wr, wr_b}, {0, 2}},
        {{opt, fish, wr}, {0, 2}},
        {{req, wr}, {0, 1}},
        {{opt, vig, wr}, {0, 1, 2}},
        {{opt, opt, wr}, {0, 1}},
        {{wr, opt}, {0, 1}},
        {{}, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto got = applied_ops(cases[i].list);
        ASSERT_EQ(got.size(), cases[i].taken.size());
        // Comparing addresses shows that the result refers to the elements of the list, so the
        // list must outlive it. It also tells the two equal opcodes of the fifth case apart.
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(&got[k].get(), &cases[i].list[cases[i].taken[k]]);
    }
}

TEST(OpcodeCrop, CoefficientsScaleWithTheRadiusRatio) {
    // 101 x 101 with the centre in the middle; the middle 51 x 51 crop halves the radius.
    const CropWindow half{25, 25, 51, 51};
    // The centre is pixel 0.5 * 100 = 50, which is 25 in the crop, and 25 / 50 = 0.5 again. The
    // distance to the farthest corner falls from hypot(50, 50) to hypot(25, 25), a ratio of 0.5.
    const Opcode wr{WarpRectilinear{{{1.5, 1, 1, 1, 1, 1}, {2, 3, 4, 5, 6, 7}}, 0.5, 0.5}};
    auto got = wr.cropped(101, 101, half);
    ASSERT_TRUE(got);
    const auto* w = got->get_if<WarpRectilinear>();
    ASSERT_TRUE(w);
    EXPECT_DOUBLE_EQ(w->cx, 0.5);
    EXPECT_DOUBLE_EQ(w->cy, 0.5);
    // With a ratio s of 0.5, the coefficients of r^2, r^4 and r^6 are multiplied by s^2, s^4 and
    // s^6, that is 0.25, 0.0625 and 1 / 64, and the two tangential ones by s. The first
    // coefficient has no r and stays.
    const std::array<double, 6> s0{1.5, 0.25, 0.0625, 1.0 / 64, 0.5, 0.5};
    const std::array<double, 6> s1{2, 3 * 0.25, 4 * 0.0625, 5.0 / 64, 3, 3.5};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(w->sets[0][i], s0[i]);
        EXPECT_DOUBLE_EQ(w->sets[1][i], s1[i]);
    }

    const Opcode vig{FixVignetteRadial{{1, 1, 1, 1, 1}, 0.5, 0.5}};
    got = vig.cropped(101, 101, half);
    ASSERT_TRUE(got && got->is<FixVignetteRadial>());
    const auto& k = got->get_if<FixVignetteRadial>()->k;
    // The first vignette coefficient already belongs to r^2, so the powers start at s^2 and end at
    // s^10.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(k[i], std::pow(0.5, 2.0 * (i + 1)));

    std::array<double, 19> set{};
    set.fill(1.0);
    // The limits are radii, not coefficients, so they are divided by s: 0.1 and 0.4 become 0.2 and
    // 0.8, still within 0 to 1.
    set[17] = 0.1;
    set[18] = 0.4;
    const Opcode wr2{WarpRectilinear2{{set}, 0.5, 0.5, true, true}};
    got = wr2.cropped(101, 101, half);
    ASSERT_TRUE(got && got->is<WarpRectilinear2>());
    const auto* w2 = got->get_if<WarpRectilinear2>();
    // This opcode has a coefficient for every power of r, odd ones included, so index i is
    // multiplied by s^i and not s^(2i).
    for (std::size_t i = 0; i <= 14; ++i) EXPECT_DOUBLE_EQ(w2->sets[0][i], std::pow(0.5, static_cast<double>(i)));
    EXPECT_DOUBLE_EQ(w2->sets[0][15], 0.5);
    EXPECT_DOUBLE_EQ(w2->sets[0][16], 0.5);
    EXPECT_DOUBLE_EQ(w2->sets[0][17], 0.2);
    EXPECT_DOUBLE_EQ(w2->sets[0][18], 0.8);
    EXPECT_TRUE(w2->reciprocal);
    EXPECT_TRUE(w2->optional);
}

TEST(OpcodeCrop, AnOffCentreCropMovesTheCentre) {
    // Full 201 x 101, centre (100, 50); crop x 100..199, y 0..99.
    const Opcode wr{WarpRectilinear{{{1, 1, 0, 0, 0, 0}}, 0.5, 0.5}};
    const auto got = wr.cropped(201, 101, {100, 0, 100, 100});
    ASSERT_TRUE(got);
    const auto* w = got->get_if<WarpRectilinear>();
    EXPECT_DOUBLE_EQ(w->cx, 0.0);
    // The centre is a fraction of the distance between the first and last pixel, which is 99 for
    // 100 rows.
    EXPECT_DOUBLE_EQ(w->cy, 50.0 / 99.0);
    // The new centre lies at (0, 50) in the crop, so its farthest corner is 99 across and 50 down;
    // in the full image it was 100 across and 50 down.
    const double s = std::hypot(99.0, 50.0) / std::hypot(100.0, 50.0);
    EXPECT_DOUBLE_EQ(w->sets[0][1], s * s);
}

TEST(OpcodeCrop, RefusedCrops) {
    const Opcode wr{WarpRectilinear{{{1, 0.1, 0, 0, 0, 0}}, 0.5, 0.5}};
    // The window is the whole image, so only the kind of opcode can be the reason here: gain maps
    // and trims have no cropped form.
    EXPECT_FALSE(Opcode{GainMap{}}.cropped(100, 100, {0, 0, 100, 100}));
    EXPECT_FALSE(Opcode{TrimBounds{}}.cropped(100, 100, {0, 0, 100, 100}));
    // The centre is divided by the size minus 1, so a crop or an image one pixel wide or high
    // would mean dividing by 0.
    EXPECT_FALSE(wr.cropped(100, 100, {0, 0, 1, 100}));
    EXPECT_FALSE(wr.cropped(100, 100, {0, 0, 100, 1}));
    EXPECT_FALSE(wr.cropped(1, 100, {0, 0, 1, 100}));
    // Left 1 plus width 100 ends at 101, one past the image.
    EXPECT_FALSE(wr.cropped(100, 100, {1, 0, 100, 100}));
    EXPECT_FALSE(wr.cropped(100, 100, {0xffffffffu, 0, 2, 100}));  // left + width overflows 32 bits
    // A centre whose pixel position overflows to infinity.
    const Opcode far{WarpRectilinear{{{1, 0, 0, 0, 0, 0}}, 1e308, 0.5}};
    EXPECT_FALSE(far.cropped(100, 100, {0, 0, 50, 50}));
}

TEST(OpcodeCrop, TheWholeImageIsTheSameOpcode) {
    const Opcode wr{WarpRectilinear{{{1.01, -0.02, 0.003, 0.0004, 1e-4, 2e-4}}, 0.47, 0.53}};
    const auto got = wr.cropped(640, 480, {0, 0, 640, 480});
    ASSERT_TRUE(got);
    const auto* w = got->get_if<WarpRectilinear>();
    const auto* o = wr.get_if<WarpRectilinear>();
    // The centre is turned into a pixel position and back, which can round, so it is compared with
    // a tolerance.
    EXPECT_NEAR(w->cx, o->cx, 1e-12);
    EXPECT_NEAR(w->cy, o->cy, 1e-12);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(w->sets[0][i], o->sets[0][i], 1e-15);
}

// The point of cropped: warping the crop with the cropped opcode gives the crop of the warped
// full image.
TEST(OpcodeCrop, WarpingTheCropMatchesCroppingTheWarp) {
    const std::size_t W = 90, H = 70;
    // The three channels are a plane, a sine and a product, so an error in either direction
    // changes at least one of them.
    const auto full = raster::Image<raster::Rgb>::from_fn(W, H, [](std::size_t x, std::size_t y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return raster::Rgb{fx * 0.01f + fy * 0.002f, std::sin(fx * 0.1f) + fy * 0.01f, fx * fy * 1e-4f};
    });
    // Pincushion-free: sources move towards the centre, so the crop never samples outside.
    const WarpRectilinear wr{{{1.0, -0.06, 0.01, 0.0, 0.0, 0.0}}, 0.45, 0.55};
    // For r from 0 to 1 the factor 1 - 0.06 r^2 + 0.01 r^4 stays between 0.95 and 1. The centre,
    // near pixel (40, 38), is inside this window, so each source point lies between its pixel and
    // the centre and is inside it too.
    const CropWindow win{20, 15, 50, 40};
    const auto c = Opcode{wr}.cropped(W, H, win);
    ASSERT_TRUE(c);
    const auto* cw = c->get_if<WarpRectilinear>();
    const auto expected = warp_rectilinear(full, wr.sets, wr.cx, wr.cy).crop(win.left, win.top, win.width, win.height);
    // The crop is taken before the warp here and after it above; the two agree only if the centre
    // and the coefficients were both converted to the crop's own radius.
    const auto got = warp_rectilinear(full.crop(win.left, win.top, win.width, win.height), cw->sets, cw->cx, cw->cy);
    ASSERT_EQ(got.width(), expected.width());
    for (std::size_t y = 0; y < got.height(); ++y) {
        for (std::size_t x = 0; x < got.width(); ++x) {
            EXPECT_NEAR(got(x, y).r, expected(x, y).r, 1e-4) << x << "," << y;
            EXPECT_NEAR(got(x, y).g, expected(x, y).g, 1e-4) << x << "," << y;
            EXPECT_NEAR(got(x, y).b, expected(x, y).b, 1e-4) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace zorva::raw::opcodes
