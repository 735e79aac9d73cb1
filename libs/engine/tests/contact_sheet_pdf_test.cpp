// Contact sheets of demo photos through "export.contactSheet", checked by qpdf and poppler.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/print/contact_sheet.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session.h"
#include "zorva/raster/image.h"
#include "zorva/raster/shared_picture.h"

namespace {

namespace fs = std::filesystem;
namespace cs = zorva::engine::contact_sheet;
namespace ze = zorva::engine;
using nlohmann::json;

// Gives the ids 1 to count, which relies on the demo photos being numbered from 1.
json demo_ids(std::size_t count) {
    json ids = json::array();
    for (std::size_t i = 1; i <= count; ++i) ids.push_back(i);
    return ids;
}

// Writes a binary PPM: a text header, then three bytes a pixel, with alpha dropped. The channels
// go out as single bytes only because they are 8-bit character types; a wider integer would be
// printed as digits.
void write_ppm(const fs::path& path, const zorva::raster::Rgba8Image& page) {
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << page.width() << " " << page.height() << "\n255\n";
    for (const auto& p : page.pixels()) f << p.r << p.g << p.b;
}

TEST(ContactSheetCommand, WritesTheSheetAndKeepsOriginals) {
    zorva_test::TempDir tmp;
    ze::Session s;
    ze::demo::load(s);
    const fs::path out = tmp / "sheet.pdf";
    // A grid of 2 by 2 holds four photos, so five photos need a second page.
    const auto answer = s.execute("export.contactSheet",
                                  json{{"path", out.string()}, {"ids", demo_ids(5)}, {"columns", 2}, {"rows", 2}});
    ASSERT_TRUE(answer) << answer.error().message();
    // The size is taken from the file on disk, so the reported byte count must match what was
    // really written.
    EXPECT_EQ(*answer, (json{{"bytes", fs::file_size(out)}, {"pages", 2}, {"path", out.string()}, {"photos", 5}}));
    EXPECT_TRUE(zorva_test::read_text(out).starts_with("%PDF-1.4\n"));

    struct Refusal {
        const char* name;
        json params;
        const char* found;
    };
    const fs::path original = tmp / "IMG_1.JPG";
    zorva_test::write_text(original, "jpeg");
    // Puts a photo in the catalog whose source is this very file, so the first case below asks to
    // export over it.
    samples::add(s, zorva::catalog::model::Photo::create(zorva::catalog::model::PhotoId{900},
                                                         zorva::catalog::model::Source::file(original.string()),
                                                         "IMG_1.JPG", "JPG", 10, 10, "2026-01-01T00:00:00"));
    // Eleven rows is one above the limit. In the last case photo 1 exists and 777 doesn't: one
    // unknown id refuses the whole export instead of being skipped.
    for (const auto& c : {Refusal{"original", {{"path", original.string()}, {"ids", {1}}}, "never writes over an original"},
                          Refusal{"bad_grid", {{"path", out.string()}, {"ids", {1}}, {"rows", 11}},
                                  "invalid parameters for `export.contactSheet`: columns must be 1\u20138 and rows 1\u201310"},
                          Refusal{"unknown_photo", {{"path", out.string()}, {"ids", {1, 777}}}, "no such photo"}}) {
        SCOPED_TRACE(c.name);
        // Read again for each case, so every refusal is shown to leave the file as it was.
        const auto before = zorva_test::read_text(original);
        const auto refused = s.execute("export.contactSheet", c.params);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().message().find(c.found), std::string::npos) << refused.error().message();
        EXPECT_EQ(zorva_test::read_text(original), before);
    }
}

// Thirteen demo photos on the default grid: checked by qpdf and poppler, and each page as
// poppler draws it against the page as it was drawn before its JPEG was made.
TEST(ContactSheetCommand, DemoSheetPassesThePdfCheckers) {
    for (const char* tool : {"qpdf", "pdfinfo", "pdfimages", "pdftocairo", "pdffonts"}) zorva_test::require_tool(tool);
    zorva_test::TempDir tmp;
    ze::Session s;
    ze::demo::load(s);
    const fs::path pdf = tmp / "demo sheet.pdf";
    // Neither columns nor rows are given, so the default grid applies. It holds 12 photos a page,
    // which leaves the thirteenth alone on page 2.
    const json params{{"path", pdf.string()}, {"ids", demo_ids(13)}};
    const auto answer = s.execute("export.contactSheet", params);
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(answer->at("pages"), 2);
    EXPECT_EQ(answer->at("photos"), 13);
    // The file name contains a space, so it must be quoted for the shell.
    const std::string file = zorva_test::shell_quote(pdf);

    const auto check = zorva_test::run("qpdf --check " + file);
    EXPECT_EQ(check.status, 0) << check.output;
    // Naming a last page makes pdfinfo print a size line for each page instead of a single one.
    const auto info = zorva_test::run("pdfinfo -l 2 " + file);
    EXPECT_EQ(info.status, 0) << info.output;
    for (const char* line : {"Pages:           2", "Page    1 size:  595.28 x 841.89 pts (A4)",
                             "Page    2 size:  595.28 x 841.89 pts (A4)", "PDF version:     1.4"})
        EXPECT_NE(info.output.find(line), std::string::npos) << line << "\n" << info.output;
    // Messages on stderr are dropped, because the lines of the output are counted below.
    const auto images = zorva_test::run("pdfimages -list " + file, zorva_test::Stderr::dropped);
    ASSERT_EQ(images.status, 0) << images.output;
    std::vector<std::string> rows;
    std::istringstream lines(images.output);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    // pdfimages prints two header lines and then a row for each image: 2 + 2 pages = 4, and page 1
    // is found at rows[2].
    ASSERT_EQ(rows.size(), 4u) << images.output;
    for (int page = 1; page <= 2; ++page) {
        std::istringstream row(rows[1 + page]);
        std::string page_no, num, type, width, height, color, comp, bpc, enc;
        row >> page_no >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
        EXPECT_EQ(page_no, std::to_string(page));
        // 1240 by 1754 pixels is A4 at 150 dots per inch: 595.28 / 72 * 150 is about 1240 and
        // 841.89 / 72 * 150 about 1754.
        EXPECT_EQ(type + " " + width + "x" + height + " " + color + " " + enc, "image 1240x1754 rgb jpeg") << rows[1 + page];
    }
    const auto fonts = zorva_test::run("pdffonts " + file, zorva_test::Stderr::dropped);
    EXPECT_EQ(fonts.status, 0);
    EXPECT_EQ(std::count(fonts.output.begin(), fonts.output.end(), '\n'), 2) << fonts.output;  // the header alone

    // The pages as drawn before encoding, from the same photos and options.
    auto again = cs::prepare(s, params);
    ASSERT_TRUE(again) << again.error().message();
    const auto geometry = *again->options.layout();
    // Both pages start as opaque white, since draw_cell fills in one cell at a time.
    std::vector<zorva::raster::Rgba8Image> pages(
        2, zorva::raster::Rgba8Image::filled(geometry.width, geometry.height, {255, 255, 255, 255}));
    for (std::size_t i = 0; i < again->photos.size(); ++i) {
        auto picture = again->photos[i].render();
        ASSERT_TRUE(picture) << picture.error().message();
        // The thirteenth photo has index 12, which gives page 12 / 12 = 1 and cell 12 % 12 = 0,
        // the first cell of the second page.
        ASSERT_TRUE(cs::draw_cell(pages[i / 12], geometry, again->options, i % 12, picture->get(), again->photos[i].name));
    }
    // pdftocairo draws a page's image pixel for pixel at this size (pdftoppm resamples it,
    // which alone costs the embedded JPEG some 17 dB); it adds one white row at the bottom.
    // Uncompressed TIFF: the pixels its PNG holds, without deflating every page.
    const auto drawn = zorva_test::run("pdftocairo -tiff -tiffcompression none -scale-to-x 1240 -scale-to-y 1754 " +
                                       file + " " + zorva_test::shell_quote(tmp / "page"));
    ASSERT_EQ(drawn.status, 0) << drawn.output;
    for (int page = 1; page <= 2; ++page) write_ppm(tmp / ("ours-" + std::to_string(page) + ".ppm"), pages[page - 1]);
    // Prints one PSNR value for each page. The slice cuts off the extra white row so that the
    // shapes agree, and the lower bound on the error avoids a division by zero: identical pages
    // give about 168 dB.
    zorva_test::write_text(tmp / "psnr.py", R"(import sys
import numpy as np
from PIL import Image
d = sys.argv[1]
for n in (1, 2):
    ours = np.asarray(Image.open(f"{d}/ours-{n}.ppm").convert("RGB"), dtype=np.float64)
    theirs = np.asarray(Image.open(f"{d}/page-{n}.tif").convert("RGB"), dtype=np.float64)[: ours.shape[0]]
    assert ours.shape == theirs.shape, (ours.shape, theirs.shape)
    mse = np.mean((ours - theirs) ** 2)
    print(f"{10 * np.log10(255 ** 2 / max(mse, 1e-12)):.2f}")
)");
    // Only with this variable set are the pages also saved as PNG files, for looking at; the
    // comparison below doesn't use them.
    if (const char* dir = std::getenv("ZORVA_TEST_SCREENSHOT_DIR"))
        for (const char* name : {"page-1", "page-2"}) {
            const auto shot = zorva_test::run(
                "convert " + zorva_test::shell_quote(tmp / (std::string(name) + ".tif")) + " " +
                zorva_test::shell_quote(fs::path(dir) / (std::string("contact_sheet_") + name + ".png")));
            EXPECT_EQ(shot.status, 0) << shot.output;
        }
    std::string out;
    ASSERT_TRUE(zorva_test::run_python((tmp / "psnr.py").string(), zorva_test::shell_quote(tmp.path()), out));
    std::istringstream psnr(out);
    for (int page = 1; page <= 2; ++page) {
        // Starts at 0, so a value missing from the script's output fails the check instead of
        // passing by chance.
        double db = 0;
        psnr >> db;
        // 35 dB allows a mean squared error of 255² / 10^3.5, about 20.6, or some 4.5 levels a
        // channel: room for JPEG loss, but not for a misplaced picture.
        EXPECT_GE(db, 35.0) << "page " << page << ": " << out;
    }
}

}  // namespace
