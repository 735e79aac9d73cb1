/*
 * Tests the contact sheet printer from its options to the finished PDF. Options and photo ids go
 * through prepare, which either refuses with a set text or gives a Prepared; its run then asks the
 * progress callback before each photo, renders it into a grid cell and stores each page as one
 * JPEG in the PDF. The run tests skip prepare and fill a Prepared with solid pictures, so that
 * page layout, render counts and cancelling can be checked without image files. The blending of
 * one picture into a page is compared byte for byte with a numpy script, which makes Python with
 * numpy a requirement here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/engine/print/contact_sheet.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/raster/image.h"
#include "zorva/raster/shared_picture.h"

namespace {

namespace fs = std::filesystem;
namespace cs = zorva::engine::contact_sheet;
namespace pcs = zorva::print::contact_sheet;
namespace ze = zorva::engine;
using nlohmann::json;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;

// ---- options ----

struct RefusalCase {
    // Becomes part of the gtest test name at the instantiation below, so it must be unique and
    // hold only letters, digits and underscores.
    const char* name;
    json params;
    const char* message;  // found in the error text
};

const std::vector<RefusalCase>& option_refusals() {
    // Built on the first call, so the list is ready for the instantiation whatever the order of
    // static initialisation. The grid rows sit just outside the limits: 0 and 9 columns, 11 rows.
    static const std::vector<RefusalCase> all{
        {"not_an_object", json::array({1}), "params must be an object"},
        {"no_columns", {{"columns", 0}}, "columns must be 1\u20138 and rows 1\u201310"},
        {"nine_columns", {{"columns", 9}}, "columns must be 1\u20138 and rows 1\u201310"},
        {"eleven_rows", {{"rows", 11}}, "columns must be 1\u20138 and rows 1\u201310"},
        {"upper_case_paper", {{"paper", "A4"}}, "paper must be a4 or letter"},
        {"unknown_key",
         {{"path", "/tmp/a.pdf"}, {"colums", 4}},
         "unknown field `colums`, expected one of `paper`, `landscape`, `columns`, `rows`, `captions`"},
        {"wrong_type", {{"captions", "yes"}}, "invalid type"},
        {"negative_rows", {{"rows", -1}}, "invalid"},
    };
    return all;
}

class SheetRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(SheetRefusals, NameWhatIsWrong) {
    const auto& c = GetParam();
    const auto options = pcs::Options::parse(c.params);
    ASSERT_FALSE(options);
    // A search, not an equality, because some rows give only a fragment such as "invalid type" and
    // leave the parser's own wording open.
    EXPECT_NE(options.error().message().find(c.message), std::string::npos) << options.error().message();
    // prepare refuses the same before it looks at any photo.
    ze::Session s;
    // The session is empty and the params name no photos, so a check of the photos made first
    // would answer "select between 1 and 1000 photos" instead of the option's error.
    const auto prepared = cs::prepare(s, c.params);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().message(), options.error().message());
}

INSTANTIATE_TEST_SUITE_P(Options, SheetRefusals, testing::ValuesIn(option_refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- photos and counts ----

// The ids 1 to count.
json ids_of(std::size_t count) {
    json ids = json::array();
    for (std::size_t i = 1; i <= count; ++i) ids.push_back(i);
    return ids;
}

// Unlike RefusalCase, the error here is compared as a whole text, and an empty one marks params
// that must be accepted.
struct CountCase {
    const char* name;
    json params;
    const char* error;  // empty: prepared
};

TEST(SheetPhotos, LimitsAndWrongIds) {
    ze::Session s;
    // One photo more than a sheet may hold: 1001 ids then all exist and fail on the limit alone,
    // while 1002 ids outnumber the library and get the other text, though they break the limit
    // too. Id 1007 stays free for the missing photo.
    for (std::uint64_t id = 1; id <= 1001; ++id) samples::add(s, samples::photo(id));
    const std::vector<CountCase> cases{
        {"no_photos", {{"ids", json::array()}}, "select between 1 and 1000 photos"},
        {"nothing_chosen", json::object(), "select between 1 and 1000 photos"},
        {"too_many_photos", {{"ids", ids_of(1001)}}, "select between 1 and 1000 photos"},
        {"too_many_pages",
         {{"ids", ids_of(101)}, {"columns", 1}, {"rows", 1}},
         "contact sheets are limited to 100 pages; increase the grid size or select fewer photos"},
        {"ids_a_number", {{"ids", 5}}, "ids must be an array of photo ids"},
        {"negative_id", {{"ids", {1, -2}}}, "ids must contain only photo ids"},
        {"fractional_id", {{"ids", {1.5}}}, "ids must contain only photo ids"},
        {"id_a_text", {{"id", "1"}}, "id must be a photo id"},
        {"missing_photo", {{"ids", {1, 1007}}}, "no such photo"},
        {"more_ids_than_photos", {{"ids", ids_of(1002)}}, "`ids` names more photos than the library holds (1001)"},
        {"one_hundred_pages", {{"ids", ids_of(100)}, {"columns", 1}, {"rows", 1}}, ""},
        {"one_thousand", {{"ids", ids_of(1000)}}, ""},
        {"one_id", {{"id", 1}}, ""},
    };
    for (const auto& c : cases) {
        // The dump is cut to 80 characters because the lists of a thousand ids would bury the case
        // name.
        SCOPED_TRACE(std::string(c.name) + " " + zorva::json::dump_text(c.params).substr(0, 80));
        const auto prepared = cs::prepare(s, c.params);
        if (*c.error) {
            ASSERT_FALSE(prepared);
            EXPECT_EQ(prepared.error().message(), c.error);
        } else {
            ASSERT_TRUE(prepared) << prepared.error().message();
            // Params without an ids array get here only through the single id, which stands for
            // one photo.
            EXPECT_EQ(prepared->photos.size(), c.params.contains("ids") ? c.params["ids"].size() : 1u);
            // The ids of each accepted case begin with 1, so this also checks that the first id
            // stays first.
            EXPECT_EQ(prepared->photos.front().name, "1.jpg");
        }
    }
}

// Stand-in photos: solid pictures of a size, counting their renders.
cs::Prepared sheet_of(std::size_t count, pcs::Options options, std::size_t w, std::size_t h, int* renders,
                      Rgba8 colour = {200, 20, 20, 255}) {
    cs::Prepared prepared{std::move(options), {}};
    for (std::size_t i = 0; i < count; ++i)
        prepared.photos.push_back(
            {"photo " + std::to_string(i) + ".jpg", [=]() -> zorva::print::PrintResult<zorva::raster::SharedPicture> {
                 // The lambda copies the pointer, not the number, so the caller's counter must
                 // live until run has ended. Null turns the counting off.
                 if (renders) ++*renders;
                 return zorva::raster::SharedPicture(Rgba8Image::filled(w, h, colour));
             }});
    return prepared;
}

// The callback gets the index and label of the coming step; true lets the sheet go on, false
// cancels it.
const cs::Progress GO_ON = [](std::uint64_t, std::string_view) { return true; };

// The page JPEGs of a sheet, in order.
std::vector<std::vector<std::uint8_t>> page_jpegs(const std::string& pdf) {
    std::vector<std::vector<std::uint8_t>> out;
    const std::string marker = "/Filter /DCTDecode /Length ";
    // Walks the PDF as raw bytes from one image dictionary to the next. The search resumes one
    // past the last hit, or it would find the same marker for ever.
    for (std::size_t at = pdf.find(marker); at != std::string::npos; at = pdf.find(marker, at + 1)) {
        // stoull stops at the first character that isn't a digit, so the rest of the file in the
        // substring does no harm.
        const std::size_t length = std::stoull(pdf.substr(at + marker.size()));
        // The 10 is the length of the text searched for, so start is the first byte of the JPEG
        // itself.
        const std::size_t start = pdf.find(">>\nstream\n", at) + 10;
        out.emplace_back(pdf.begin() + static_cast<std::ptrdiff_t>(start),
                         pdf.begin() + static_cast<std::ptrdiff_t>(start + length));
    }
    return out;
}

TEST(SheetRun, PagesFollowTheGrid) {
    int renders = 0;
    // The default grid has 3 columns and 4 rows, 12 photos a page, so the 13th opens a second
    // page.
    auto sheet = sheet_of(13, pcs::Options{}, 100, 80, &renders).run(GO_ON);
    ASSERT_TRUE(sheet) << sheet.error().message();
    EXPECT_EQ(sheet->pages, 2u);
    EXPECT_EQ(sheet->photos, 13u);
    EXPECT_EQ(renders, 13);
    const auto jpegs = page_jpegs(sheet->pdf);
    ASSERT_EQ(jpegs.size(), 2u);
    // The second page holds one photo, in the top-left cell; the cell beside it is white.
    const auto second = zorva::codecs::decode(jpegs[1], {});
    ASSERT_TRUE(second) << second.error().message();
    ASSERT_EQ(second->width, 1240u);
    ASSERT_EQ(second->height, 1754u);
    // The limits below suit linear light. The picture's red of 200 is about 0.58 there and its
    // green of 20 about 0.007, whereas 20 / 255 = 0.078 as stored would miss the 0.05 limit. The
    // gaps leave room for JPEG losses.
    const auto at = [&](std::size_t x, std::size_t y) { return second->rgb(x, y); };
    // Cell (0, 0): the picture is centred at x 60 + 186, y 60 + 184.
    EXPECT_GT(at(246, 244).r, 0.4f);
    EXPECT_LT(at(246, 244).g, 0.05f);
    // Cells are 373 wide (1120 / 3) and 408 high (1634 / 4), both rounded down. From the first
    // centre that gives 246 + 373 = 619 beside it, 244 + 408 = 652 below it, and 246 + 2 × 373 =
    // 992, 244 + 3 × 408 = 1468 in the last cell.
    for (const auto& [x, y] : {std::pair{619, 244}, {246, 652}, {992, 1468}}) {
        EXPECT_GT(at(x, y).g, 0.95f) << x << "," << y;
        EXPECT_GT(at(x, y).r, 0.95f) << x << "," << y;
    }
    // A hundred photos on a 1 × 1 grid make a hundred pages.
    pcs::Options single;
    single.columns = single.rows = 1;
    single.captions = false;
    auto hundred = sheet_of(100, single, 40, 30, nullptr).run(GO_ON);
    ASSERT_TRUE(hundred) << hundred.error().message();
    EXPECT_EQ(hundred->pages, 100u);
    EXPECT_EQ(page_jpegs(hundred->pdf).size(), 100u);
    // The space after 100 keeps a longer count such as 1000 from matching.
    EXPECT_NE(hundred->pdf.find("/Type /Pages /Count 100 "), std::string::npos);
}

TEST(SheetRun, StopsWhereItShould) {
    struct StopCase {
        const char* name;
        std::uint64_t stop_at;  // the progress index answered with no
        int renders;
    };
    // Five photos take the progress indexes 0 to 4, and index 5 is the last call, made before the
    // PDF is put together. A no at 0 must come before any render; a no at 5 comes after all five
    // and must still yield no sheet.
    for (const auto& c : {StopCase{"first_photo", 0, 0}, StopCase{"final_pdf_call", 5, 5}}) {
        SCOPED_TRACE(c.name);
        int renders = 0;
        std::vector<std::string> labels;
        auto sheet = sheet_of(5, pcs::Options{}, 50, 50, &renders).run([&](std::uint64_t i, std::string_view name) {
            labels.emplace_back(name);
            return i != c.stop_at;
        });
        ASSERT_FALSE(sheet);
        EXPECT_EQ(sheet.error().message(), "Contact sheet cancelled");
        EXPECT_EQ(renders, c.renders);
        if (c.stop_at == 5) EXPECT_EQ(labels.back(), "PDF");
    }
    // A render larger than its cell and a failed render end the sheet with their texts.
    auto large = sheet_of(2, pcs::Options{}, 358, 10, nullptr).run(GO_ON);
    // One pixel too wide for the 357 a cell leaves for its picture; the height of 10 would fit
    // easily, so the width alone is refused.
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().message(), "render exceeded contact sheet cell");
    cs::Prepared failing{pcs::Options{}, {}};
    // The photo's own error text must come out of run unchanged, with nothing put before it.
    failing.photos.push_back({"x.jpg", []() -> zorva::print::PrintResult<zorva::raster::SharedPicture> {
                                  return std::unexpected(zorva::print::PrintError(zorva::base::ErrorKind::Malformed, "x.jpg: damaged file"));
                              }});
    EXPECT_EQ(std::move(failing).run(GO_ON).error().message(), "x.jpg: damaged file");
    // The largest render fits.
    EXPECT_TRUE(sheet_of(1, pcs::Options{}, 357, 360, nullptr).run(GO_ON));
}

// ---- blit ----

std::vector<Rgba8> noise_pixels(std::size_t n, std::uint32_t seed) {
    // A linear congruential generator on 32 bits, where overflow wraps by definition: one seed
    // gives the same pixels on each run, so a mismatch can be repeated.
    std::vector<Rgba8> out(n);
    std::uint32_t x = seed;
    for (auto& p : out) {
        x = x * 1664525u + 1013904223u;
        p = {static_cast<std::uint8_t>(x >> 24), static_cast<std::uint8_t>(x >> 16), static_cast<std::uint8_t>(x >> 8),
             static_cast<std::uint8_t>(x >> 3)};
    }
    return out;
}

TEST(SheetBlit, RoundsAsNumpyDoes) {
    zorva_test::TempDir tmp;
    // The image covers columns 9 to 27 and rows 7 to 17 of a 37 × 23 page, which leaves untouched
    // page on all four sides to compare as well.
    constexpr std::size_t W = 37, H = 23, w = 19, h = 11, X = 9, Y = 7;
    auto page = noise_pixels(W * H, 7);
    auto image = noise_pixels(w * h, 11);
    // Noise may not hit the two ends of the alpha range, so the first two pixels are set to them
    // for the checks at the end.
    image[0].a = 0;
    image[1].a = 255;
    zorva_test::write_file(tmp / "page.raw", {reinterpret_cast<const std::uint8_t*>(page.data()),
                                              reinterpret_cast<const std::uint8_t*>(page.data() + page.size())});
    zorva_test::write_file(tmp / "image.raw", {reinterpret_cast<const std::uint8_t*>(image.data()),
                                               reinterpret_cast<const std::uint8_t*>(image.data() + image.size())});
    // Works in uint32 because a product can reach 255 × 255 = 65025, which uint8 would wrap.
    // Adding 127 before the division rounds to the nearest value: colour 200 at alpha 128 over 100
    // gives (25600 + 12700 + 127) // 255 = 150. The page's alpha becomes 255 under the whole
    // image.
    zorva_test::write_text(tmp / "blend.py", R"(import sys
import numpy as np
d = sys.argv[1]
W, H, w, h, X, Y = (int(v) for v in sys.argv[2:8])
page = np.fromfile(d + "/page.raw", dtype=np.uint8).reshape(H, W, 4).astype(np.uint32)
img = np.fromfile(d + "/image.raw", dtype=np.uint8).reshape(h, w, 4).astype(np.uint32)
a = img[:, :, 3:4]
under = page[Y:Y + h, X:X + w, :3]
page[Y:Y + h, X:X + w, :3] = (img[:, :, :3] * a + under * (255 - a) + 127) // 255
page[Y:Y + h, X:X + w, 3] = 255
page.astype(np.uint8).tofile(d + "/expected.raw")
)");
    std::string out;
    ASSERT_TRUE(zorva_test::run_python((tmp / "blend.py").string(),
                                       zorva_test::shell_quote(tmp.path()) + " 37 23 19 11 9 7", out));
    // blit changes the page in place, so the old colours have to be kept for the transparent
    // pixel.
    const auto before = page;
    ASSERT_TRUE(cs::blit(page, W, H, image, w, h, X, Y));
    const auto expected = zorva_test::read_file(tmp / "expected.raw");
    ASSERT_EQ(expected.size(), page.size() * 4);
    EXPECT_EQ(std::memcmp(expected.data(), page.data(), expected.size()), 0);
    // A fully transparent pixel keeps the page's colour; an opaque one replaces it.
    const Rgba8 kept = page[Y * W + X], was = before[Y * W + X];
    // Alpha 0 leaves the colour alone, since (under × 255 + 127) // 255 is under, yet the page's
    // alpha still turns to 255.
    EXPECT_EQ((std::array{kept.r, kept.g, kept.b, kept.a}), (std::array{was.r, was.g, was.b, std::uint8_t{255}}));
    EXPECT_EQ(page[Y * W + X + 1], (Rgba8{image[1].r, image[1].g, image[1].b, 255}));
}

TEST(SheetBlit, RefusesWhatDoesNotFit) {
    std::vector<Rgba8> page(10 * 8), image(4 * 3);
    struct Case {
        const char* name;
        std::size_t page_pixels, image_pixels;
        std::uint64_t x, y;
        const char* error;
    };
    // On a 10 × 8 page a 4 × 3 image fits up to x 6 and y 5, the corner case; 7 + 4 = 11 and 6 + 3
    // = 9 go over. UINT64_MAX - 1 + 4 wraps round to 2, so a bounds check that simply adds would
    // let that case through. The short buffers lack one pixel of 80 and of 12.
    for (const auto& c : {Case{"right_edge", 80, 12, 7, 0, "contact sheet image outside page"},
                          Case{"bottom_edge", 80, 12, 0, 6, "contact sheet image outside page"},
                          Case{"overflowing", 80, 12, UINT64_MAX - 1, 0, "contact sheet image outside page"},
                          Case{"short_page", 79, 12, 0, 0, "invalid page buffer"},
                          Case{"short_image", 80, 11, 0, 0, "invalid render buffer"},
                          Case{"corner", 80, 12, 6, 5, ""}}) {
        SCOPED_TRACE(c.name);
        const auto r = cs::blit(std::span(page).first(c.page_pixels), 10, 8, std::span(image).first(c.image_pixels),
                                4, 3, c.x, c.y);
        if (*c.error)
            EXPECT_EQ(r.error().message(), c.error);
        else
            EXPECT_TRUE(r);
    }
}

}  // namespace
