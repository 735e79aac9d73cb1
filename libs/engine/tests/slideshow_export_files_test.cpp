// Slideshow exports of demo photos read back by other programs: the AV1 videos by ffprobe and
// ffmpeg (stream, packets, held key frames, pictures against the slides, a fade against
// numpy's blend, a dip through a colour), the PDF by qpdf, pdfinfo and pdftoppm, the JPEG
// files by djpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "python_session.h"
#include "shared_tools.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/export/plan.h"
#include "zorva/json/value_dump.h"

namespace slideshow_export_files {
namespace {

using nlohmann::json;
using zorva::engine::Session;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;
namespace fs = std::filesystem;
namespace se = zorva::engine::slideshow_export;

// Writes the picture as a binary PPM without its alpha, the form the Python reference and
// `read_ppm` take.
void write_ppm(const fs::path& path, const Rgba8Image& image) {
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << image.width() << " " << image.height() << "\n255\n";
    // The channels are 8-bit, so the stream puts out one raw byte for each and not its decimal
    // digits.
    for (const Rgba8& p : image.pixels()) f << p.r << p.g << p.b;
}

// An 8-bit binary PPM; empty when unreadable.
Rgba8Image read_ppm(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    std::size_t w = 0, h = 0, top = 0;
    if (!(f >> magic >> w >> h >> top) || magic != "P6" || top != 255) return {};
    // `>>` stops before the single white space that ends the header. Left unread, it would become
    // the first red value, shift the channels by one byte and leave the read below one byte short.
    f.get();
    std::vector<char> bytes(w * h * 3);
    if (!f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return {};
    auto image = Rgba8Image::filled(w, h, Rgba8{0, 0, 0, 255});
    for (std::size_t i = 0; i < w * h; ++i)
        image.pixels()[i] = {static_cast<std::uint8_t>(bytes[3 * i]), static_cast<std::uint8_t>(bytes[3 * i + 1]),
                             static_cast<std::uint8_t>(bytes[3 * i + 2]), 255};
    return image;
}

// Peak signal-to-noise ratio in dB over red, green and blue; alpha is left out. A size mismatch or
// an empty picture gives 0, so a failed decode falls below the callers' thresholds. Equal pictures
// give 99 instead of a division by zero. Off by one code everywhere, the mean square error is 1
// and the result about 48.1; the threshold of 30 used below stands for a mean square error of 65,
// about 8 codes.
double psnr(const Rgba8Image& a, const Rgba8Image& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.empty()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels().size(); ++i) {
        const Rgba8 p = a.pixels()[i], q = b.pixels()[i];
        for (const double d : {double(p.r) - q.r, double(p.g) - q.g, double(p.b) - q.b}) sum += d * d;
    }
    const double mse = sum / (3.0 * static_cast<double>(a.pixels().size()));
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The newline in front of the key ties the match to the start of a line, so `width` does not hit
// `coded_width=`. The first match wins. The 2 steps over that newline and the `=`; a value with no
// newline after it runs to the end of the text.
std::string probe_value(const std::string& text, const std::string& key) {
    const std::size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "(none)";
    const std::size_t from = at + key.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
}

struct Packet {
    double start = 0, duration = 0;
    bool key = false;
};

// ffprobe prints N/A for a time the container does not hold, and `std::stod` would throw on that.
double probe_seconds(const std::string& text) { return text == "N/A" || text == "(none)" ? 0.0 : std::stod(text); }

// Cuts the probe into its packet blocks. Each cut starts at the `[PACKET]` tag itself, so even the
// first key in a block has the newline before it that `probe_value` looks for.
std::vector<Packet> packets(const std::string& probe) {
    std::vector<Packet> out;
    for (std::size_t at = probe.find("[PACKET]"); at != std::string::npos; at = probe.find("[PACKET]", at + 1)) {
        const std::string one = probe.substr(at, probe.find("[/PACKET]", at) - at);
        // ffprobe writes the flags as a short string that starts with K on a key frame.
        out.push_back({probe_seconds(probe_value(one, "pts_time")), probe_seconds(probe_value(one, "duration_time")),
                       probe_value(one, "flags").starts_with("K")});
    }
    return out;
}

json ids(int n) {
    json out = json::array();
    for (int i = 1; i <= n; ++i) out.push_back(i);
    return out;
}

class SlideshowExportFiles : public ::testing::Test {
protected:
    // The expected counts below rest on these values: slides of 4 s, fades of 1 s and no title
    // screens, so that slide i is the photo at place i of `ids`.
    void SetUp() override {
        zorva::engine::demo::load(s);
        auto& playback = s.library.prefs.slideshow_playback;
        playback.slide_duration = 4;
        playback.fade_duration = 1;
        s.library.prefs.slide_titles.intro.enabled = false;
        s.library.prefs.slide_titles.ending.enabled = false;
    }
    // Running consumes the plan, hence the move. A failure is recorded here and comes back as a
    // null value, which the video tests stop on with `is_object()`.
    json run(const json& params) {
        auto p = se::prepare(s, params);
        EXPECT_TRUE(p) << (p ? "" : p.error().message);
        if (!p) return json();
        std::atomic<bool> cancel{false};
        auto r = std::move(*p).run([](std::uint64_t, std::uint64_t, std::string_view) {}, cancel);
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        return r.value_or(json());
    }
    // The slides of the same plan, rendered on their own.
    std::vector<Rgba8Image> slides(const json& params) {
        // Rendering uses up the slides, so the references come from a plan of their own and not
        // from the one that is exported.
        auto p = se::prepare(s, params);
        EXPECT_TRUE(p);
        std::vector<Rgba8Image> out;
        if (!p) return out;
        for (se::Slide& slide : p->slides) out.push_back(*std::move(slide).render(p->width, p->height));
        return out;
    }
    // One decoded picture: `select` picks it by its number among the samples, else `at` seeks.
    Rgba8Image frame(const fs::path& video, const std::string& how, const std::string& name) {
        // `how` is split at its bar: the part before it goes in front of `-i` and acts on the
        // input (a seek), the part after it acts on the output (a filter).
        const fs::path ppm = dir / (name + ".ppm");
        const auto r = zorva_test::run("ffmpeg -nostdin -v error " + how.substr(0, how.find('|')) + " -i " +
                                       zorva_test::shell_quote(video) + " " + how.substr(how.find('|') + 1) +
                                       " -fps_mode passthrough -frames:v 1 -pix_fmt rgb24 -c:v ppm -f image2 -y " +
                                       zorva_test::shell_quote(ppm));
        EXPECT_EQ(r.status, 0) << r.output;
        return read_ppm(ppm);
    }
    Session s;
    zorva_test::TempDir dir;
};

TEST_F(SlideshowExportFiles, VideosOfFiveDemoPhotosInBothContainers) {
    for (const char* tool : {"ffprobe", "ffmpeg"}) zorva_test::require_tool(tool);
    // A quarter of the default size's pixels: the encoder's time goes with them, and the
    // default size itself is the request's to check.
    const json base = {{"format", "video"}, {"ids", ids(5)}, {"fps", 30}, {"quality", 75}, {"size", 360}};
    // The reference plan needs a path like any request, but its slides are only rendered. The
    // container has no part in their size, so one set serves both videos.
    json first = base;
    first["path"] = (dir / "ref.mp4").string();
    const std::vector<Rgba8Image> reference = slides(first);
    ASSERT_EQ(reference.size(), 5u);
    for (const char* container : {"mp4", "webm"}) {
        SCOPED_TRACE(container);
        const fs::path path = dir / fmt::format("show.{}", container);
        json params = base;
        params["container"] = container;
        params["path"] = path.string();
        const json result = run(params);
        ASSERT_TRUE(result.is_object());
        // 5 slides of 4 s at 30 fps are 600 frames of running time. Far fewer samples are stored:
        // one for each held slide and 30 for each of the four fades, 125 together.
        EXPECT_EQ(result["frames"], 600);
        EXPECT_EQ(result["samples"], 5 + 4 * 30);
        EXPECT_EQ(result["container"], container);

        const auto probe = zorva_test::run("ffprobe -v error -show_streams -show_packets " + zorva_test::shell_quote(path),
                                           zorva_test::Stderr::dropped);
        ASSERT_EQ(probe.status, 0) << probe.output;
        EXPECT_EQ(probe_value(probe.output, "codec_name"), "av1");
        EXPECT_EQ(probe_value(probe.output, "width"), "640");
        EXPECT_EQ(probe_value(probe.output, "height"), "360");
        const auto got = packets(probe.output);
        // Stops the test on a wrong count, since the lines below index the packets and take the
        // last one.
        ASSERT_EQ(got.size(), result["samples"].get<std::size_t>());
        // MP4 gives every sample its duration; WebM blocks their start, the last one its length
        double seconds = 0;
        for (const Packet& p : got) seconds += p.duration;
        if (std::string(container) == "webm") seconds = got.back().start + got.back().duration;
        // 600 frames at 30 fps are 20 s; the 2 ms leave room for the rounding of container times.
        EXPECT_NEAR(seconds, result["frames"].get<double>() / 30, 0.002);
        // A held sample and the 30 fade samples after it make a stride of 31, so the held slides
        // sit at 0, 31, 62, 93 and 124, the last of the 125.
        for (std::size_t slide = 0; slide < 5; ++slide) EXPECT_TRUE(got[slide * 31].key) << slide;

        // the middle of each hold against the slide itself
        for (std::size_t slide = 0; slide < 5; ++slide) {
            // The first slide has no fade and is held from 0 to 4 s, middle 2. A later one spends
            // its first second fading in: slide 1 is held from 5 to 8 s, middle 6.5. The held
            // sample is stamped at the start of the hold, so an accurate seek would discard it as
            // earlier than the position asked for.
            const double at = slide == 0 ? 2 : 4.0 * static_cast<double>(slide) + 2.5;
            const Rgba8Image held = frame(path, fmt::format("-ss {} -noaccurate_seek|", at), "held");
            EXPECT_GE(psnr(held, reference[slide]), 30) << slide;
        }
        // the fade into the second slide, frame 16 of 30 (t = 16/31), against numpy's blend
        const Rgba8Image fading = frame(path, "|-vf 'select=eq(n\\,16)'", "fade");
        ASSERT_EQ(fading.width(), 640u);
        write_ppm(dir / "p.ppm", reference[0]);
        write_ppm(dir / "q.ppm", reference[1]);
        write_ppm(dir / "fade.ppm", fading);
        std::string out;
        // Nine significant digits carry a float over to Python without loss.
        ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/slideshow_fade_ref.py",
                                                    fmt::format("'{}' '{}' '{}' {:.9g}", (dir / "p.ppm").string(),
                                                                (dir / "q.ppm").string(), (dir / "fade.ppm").string(),
                                                                16.0f / 31.0f),
                                                    out));
        EXPECT_GE(zorva_test::parse_named(out).at("psnr").at(0), 30) << out;
    }
}

TEST_F(SlideshowExportFiles, ADipThroughAColourIsThatColourHalfway) {
    zorva_test::require_tool("ffmpeg");
    const Rgba8 colour{40, 120, 200, 255};
    // With a colour set, the fade goes from the old slide into the colour and out of it into the
    // new slide, instead of blending the two directly.
    s.library.prefs.slideshow_playback.fade_color = std::array<std::uint8_t, 3>{colour.r, colour.g, colour.b};
    const fs::path path = dir / "dip.mp4";
    const json result = run({{"format", "video"}, {"ids", ids(2)}, {"fps", 25}, {"size", 360}, {"path", path.string()}});
    ASSERT_TRUE(result.is_object());
    // One held sample for each of the two slides and one second of fade at 25 fps.
    EXPECT_EQ(result["samples"], 2 + 25);
    // 25 frames of fade after the first slide's one sample: frame 13 has t = 13/26
    const Rgba8Image halfway = frame(path, "|-vf 'select=eq(n\\,13)'", "dip");
    // An empty picture would make the means below a division by zero.
    ASSERT_FALSE(halfway.empty());
    // The colour on average within 3 codes (limited-range 4:2:0 costs a code or two), and
    // flat: nothing of either slide shows through beyond the few codes of residue an inter
    // frame keeps of the slide before it. That residue depends on the encoder's tiles, which
    // follow the processors: up to 7 codes over a few dozen pixels at some counts (9 to 12
    // tiles), while the frame before or after the middle strays by 13 or more.
    double sum[3] = {0, 0, 0};
    for (const Rgba8& p : halfway.pixels()) sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
    const double n = static_cast<double>(halfway.pixels().size());
    const double mean[3] = {sum[0] / n, sum[1] / n, sum[2] / n};
    EXPECT_NEAR(mean[0], colour.r, 3);
    EXPECT_NEAR(mean[1], colour.g, 3);
    EXPECT_NEAR(mean[2], colour.b, 3);
    // The largest distance of any channel of any pixel from the mean. Measured from the mean and
    // not from the colour, an even shift of the whole picture counts only in the checks above.
    double spread = 0;
    for (const Rgba8& p : halfway.pixels())
        spread = std::max({spread, std::abs(p.r - mean[0]), std::abs(p.g - mean[1]), std::abs(p.b - mean[2])});
    // The limit lies between the two figures above: 7 codes of residue pass, the 13 of a
    // neighbouring frame do not.
    EXPECT_LE(spread, 8);
}

TEST_F(SlideshowExportFiles, APdfCheckedByQpdfAndPoppler) {
    for (const char* tool : {"qpdf", "pdfinfo", "pdftoppm", "pdftocairo", "convert"}) zorva_test::require_tool(tool);
    const fs::path path = dir / "show.pdf";
    // For a PDF `size` is the slide's width, so 640 gives 640 × 360 pixels, which the page takes
    // over as points, one for one.
    const json params = {{"format", "pdf"}, {"ids", ids(3)}, {"size", 640}, {"path", path.string()}};
    const std::vector<Rgba8Image> reference = slides(params);
    const json result = run(params);
    EXPECT_EQ(result["pages"], 3);

    const auto check = zorva_test::run("qpdf --check " + zorva_test::shell_quote(path));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos) << check.output;
    const auto info = zorva_test::run("pdfinfo " + zorva_test::shell_quote(path));
    EXPECT_NE(info.output.find("Pages:           3\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Page size:       640 x 360 pts"), std::string::npos) << info.output;

    // Version 1 of qpdf's JSON has the objects in a top-level `objects` map, which the loops below
    // walk. Messages on stderr would spoil the parse, so they are dropped.
    const auto dumped = zorva_test::run("qpdf --json=1 " + zorva_test::shell_quote(path), zorva_test::Stderr::dropped);
    ASSERT_EQ(dumped.status, 0);
    const json doc = zorva::json::parse_text(dumped.output);
    // The map is ordered by object key and not by page, so the checks below count the fades and do
    // not say which page has none.
    std::vector<json> pages;
    for (const auto& [key, object] : doc.at("objects").items())
        if (object.is_object() && object.value("/Type", "") == "/Page") pages.push_back(object);
    ASSERT_EQ(pages.size(), 3u);
    std::size_t fades = 0;
    for (const json& page : pages) {
        EXPECT_EQ(page.at("/Dur"), 4);
        if (page.contains("/Trans")) {
            ++fades;
            EXPECT_EQ(page.at("/Trans").at("/S"), "/Fade");
            EXPECT_EQ(page.at("/Trans").at("/D"), 1);
        }
    }
    // Three slides have two transitions between them; the first slide does not fade in.
    EXPECT_EQ(fades, 2u);
    // The request leaves `fullScreen` out, so this checks the default as it reaches the catalog.
    bool full_screen = false;
    for (const auto& [key, object] : doc.at("objects").items())
        if (object.is_object() && object.value("/Type", "") == "/Catalog")
            full_screen = object.value("/PageMode", "") == "/FullScreen";
    EXPECT_TRUE(full_screen);

    // 72 dots per inch draw one pixel for one point, so the page comes out at the slide's 640 ×
    // 360. At another resolution `psnr` would see two sizes and return 0.
    const auto drawn = zorva_test::run("pdftoppm -r 72 -f 2 -l 2 " + zorva_test::shell_quote(path) + " " +
                                       zorva_test::shell_quote(dir / "page"));
    ASSERT_EQ(drawn.status, 0) << drawn.output;
    // pdftoppm adds the page number to the name, padded by the document's page count, so the file
    // is looked up by its prefix.
    fs::path page;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().starts_with("page")) page = e.path();
    // Splash resamples even a picture drawn pixel for pixel, softening its edges; Cairo draws
    // the page's JPEG as it decodes.
    EXPECT_GE(psnr(read_ppm(page), reference.at(1)), 30);
    // `-singlefile` leaves the page number off, so the name is known; `convert` then turns the PNG
    // into the PPM that `read_ppm` takes.
    const auto cairo = zorva_test::run("pdftocairo -r 72 -f 2 -l 2 -singlefile -png " + zorva_test::shell_quote(path) +
                                       " " + zorva_test::shell_quote(dir / "cairo"));
    ASSERT_EQ(cairo.status, 0) << cairo.output;
    const auto converted = zorva_test::run("convert " + zorva_test::shell_quote(dir / "cairo.png") + " " +
                                           zorva_test::shell_quote(dir / "cairo.ppm"));
    ASSERT_EQ(converted.status, 0) << converted.output;
    EXPECT_GE(psnr(read_ppm(dir / "cairo.ppm"), reference.at(1)), 35);
}

TEST_F(SlideshowExportFiles, JpegFilesDecodeAtTheSlideSize) {
    zorva_test::require_tool("djpeg");
    // No `name` is given, so the files are named after the folder, and the folder does not exist
    // before the export.
    const fs::path folder = dir / "Trip";
    const json result = run({{"format", "jpeg"}, {"ids", ids(3)}, {"size", 320}, {"path", folder.string()}});
    ASSERT_EQ(result["files"].size(), 3u);
    for (int i = 1; i <= 3; ++i) {
        const fs::path file = folder / fmt::format("Trip-{:03}.jpg", i);
        EXPECT_EQ(result["files"][i - 1], file.string());
        // The header `P6`, `320 180`, `255` with its newlines is 3 + 8 + 4 = 15 bytes; the first
        // 11 hold the size. A pipe reports the status of `head`, so the text is checked and not
        // the status.
        const auto decoded = zorva_test::run("djpeg -pnm " + zorva_test::shell_quote(file) + " | head -c 15",
                                             zorva_test::Stderr::dropped);
        EXPECT_EQ(decoded.output.substr(0, 11), "P6\n320 180\n") << file;
    }
}

}  // namespace
}  // namespace slideshow_export_files
