/*
 * Checks the codec in two ways: samples are encoded and decoded back, and hand-built streams are
 * decoded against values or errors worked out in advance. Round trips cover what the encoder can
 * write, and some also compare exact bytes, since an encoder and decoder that share a mistake
 * would still agree. Stream and Bits supply the rest: broken headers, predictor 0, point
 * transforms, the paired word layout and subsampled frames. Those streams mostly use the flat
 * table, whose 5-bit codes equal the category, so their bits can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <random>

#include "ljpeg_stream.h"
#include "zorva/ljpeg/ljpeg.h"

using namespace zorva::ljpeg;
using zorva::ljpeg::test::Bits;
using zorva::ljpeg::test::Stream;

namespace {

// 2^40 samples, far above the frames built here, so the caller's limit can't be what rejects a
// stream.
constexpr std::uint64_t kNoLimit = 1ull << 40;

// Smooth ramps with noise, clipped to `bits`, plus a few extreme values that stress the
// modulo arithmetic (0, 2^(P-1), the maximum).
std::vector<std::uint16_t> samples_for(std::uint32_t w, std::uint32_t h, std::uint32_t nc, std::uint32_t bits,
                                       unsigned seed) {
    // Seeded by the caller, so a failing combination can be repeated with the same samples.
    std::mt19937 rng(seed);
    const std::uint32_t max = (1u << bits) - 1;
    // For 2-bit samples max / 16 is 0, so the bound is raised to 1 to keep some noise.
    std::uniform_int_distribution<std::uint32_t> noise(0, std::max<std::uint32_t>(1, max / 16));
    std::vector<std::uint16_t> s(std::size_t{w} * h * nc);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Samples are interleaved by component: with nc = 2, index 5 is component 1 of pixel 2.
        const std::size_t px = i / nc, x = px % w, y = px / w;
        // The ramp wraps at max + 1, but the noise added afterwards can pass max, hence the
        // clipping below.
        std::uint32_t v = static_cast<std::uint32_t>((x * 37 + y * 91 + (i % nc) * 1000) % (max + 1)) + noise(rng);
        if (rng() % 29 == 0) v = std::array<std::uint32_t, 3>{0, max, 1u << (bits - 1)}[rng() % 3];
        s[i] = static_cast<std::uint16_t>(std::min(v, max));
    }
    return s;
}

// On an unexpected success this records a failure and returns a default Error, so the caller can
// go on without reading an error that isn't there.
Error error_of(const std::vector<std::uint8_t>& bytes) {
    const auto r = decode(bytes, kNoLimit);
    EXPECT_FALSE(r.has_value());
    return r ? Error{} : r.error();
}

// Adds the prefix that the decoder puts before its own texts, so the cases below can list the bare
// reason.
Error corrupt(const char* text) { return Error::corrupt(std::string("lossless JPEG: ") + text); }

// A valid 1-component 8-bit header with the flat table, ready for entropy data.
Stream flat_header(std::uint16_t w, std::uint16_t h, std::uint8_t ss = 1, std::uint8_t precision = 8) {
    Stream s;
    // sof3 takes the height first, the reverse of this helper's parameters.
    s.sof3(precision, h, w, {{1, 0x11}});
    s.dht_flat(0);
    s.sos({{1, 0x00}}, ss);
    return s;
}

}  // namespace

TEST(LjpegRoundTrip, EveryPredictorComponentCountAndPrecision) {
    for (std::uint32_t ss = 1; ss <= 7; ++ss)
        for (std::uint32_t nc = 1; nc <= 4; ++nc)
            for (const std::uint32_t bits : {2u, 8u, 12u, 14u, 16u})
                for (const std::uint32_t restart : {0u, 13u, 7u, 1u}) {
                    // Restart intervals count pixels. At width 13, an interval of 13 restarts at
                    // row starts, 7 mostly inside rows and 1 at each new pixel, which also takes
                    // the marker number past 7 and back to 0.
                    const std::uint32_t w = 13, h = 9;
                    // The seed leaves out the restart interval, so the four settings are tried on
                    // identical samples.
                    const auto in = samples_for(w, h, nc, bits, ss * 100 + nc * 10 + bits);
                    const auto stream = encode(in, w, h, nc, bits, ss, restart);
                    const auto out = decode(stream, kNoLimit);
                    ASSERT_TRUE(out.has_value()) << out.error().message() << " ss " << ss << " nc " << nc << " bits " << bits;
                    EXPECT_EQ(out->samples, in) << "ss " << ss << " nc " << nc << " bits " << bits << " restart " << restart;
                    EXPECT_EQ(out->width, w);
                    EXPECT_EQ(out->components, nc);
                    EXPECT_EQ(out->precision, bits);
                    EXPECT_EQ(out->selection, ss);
                    EXPECT_EQ(frame_info(stream), (Frame{w, h, nc, bits}));
                }
}

TEST(LjpegRoundTrip, ExtremeValues) {
    // Full-scale swings: differences of exactly +-32768 (category 16) and sums near 2^17.
    const std::vector<std::vector<std::uint16_t>> blocks = {
        std::vector<std::uint16_t>(16, 65535),
        {65535, 0, 65535, 0, 32767, 65535, 0, 32768, 0, 65535, 65535, 0, 32768, 32767, 1, 65534},
        {0, 32768, 0, 32768, 65535, 65535, 65535, 65535, 0, 0, 0, 0, 65535, 0, 65535, 0},
    };
    for (const auto& block : blocks)
        for (std::uint32_t ss = 1; ss <= 7; ++ss) {
            const auto out = decode(encode(block, 4, 4, 1, 16, ss, 0), kNoLimit);
            ASSERT_TRUE(out.has_value());
            EXPECT_EQ(out->samples, block) << ss;
        }
    // Samples wider than the precision still survive: all arithmetic is modulo 2^16.
    const std::vector<std::uint16_t> wide = {4000, 5, 65535, 300};
    // With predictor 4 the last sample is predicted as 65535 + 5 - 4000 = 61540. The difference
    // 300 - 61540 = -61240 is coded as 4296 modulo 2^16, and 61540 + 4296 = 65836 wraps back to
    // 300.
    EXPECT_EQ(decode(encode(wide, 2, 2, 1, 8, 4, 0), kNoLimit)->samples, wide);
}

TEST(LjpegEncoder, ConstantBlockIsOneBitPerSample) {
    // At 8 bits the first prediction is 2^7 = 128, so the ten differences are all 0. The table
    // builder adds its held-back code to the single category, which is why that category still
    // gets a 1-bit code instead of an empty one.
    const std::vector<std::uint16_t> flat(10, 128);
    const auto stream = encode(flat, 5, 2, 1, 8, 1, 0);
    // DHT: one code of length 1 for category 0.
    const std::vector<std::uint8_t> dht = {0xFF, 0xC4, 0, 20, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_NE(std::search(stream.begin(), stream.end(), dht.begin(), dht.end()), stream.end());
    // SOS, then the entropy data, then EOI. Ten 0 bits fill the first byte and two bits of the
    // second; six 1 bits pad it to 0011 1111 = 0x3F.
    const std::vector<std::uint8_t> tail = {0xFF, 0xDA, 0, 8, 1, 1, 0, 1, 0, 0, 0x00, 0x3F, 0xFF, 0xD9};
    ASSERT_GE(stream.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), stream.end() - static_cast<std::ptrdiff_t>(tail.size())));
}

TEST(LjpegEncoder, DifferencesOfOneAndCategory16) {
    // 128 then 127 (-1), 128 (+1) then with P 16: 65535 from 32767 is +32768.
    const std::vector<std::uint16_t> s = {128, 127, 128};
    const auto stream = encode(s, 3, 1, 1, 8, 1, 0);
    EXPECT_EQ(decode(stream, kNoLimit)->samples, s);
    // Table: cat 0 and cat 1, cat 1 occurs twice -> cat 1 gets "0", cat 0 "10".
    // Bits: cat0 "10", cat1 "0" + bit 0, cat1 "0" + bit 1 -> 1000 01 + padding 11 -> 0x87.
    EXPECT_EQ(stream[stream.size() - 3], 0x87);
    // Both steps have category 16: going down by 32768 equals going up by 32768 modulo 2^16, so no
    // sign has to be stored.
    const std::vector<std::uint16_t> big = {32767, 65535, 32767};
    EXPECT_EQ(decode(encode(big, 3, 1, 1, 16, 1, 0), kNoLimit)->samples, big);
}

TEST(LjpegEncoder, RestartMarkersEachRow) {
    const std::uint32_t w = 4, h = 10;
    const auto in = samples_for(w, h, 2, 12, 5);
    const auto stream = encode(in, w, h, 2, 12, 6, w);
    std::vector<std::uint8_t> markers;
    // In entropy data a 0xFF byte is followed by a stuffed 0, so a pair in this range there is a
    // real marker. Ten rows have nine gaps between them, and the number wraps after 0xD7, so 0xD0
    // comes twice.
    for (std::size_t i = 0; i + 1 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] >= 0xD0 && stream[i + 1] <= 0xD7) markers.push_back(stream[i + 1]);
    EXPECT_EQ(markers, (std::vector<std::uint8_t>{0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD0}));
    EXPECT_EQ(decode(stream, kNoLimit)->samples, in);
    // Dropping one marker makes the decoder search on and fail at the end.
    auto broken = stream;
    // Searches from the end, so the marker hit is the second 0xD0, in front of the last row.
    for (std::size_t i = broken.size() - 3; i > 0; --i)
        if (broken[i] == 0xFF && broken[i + 1] == 0xD0) {
            broken[i + 1] = 0x00;  // now a stuffed 0xFF data byte
            break;
        }
    EXPECT_FALSE(decode(broken, kNoLimit).has_value());
}

TEST(LjpegEncoder, CodesNeverLongerThan16NorAllOnes) {
    // Category k used about 1.6^k times: an unlimited Huffman tree would be 17 deep.
    std::vector<std::uint16_t> s{0};
    std::uint16_t v = 32768;
    s[0] = v;
    double f = 1;
    for (int k = 16; k >= 0; --k, f *= 1.6) {
        // The smallest positive difference of category k, such as 16 for k = 5. Column 0 is
        // predicted from the row above, so the samples placed there can fall into other
        // categories; the counts are therefore approximate.
        const std::int32_t d = k == 0 ? 0 : k == 16 ? 32768 : (1 << (k - 1));
        for (int i = 0; i < static_cast<int>(f); ++i) s.push_back(v = static_cast<std::uint16_t>(v + d));
    }
    while (s.size() % 8) s.push_back(v);
    const auto stream = encode(s, 8, static_cast<std::uint32_t>(s.size() / 8), 1, 16, 1, 0);
    EXPECT_EQ(decode(stream, kNoLimit)->samples, s);
    const std::array<std::uint8_t, 2> marker{0xFF, 0xC4};
    const auto dht = std::search(stream.begin(), stream.end(), marker.begin(), marker.end());
    ASSERT_NE(dht, stream.end());
    std::array<std::uint8_t, 16> bits{};
    // Marker, length and table byte take 5 bytes, so the 16 counts start at offset 5 and the
    // symbols at 21.
    std::copy_n(dht + 5, 16, bits.begin());
    int total = 0;
    for (std::uint8_t b : bits) total += b;
    // Categories 0 to 16 all occur. The held-back code must not be counted, or the total would be
    // 18.
    EXPECT_EQ(total, 17);
    const std::vector<std::uint8_t> huffval(dht + 21, dht + 21 + 17);
    const auto codes = canonical_codes(bits, huffval);
    for (const Code& c : codes) {
        ASSERT_GE(c.length, 1);
        ASSERT_LE(c.length, 16);
        EXPECT_NE(c.code, (1u << c.length) - 1) << "all-ones code";
    }
    // The result is indexed by symbol, not by position in the symbol list: the lone symbol 5 is
    // found at entry 5, with the 1-bit code 0.
    EXPECT_EQ(canonical_codes(std::array<std::uint8_t, 16>{1}, std::vector<std::uint8_t>{5})[5], (Code{0, 1}));
}

// Each case ends in one specific error, compared with its text. The streams that reach SOS carry
// no entropy data, so these errors also have to be found before the check on the data's length.
TEST(LjpegDecoder, HeaderErrors) {
    struct Case { std::vector<std::uint8_t> bytes; Error error; };
    std::vector<Case> cases;
    cases.push_back({{0xFF, 0xD9, 0, 0}, corrupt("missing SOI")});
    cases.push_back({{0xFF, 0xD8, 0xFF, 0xD9}, corrupt("EOI before scan")});
    cases.push_back({{0xFF, 0xD8, 0, 0, 0}, corrupt("no scan")});
    cases.push_back({{0xFF, 0xD8, 0xFF, 0xE0, 0, 9, 1}, corrupt("truncated segment")});
    // The length counts its own two bytes, so 1 is too small even for an empty segment.
    cases.push_back({{0xFF, 0xD8, 0xFF, 0xE0, 0, 1}, corrupt("truncated segment")});
    cases.push_back({{0xFF, 0xD8, 0xFF, 0xE0, 0}, corrupt("truncated header")});
    {
        Stream s;
        // Two codes of length 1 already use up both prefixes, which leaves no room for the code of
        // length 2.
        s.dht(0, {2, 1}, {0, 1, 2});
        cases.push_back({s.b, corrupt("over-subscribed Huffman table")});
    }
    {
        Stream s;
        // The counts promise three symbols but the payload holds two.
        s.dht(0, {0, 0, 3}, {0, 1});
        cases.push_back({s.b, corrupt("truncated DHT")});
    }
    {
        Stream s;
        s.segment(0xC0, {8, 0, 1, 0, 1, 1, 1, 0x11, 0});
        cases.push_back({s.b, Error::unsupported("JPEG process SOF0 (not lossless Huffman)")});
        Stream f;
        f.segment(0xCF, {8});
        cases.push_back({f.b, Error::unsupported("JPEG process SOFF (not lossless Huffman)")});
    }
    {
        Stream s;
        s.sof3(17, 1, 1, {{1, 0x11}});
        cases.push_back({s.b, corrupt("bad precision")});
        Stream z;
        // 0x51 is a horizontal factor of 5, while the standard ends at 4.
        z.sof3(8, 1, 1, {{1, 0x51}});
        cases.push_back({z.b, corrupt("invalid sampling factors")});
        Stream n;
        n.segment(0xC3, {8, 0, 1, 0, 1, 5});
        cases.push_back({n.b, corrupt("bad component count")});
        Stream sh;
        sh.segment(0xC3, {8, 0, 1});
        cases.push_back({sh.b, corrupt("short SOF3")});
    }
    {
        Stream s;
        s.dht_flat(0);
        s.sos({{1, 0}}, 1);
        cases.push_back({s.b, corrupt("SOS before SOF3")});
    }
    // A sound two-component frame with table 0 defined. The cases below differ in their SOS
    // segment, so that is what causes the error.
    const auto with_frame = [] {
        Stream s;
        s.sof3(8, 2, 2, {{1, 0x11}, {2, 0x11}});
        s.dht_flat(0);
        return s;
    };
    {
        Stream s = with_frame();
        // The scan names one of the two components, so the other would need a scan of its own.
        s.sos({{1, 0}}, 1);
        cases.push_back({s.b, Error::unsupported("lossless JPEG with multiple scans")});
        Stream o = with_frame();
        o.sos({{2, 0}, {1, 0}}, 1);
        cases.push_back({o.b, corrupt("scan component order")});
        Stream u = with_frame();
        u.sos({{1, 0}, {9, 0}}, 1);
        cases.push_back({u.b, corrupt("unknown scan component")});
        Stream m = with_frame();
        // The high half of 0x10 selects DC table 1, which with_frame doesn't define.
        m.sos({{1, 0}, {2, 0x10}}, 1);
        cases.push_back({m.b, corrupt("missing Huffman table")});
        Stream e = with_frame();
        e.segment(0xDA, {});
        cases.push_back({e.b, corrupt("short SOS")});
        Stream p = with_frame();
        // Shifting 8-bit samples by 8 would leave no bits to code.
        p.sos({{1, 0}, {2, 0}}, 1, 8);
        cases.push_back({p.b, corrupt("bad point transform")});
        Stream nine = with_frame();
        nine.sos({{1, 0}, {2, 0}}, 9);
        cases.push_back({nine.b, Error::unsupported("lossless JPEG scan with predictor selection value 9 (T.81 defines 0 to 7, Hasselblad uses 8)")});
    }
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(error_of(cases[i].bytes), cases[i].error) << i;
    EXPECT_EQ(corrupt("missing SOI").message(), "corrupt raw data: lossless JPEG: missing SOI");
}

TEST(LjpegDecoder, SizeChecks) {
    const auto in = samples_for(16, 16, 2, 14, 1);
    const auto stream = encode(in, 16, 16, 2, 14, 1, 0);
    // 16 * 16 * 2 = 512 samples. The limit is inclusive: 511 is refused and 512 passes.
    EXPECT_EQ(decode(stream, 511).error(), Error::limit("lossless JPEG frame larger than expected"));
    EXPECT_TRUE(decode(stream, 512).has_value());
    // A header promising 1000 x 1000 samples over a few bytes is refused before allocating.
    Stream big = flat_header(1000, 1000);
    big.data({0, 0, 0, 0});
    EXPECT_EQ(error_of(big.b), corrupt("entropy data too short for frame"));
    Stream zero = flat_header(0, 4);
    zero.data({0, 0});
    EXPECT_EQ(error_of(zero.b), corrupt("zero frame size"));
    // Subsampled components are refused by the plain decoder and by frame_info.
    Stream sub;
    sub.sof3(8, 2, 2, {{1, 0x21}, {2, 0x11}, {3, 0x11}});
    sub.dht_flat(0);
    sub.sos({{1, 0}, {2, 0}, {3, 0}}, 1);
    sub.data({0, 0, 0, 0});
    const auto unsupported = Error::unsupported("lossless JPEG with subsampled components");
    EXPECT_EQ(error_of(sub.b), unsupported);
    EXPECT_EQ(frame_info(sub.b).error(), unsupported);
}

TEST(LjpegDecoder, ShortEntropyData) {
    const std::uint32_t w = 64, h = 64;
    const auto in = samples_for(w, h, 1, 14, 9);
    const auto stream = encode(in, w, h, 1, 14, 1, 0);
    // Without 20 bytes (160 fill bits) the stream still decodes, the tail as zero bits.
    std::vector<std::uint8_t> cut(stream.begin(), stream.end() - 22);
    const auto out = decode(cut, kNoLimit);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    // The lost 160 bits belong to at most 160 samples, or 2.5 rows of 64, so the first 60 of the
    // 64 rows must be intact.
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + 60 * w, out->samples.begin()));
    // Without 100 bytes, more than 512 fill bits are needed.
    std::vector<std::uint8_t> shorter(stream.begin(), stream.end() - 102);
    EXPECT_EQ(error_of(shorter), corrupt("entropy data exhausted"));
}

TEST(LjpegDecoder, PredictionRules) {
    // Restart interval = width: every row starts from 2^(P-Pt-1), then predicts from the left.
    Stream r;
    // Height 2, width 3, so the restart interval of 3 set below is exactly one row.
    r.sof3(8, 2, 3, {{1, 0x11}});
    r.dht_flat(0);
    r.segment(0xDD, {0, 3});
    r.sos({{1, 0}}, 7);
    // One Bits object per interval, because the data has to be padded to a whole byte before the
    // marker.
    Bits row0, row1;
    for (const std::int32_t d : {1, 2, 3}) row0.diff(d);
    for (const std::int32_t d : {-1, -2, -3}) row1.diff(d);
    r.data(row0.jpeg_bytes());
    r.data({0xFF, 0xD0});
    r.data(row1.jpeg_bytes());
    const auto out = decode(r.b, kNoLimit);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    // From 128, row 0 adds 1, 2 and 3 to reach 129, 131 and 134. Row 1 starts from 128 again,
    // giving 127, 125 and 122; without the reset it would build on row 0.
    EXPECT_EQ(out->samples, (std::vector<std::uint16_t>{129, 131, 134, 127, 125, 122}));

    // Ss 7 with Ra = Rb = 65535 predicts 65535; category 16 adds 32768 with no bits.
    Stream m = flat_header(2, 2, 7, 16);
    Bits b;
    b.diff(32767);   // 32768 + 32767 = 65535
    b.diff(0);       // Ra
    b.diff(0);       // Rb
    b.diff(32768);   // (65535 + 65535) >> 1 = 65535, + 32768 mod 2^16 = 32767
    m.data(b.jpeg_bytes());
    EXPECT_EQ(decode(m.b, kNoLimit)->samples, (std::vector<std::uint16_t>{65535, 65535, 65535, 32767}));

    // Pt 2 with P 14: first prediction 2^11, every sample multiplied by 4.
    Stream pt;
    pt.sof3(14, 1, 2, {{1, 0x11}});
    pt.dht_flat(0);
    pt.sos({{1, 0}}, 1, 2);
    Bits pb;
    pb.diff(0);
    pb.diff(5);
    pt.data(pb.jpeg_bytes());
    const auto ptd = decode(pt.b, kNoLimit);
    ASSERT_TRUE(ptd.has_value());
    EXPECT_EQ(ptd->samples, (std::vector<std::uint16_t>{2048 * 4, 2053 * 4}));
    EXPECT_EQ(ptd->point_transform, 2u);

    // Ss 0: first pixel of later rows and every other pixel predict 0 except along row 0.
    Stream z = flat_header(2, 2, 0);
    Bits zb;
    for (const std::int32_t d : {0, 1, 7, 9}) zb.diff(d);
    z.data(zb.jpeg_bytes());
    EXPECT_EQ(decode(z.b, kNoLimit)->samples, (std::vector<std::uint16_t>{128, 129, 7, 9}));
}

TEST(LjpegHasselblad, PairsFromWords) {
    // Width 4, height 2: each row restarts both running values at 32768.
    const std::vector<std::int32_t> diffs = {5, -3, 100, 1, -32767, 32768, 0, 2};
    Stream s;
    s.sof3(16, 2, 4, {{1, 0x11}});
    s.dht_flat(0);
    s.sos({{1, 0}}, 8);
    Bits b;
    for (std::size_t i = 0; i < diffs.size(); i += 2) {
        // Both category codes of a pair come before both differences, so Bits::diff, which writes
        // a code and its difference together, can't be used here.
        std::array<int, 2> n{};
        for (int k = 0; k < 2; ++k) {
            const std::int32_t d = diffs[i + k];
            if (d == 32768) n[k] = 16;
            else for (std::int32_t a = d < 0 ? -d : d; a; a >>= 1) ++n[k];
            b.put(static_cast<std::uint32_t>(n[k]), 5);
        }
        for (int k = 0; k < 2; ++k) {
            const std::int32_t d = diffs[i + k];
            // Unlike the ordinary scheme, category 16 is followed by 16 bits here. The odd pattern
            // shows that they are skipped: if they were added, or left unread, the later samples
            // would be wrong.
            if (n[k] == 16) b.put(0xABCD, 16);  // read and ignored
            else if (n[k]) b.put(static_cast<std::uint32_t>(d < 0 ? d - 1 : d), n[k]);
        }
    }
    s.data(b.words_le());
    const auto out = decode(s.b, kNoLimit);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    EXPECT_EQ(out->samples, (std::vector<std::uint16_t>{32773, 32765, 32873, 32766, 1, 0, 1, 2}));
    EXPECT_EQ(out->selection, 8u);
    EXPECT_EQ(frame_info(s.b), (Frame{4, 2, 1, 16}));

    Stream odd;
    odd.sof3(16, 2, 3, {{1, 0x11}});
    odd.dht_flat(0);
    odd.sos({{1, 0}}, 8);
    // 64 bytes are plenty for 6 samples, so the odd width, which can't be split into pairs, is
    // what gets refused.
    odd.data(std::vector<std::uint8_t>(64, 0));
    EXPECT_EQ(error_of(odd.b), Error::unsupported("lossless JPEG with selection value 8 and 1 components, 16 bits, "
                                                     "point transform 0, restart interval 0, width 3"));
}

namespace {

// A subsampled stream of the given planes, coded with the flat table by the Part's MCU
// order and the chosen prediction scheme.
std::vector<std::uint8_t> subsampled_stream(std::uint32_t w, std::uint32_t h, std::uint32_t v,
                                            const std::array<std::vector<std::uint16_t>, 3>& planes, bool running) {
    Stream s;
    s.sof3(12, static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(w),
           {{1, static_cast<std::uint8_t>(0x20 | v)}, {2, 0x11}, {3, 0x11}});
    // The same table is stored under two ids, and the scan gives luma table 0 and chroma table 1,
    // so the lookup per component is exercised too.
    s.dht_flat(0);
    s.dht_flat(1);
    s.sos({{1, 0x00}, {2, 0x10}, {3, 0x10}}, 1);
    Bits b;
    // 2^(12 - 1) = 2048, the starting prediction for 12 bits without a point transform.
    const std::int32_t init = 1 << 11;
    std::array<std::int32_t, 3> last{init, init, init}, first{init, init, init};
    const std::uint32_t cw = w / 2;
    const auto code = [&](int c, std::int32_t value, std::int32_t pred) {
        // Brings the difference into -32767 to 32768, the range Bits::diff can code. For value 0
        // and prediction 4095 the mask gives 61441, and subtracting 65536 restores -4095.
        std::int32_t d = (value - pred) & 0xFFFF;
        if (d > 32768) d -= 65536;
        b.diff(d);
        last[static_cast<std::size_t>(c)] = value;
    };
    // The loops follow the order the decoder reads: the luma samples of an MCU line by line, then
    // one sample per chroma component.
    for (std::uint32_t my = 0; my < h / v; ++my)
        for (std::uint32_t mx = 0; mx < cw; ++mx) {
            for (std::uint32_t line = 0; line < v; ++line)
                for (std::uint32_t k = 0; k < 2; ++k) {
                    const std::uint32_t y = my * v + line, x = 2 * mx + k;
                    const std::int32_t value = planes[0][y * w + x];
                    std::int32_t pred;
                    const bool row_start = mx == 0 && line == 0 && k == 0;
                    if (running) pred = row_start ? first[0] : last[0];
                    else if (x > 0) pred = planes[0][y * w + x - 1];
                    else if (y == 0) pred = init;
                    else pred = planes[0][(y - (line == 0 ? v : 1)) * w];
                    code(0, value, pred);
                    // Updated after coding, since this sample itself is predicted from the
                    // previous MCU row's first value. In the plane scheme the value is kept but
                    // not read.
                    if (row_start) first[0] = value;
                }
            for (int c = 1; c <= 2; ++c) {
                const auto& p = planes[static_cast<std::size_t>(c)];
                const std::int32_t value = p[my * cw + mx];
                std::int32_t pred;
                if (running) pred = mx == 0 ? first[static_cast<std::size_t>(c)] : last[static_cast<std::size_t>(c)];
                else if (mx > 0) pred = p[my * cw + mx - 1];
                else if (my == 0) pred = init;
                else pred = p[(my - 1) * cw];
                code(c, value, pred);
                if (mx == 0) first[static_cast<std::size_t>(c)] = value;
            }
        }
    s.data(b.jpeg_bytes());
    return s.b;
}

}  // namespace

TEST(LjpegSubsampled, BothSchemesAndLayouts) {
    for (const std::uint32_t v : {1u, 2u})
        for (const bool running : {true, false}) {
            // Width 6 is three MCUs, and height 4 is a multiple of both values of v, so one size
            // serves both layouts.
            const std::uint32_t w = 6, h = 4;
            std::array<std::vector<std::uint16_t>, 3> planes;
            planes[0] = samples_for(w, h, 1, 12, v * 7 + running);
            planes[1] = samples_for(w / 2, h / v, 1, 12, 40 + v);
            planes[2] = samples_for(w / 2, h / v, 1, 12, 50 + v);
            const auto stream = subsampled_stream(w, h, v, planes, running);
            EXPECT_EQ(frame_info_subsampled(stream), (FrameSubsampled{w, h, v}));
            const auto out = decode_subsampled(stream, kNoLimit, running);
            ASSERT_TRUE(out.has_value()) << out.error().message();
            EXPECT_EQ(out->planes, planes) << "v " << v << " running " << running;
            EXPECT_EQ(out->planes[0].size(), 24u);
            // Chroma is halved across in both layouts, and down when v is 2: 3 x 2 = 6 samples, or
            // 3 x 4 = 12.
            EXPECT_EQ(out->planes[1].size(), v == 2 ? 6u : 12u);
        }
}

TEST(LjpegSubsampled, LayoutErrors) {
    // The 64 zero bytes are enough for these small frames, so the layout or the limit is what
    // fails, not the amount of data.
    const auto header = [](std::uint16_t w, std::uint16_t h, std::uint8_t luma, std::uint8_t ss) {
        Stream s;
        s.sof3(12, h, w, {{1, luma}, {2, 0x11}, {3, 0x11}});
        s.dht_flat(0);
        s.sos({{1, 0}, {2, 0}, {3, 0}}, ss);
        s.data(std::vector<std::uint8_t>(64, 0));
        return s.b;
    };
    EXPECT_EQ(decode_subsampled(header(5, 4, 0x22, 1), kNoLimit, true).error(),
              corrupt("subsampled frame dimensions do not match MCU size"));
    // With two luma lines per MCU, a height of 3 would leave half an MCU row.
    EXPECT_EQ(decode_subsampled(header(6, 3, 0x22, 1), kNoLimit, true).error(),
              corrupt("subsampled frame dimensions do not match MCU size"));
    // 0x12 doubles luma vertically but not horizontally, a layout without the two luma columns the
    // decoder expects.
    EXPECT_EQ(decode_subsampled(header(6, 4, 0x12, 1), kNoLimit, true).error(),
              Error::unsupported("lossless JPEG subsampling layout"));
    EXPECT_EQ(decode_subsampled(header(6, 4, 0x22, 6), kNoLimit, true).error(),
              Error::unsupported("lossless JPEG subsampled predictor / restarts"));
    // The limit covers the three planes together: 24 + 6 + 6 = 36 samples, one more than allowed.
    EXPECT_EQ(decode_subsampled(header(6, 4, 0x22, 1), 35, true).error(),
              Error::limit("lossless JPEG frame larger than expected"));
}
