// Colour accuracy of the whole road from a raw file: a colour-chart DNG developed with the
// default settings, its patches against the chart's true colours by CIEDE2000 (scikit-image),
// beside LibRaw's dcraw_emu on the same file; darktable-cli's figure is printed alongside.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <variant>

#include "colour_chart.h"
#include "shared_tools.h"
#include "python_ref.h"
#include "raw_source.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/render.h"
#include "zorva/raw/dngwrite.h"

namespace ds = zorva::develop::settings;
namespace test = zorva_test;
using namespace zorva::pipeline;

namespace {

// Both sides divide evenly by the 6 by 4 grid given to the script, leaving 100 × 100 pixels for
// each cell.
constexpr std::size_t W = 600, H = 400;

void write_floats(const std::filesystem::path& path, const output::DeepImage& deep) {
    // std::get throws if the samples are of another type, so the render must have asked for
    // DeepFloat.
    const auto& f = std::get<output::SampleBuffer<float>>(deep.samples);
    std::ofstream out(path, std::ios::binary);
    // The file starts with width and height as two 32-bit integers, then the floats, all in the
    // machine's own byte order. The script's f32 reader has to expect this layout.
    const std::uint32_t size[2] = {static_cast<std::uint32_t>(deep.width), static_cast<std::uint32_t>(deep.height)};
    out.write(reinterpret_cast<const char*>(size), sizeof size);
    out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size() * sizeof(float)));
}

TEST(ColourChart, DefaultDevelopMatchesTheChartAndDcrawEmu) {
    // A missing tool fails the test at once instead of skipping it.
    for (const char* tool : {"dcraw_emu", "darktable-cli"})
        ASSERT_TRUE(test::have_tool(tool)) << tool << " is missing: run scripts/install-deps (libraw-bin, darktable)";
    test::TempDir dir;
    zorva::raw::dngwrite::DngWriteOptions options;
    const auto dng = zorva::raw::dngwrite::write_dng(test::chart::raw_chart(W, H), options);
    ASSERT_TRUE(dng) << dng.error().message();
    const auto dng_path = dir / "chart.dng";
    test::write_file(dng_path, *dng);

    // Our side reads the very bytes written to dng_path, so all three developers start from the
    // same raw data.
    const auto source = test::raw_source(*dng, 2);
    ASSERT_TRUE(source) << source.error();
    RenderRequest req;
    req.width = W;
    req.height = H;
    req.kind = OutputKind::DeepFloat;
    req.space = output::OutputSpace::Srgb;
    req.exact = true;
    const auto settings = std::make_shared<const ds::DevelopSettings>(
        ds::DevelopSettings::for_raw(source->info.as_shot_temp, source->info.as_shot_tint));
    const Rendered ours = render(*source->image, source->info, settings, req);
    ASSERT_TRUE(ours.deep);
    ASSERT_EQ(ours.deep->width, W);
    ASSERT_EQ(ours.deep->height, H);
    write_floats(dir / "ours.f32", *ours.deep);

    // LibRaw: camera white balance, AHD, linear 16-bit sRGB.
    ASSERT_EQ(test::run("dcraw_emu -w -q 3 -o 1 -4 -T " + test::shell_quote(dng_path)).status, 0);
    // darktable with its default development, in a configuration of its own.
    const auto home = dir / "home";
    std::filesystem::create_directories(home);
    // HOME, the configuration folder and the in-memory library keep a user's own darktable
    // settings and edits out of the result.
    ASSERT_EQ(test::run("HOME=" + test::shell_quote(home) + " darktable-cli " + test::shell_quote(dng_path) + " " +
                        test::shell_quote(dir / "darktable.tif") + " --core --configdir " + test::shell_quote(home / "config") +
                        " --library :memory: --conf plugins/imageio/format/tiff/bpp=16")
                  .status,
              0);

    std::string truth;
    // One line of L, a and b per patch, in the order of the chart table.
    for (const auto& lab : test::chart::LAB_D50)
        truth += std::to_string(lab[0]) + " " + std::to_string(lab[1]) + " " + std::to_string(lab[2]) + "\n";
    test::write_text(dir / "truth.txt", truth);
    std::string out;
    // Each picture is passed as name:encoding:path. The encoding tells how to read its values,
    // linear for dcraw_emu and srgb for darktable, and the name is the key of its figures below.
    ASSERT_TRUE(test::run_python(std::string(ZORVA_TEST_DIR) + "/py/chart_delta_e.py",
                                 test::shell_quote(dir / "truth.txt") + " 6 4 ours:f32:" + test::shell_quote(dir / "ours.f32") +
                                     " dcraw_emu:linear:" + test::shell_quote(dir / "chart.dng.tiff") +
                                     " darktable:srgb:" + test::shell_quote(dir / "darktable.tif"),
                                 out));
    const auto got = test::parse_named(out);
    const auto& mine = got.at("ours");
    const auto& dcraw = got.at("dcraw_emu");
    const auto& dt = got.at("darktable");
    std::cout << "mean / max CIEDE2000, grey max |a*|,|b*|: ours " << mine[0] << " / " << mine[1] << ", " << mine[2]
              << "; dcraw_emu " << dcraw[0] << " / " << dcraw[1] << ", " << dcraw[2] << "; darktable-cli " << dt[0]
              << " / " << dt[1] << ", " << dt[2] << "\n";
    EXPECT_LE(mine[0], 3.0) << out;
    // The tighter of the two limits decides: if dcraw_emu averages 1.0, ours may reach 2.5, not
    // 3.0. The maximum and darktable's figures are only printed.
    EXPECT_LE(mine[0], dcraw[0] + 1.5) << out;
    EXPECT_LE(mine[2], 1.5) << out;
}

}  // namespace
