// Demo photos composed into print PDFs and read back by qpdf and poppler: each page as
// poppler's Cairo renderer draws it against our own page through the same colour job.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "print_output_samples.h"
#include "print_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/print/prepared.h"
#include "zorva/engine/session.h"
#include "zorva/print/output.h"
#include "zorva/print/print_color_job.h"
#include "zorva/print/template.h"

namespace {

namespace fs = std::filesystem;
namespace pcx = zorva::print::compose;
namespace pj = zorva::engine::print_job;
namespace pcol = zorva::print::print_color;
namespace tp = zorva::print::template_;
namespace zm = zorva::catalog::model;
using print_samples::at;
using zorva::print::layout::Style;

// "page width height color" of every image.
std::vector<std::string> images(const fs::path& file) {
    const auto r = zorva_test::run("pdfimages -list " + zorva_test::shell_quote(file));
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> rows;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream ls(line);
        std::string page, num, type, w, h, color;
        if (ls >> page >> num >> type >> w >> h >> color && type == "image")
            rows.push_back(page + " " + w + "x" + h + " " + color);
    }
    return rows;
}

tp::PrintSettings demo_print(Style style) {
    tp::PrintSettings s;
    s.layout.style = style;
    s.job.ppi = 150;
    s.job.color.sixteen_bit = false;
    return s;
}

// Each page holds one image: what of the page is not blank paper, `image` pixels ("WxH").
void check_print(const tp::PrintSettings& settings, std::size_t photos, std::size_t want_pages,
                 const std::string& image) {
    zorva::engine::Session session;
    zorva::engine::demo::load(session);
    std::vector<zm::PhotoId> ids;
    for (std::uint64_t i = 1; i <= photos; ++i) ids.push_back(zm::PhotoId{i});
    auto prepared = pj::prepare(session, settings, ids);
    ASSERT_TRUE(prepared) << prepared.error().message();
    auto pages = std::move(*prepared).run([](std::size_t, std::string_view) { return true; });
    ASSERT_TRUE(pages) << pages.error().message();
    ASSERT_EQ(pages->size(), want_pages);
    const auto pdf = zorva::print::output::write(*pages, settings.job.color, "Demo print");
    ASSERT_TRUE(pdf) << pdf.error().message();

    const zorva_test::TempDir dir;
    const fs::path file = dir / "print.pdf";
    zorva_test::write_file(file, *pdf);
    const auto check = zorva_test::run("qpdf --check " + zorva_test::shell_quote(file));
    EXPECT_EQ(check.status, 0) << check.output;

    const std::uint32_t W = (*pages)[0].width, H = (*pages)[0].height;
    const auto info = print_output_samples::pdf_info(file);
    EXPECT_EQ(info.at("Pages"), std::to_string(want_pages));
    const auto points = [](std::uint32_t px) { return std::to_string(px * 72 / 150); };  // whole here  // whole here
    EXPECT_EQ(info.at("Page size").substr(0, info.at("Page size").find(" pts")), points(W) + " x " + points(H));
    std::vector<std::string> want_images;
    for (std::size_t k = 1; k <= want_pages; ++k)
        want_images.push_back(std::to_string(k) + " " + image + " icc");
    EXPECT_EQ(images(file), want_images);
    const auto fonts = zorva_test::run("pdffonts " + zorva_test::shell_quote(file));
    EXPECT_EQ(std::count(fonts.output.begin(), fonts.output.end(), '\n'), 2) << "only the heading: " << fonts.output;

    const auto job = pcol::PrintColorJob::create(settings.job.color);
    ASSERT_TRUE(job);
    // Cairo draws an image that fills the page pixel for pixel; poppler's own rasteriser
    // (pdftoppm) shifts it by a fraction of a pixel, which blurs every edge.
    // Uncompressed TIFF: the pixels its PNG holds, without deflating every page.
    const auto drawn = zorva_test::run("pdftocairo -tiff -tiffcompression none -scale-to-x " + std::to_string(W) +
                                       " -scale-to-y " + std::to_string(H) + " " + zorva_test::shell_quote(file) + " " +
                                       zorva_test::shell_quote(dir / "page"));
    ASSERT_EQ(drawn.status, 0) << drawn.output;
    // Every page against ours in one Python run.
    std::string pairs;
    for (std::size_t k = 0; k < want_pages; ++k) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        const auto ours = job->page_image(W, H, (*pages)[k].pixels);
        ASSERT_TRUE(ours);
        const fs::path raw = dir / ("ours-" + std::to_string(k + 1) + ".raw");
        zorva_test::write_file(raw, ours->data);
        // Pages are numbered with as many digits as the last page has.
        const std::string number = want_pages >= 10 && k + 1 < 10 ? "0" + std::to_string(k + 1) : std::to_string(k + 1);
        pairs += " " + zorva_test::shell_quote(dir / ("page-" + number + ".tif")) + " " + zorva_test::shell_quote(raw);
    }
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/page_psnr.py",
                                       std::to_string(W) + " " + std::to_string(H) + pairs, out));
    std::istringstream lines(out);
    std::size_t scored = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("psnr ")) continue;
        ++scored;
        SCOPED_TRACE("page " + std::to_string(scored));
        const std::string value = line.substr(line.find(' ') + 1);
        EXPECT_TRUE(value.starts_with("inf") || std::stod(value) >= 45) << out;
    }
    EXPECT_EQ(scored, want_pages) << out;
}

TEST(PrintComposePdf, SingleImagePrint) {
    for (const char* tool : {"qpdf", "pdfinfo", "pdfimages", "pdffonts", "pdftocairo"}) zorva_test::require_tool(tool);
    auto s = demo_print(Style::SingleImage);
    s.layout.page.paper = "4x6";
    // The fitted photo, 3.5 by 2.33 inches: the paper around it is left white.
    check_print(s, 6, 6, "525x350");
}

TEST(PrintComposePdf, ContactSheetWithPageTextsAndCropMarks) {
    for (const char* tool : {"qpdf", "pdfinfo", "pdfimages", "pdffonts", "pdftocairo"}) zorva_test::require_tool(tool);
    auto s = demo_print(Style::ContactSheet);
    s.layout.grid = {3, 2, 0.2, 0.2, false};
    s.page = {{40, 40, 40}, true, true, true};
    // A dark page: all of it.
    check_print(s, 6, 1, "1275x1650");
}

TEST(PrintComposePdf, PicturePackageWithBordersAndStrokes) {
    for (const char* tool : {"qpdf", "pdfinfo", "pdfimages", "pdffonts", "pdftocairo"}) zorva_test::require_tool(tool);
    auto s = demo_print(Style::PicturePackage);
    s.layout = print_samples::package(
        1, {at(1, 0, {0.5, 0.5, 3.5, 2.5}), at(2, 0, {4.5, 0.5, 3.5, 2.5}), at(3, 0, {0.5, 3.5, 7.5, 5})}, 4);
    s.image.border_enabled = true;
    s.image.border_width = 0.1;
    s.image.border_color = {230, 200, 40};
    s.image.stroke_enabled = true;
    s.image.stroke_width_pt = 2;
    s.image.stroke_color = {20, 40, 200};
    s.image.zoom_to_fill = true;
    // The three cells, from (0.5, 0.5) to (8, 8.5) inches, filled.
    check_print(s, 6, 1, "1125x1200");
}

}  // namespace
