// The bytes of whole developments, pinned: a noisy colour chart written as a DNG, decoded,
// demosaiced (or binned, as a preview develops) and rendered with documents that switch the
// stages on and off, at one thread and at eight, to a full-size 16-bit picture and to a reduced
// display picture. Each output's SHA-256 is compared with render_digests.txt, written by this
// code before the render was reworked for memory and speed; a change there that moves a single
// bit fails here. A chart of export size (past the sizes from which stages work in tiles and
// bands) goes through the export's path: its pixels handed to the render.
//
// To pin new bytes (only when a change of the picture is meant):
//   ZORVA_WRITE_RENDER_DIGESTS=1 build/libs/pipeline/zorva_pipeline_tests --gtest_filter='RenderBytes.*'
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "colour_chart.h"
#include "raw_source.h"
#include "settings_handle.h"
#include "shared_tools.h"
#include "zorva/base/sha256.h"
#include "zorva/pipeline/render.h"
#include "zorva/raw/dngwrite.h"

namespace ds = zorva::develop::settings;
using namespace zorva::pipeline;

namespace {

const std::string DIGESTS = std::string(ZORVA_TEST_DIR) + "/render_digests.txt";

// How the source is handed to the render: kept by the caller, its only reference given up (as
// an export renders), or a copy of its pixels handed over.
enum class Via { Render, Releasing, Owned };

struct Chart {
    const char* name;  // "" for the first, so its lines read as they were first pinned
    std::size_t width, height, bin;
    std::vector<Via> vias;  // the first is pinned, the others must give its bytes
    bool display;           // whether the reduced display picture is rendered too
};

// The first chart is large enough that the row bands of eight threads and the blurs' bands of
// rows all come into play; the last has more than 8 Mi pixels, as a camera's photo does.
const Chart CHARTS[] = {
    {"", 1536, 1024, 0, {Via::Render, Via::Releasing, Via::Owned}, true},
    {"binned", 1536, 1024, 2, {Via::Owned, Via::Render}, true},
    {"export size", 3600, 2400, 0, {Via::Owned}, false},
};

const zorva_test::RawSource& source_of(const Chart& chart) {
    static std::map<const Chart*, zorva_test::RawSource> made;
    if (const auto it = made.find(&chart); it != made.end()) return it->second;
    made.clear();  // one chart's pixels at a time
    const auto bytes =
        zorva::raw::dngwrite::write_dng(zorva_test::chart::raw_chart(chart.width, chart.height, 6.0), {});
    if (!bytes) throw std::runtime_error("cannot write the chart DNG");
    auto s = zorva_test::raw_source(*bytes, 2, chart.bin);
    if (!s) throw std::runtime_error(s.error());
    return made.emplace(&chart, std::move(*s)).first->second;
}

ds::Mask radial(std::uint32_t id, double x, double y, double r) {
    ds::RadialShape s;
    s.center = {x, y};
    s.rx = s.ry = r;
    s.feather = 60;
    ds::MaskComponent c;
    c.shape = ds::MaskShape{s};
    ds::Mask m;
    m.id = id;
    m.components.push_back(c);
    return m;
}

struct Document {
    const char* name;
    void (*edit)(ds::DevelopSettings&);
};

// The raw starting document with one group of stages changed each.
const Document DOCUMENTS[] = {
    {"raw defaults", [](ds::DevelopSettings&) {}},
    {"detail off",
     [](ds::DevelopSettings& d) {
         d.detail.sharpen_amount = 0;
         d.detail.nr_color = 0;
     }},
    {"luminance and colour noise",
     [](ds::DevelopSettings& d) {
         d.detail.nr_luminance = 50;
         d.detail.nr_contrast = 40;
         d.detail.nr_color = 90;
         d.detail.nr_color_smoothness = 80;
     }},
    {"luminance noise only",
     [](ds::DevelopSettings& d) {
         d.detail.nr_luminance = 30;
         d.detail.nr_color = 0;
     }},
    {"clarity texture dehaze",
     [](ds::DevelopSettings& d) {
         d.effects.clarity = 30;
         d.effects.texture = 20;
         d.effects.dehaze = 15;
     }},
    {"tone",
     [](ds::DevelopSettings& d) {
         d.light.exposure = 0.4;
         d.light.contrast = 20;
         d.light.highlights = -40;
         d.light.shadows = 30;
         d.light.whites = 10;
         d.light.blacks = -10;
         d.curve.master = {{0, 0.02}, {0.5, 0.52}, {1, 0.98}};
     }},
    {"rotated crop",
     [](ds::DevelopSettings& d) {
         d.crop.geometry.rect = {0.1, 0.05, 0.9, 0.95};
         d.crop.geometry.angle = 3;
     }},
    {"optics",
     [](ds::DevelopSettings& d) {
         d.optics().defringe_purple_amount = 5;
         d.optics().vignetting = 30;
         d.optics().distortion = 10;
     }},
    {"masks grading grain",
     [](ds::DevelopSettings& d) {
         ds::Mask a = radial(1, 0.3, 0.4, 0.2), b = radial(2, 0.7, 0.5, 0.25);
         a.adjust.exposure = 0.7;
         b.adjust.saturation = -40;
         b.adjust.clarity = 30;
         d.masks = {a, b};
         d.grading().shadows = {220, 30, 0};
         d.grain().amount = 30;
         d.grain().seed = 3;
     }},
    {"spot",
     [](ds::DevelopSettings& d) {
         ds::Spot s;
         s.mode = ds::SpotMode::Heal;
         s.points = {{0.4, 0.5}};
         s.size = 0.03;
         s.source_offset = zorva::geom::Point{0.1, 0.05};
         d.spots = {s};
     }},
};

struct Output {
    const char* name;
    OutputKind kind;
    std::uint64_t side;  // 0: the full size
};
const Output OUTPUTS[] = {{"full 16-bit", OutputKind::Deep16, 0}, {"display 960", OutputKind::Rgba8, 960}};

std::string digest_of(const void* data, std::size_t bytes) {
    const zorva_test::TempDir dir;
    const auto path = dir / "bytes";
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
    const auto d = zorva::base::sha256_file(path);
    return d ? *d : "unreadable";
}

std::string digest(const Chart& chart, const Document& doc, const Output& out, int threads, Via via) {
    const auto& src = source_of(chart);
    ds::DevelopSettings d = ds::DevelopSettings::for_raw(src.info.as_shot_temp, src.info.as_shot_tint);
    doc.edit(d);
    RenderRequest req;
    req.width = out.side ? out.side : src.image->width();
    req.height = out.side ? out.side : src.image->height();
    req.kind = out.kind;
    req.exact = out.side == 0;
    Rendered r;
    tbb::task_arena(threads).execute([&] {
        switch (via) {
            case Via::Render: r = render(*src.image, src.info, zorva_test::handle(d), req); break;
            case Via::Releasing:
                r = render_releasing(std::make_shared<const zorva::raster::RgbImage>(*src.image), src.info,
                                     zorva_test::handle(d), req);
                break;
            case Via::Owned: r = render_owned(*src.image, src.info, zorva_test::handle(d), req); break;
        }
    });
    if (r.deep) {
        const auto& samples = std::get<output::SampleBuffer<std::uint16_t>>(r.deep->samples);
        return digest_of(samples.data(), samples.size() * sizeof samples[0]);
    }
    const auto pixels = r.image.get().pixels();
    return digest_of(pixels.data(), pixels.size_bytes());
}

std::string key_of(const Chart& chart, const Document& doc, const Output& out, int threads) {
    const std::string prefix = *chart.name ? std::string(chart.name) + " | " : "";
    return prefix + doc.name + " | " + out.name + " | " + std::to_string(threads);
}

// "name | output | threads = digest" per line.
std::map<std::string, std::string> read_digests() {
    std::map<std::string, std::string> out;
    std::ifstream in(DIGESTS);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.rfind(" = ");
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 3);
    }
    return out;
}

}  // namespace

TEST(RenderBytes, EveryDocumentRendersTheBytesPinnedAtOneAndEightThreads) {
    const bool write = std::getenv("ZORVA_WRITE_RENDER_DIGESTS") != nullptr;
    const auto pinned = read_digests();
    if (!write) ASSERT_FALSE(pinned.empty()) << "no digests in " << DIGESTS;
    std::ostringstream made;
    const char* const how[] = {"kept by the caller", "the source released", "the source handed over"};
    for (const Chart& chart : CHARTS)
        for (const Document& doc : DOCUMENTS)
            for (const Output& out : OUTPUTS) {
                if (out.side && !chart.display) continue;
                for (const int threads : {1, 8}) {
                    const std::string key = key_of(chart, doc, out, threads),
                                      got = digest(chart, doc, out, threads, chart.vias.front());
                    made << key << " = " << got << "\n";
                    if (write) continue;
                    const auto it = pinned.find(key);
                    ASSERT_NE(it, pinned.end()) << key << " is not pinned";
                    EXPECT_EQ(got, it->second) << key << ", " << how[static_cast<int>(chart.vias.front())];
                    for (std::size_t v = 1; v < chart.vias.size(); ++v)
                        EXPECT_EQ(digest(chart, doc, out, threads, chart.vias[v]), it->second)
                            << key << ", " << how[static_cast<int>(chart.vias[v])];
                }
            }
    if (write) std::ofstream(DIGESTS) << made.str();
}
