/*
 * Checks the AV1 path from the bottom up: container names, RGB to 4:2:0 conversion, splitting a
 * packet into OBUs, then the encoder that joins them. The YUV and OBU tests compare with
 * hand-worked bytes or a scalar copy of the formulas, so a failure there points at one stage. The
 * encoder tests feed small pictures and read the resulting samples back through obus and
 * to_sample_data, so they also depend on the OBU tests holding. Error cases compare the full
 * message text, so rewording a message means changing it here too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "zorva/codecs/avif_planes.h"
#include "zorva/codecs/video/av1_encoder.h"
#include "zorva/codecs/video/obu.h"
#include "zorva/codecs/video/yuv.h"

namespace zorva::codecs::video {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Red sits in the lowest byte and alpha is set to 255, the order the channel shifts in the
// wide-frame test rely on.
std::uint32_t packed_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return r | (g << 8) | (b << 16) | 0xFF000000u; }

TEST(VideoContainer, Parse) {
    // Case and surrounding white space, the newline included, are ignored; the space inside "mp 4"
    // below is not removed, so that name is refused.
    EXPECT_EQ(parse_container("  MP4 \n"), Container::Mp4);
    EXPECT_EQ(parse_container("WebM"), Container::WebM);
    EXPECT_EQ(parse_container("mkv"), std::nullopt);
    EXPECT_EQ(parse_container(""), std::nullopt);
    EXPECT_EQ(parse_container("mp 4"), std::nullopt);
}

TEST(VideoYuv, CodesOfPureColours) {
    struct Case {
        std::uint32_t pixel;
        std::uint8_t y, u, v;
    };
    // Codes are limited range: luma runs from 16 to 235 and chroma centres on 128. Red, for
    // example, has luma 0.2126 × 255 = 54.2, coded as 54.2 × 219/255 + 16 = 62.6, so 63; its V is
    // (255 − 54.2) / 1.5748 × 224/255 + 128 = 240.
    const std::vector<Case> cases = {
        {packed_rgb(255, 255, 255), 235, 128, 128}, {packed_rgb(0, 0, 0), 16, 128, 128},   {packed_rgb(255, 0, 0), 63, 102, 240},
        {packed_rgb(0, 255, 0), 173, 42, 26},       {packed_rgb(0, 0, 255), 32, 240, 118}, {packed_rgb(128, 128, 128), 126, 128, 128},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint32_t> px(4, c.pixel);
        const auto p = yuv420(px, 2, 2);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->y, Bytes(4, c.y)) << std::hex << c.pixel;
        EXPECT_EQ(p->u, Bytes{c.u}) << std::hex << c.pixel;
        EXPECT_EQ(p->v, Bytes{c.v}) << std::hex << c.pixel;
    }
}

// Chroma is the mean of each 2×2 block; luma stays per pixel; alpha is ignored.
TEST(VideoYuv, BlocksAndRows) {
    const std::uint32_t red = packed_rgb(255, 0, 0), black = packed_rgb(0, 0, 0), dark = packed_rgb(9, 9, 9);
    // The frame is 4 wide, so each source line here holds two rows: red, red, black, black, then a
    // black row, then two dark rows. The second red has alpha 0 and must still give luma 63.
    const std::vector<std::uint32_t> px = {red,  red & 0x00FFFFFF, black, black, black, black, black, black,
                                           dark, dark,             dark,  dark,  dark,  dark,  dark,  dark};
    const auto p = yuv420(px, 4, 4);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->y[0], 63);
    EXPECT_EQ(p->y[1], 63);
    EXPECT_EQ(p->y[4], 16);
    EXPECT_EQ(p->y[2], 16);
    EXPECT_EQ(p->y[15], 24);  // 9 × 219/255 + 16 = 23.73
    // the top-left block is half red: U and V halfway from 128 towards red's 102 and 240
    EXPECT_EQ(p->u[0], 115);
    EXPECT_EQ(p->v[0], 184);
    EXPECT_EQ(p->u[1], 128);
}

// A frame wide enough for the vector loops, against the formulas in plain scalar floats.
TEST(VideoYuv, WideFramesMatchTheFormulas) {
    // 134 is not a multiple of 4, 8 or 16 and the chroma row of 67 is odd, so loops of those
    // widths leave a remainder that has to agree with the formulas as well.
    const std::uint32_t w = 134, h = 6;
    std::vector<std::uint32_t> px(std::size_t{w} * h);
    std::uint32_t seed = 12345;
    for (auto& p : px) {
        // Unsigned wrap-around makes a fixed pseudo-random sequence, so a failing index is the
        // same on each run. The top byte varies too, which puts arbitrary alpha values in the
        // input.
        seed = seed * 1664525u + 1013904223u;
        p = seed;
    }
    px[0] = packed_rgb(255, 255, 255);
    px[1] = packed_rgb(0, 0, 0);
    const auto code = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); };
    const auto ch = [&](std::size_t i, int c) { return static_cast<float>((px[i] >> (8 * c)) & 0xFF); };
    const auto p = yuv420(px, w, h);
    ASSERT_TRUE(p);
    for (std::size_t i = 0; i < px.size(); ++i) {
        const float y = 0.2126f * ch(i, 0) + 0.7152f * ch(i, 1) + 0.0722f * ch(i, 2);
        ASSERT_EQ(p->y[i], code(y * 0.85882354f + 16.0f)) << i;
    }
    for (std::size_t cy = 0; cy < h / 2; ++cy) {
        for (std::size_t cx = 0; cx < w / 2; ++cx) {
            const std::size_t a = 2 * cy * w + 2 * cx, b = a + 1, c = a + w, d = c + 1;
            float m[3];
            // Each term is weighted before the sum, in this order. The comparison is exact, and a
            // different order of float operations could move a value lying near a half to the
            // neighbouring code.
            for (int k = 0; k < 3; ++k) m[k] = 0.25f * ch(a, k) + 0.25f * ch(b, k) + 0.25f * ch(c, k) + 0.25f * ch(d, k);
            const float y = 0.2126f * m[0] + 0.7152f * m[1] + 0.0722f * m[2];
            ASSERT_EQ(p->u[cy * (w / 2) + cx], code((m[2] - y) / 1.8556f * 0.8784314f + 128.0f)) << cx << "," << cy;
            ASSERT_EQ(p->v[cy * (w / 2) + cx], code((m[0] - y) / 1.5748f * 0.8784314f + 128.0f)) << cx << "," << cy;
        }
    }
}

TEST(VideoYuv, FrameSizeErrors) {
    const std::vector<std::uint32_t> px(16);
    // The cases are zero sides, odd sides, 4 × 6 needing 24 pixels where 16 are given, and a size
    // whose product would wrap to 4 in 32 bits and so look small enough for the buffer.
    for (const auto& [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 2}, {2, 0}, {3, 2}, {2, 3}, {4, 6}, {0xFFFFFFFE, 0xFFFFFFFE}}) {
        const auto p = yuv420(px, w, h);
        ASSERT_FALSE(p) << w << "×" << h;
        EXPECT_EQ(p.error().message(), "encode error: video: frame size");
    }
}

Bytes obu(std::uint8_t type, Bytes payload) {
    // 0x02 marks that a size field follows. The size is written as one byte, which is a complete
    // LEB128 number only up to 127, so payloads must stay that short.
    Bytes out{static_cast<std::uint8_t>(type << 3 | 0x02), static_cast<std::uint8_t>(payload.size())};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

TEST(VideoObu, SampleKeepsAllButDelimitersAndPadding) {
    const Bytes td = obu(2, {}), seq = obu(1, {0xAA, 0xBB}), frame = obu(6, {1, 2, 3}), pad = obu(15, {0, 0});
    Bytes packet = td;
    for (const Bytes* b : {&seq, &frame, &pad}) packet.insert(packet.end(), b->begin(), b->end());
    const auto list = obus(packet);
    ASSERT_TRUE(list);
    // Each entry is type, begin and end, with the end exclusive and the header counted in: the
    // delimiter takes bytes 0 to 2, the four-byte sequence header 2 to 6, the frame 6 to 11 and
    // the padding 11 to 15.
    EXPECT_EQ(*list, (std::vector<Obu>{{2, 0, 2}, {1, 2, 6}, {6, 6, 11}, {15, 11, 15}}));
    const auto s = to_sample_data(packet);
    ASSERT_TRUE(s);
    Bytes want = seq;
    want.insert(want.end(), frame.begin(), frame.end());
    EXPECT_EQ(s->sample, want);
    EXPECT_EQ(s->sequence_header, seq);
    // av1C: the fixed four bytes, then the sequence header OBU whole
    Bytes record{0x81, 0x1F, 0x0C, 0x00};
    record.insert(record.end(), seq.begin(), seq.end());
    EXPECT_EQ(av1_config(seq), record);
    // an extension byte, and an OBU without a size field that runs to the end
    const Bytes ext{0x36, 0x00, 0x01, 0x55, 0x30, 0x99, 0x98};
    // 0x36 carries both the extension and size flags, so header, extension, size and one payload
    // byte make 4 bytes. 0x30 has neither flag, so that OBU takes the remaining three.
    EXPECT_EQ(*obus(ext), (std::vector<Obu>{{6, 0, 4}, {6, 4, 7}}));
    // A packet without a sequence header still converts; just the optional header is empty.
    EXPECT_FALSE(to_sample_data(frame)->sequence_header);
}

TEST(VideoObu, MalformedPackets) {
    struct Case {
        Bytes packet;
        const char* message;
    };
    // 0x32 starts a frame OBU with a size field. The second packet needs a ninth size byte; the
    // sixth uses eight and asks for 2^56 − 1 bytes, which must be reported as overrun rather than
    // wrap. The last one begins with a valid delimiter, showing that a later bad OBU fails the
    // whole packet instead of returning a partial list.
    const std::vector<Case> cases = {
        {{0x80}, "OBU forbidden bit set"},
        {{0x32, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, "OBU size longer than 8 bytes"},
        {{0x32, 0x80}, "truncated OBU size"},
        {{0x32}, "truncated OBU size"},
        {{0x32, 0x05, 1, 2}, "OBU runs past the end of the packet"},
        {{0x32, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "OBU runs past the end of the packet"},
        {{0x34}, "truncated OBU header"},
        {{0x12, 0x00, 0x80}, "OBU forbidden bit set"},
    };
    for (const Case& c : cases) {
        const auto r = obus(c.packet);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), std::string("encode error: video: ") + c.message);
        EXPECT_FALSE(to_sample_data(c.packet));
    }
    // eight size bytes, the last without continuation, are allowed
    EXPECT_TRUE(obus(Bytes{0x32, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x07}));
}

TEST(VideoEncoder, SizesAndRates) {
    struct Case {
        std::uint32_t w, h, fps;
        bool ok;
        std::uint32_t ew = 0, eh = 0;
    };
    // Odd sides are rounded down before the limits apply: 17 × 31 becomes 16 × 30, and 8193 passes
    // as 8192 while 8194 is refused. Rates of 1 and 240 are the accepted ends.
    const std::vector<Case> cases = {
        {17, 31, 30, true, 16, 30}, {15, 100, 30, false}, {8194, 100, 30, false}, {8193, 100, 30, true, 8192, 100},
        {64, 64, 0, false},         {64, 64, 241, false}, {64, 64, 240, true, 64, 64}, {64, 64, 1, true, 64, 64},
    };
    for (const Case& c : cases) {
        auto e = Av1Encoder::create({c.w, c.h, c.fps, 50, 10});
        ASSERT_EQ(e.has_value(), c.ok) << c.w << "×" << c.h << " at " << c.fps;
        if (!c.ok) {
            EXPECT_EQ(e.error().message(), "encode error: video: unsupported video size or frame rate");
            continue;
        }
        EXPECT_EQ(e->width(), c.ew);
        EXPECT_EQ(e->height(), c.eh);
    }
    // The scale is inverted: the highest quality gives quantiser 0, and qualities 0 and 1 share
    // the coarsest value.
    EXPECT_EQ(encode::av1_quantiser(0), 252);
    EXPECT_EQ(encode::av1_quantiser(1), 252);
    EXPECT_EQ(encode::av1_quantiser(100), 0);
}

// Frame counts follow the pictures (0 counts as 1); the record appears with the first packet
// and carries that packet's sequence header.
TEST(VideoEncoder, SamplesAndRecord) {
    auto e = Av1Encoder::create({17, 31, 30, 60, 10});
    ASSERT_TRUE(e);
    std::vector<std::uint32_t> px(16 * 30, packed_rgb(40, 90, 200));
    // Pictures must have the rounded size, 16 × 30. One row short is refused, and the pushes below
    // show that the encoder stays usable afterwards.
    EXPECT_FALSE(e->push(std::span(px).first(16 * 29), 1, false));
    std::vector<Sample> got;
    for (const std::uint64_t frames : {5u, 0u, 3u, 1u}) {
        // Just the last push asks for a key frame; the first sample is expected to be one anyway.
        // A push may return nothing while the encoder holds pictures back, so samples are gathered
        // across the calls and from finish.
        auto s = e->push(px, frames, frames == 1);
        ASSERT_TRUE(s) << s.error().message();
        if (got.empty() && s->empty()) {
            EXPECT_FALSE(e->config_record());
        }
        got.insert(got.end(), s->begin(), s->end());
        px[0] += 40;
    }
    auto rest = e->finish();
    ASSERT_TRUE(rest) << rest.error().message();
    got.insert(got.end(), rest->begin(), rest->end());
    auto again = e->finish();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->empty());
    ASSERT_EQ(got.size(), 4u);
    std::vector<std::uint64_t> frames;
    std::vector<bool> keys;
    for (const Sample& s : got) {
        frames.push_back(s.frames);
        keys.push_back(s.key);
        const auto list = obus(s.data);
        ASSERT_TRUE(list);
        for (const Obu& o : *list) EXPECT_TRUE(o.type != 2 && o.type != 15);
    }
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{5, 1, 3, 1}));
    EXPECT_EQ(keys, (std::vector<bool>{true, false, false, true}));
    const auto record = e->config_record();
    ASSERT_TRUE(record);
    const auto first = to_sample_data(got[0].data);
    ASSERT_TRUE(first && first->sequence_header);
    EXPECT_EQ(record->size(), first->sequence_header->size() + 4);
    EXPECT_EQ(*record, av1_config(*first->sequence_header));
}

}  // namespace
}  // namespace zorva::codecs::video
