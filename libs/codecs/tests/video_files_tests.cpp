/*
 * Encodes a short slide show, writes it as MP4 or WebM and checks the file with independent
 * programs and the small readers in readback. timeline() describes what is pushed, and
 * write_video() runs it through the encoder and the writer and returns the samples and record it
 * handed over. The main test then compares the file with both: timing and key flags against the
 * pushes, decoded pixels against the source pictures, and the stored record against the encoder's.
 * A second test encodes one photo at several qualities and measures the decoded error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <cstdint>
#include <string>
#include <vector>

#include "encode_fixtures.h"
#include "tools.h"
#include "video_parse.h"
#include "zorva/codecs/video/av1_encoder.h"
#include "zorva/codecs/video/obu.h"
#include "zorva/codecs/video/writer.h"

namespace zorva::codecs::video {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Picture = std::vector<std::uint32_t>;  // RGBA words, R lowest

// Both sides are even, so the encoder keeps them as they are. The mkvinfo check below spells out
// the width 96 as text and has to change with kW.
constexpr std::uint32_t kW = 96, kH = 64;
// Five holds and four fades make 5 × 90 + 4 × 15 = 510 frames in 65 pictures. The seek test needs
// more than 7 seconds of video at 60 fps, that is more than 420 frames.
constexpr std::uint64_t kHold = 90, kFade = 15;

// The arguments are not masked, so each must be at most 255 or it spills into the next channel.
std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16) | 0xFF000000u; }

Picture solid(std::uint32_t px) { return Picture(std::size_t{kW} * kH, px); }

// A horizontal grey ramp from black to white.
Picture ramp() {
    Picture p(std::size_t{kW} * kH);
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            // Dividing by kW − 1 makes the last column reach 255 exactly; column 47 gives 47 × 255
            // / 95 = 126.
            const std::uint32_t v = x * 255 / (kW - 1);
            p[y * kW + x] = rgb(v, v, v);
        }
    }
    return p;
}

// Mixes each colour channel separately and sets alpha to 255. Both pictures need the same size,
// and t must lie between 0 and 1 so that the rounded value stays within its byte.
Picture blend(const Picture& a, const Picture& b, float t) {
    Picture out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint32_t px = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const float va = static_cast<float>((a[i] >> (8 * c)) & 0xFF), vb = static_cast<float>((b[i] >> (8 * c)) & 0xFF);
            px |= static_cast<std::uint32_t>(std::lround(va + (vb - va) * t)) << (8 * c);
        }
        out[i] = px;
    }
    return out;
}

std::vector<Picture> slides() { return {ramp(), solid(rgb(255, 0, 0)), solid(rgb(0, 255, 0)), solid(rgb(0, 0, 255)), ramp()}; }

// What is pushed: each slide held 90 frames (a key frame), and 15 one-frame pictures of the
// cross-fade to the next.
struct Shown {
    Picture picture;
    std::uint64_t frames;
    bool key;
    int slide;  // -1 in a fade
};

std::vector<Shown> timeline() {
    const auto s = slides();
    std::vector<Shown> out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        out.push_back({s[i], kHold, true, static_cast<int>(i)});
        if (i + 1 == s.size()) break;
        for (std::uint64_t f = 1; f <= kFade; ++f) {
            // Dividing by kFade + 1 runs t from 1/16 to 15/16, so a fade does not repeat the slide
            // at either end.
            out.push_back({blend(s[i], s[i + 1], static_cast<float>(f) / (kFade + 1)), 1, false, -1});
        }
    }
    return out;
}

struct Written {
    std::vector<Sample> samples;
    Bytes record;
};

// Failures of the set-up are EXPECT checks because gtest's ASSERT macros need a function returning
// void. Width and height should be even: the encoder rounds odd sides down, while the writer is
// told the sizes as given.
Written write_video(const std::filesystem::path& path, Container container, std::uint32_t fps, std::uint8_t quality,
                    const std::vector<Shown>& shown, std::uint32_t w = kW, std::uint32_t h = kH) {
    Written out;
    auto encoder = Av1Encoder::create({w, h, fps, quality, 10});
    EXPECT_TRUE(encoder) << encoder.error().message();
    auto file = FileOutput::create(path);
    EXPECT_TRUE(file) << file.error().message();
    auto writer = VideoWriter::create(std::move(*file), container, w, h, fps);
    EXPECT_TRUE(writer) << writer.error().message();
    // Takes what one push or finish returned, which may be no samples at all. An ASSERT in here
    // leaves just this lambda, so the loop below goes on to the next picture.
    const auto take = [&](std::expected<std::vector<Sample>, Error> samples) {
        ASSERT_TRUE(samples) << samples.error().message();
        for (Sample& s : *samples) {
            // The record exists only once the encoder has produced its first packet, so it is
            // fetched here, and the writer gets it before the sample it describes.
            if (auto record = encoder->config_record()) {
                writer->set_config(*record);
                out.record = *record;
            }
            ASSERT_TRUE(writer->add(s));
            // Moved only after the writer has taken the sample, since the move empties it.
            out.samples.push_back(std::move(s));
        }
    };
    for (const Shown& s : shown) take(encoder->push(s.picture, s.frames, s.key));
    // Drains the pictures the encoder still holds; without it the file would lack its last
    // samples.
    take(encoder->finish());
    auto done = std::move(*writer).finish();
    EXPECT_TRUE(done) << done.error().message();
    // The cast has no run-time check; it relies on finish handing back the FileOutput that was
    // moved into the writer above.
    EXPECT_TRUE(static_cast<FileOutput&>(**done).close());
    return out;
}

using test::has;

// The value after "name:" on the first line that has it, up to " (" or " -" or the line's end.
std::string field(const std::string& text, const std::string& name) {
    const std::size_t at = text.find(name + ":");
    if (at == std::string::npos) return "(none)";
    std::size_t from = text.find_first_not_of(' ', at + name.size() + 1);
    const std::size_t line_end = text.find('\n', from);
    std::string value = text.substr(from, line_end - from);
    // Cuts off the explanation after the value, so "name: 0 (0x0)" gives "0" and values from two
    // places can be compared as text.
    for (const char* cut : {" (", " -"}) {
        if (const std::size_t c = value.find(cut); c != std::string::npos) value.resize(c);
    }
    return value;
}

// The picture each decoded frame should show: RGB bytes of an RGBA picture.
Bytes rgb_bytes(const Picture& p) {
    Bytes out;
    out.reserve(p.size() * 3);
    for (const std::uint32_t px : p) {
        for (int c = 0; c < 3; ++c) out.push_back(static_cast<std::uint8_t>(px >> (8 * c)));
    }
    return out;
}

int max_difference(const Bytes& a, const Bytes& b) {
    // 256 is more than two bytes can differ by, so a wrong size fails whatever tolerance the
    // caller uses.
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
    return worst;
}

// ffprobe's "key=value" line of a section, at the start of a line.
std::string probe_value(const std::string& text, const std::string& key) {
    // The newline and the equals sign pin the whole key, so "width" does not match "coded_width"
    // nor "pts" match "pts_time". The first match in the text wins, so the caller narrows the text
    // when several sections share a key.
    const std::size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "(none)";
    const std::size_t from = at + key.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
}

struct Packet {
    std::int64_t pts = 0, duration = 0;
    bool key = false;
};

std::vector<Packet> packets(const std::string& probe) {
    std::vector<Packet> out;
    for (std::size_t at = probe.find("[PACKET]"); at != std::string::npos; at = probe.find("[PACKET]", at + 1)) {
        // The slice starts with the section tag, so each key in it follows a newline, as
        // probe_value requires. A missing number comes back as "(none)", which makes stoll throw
        // and the test fail.
        const std::string one = probe.substr(at, probe.find("[/PACKET]", at) - at);
        out.push_back({std::stoll(probe_value(one, "pts")), std::stoll(probe_value(one, "duration")),
                       probe_value(one, "flags").starts_with("K")});
    }
    return out;
}

struct Case {
    Container container;
    std::uint32_t fps;
};

class VideoFiles : public testing::TestWithParam<Case> {};

// Slides held 90 frames with 15-frame cross-fades, read back by ffprobe, ffmpeg, mediainfo and
// mkvinfo: sample timing and key flags as pushed, a silent decode, the colours within 3 codes
// (range, matrix and colour signalling together), seeking, and each container's index.
TEST_P(VideoFiles, SlidesReadBackByOtherPrograms) {
    for (const char* tool : {"ffprobe", "ffmpeg", "mediainfo", "mkvinfo"}) codecs::test::require_tool(tool);
    const auto [container, fps] = GetParam();
    const bool mp4 = container == Container::Mp4;
    codecs::test::TempDir dir;
    const auto path = dir.path() / (mp4 ? "slides.mp4" : "slides.webm");
    const auto shown = timeline();
    const Written w = write_video(path, container, fps, 95, shown);
    // One sample per pushed picture, however many frames it is held, is what lets the loops below
    // index samples, packets and pushes together.
    ASSERT_EQ(w.samples.size(), shown.size());
    std::uint64_t total = 0;
    for (const Shown& s : shown) total += s.frames;

    const auto probe = codecs::test::run("ffprobe -v error -show_streams -show_packets -show_format " + codecs::test::shell_quote(path));
    ASSERT_EQ(probe.status, 0) << probe.output;
    EXPECT_EQ(probe_value(probe.output, "codec_name"), "av1");
    EXPECT_EQ(probe_value(probe.output, "width"), std::to_string(kW));
    EXPECT_EQ(probe_value(probe.output, "height"), std::to_string(kH));
    // the colour the encoder codes, as each container states it
    for (const auto& [key, value] : {std::pair{"color_range", "tv"}, std::pair{"color_space", "bt709"},
                                     std::pair{"color_transfer", "bt709"}, std::pair{"color_primaries", "bt709"}}) {
        EXPECT_EQ(probe_value(probe.output, key), value) << key;
    }
    const auto got = packets(probe.output);
    ASSERT_EQ(got.size(), shown.size());
    std::uint64_t start = 0;
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // rav1e may add a key frame at a scene change of its own; every forced one is there
        EXPECT_EQ(got[i].key, w.samples[i].key) << i;
        if (shown[i].key) EXPECT_TRUE(got[i].key) << i;
        if (mp4) {  // media ticks: 512 a frame
            // Slide 1 starts at frame 105, so its time is 105 × 512 = 53760 ticks, and its 90
            // frames last 46080, whatever the frame rate.
            EXPECT_EQ(got[i].pts, static_cast<std::int64_t>(start * 512)) << i;
            EXPECT_EQ(got[i].duration, static_cast<std::int64_t>(shown[i].frames * 512)) << i;
            sum += got[i].duration;
        } else {  // milliseconds, each block's time from its first frame
            // Integer division drops the fraction: frame 91 at 24 fps is 3791.67 ms and must be
            // stored as 3791. Durations are not compared here, only the end of the last block
            // after the loop.
            EXPECT_EQ(got[i].pts, static_cast<std::int64_t>(start * 1000 / fps)) << i;
        }
        start += shown[i].frames;
    }
    if (mp4) EXPECT_EQ(sum, static_cast<std::int64_t>(total * 512));
    else EXPECT_EQ(got.back().pts + got.back().duration, static_cast<std::int64_t>(total * 1000 / fps));
    // The search starts at the format section because packets print a duration too. Comparing
    // doubles exactly works since 510 frames last 21.25, 17 and 8.5 seconds at the three rates,
    // all exact in binary.
    EXPECT_EQ(std::stod(probe_value(probe.output.substr(probe.output.find("[FORMAT]")), "duration")),
              static_cast<double>(total) / fps);

    // ffmpeg can report a decoding error and still exit with 0, so its error output is captured
    // and must be empty.
    const auto quiet = codecs::test::run("ffmpeg -nostdin -v error -i " + codecs::test::shell_quote(path) + " -f null - 2>&1");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.output, "");

    // every sample decoded once, in order
    const auto raw = dir.path() / "frames.rgb";
    // Passthrough keeps one output picture per sample; a constant output rate would repeat the
    // held slides and break the size check that follows.
    ASSERT_EQ(codecs::test::run("ffmpeg -nostdin -v error -i " + codecs::test::shell_quote(path) +
                        " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y " + codecs::test::shell_quote(raw))
                  .status,
              0);
    const Bytes frames = codecs::test::read_file(raw);
    const std::size_t frame_bytes = std::size_t{kW} * kH * 3;
    ASSERT_EQ(frames.size(), frame_bytes * shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Fade pictures count towards the frame total and order, but their colours are not
        // compared.
        if (shown[i].slide < 0) continue;
        const Bytes one(frames.begin() + static_cast<std::ptrdiff_t>(i * frame_bytes),
                        frames.begin() + static_cast<std::ptrdiff_t>((i + 1) * frame_bytes));
        EXPECT_LE(max_difference(one, rgb_bytes(shown[i].picture)), 3) << "slide " << shown[i].slide;
    }

    // seven seconds in: the picture on screen at frame 7 × fps, found through the index. A
    // held slide is one sample that may start before 7 s, which an accurate seek (or a
    // constant output rate, as WebM gives a block one frame's duration) would drop.
    const auto at7 = codecs::test::run("ffmpeg -nostdin -v error -ss 7 -noaccurate_seek -i " + codecs::test::shell_quote(path) +
                               " -fps_mode passthrough -frames:v 1 -f rawvideo -pix_fmt rgb24 -y " + codecs::test::shell_quote(dir.path() / "at7.rgb"));
    ASSERT_EQ(at7.status, 0) << at7.output;
    std::uint64_t frame = 0;
    const Shown* on_screen = nullptr;
    for (const Shown& s : shown) {
        // Finds the picture whose span covers frame 7 × fps: frame 168 falls in slide 1, 210
        // starts slide 2 and 420 starts slide 4. The strict comparison passes over a picture that
        // ends exactly on that frame.
        if (frame + s.frames > 7 * fps) {
            on_screen = &s;
            break;
        }
        frame += s.frames;
    }
    // New hold or fade lengths must keep the seventh second on a held slide at each tested rate,
    // as this check does not accept a fade.
    ASSERT_TRUE(on_screen && on_screen->slide >= 0);
    EXPECT_LE(max_difference(codecs::test::read_file(dir.path() / "at7.rgb"), rgb_bytes(on_screen->picture)), 3)
        << "slide " << on_screen->slide;

    // the record stored is the encoder's, and its sequence header the stream's own
    const Bytes f = codecs::test::read_file(path);
    Bytes stored;
    if (mp4) {
        const auto av1c = readback::find_box(f, {"moov", "trak", "mdia", "minf", "stbl", "stsd", "av01", "av1C"});
        ASSERT_TRUE(av1c);
        stored.assign(f.begin() + static_cast<std::ptrdiff_t>(av1c->payload), f.begin() + static_cast<std::ptrdiff_t>(av1c->end));
    } else {
        const auto top = readback::elements(f, 0, f.size());
        // The file must consist of exactly two top-level elements, and the tracks are looked up
        // inside the second.
        ASSERT_EQ(top.size(), 2u);
        for (const auto& e : readback::children(f, top[1])) {
            // Ids are compared with their length marker bits included, the way elements() returns
            // them.
            if (e.id != 0x1654AE6B) continue;
            const auto priv = readback::child(f, *readback::child(f, e, 0xAE), 0x63A2);
            ASSERT_TRUE(priv);
            stored.assign(f.begin() + static_cast<std::ptrdiff_t>(priv->data), f.begin() + static_cast<std::ptrdiff_t>(priv->end));
        }
    }
    EXPECT_EQ(stored, w.record);
    const auto first = to_sample_data(w.samples.front().data);
    ASSERT_TRUE(first && first->sequence_header);
    // The first four bytes are the fixed part of the record; the rest must be the sequence header
    // OBU byte for byte.
    EXPECT_EQ(Bytes(stored.begin() + 4, stored.end()), *first->sequence_header);
    // the fixed leading bytes are what rav1e reports for its own stream
    EXPECT_EQ(stored, av1_config(*first->sequence_header));

    if (mp4) {
        const auto info = codecs::test::run("mediainfo " + codecs::test::shell_quote(path));
        // These strings include mediainfo's column padding, so they match only with the exact
        // number of spaces.
        for (const char* line : {"Codec configuration box                  : av1C", "Chroma subsampling                       : 4:2:0",
                                 "Bit depth                                : 8 bits", "Color range                              : Limited",
                                 "Color primaries                          : BT.709", "Transfer characteristics                 : BT.709",
                                 "Matrix coefficients                      : BT.709"}) {
            EXPECT_TRUE(has(info.output, line)) << line;
        }
        // av1C's fields against the sequence header it carries, as mediainfo reads both
        const auto details = codecs::test::run("mediainfo --Details=1 " + codecs::test::shell_quote(path)).output;
        // Splits the trace in two: from the record's name to the sequence header are the record's
        // own fields, and from there to the next "Name:" are those of the header inside it. If the
        // record is not found, the second search starts at npos and fails too, so the one check on
        // seq covers both.
        const std::size_t from = details.find("AV1CodecConfigurationRecord"), seq = details.find("sequence_header (", from),
                          to = details.find("Name:", seq);
        ASSERT_NE(seq, std::string::npos) << details;
        const std::string header = details.substr(from, seq - from), body = details.substr(seq, to - seq);
        // The next box after the record has to be the colour box.
        EXPECT_TRUE(has(details.substr(to, 200), "colr")) << details.substr(to, 200);
        const std::vector<std::pair<const char*, const char*>> same = {
            {"seq_profile", "seq_profile"},   {"seq_level_idx_0", "seq_level_idx[i]"}, {"seq_tier_0", "seq_tier[i]"},
            {"high_bitdepth", "high_bitdepth"}, {"monochrome", "mono_chrome"},         {"chroma_sample_position", "chroma_sample_position"},
        };
        for (const auto& [in_record, in_header] : same) {
            // Without this, a field missing from both parts would compare equal as "(none)" and
            // pass.
            EXPECT_NE(field(header, in_record), "(none)") << in_record;
            EXPECT_EQ(field(header, in_record), field(body, in_header)) << in_record;
        }
        EXPECT_EQ(field(header, "chroma_subsampling_x"), "Yes");
        EXPECT_EQ(field(header, "chroma_subsampling_y"), "Yes");
    } else {
        const auto info = codecs::test::run("mkvinfo -a " + codecs::test::shell_quote(path));
        ASSERT_EQ(info.status, 0) << info.output;
        std::size_t seeks = 0;
        for (std::size_t at = info.output.find("+ Seek entry"); at != std::string::npos; at = info.output.find("+ Seek entry", at + 1)) ++seeks;
        EXPECT_TRUE(has(info.output, "|+ Seek head\n")) << info.output;
        // The three entries belong to the info, tracks and cues names looked for below.
        EXPECT_EQ(seeks, 3u);
        const std::vector<std::string> lines = {"(KaxInfo)", "(KaxTracks)", "(KaxCues)", "+ Codec ID: V_AV1",
                                                "+ Codec's private data: size " + std::to_string(w.record.size()),
                                                "|+ Cues\n", "+ Cue point", "+ Pixel width: 96", "+ Video color information\n",
                                                "+ Color matrix coefficients: 1", "+ Color range: 1",
                                                "+ Color transfer: 1", "+ Color primaries: 1"};
        for (const std::string& line : lines) {
            EXPECT_TRUE(has(info.output, line)) << line;
        }
        char duration[64];
        // Only whole seconds are compared, 21, 17 or 8; the closing dot ends the number before its
        // fraction. The fixed "00:00:" holds only while the video is shorter than a minute.
        std::snprintf(duration, sizeof duration, "+ Duration: 00:00:%02llu.", static_cast<unsigned long long>(total / fps));
        EXPECT_TRUE(has(info.output, duration)) << duration;
    }
}

INSTANTIATE_TEST_SUITE_P(AtEachRate, VideoFiles,
                         testing::Values(Case{Container::Mp4, 24}, Case{Container::Mp4, 30}, Case{Container::Mp4, 60},
                                         Case{Container::WebM, 24}, Case{Container::WebM, 30}, Case{Container::WebM, 60}),
                         [](const testing::TestParamInfo<Case>& info) {
                             // gtest accepts just letters, digits and underscores in these names
                             // and needs them unique, hence forms such as mp4_24.
                             return std::string(info.param.container == Container::Mp4 ? "mp4_" : "webm_") +
                                    std::to_string(info.param.fps);
                         });

// A photo slide (a 480 × 320 crop of flower.png) at rising qualities, as ffmpeg decodes it:
// the PSNR, 4:2:0 included, rises with quality.
TEST(VideoPhotoSlide, PsnrRisesWithQuality) {
    codecs::test::require_tool("ffmpeg");
    codecs::test::TempDir dir;
    const auto flower = codecs::test::flower(dir);
    constexpr std::uint32_t w = 480, h = 320;
    Picture photo(std::size_t{w} * h);
    // Centres the crop, so the image must be at least 480 × 320.
    const std::size_t x0 = (flower.width - w) / 2, y0 = (flower.height - h) / 2;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // Samples are interleaved, three to a pixel, and rgb() needs them to be in the 8-bit
            // range although they are stored in 16 bits.
            const std::uint16_t* px = &flower.samples[((y0 + y) * flower.width + x0 + x) * 3];
            photo[std::size_t{y} * w + x] = rgb(px[0], px[1], px[2]);
        }
    }
    const Bytes want = rgb_bytes(photo);
    double previous = 0;
    for (const std::uint8_t quality : {25, 50, 75, 90, 100}) {
        const auto path = dir.path() / ("photo" + std::to_string(quality) + ".mp4");
        // A single picture held 90 frames becomes one sample, so the passthrough decode below
        // yields exactly one picture to compare with the source.
        write_video(path, Container::Mp4, 30, quality, {{photo, 90, true, 0}}, w, h);
        const auto raw = dir.path() / "photo.rgb";
        ASSERT_EQ(codecs::test::run("ffmpeg -nostdin -v error -i " + codecs::test::shell_quote(path) +
                                    " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y " + codecs::test::shell_quote(raw))
                      .status,
                  0);
        const Bytes got = codecs::test::read_file(raw);
        ASSERT_EQ(got.size(), want.size());
        double squares = 0;
        for (std::size_t i = 0; i < got.size(); ++i) squares += std::pow(double(got[i]) - double(want[i]), 2);
        // The mean is taken over all three channels together. A mean squared error of 10, for
        // example, gives 10 × log10(65025 / 10) = 38.1 dB.
        const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / static_cast<double>(got.size())));
        std::cout << "photo slide, quality " << int{quality} << ": " << psnr << " dB, " << std::filesystem::file_size(path)
                  << " bytes\n";
        EXPECT_GT(psnr, previous) << int{quality};
        previous = psnr;
    }
    // After the loop this is the value for quality 100.
    EXPECT_GT(previous, 38.0);
}

}  // namespace
}  // namespace zorva::codecs::video
