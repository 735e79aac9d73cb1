// The starting colour of a raw made from real camera data (twelve linear PNGs developed from
// real raws, libjxl-testdata), seen by a made-up camera and written by our DNG writer, whose
// preview a made-up camera look rendered. CIEDE2000 (scikit-image) of the preview against our
// rendering of the raw, before (no look) and after, for the DNG tone path, the preview fit
// with no matrix and with the matrix where the raw library puts its own, a grey preview, the
// preview of another picture, and the exported DNG read back with its own tags.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "camera_look_fixture.h"
#include "python_ref.h"
#include "python_session.h"
#include "zorva/engine/develop/camera_preview/proxies.h"
#include "zorva/looks/tone_fit.h"
#include "zorva/raw/profile.h"

namespace camera_real_scene {
namespace {

namespace cp = zorva::engine::camera_preview;
namespace lk = zorva::looks;
namespace fx = camera_proxy_fixture;
namespace lf = camera_look_fixture;
using zorva::color::Mat3;
using zorva::pipeline::tone::ToneMap;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using lf::rendered;
using zorva::raw::RawFormat;

// One script with two modes, named by its first argument: "scene" writes the mosaic and the three
// JPEGs into a directory and prints the camera, "deltae" compares files of XYZ values.
const std::string SCRIPT = std::string(ZORVA_TEST_DIR) + "/py/camera_real_scene.py";

// Shared by the tests of this file. The directory is a member because it is used twice: the script
// puts its input there, and the first test adds its renderings for the comparison.
struct Scene {
    zorva_test::TempDir dir;
    fx::Sensor sensor;
    Mat3 camera;  // XYZ -> camera under D65
    std::array<double, 3> neutral{};
    std::map<std::string, fx::Blob> files;  // by preview
};

// Built on the first call and kept for the whole process, so the script makes the scene once. The
// object is never deleted. If the script fails, files stays empty, which is why each test first
// asserts that there are 3.
const Scene& scene() {
    static const Scene* s = [] {
        auto* out = new Scene;
        std::string text;
        if (!zorva_test::shared_python().run(SCRIPT, "scene '" + out->dir.path().string() + "'", text)) return out;
        const auto named = zorva_test::parse_named(text);
        const auto& c = named.at("camera");
        for (std::size_t i = 0; i < 9; ++i) out->camera.m[i] = c.at(i);
        for (std::size_t i = 0; i < 3; ++i) out->neutral[i] = named.at("neutral").at(i);
        const auto bytes = zorva_test::read_file(out->dir / "mosaic.u16");
        out->sensor = {768, 576, {0, 0, 768, 576}, std::vector<std::uint16_t>(768 * 576)};
        // Two bytes per sample, the low one first: 0x34 0x12 becomes 0x1234. The shift binds
        // tighter than the bitwise or. A file shorter than the 884736 bytes of 768 x 576 samples
        // makes at() throw instead of leaving zeros.
        for (std::size_t i = 0; i < out->sensor.samples.size(); ++i)
            out->sensor.samples[i] = static_cast<std::uint16_t>(bytes.at(2 * i) | bytes.at(2 * i + 1) << 8);
        // The three files hold the same raw and differ only in the JPEG added at the end. Matrix
        // and neutral have to be set before write_dng, since they reach the file as its tags. A
        // file that could not be written is left out of the map, and the count of 3 then fails.
        for (const char* preview : {"preview", "grey", "other"}) {
            auto raw = fx::raw_of(out->sensor);
            raw.color.color_matrix1 = out->camera;
            raw.color.as_shot_neutral = out->neutral;
            raw.metadata.model = "Made-up Camera";
            zorva::raw::dngwrite::DngWriteOptions options;
            options.kind = static_cast<std::uint32_t>(zorva::raw::dngwrite::StorageKind::Uncompressed);
            auto dng = zorva::raw::dngwrite::write_dng(raw, options);
            EXPECT_TRUE(dng);
            if (dng)
                out->files[preview] = fx::with_preview(
                    std::move(*dng), zorva_test::read_file(out->dir / (std::string(preview) + ".jpg")));
        }
        return out;
    }();
    return *s;
}

// The renderings are taken as linear Rec. 2020 and stored as X, Y, Z, three 4-byte floats per
// pixel without a header. The image size goes to the script separately, on its command line.
void write_xyz(const std::filesystem::path& path, const RgbImage& img) {
    const Mat3 to_xyz = zorva::color::REC2020.to_xyz();
    std::ofstream out(path, std::ios::binary);
    for (const Rgb& p : img.pixels())
        for (const double v : to_xyz.apply({p.r, p.g, p.b})) {
            const auto f = static_cast<float>(v);
            out.write(reinterpret_cast<const char*>(&f), 4);
        }
}

// Holds what the script compares: both renderings against the same preview. A row that could not
// be finished keeps empty images, and the size checks in the test name it.
struct Row {
    std::string name;
    bool look = false;
    RgbImage before, after, preview;
};

// The raw proxy under the transform, rendered without and with the look, and the preview.
Row row_of(const std::string& name, zorva::raw::RawImage raw, const fx::Blob& file) {
    Row r;
    r.name = name;
    // The raw is this function's own copy, so whatever happens to its colour here stays out of the
    // other rows. The proxies are then made from this same copy with the transform just found, so
    // both renderings start from equal pixels.
    const auto start = cp::starting_colour(raw, file, std::nullopt, std::nullopt);
    r.look = start.look.has_value();
    const auto px = cp::proxies(raw, file, start.transform, 96, std::nullopt, 0.0);
    EXPECT_TRUE(px) << name;
    if (!px) return r;
    r.preview = px->preview_proxy;
    r.before = rendered(px->raw_proxy, lk::fit_pairs_on(Mat3::identity(), nullptr), ToneMap::make(0, 0, 0));
    // Without a look the second rendering is a copy of the first, so the two sides of such a row
    // are equal to the last bit.
    if (!start.look) {
        r.after = r.before;
        return r;
    }
    // The table is handed on by address, so it lives in this scope until rendered() is done. A
    // look without a table, or one whose table() is empty, passes a null pointer, the same as in
    // the rendering without a look.
    std::optional<lk::HueSat> table;
    if (start.look->hue_sat) table.emplace(*start.look->hue_sat);
    r.after = rendered(px->raw_proxy, lk::fit_pairs_on(start.look->matrix, table && table->table() ? &*table : nullptr),
                       ToneMap::camera(start.look->tone, 0, 0, 0));
    return r;
}

// The raw given its look as tags, written, read back and rendered through those tags alone.
Row exported_row(zorva::raw::RawImage raw, const fx::Blob& file) {
    Row r;
    r.name = "exported";
    // The look has to be in the raw's colour before write_dng. After that, only what the written
    // tags carry can come back through the decoder.
    cp::with_starting_colour(raw, file);
    zorva::raw::dngwrite::DngWriteOptions options;
    options.kind = static_cast<std::uint32_t>(zorva::raw::dngwrite::StorageKind::Uncompressed);
    const auto dng = zorva::raw::dngwrite::write_dng(raw, options);
    EXPECT_TRUE(dng);
    if (!dng) return r;
    auto back = zorva::raw::decode(*dng);
    EXPECT_TRUE(back);
    if (!back) return r;
    const auto& c = back->color;
    EXPECT_TRUE(c.color_matrix1 && c.forward_matrix1 && c.camera_profile.tone_curve);
    const auto white = zorva::raw::color::as_shot_white_xy_of(c, back->wb_multipliers);
    const auto t = zorva::raw::color::camera_transform_of(c, white);
    // Pixels and crop come from the raw read back, the preview from the original file, because the
    // DNG written above was given none.
    auto px = cp::proxies(*back, file, t, 96, std::nullopt, 0.0);
    EXPECT_TRUE(px);
    if (!px || !c.camera_profile.tone_curve) return r;
    // The profile's tables are optional and work on the raw proxy itself, so this step must come
    // before the rendering. exp2 turns the baseline exposure from stops into a factor: 1 stop
    // gives 2.
    if (const auto tables =
            zorva::raw::profile::ProfileTables::make(c.camera_profile, zorva::raw::color::illuminant_weight(c, white)))
        lk::fit_dng_tone(px->raw_proxy, *tables, static_cast<float>(std::exp2(t.baseline_exposure)));
    // The knots are evenly spaced in stops: i = 0 gives 2^-12, about 0.00024, and i = 31 gives 1.
    // The 31 is the last index and has to follow the number of knots. The cap keeps a curve that
    // reaches 1 at 0.9995.
    zorva::pipeline::tone::CameraTone::Knots knots{};
    for (std::size_t i = 0; i < knots.size(); ++i) {
        const auto x = static_cast<float>(std::exp2(12.0 * static_cast<double>(i) / 31.0 - 12.0));
        knots[i] = {x, std::min(c.camera_profile.tone_curve->eval(x), 0.9995f)};
    }
    const auto tone = zorva::pipeline::tone::CameraTone::make(knots);
    EXPECT_TRUE(tone);
    if (!tone) return r;
    r.look = true;
    r.preview = px->preview_proxy;
    r.after = rendered(px->raw_proxy, lk::fit_pairs_on(Mat3::identity(), nullptr), ToneMap::camera(*tone, 0, 0, 0));
    // There is no second rendering here, so both sides hold the same image and only the "after"
    // figures of this row are used in the checks.
    r.before = r.after;
    return r;
}

TEST(CameraRealScene, LooksBringTheRenderingToThePreviewInDeltaE) {
    const Scene& s = scene();
    ASSERT_EQ(s.files.size(), 3u);
    const auto& file = s.files.at("preview");
    // The order matters below, where the row of the other picture is taken as rows[4]. The
    // exported row starts from the same decoded raw as "preview-fit", so the figures of those two
    // can be set against each other.
    std::vector<Row> rows;
    rows.push_back(row_of("dng-tone", lf::decoded_as(file, RawFormat::Dng, lf::Matrix::kept), file));
    rows.push_back(row_of("preview-fit", lf::decoded_as(file, RawFormat::Arw, lf::Matrix::removed), file));
    rows.push_back(row_of("borrowed", lf::decoded_as(file, RawFormat::Arw, lf::Matrix::borrowed), file));
    rows.push_back(
        row_of("grey", lf::decoded_as(s.files.at("grey"), RawFormat::Arw, lf::Matrix::removed), s.files.at("grey")));
    rows.push_back(row_of("other", lf::decoded_as(s.files.at("other"), RawFormat::Arw, lf::Matrix::borrowed),
                          s.files.at("other")));
    rows.push_back(exported_row(lf::decoded_as(file, RawFormat::Arw, lf::Matrix::removed), file));

    std::string args = "96 72";
    for (const Row& r : rows) {
        // 768 x 576 at a longer side of 96 gives 96 x 72, the size already put at the front of
        // args. This also stops at rows that came back unfinished.
        ASSERT_EQ(r.preview.width(), 96u) << r.name;
        ASSERT_EQ(r.preview.height(), 72u) << r.name;
        for (const auto& [side, img] :
             {std::pair{"before", &r.before}, std::pair{"after", &r.after}, std::pair{"preview", &r.preview}})
            write_xyz(s.dir / (r.name + "-" + side + ".f32"), *img);
        // Each row adds two comparisons, each a key such as "grey:before" followed by the
        // rendering's file and the preview's file. The script's figures are looked up under the
        // same keys.
        for (const char* side : {"before", "after"})
            args += fmt::format(" {}:{} '{}' '{}'", r.name, side, (s.dir / (r.name + "-" + side + ".f32")).string(),
                                (s.dir / (r.name + "-preview.f32")).string());
    }
    std::string out;
    ASSERT_TRUE(zorva_test::shared_python().run(SCRIPT, "deltae " + args, out));
    const auto figures = zorva_test::parse_named(out);
    // Each key has two figures, the mean and the 95th percentile. A missing or incomplete one
    // reads as 1e9, so a fitted row without figures fails its check, as 1e9 is not below 1e9, and
    // the table still gets printed.
    const auto get = [&](const std::string& key) {
        const auto it = figures.find(key);
        return it == figures.end() || it->second.size() != 2 ? std::array<double, 2>{1e9, 1e9}
                                                             : std::array<double, 2>{it->second[0], it->second[1]};
    };
    std::string table = "case          look  before mean   p95   after mean   p95\n";
    for (const Row& r : rows) {
        const auto b = get(r.name + ":before"), a = get(r.name + ":after");
        table += fmt::format("{:<12}  {:<5} {:>11.3f} {:>5.2f} {:>12.3f} {:>5.2f}\n", r.name, r.look, b[0], b[1], a[0],
                             a[1]);
    }
    std::printf("CIEDE2000 of the preview against our rendering, no look before, the look after:\n%s", table.c_str());
    for (const char* fitted : {"dng-tone", "preview-fit", "borrowed", "grey"}) {
        // The names must match those given to row_of above, as the result of the search is
        // dereferenced at once.
        const auto& r = *std::find_if(rows.begin(), rows.end(), [&](const Row& x) { return x.name == fitted; });
        EXPECT_TRUE(r.look) << fitted << "\n" << table;
        EXPECT_LT(get(r.name + ":after")[0], get(r.name + ":before")[0]) << fitted << "\n" << table;
    }
    EXPECT_FALSE(rows[4].look) << table;
    // The same picture on both sides: numpy's figures of it agree but for the last bit, which
    // can differ between two passes over equal arrays in one process.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NEAR(get("other:after")[i], get("other:before")[i], 1e-9) << table;
    // Read back through its own tags, the exported raw renders as its look did.
    EXPECT_LT(get("exported:after")[0], get("preview-fit:before")[0]) << table;
    // Half a unit of mean difference is allowed, since this curve was sampled again at the knots
    // and the look came back through tags.
    EXPECT_NEAR(get("exported:after")[0], get("preview-fit:after")[0], 0.5) << table;
}

TEST(CameraRealScene, AnotherPictureKeepsTheBorrowedMatrix) {
    const Scene& s = scene();
    ASSERT_EQ(s.files.size(), 3u);
    auto raw = lf::decoded_as(s.files.at("other"), RawFormat::Arw, lf::Matrix::borrowed);
    // The colour is copied first because starting_colour gets the raw itself. With no look found,
    // the borrowed matrix must come through unchanged, and the transform must still be built on it
    // rather than report that there is none.
    const auto before = raw.color;
    const auto start = cp::starting_colour(raw, s.files.at("other"), std::nullopt, std::nullopt);
    EXPECT_FALSE(start.look);
    EXPECT_EQ(raw.color, before);
    EXPECT_FALSE(start.transform.no_matrix);
}

}  // namespace
}  // namespace camera_real_scene
