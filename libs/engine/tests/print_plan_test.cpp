// Planning a print: photos onto cells, a photo's size in its cell, the per-print constants in
// pixels, and the checks and render sizes of a prepared print.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine_samples.h"
#include "print_samples.h"
#include "zorva/engine/print/prepared.h"
#include "zorva/engine/session.h"
#include "zorva/print/plan.h"
#include "zorva/print/template.h"

namespace {

namespace pcx = zorva::print::compose;
namespace pj = zorva::engine::print_job;
namespace layout = zorva::print::layout;
namespace tp = zorva::print::template_;
namespace zm = zorva::catalog::model;
using layout::Rect;
using layout::Style;
using print_samples::at;
using print_samples::NaN;

// Gives consecutive ids, so ids(1, 3) is 1, 2, 3. A count of 0 gives an empty list, which the
// refusal of a print without photos relies on.
std::vector<zm::PhotoId> ids(std::uint64_t first, std::size_t count) {
    std::vector<zm::PhotoId> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(zm::PhotoId{first + i});
    return out;
}

// Drops the rectangles and keeps the cell order, with repeats, so a test can compare which photo
// went into which cell of a page.
std::vector<std::uint64_t> photos_of(const std::vector<pcx::PlannedCell>& page) {
    std::vector<std::uint64_t> out;
    for (const auto& c : page) out.push_back(c.photo.value);
    return out;
}

// Sets only the style and the grid; paper, margins and spacing stay at the defaults, so a page
// holds columns × rows photos.
layout::Layout contact_sheet(std::uint32_t columns, std::uint32_t rows) {
    layout::Layout l;
    l.style = Style::ContactSheet;
    l.grid.columns = columns;
    l.grid.rows = rows;
    return l;
}

// Single image gives each photo a page of its own, while a contact sheet fills its cells in photo
// order and starts a new page when they run out.
TEST(PrintPlanCells, GridStyles) {
    layout::Layout single;
    const auto three = pcx::plan_cells(single, ids(1, 3));
    ASSERT_TRUE(three);
    ASSERT_EQ(three->size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_EQ((*three)[k].size(), 1u);
        // The default page is 8.5 × 11 in with margins of 0.25 in, which leaves one cell of 8 ×
        // 10.5 in.
        EXPECT_EQ((*three)[k][0], (pcx::PlannedCell{Rect{0.25, 0.25, 8, 10.5}, zm::PhotoId{k + 1}}));
    }

    // A page holds 3 × 4 = 12 cells, so the thirteenth photo opens a second page.
    const auto sheet = contact_sheet(3, 4);
    const auto thirteen = pcx::plan_cells(sheet, ids(1, 13));
    ASSERT_TRUE(thirteen);
    ASSERT_EQ(thirteen->size(), 2u);
    EXPECT_EQ(photos_of((*thirteen)[0]), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    ASSERT_EQ((*thirteen)[1].size(), 1u);
    // The last page lists only the cells that got a photo, and starts again at the rectangle of
    // the first cell.
    EXPECT_EQ((*thirteen)[1][0], (pcx::PlannedCell{(*thirteen)[0][0].rect, zm::PhotoId{13}}));

    // Exactly 100 pages is still accepted; one photo more is refused below.
    const auto hundred = pcx::plan_cells(contact_sheet(1, 1), ids(1, 100));
    ASSERT_TRUE(hundred);
    EXPECT_EQ(hundred->size(), 100u);
}

TEST(PrintPlanCells, Packages) {
    // Both cells are on page 0, with ids 1 and 2 and no photo of their own.
    auto picture = print_samples::package(1, {at(1, 0, {0.5, 0.5, 3, 2}), at(2, 0, {4, 0.5, 3, 2})}, 3);
    const auto both = pcx::plan_cells(picture, std::vector<zm::PhotoId>{{7}, {9}});
    ASSERT_TRUE(both);
    ASSERT_EQ(both->size(), 1u);
    // A picture package repeats the first photo in its cells; photo 9 is selected but not printed,
    // and it adds no page.
    EXPECT_EQ(photos_of((*both)[0]), (std::vector<std::uint64_t>{7, 7}));

    auto custom = picture;
    custom.style = Style::CustomPackage;
    // The cell names a photo that is not in the selection {7, 8}. It keeps that photo, and the
    // cell without one takes the first selected photo, 7.
    custom.cells[1].photo = zm::PhotoId{9};
    const auto own = pcx::plan_cells(custom, std::vector<zm::PhotoId>{{7}, {8}});
    ASSERT_TRUE(own);
    EXPECT_EQ(photos_of((*own)[0]), (std::vector<std::uint64_t>{7, 9}));

    // An empty page of the layout is still a page.
    auto two_pages = print_samples::package(2, {at(1, 1, {1, 1, 2, 2})}, 2);
    const auto second = pcx::plan_cells(two_pages, ids(5, 1));
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), 2u);
    // Page 0 stays in the plan without cells, so the index in the plan remains the page number of
    // the layout.
    EXPECT_TRUE((*second)[0].empty());
    EXPECT_EQ(photos_of((*second)[1]), (std::vector<std::uint64_t>{5}));
}

TEST(PrintPlanCells, Refusals) {
    // Pages count from 0, so a layout of 2 pages has pages 0 and 1, and page 2 is the first one
    // missing.
    auto outside = print_samples::package(2, {at(1, 2, {1, 1, 2, 2})}, 2);
    // The limit is on the pages of the layout, whatever they hold: one cell and one photo do not
    // help when there are 101 pages.
    auto many_pages = print_samples::package(101, {at(1, 0, {1, 1, 2, 2})}, 2);
    struct Case {
        const char* name;
        layout::Layout layout;
        std::size_t photos;
        const char* error;
    };
    // Each case is built to reach the check it names. 1001 photos on a 10 × 10 grid would need
    // only 11 pages, so the photo limit answers and not the page limit.
    for (const Case& c : {
             Case{"no photos", {}, 0, "select at least one photo to print"},
             Case{"1001 photos", contact_sheet(10, 10), 1001, "a print takes at most 1000 photos"},
             Case{"101 pages", contact_sheet(1, 1), 101,
                  "a print is limited to 100 pages; use a bigger grid or fewer photos"},
             Case{"package pages", many_pages, 1, "a print is limited to 100 pages"},
             Case{"no cells", print_samples::package(), 1,
                  "the layout has no cells; add some (print.cell.add) or use Auto Layout"},
             Case{"cell on a missing page", outside, 1, "a cell is on a page the layout does not have"},
         }) {
        SCOPED_TRACE(c.name);
        const auto plan = pcx::plan_cells(c.layout, ids(1, c.photos));
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().message(), c.error);
    }
    // The photo limit is inclusive: 1000 photos at 100 to a page make 10 pages.
    const auto thousand = pcx::plan_cells(contact_sheet(10, 10), ids(1, 1000));
    ASSERT_TRUE(thousand);
    EXPECT_EQ(thousand->size(), 10u);
}

// A cell in inches becomes whole pixels cut to the page, or nothing when no pixel is left. At 10
// ppi the cell at 8, 18 of 4 × 4 in starts at pixel 80, 180 and keeps 20 × 20 of its 40 × 40
// pixels. A width of 0.04 in is 0.4 pixel, rounds to 0 and is skipped.
TEST(PrintCellOnPage, SkippedAndClipped) {
    struct Case {
        const char* name;
        Rect cell;
        std::optional<pcx::PixelRect> want;
    };
    // A 100 × 200 pixel page at 10 ppi.
    for (const Case& c : {
             Case{"inside", {1, 2, 3, 4}, pcx::PixelRect{10, 20, 30, 40}},
             Case{"NaN", {NaN, 2, 3, 4}, std::nullopt},
             Case{"infinite height", {1, 2, 3, std::numeric_limits<double>::infinity()}, std::nullopt},
             Case{"wholly outside", {11, 2, 3, 4}, std::nullopt},
             Case{"above the page", {1, -5, 3, 4}, std::nullopt},
             Case{"half outside", {8, 18, 4, 4}, pcx::PixelRect{80, 180, 20, 20}},
             Case{"over the left edge", {-1, 0, 3, 1}, pcx::PixelRect{0, 0, 20, 10}},
             Case{"thinner than a pixel", {1, 1, 0.04, 1}, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pcx::cell_on_page(c.cell, 10, 100, 200), c.want);
    }
}

// Fit takes the smaller of the two scales so that the whole photo shows; fill takes the larger so
// that the cell is covered. A turn is made only when it gives a strictly better scale, so a square
// cell does not turn a photo.
TEST(PrintPlace, FitFillAndTurn) {
    struct Case {
        const char* name;
        // The first pair is the space in the cell and w, h the size of the photo. The wanted size
        // is measured on the page, after any turn.
        std::uint64_t iw, ih;
        bool fill, rotate;
        double w, h;
        std::optional<pcx::Placed> want;
    };
    // Fit of 3000 × 2000 in 100 × 100 scales by 1/30, and 66.7 becomes 67. Turned in a 100 × 200
    // cell the photo counts as 2000 × 3000: fit scales by 1/20 to 100 × 150, and fill by 1/15 to
    // 133.3 × 200. Fill rounds 133.3 up to 134, as rounding down could leave a strip of the cell
    // uncovered.
    for (const Case& c : {
             Case{"fit", 100, 100, false, false, 3000, 2000, pcx::Placed{100, 67, false}},
             Case{"fill", 100, 100, true, false, 3000, 2000, pcx::Placed{150, 100, false}},
             Case{"fit, equal scales do not turn", 100, 100, false, true, 3000, 2000, pcx::Placed{100, 67, false}},
             Case{"fill, equal scales do not turn", 100, 100, true, true, 3000, 2000, pcx::Placed{150, 100, false}},
             Case{"fit in a tall cell, turned", 100, 200, false, true, 3000, 2000, pcx::Placed{100, 150, true}},
             Case{"fit in a tall cell", 100, 200, false, false, 3000, 2000, pcx::Placed{100, 67, false}},
             Case{"fill in a tall cell, turned", 100, 200, true, true, 3000, 2000, pcx::Placed{134, 200, true}},
             Case{"fit never below a pixel", 100, 100, false, false, 100000, 1, pcx::Placed{100, 1, false}},
             Case{"fill exactly the cell", 300, 200, true, false, 3000, 2000, pcx::Placed{300, 200, false}},
             Case{"empty cell", 0, 100, false, false, 10, 10, std::nullopt},
             Case{"photo below a pixel", 100, 100, true, false, 0.5, 10, std::nullopt},
             Case{"photo size NaN", 100, 100, true, false, NaN, 10, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pcx::place(c.iw, c.ih, c.fill, c.rotate, c.w, c.h), c.want);
    }
}

// Leaves the rest at the defaults, because the style alone decides whether borders and page
// decorations apply at all.
tp::PrintSettings settings_with(Style style) {
    tp::PrintSettings s;
    s.layout.style = style;
    return s;
}

TEST(PrintCellStyle, BorderAndStrokeInPixels) {
    auto thin = settings_with(Style::SingleImage);
    thin.image.stroke_enabled = true;
    thin.image.stroke_width_pt = 0.1;
    thin.image.border_enabled = true;  // not a package: ignored
    const auto a = pcx::CellStyle::of(thin, 72);
    // 0.1 pt at 72 ppi is a tenth of a pixel; an enabled stroke is raised to 1 pixel so that it
    // does not vanish.
    EXPECT_EQ(a.stroke_width, 1u);
    EXPECT_EQ(a.border_width, 0u);

    auto framed = settings_with(Style::PicturePackage);
    framed.image.border_enabled = true;
    framed.image.border_color = {0, 0, 0};
    framed.image.stroke_width_pt = 3;  // not enabled
    framed.image.zoom_to_fill = true;
    const auto b = pcx::CellStyle::of(framed, 300);
    // The default border of 0.25 in at 300 ppi is 75 pixels.
    EXPECT_EQ(b.border_width, 75u);
    // The width is 3 pt, but without the enabling flag it counts as 0. The colour is still filled
    // in, so the width is what tells whether to draw.
    EXPECT_EQ(b.stroke_width, 0u);
    EXPECT_EQ(b.border_colour, (pcx::PageRgb16{0, 0, 0}));
    EXPECT_EQ(b.stroke_colour, (pcx::PageRgb16{0, 0, 0}));
    EXPECT_TRUE(b.zoom_to_fill);
    EXPECT_FALSE(b.rotate_to_fit);

    // A border of 0 stays 0, unlike the thin stroke above, which is raised to a pixel.
    framed.image.border_width = 0;
    EXPECT_EQ(pcx::CellStyle::of(framed, 300).border_width, 0u);
}

// The marks are worked out once from the settings, the page size in pixels and the resolution.
TEST(PrintMarks, DecorationsInPixels) {
    auto sheet = settings_with(Style::ContactSheet);
    sheet.page = {{20, 20, 20}, true, true, true};
    const auto m = pcx::Marks::of(sheet, 2550, 3300, 300);
    EXPECT_TRUE(m.crop_marks);
    // A quarter of an inch at 300 ppi; the gap is a sixteenth, rounded to a whole pixel.
    EXPECT_EQ(m.mark_length, 75u);
    EXPECT_EQ(m.mark_gap, 19u);  // 18.75
    EXPECT_EQ(m.mark_weight, 2u);
    EXPECT_TRUE(m.page_numbers);
    EXPECT_EQ(m.page_info, pcx::page_info_text(sheet));
    EXPECT_EQ(m.ink, (pcx::PageRgb16{65535, 65535, 65535}));  // white on a dark page
    // Margins of 0.25 in are 75 pixels a side: 2550 - 150 = 2400 and 3300 - 150 = 3150.
    EXPECT_EQ(m.printable, (pcx::PixelRect{75, 75, 2400, 3150}));
    // The text size stays a fraction, an eighth of an inch here, and is not rounded to whole
    // pixels.
    EXPECT_EQ(m.text_size, 37.5f);
    // The line weight follows the resolution but does not drop below 1 pixel here.
    EXPECT_EQ(pcx::Marks::of(sheet, 2550, 3300, 72).mark_weight, 1u);

    auto package = settings_with(Style::CustomPackage);
    package.page = sheet.page;
    // The flags are set as for the contact sheet, but a package style turns the decorations off.
    // The ink is still chosen from the background.
    const auto none = pcx::Marks::of(package, 2550, 3300, 300);
    EXPECT_FALSE(none.crop_marks || none.page_numbers || none.page_info);
    EXPECT_EQ(none.ink, (pcx::PageRgb16{65535, 65535, 65535}));

    // A printable area cut by a smaller page; one that does not read gives none.
    EXPECT_EQ(pcx::Marks::of(sheet, 1000, 2000, 300).printable, (pcx::PixelRect{75, 75, 925, 1925}));
    auto broken = sheet;
    // An unknown paper name does not make the call fail; only the printable area is absent.
    broken.layout.page.paper = "napkin";
    EXPECT_EQ(pcx::Marks::of(broken, 2550, 3300, 300).printable, std::nullopt);
}

// Joins sharpening, profile and resolution. The media is named only when sharpening is on, and a
// profile file shows its name without folder or extension, or the whole path when there is no file
// name.
TEST(PrintPageInfo, TextOfTheSettings) {
    using zorva::print::print_color::ManagedSpace;
    using zorva::print::print_color::PrintMedia;
    using zorva::print::print_color::PrintProfile;
    using zorva::print::print_color::PrintSharpen;
    struct Case {
        const char* name;
        PrintSharpen sharpen;
        PrintMedia media;
        PrintProfile profile;
        float ppi;
        const char* want;
    };
    // An infinite resolution falls back to 240, while a finite one is brought into the range, so
    // 50 shows as 72.
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {
             Case{"standard glossy", PrintSharpen::Standard, PrintMedia::Glossy, PrintProfile::managed(ManagedSpace::Srgb),
                  300, "Print Sharpening: Standard (Glossy) \u00b7 Profile: Managed by Printer (sRGB) \u00b7 300 ppi"},
             Case{"off, Adobe RGB", PrintSharpen::Off, PrintMedia::Matte, PrintProfile::managed(ManagedSpace::AdobeRgb),
                  240, "Print Sharpening: Off \u00b7 Profile: Managed by Printer (Adobe RGB) \u00b7 240 ppi"},
             Case{"low matte, a profile file", PrintSharpen::Low, PrintMedia::Matte,
                  PrintProfile::icc("/profiles/Canon Pro 1000.icc"), 720,
                  "Print Sharpening: Low (Matte) \u00b7 Profile: Canon Pro 1000 \u00b7 720 ppi"},
             Case{"high, a path without a file name", PrintSharpen::High, PrintMedia::Glossy,
                  PrintProfile::icc("/profiles/"), 360,
                  "Print Sharpening: High (Glossy) \u00b7 Profile: /profiles/ \u00b7 360 ppi"},
             Case{"bytes that are not UTF-8", PrintSharpen::Off, PrintMedia::Glossy, PrintProfile::icc("/p/a\xff.icc"),
                  300, "Print Sharpening: Off \u00b7 Profile: a\ufffd \u00b7 300 ppi"},
             Case{"below the range", PrintSharpen::Off, PrintMedia::Glossy, PrintProfile::managed(ManagedSpace::Srgb),
                  50, "Print Sharpening: Off \u00b7 Profile: Managed by Printer (sRGB) \u00b7 72 ppi"},
             Case{"infinite", PrintSharpen::Off, PrintMedia::Glossy, PrintProfile::managed(ManagedSpace::Srgb), inf,
                  "Print Sharpening: Off \u00b7 Profile: Managed by Printer (sRGB) \u00b7 240 ppi"},
             Case{"a half, to even", PrintSharpen::Off, PrintMedia::Glossy, PrintProfile::managed(ManagedSpace::Srgb),
                  300.5f, "Print Sharpening: Off \u00b7 Profile: Managed by Printer (sRGB) \u00b7 300 ppi"},
             Case{"a half, to even upwards", PrintSharpen::Off, PrintMedia::Glossy,
                  PrintProfile::managed(ManagedSpace::Srgb), 301.5f,
                  "Print Sharpening: Off \u00b7 Profile: Managed by Printer (sRGB) \u00b7 302 ppi"},
         }) {
        SCOPED_TRACE(c.name);
        tp::PrintSettings s;
        s.job.color.sharpen = c.sharpen;
        s.job.color.media = c.media;
        s.job.color.profile = c.profile;
        s.job.ppi = c.ppi;
        // The text is made without validating the settings, which is why a resolution of 50 gets
        // this far. A half rounds to the even neighbour: 300.5 to 300, but 301.5 to 302.
        EXPECT_EQ(pcx::page_info_text(s), c.want);
    }
}

// A session holding photos 1..count of 6000 × 4000 pixels.
void add_photos(zorva::engine::Session& s, std::size_t count) {
    // Counting starts at 1 so that the photos match the lists made by ids(1, n).
    for (std::size_t i = 1; i <= count; ++i) samples::add(s, samples::photo(i));
}

// The size limit applies to a single page and not to the sum of the pages.
TEST(PrintPrepare, PageAndMemoryLimits) {
    zorva::engine::Session s;
    add_photos(s, 5);
    struct Case {
        const char* name;
        const char* paper;
        float ppi;
        std::size_t photos;
        std::optional<std::string> error;
    };
    // 13 × 19 in at 720 ppi is about 128 million pixels and is refused; at 600 ppi it is about 89
    // million and passes. Five letter pages at 720 ppi come to about 242 million together and
    // still pass, as each is only about 48 million.
    for (const Case& c : {
             Case{"13 x 19 at 720 ppi", "13x19", 720, 1,
                  "a page of 9360 x 13680 pixels is too large; lower the print resolution"},
             Case{"13 x 19 at 600 ppi", "13x19", 600, 1, std::nullopt},
             Case{"letter at 720 ppi, 4 pages", "letter", 720, 4, std::nullopt},
             // The pages are written one at a time, not held together.
             Case{"letter at 720 ppi, 5 pages", "letter", 720, 5, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        tp::PrintSettings settings;
        settings.layout.page.paper = c.paper;
        settings.job.ppi = c.ppi;
        const auto prepared = pj::prepare(s, settings, ids(1, c.photos));
        if (c.error) {
            ASSERT_FALSE(prepared);
            EXPECT_EQ(prepared.error().message(), *c.error);
        } else {
            // The streamed message is evaluated only when the assertion fails, so error() is not
            // asked of a print that was prepared.
            ASSERT_TRUE(prepared) << prepared.error().message();
            // The default style puts one photo on a page, so items and pages both equal the number
            // of photos.
            EXPECT_EQ(prepared->items.size(), c.photos);
            EXPECT_EQ(prepared->page_sizes.size(), c.photos);
        }
    }
}

// Each call breaks one rule and keeps the others, so the message shows which check answered.
TEST(PrintPrepare, ChecksInOrder) {
    zorva::engine::Session s;
    add_photos(s, 2);
    tp::PrintSettings bad_ppi;
    bad_ppi.job.ppi = 20;
    const auto refused = pj::prepare(s, bad_ppi, ids(1, 1));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "ppi must be a number from 72 to 720");

    tp::PrintSettings fine;
    EXPECT_EQ(pj::prepare(s, fine, {}).error().message(), "select at least one photo to print");
    // Photo 1 is in the session and 77 is not; one missing photo refuses the whole print, and the
    // message names it.
    EXPECT_EQ(pj::prepare(s, fine, std::vector<zm::PhotoId>{{1}, {77}}).error().message(), "no photo 77");
}

TEST(PrintPrepare, ItemsOfASingleImagePrint) {
    zorva::engine::Session s;
    add_photos(s, 2);
    tp::PrintSettings settings;
    settings.job.ppi = 300;
    settings.page.background = {0, 0, 0};
    settings.page.page_info = true;
    settings.image.rotate_to_fit = true;
    settings.job.color.sharpen = zorva::print::print_color::PrintSharpen::High;
    const auto prepared = pj::prepare(s, settings, ids(1, 2));
    ASSERT_TRUE(prepared) << prepared.error().message();
    // One size for each page: 8.5 × 300 = 2550 and 11 × 300 = 3300.
    EXPECT_EQ(prepared->page_sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>(2, {2550, 3300})));
    EXPECT_EQ(prepared->ppi, 300.0f);
    EXPECT_EQ(prepared->background, (pcx::PageRgb16{0, 0, 0}));
    EXPECT_EQ(prepared->color, settings.job.color);
    // The prepared marks must be the ones Marks::of gives for the same page, so the values checked
    // above hold here too.
    EXPECT_EQ(prepared->marks, pcx::Marks::of(settings, 2550, 3300, 300));
    ASSERT_EQ(prepared->items.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const pj::Item& item = prepared->items[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(item.page, k);
        EXPECT_EQ(item.file_name, std::to_string(k + 1) + ".jpg");
        EXPECT_EQ(item.photo, zm::PhotoId{k + 1});
        // The item carries the rectangle of the whole cell, not the smaller area the turned photo
        // covers in it.
        EXPECT_EQ((pcx::PixelRect{item.x, item.y, item.width, item.height}), (pcx::PixelRect{75, 75, 2400, 3150}));
        // Turned to fit the tall cell: 2100 × 3150 on the page, rendered upright.
        EXPECT_EQ(item.render_width, 3150u);
        // The photo of 6000 × 4000 counts as 4000 × 6000 when turned. The scale is the smaller of
        // 2400/4000 and 3150/6000, which is 0.525, against 0.4 without the turn. The render size
        // keeps the photo's own orientation, so the long side is the width.
        EXPECT_EQ(item.render_height, 2100u);
    }
}

TEST(PrintCappedRenderSize, KeepsTheProportions) {
    struct Case {
        std::uint64_t w, h, pixels, rw, rh;
    };
    // A size exactly at the cap is unchanged. 10 × 10 under 50 pixels scales by the root of 0.5,
    // and 7.07 is cut to 7. For 4000000000 × 1 the height cannot go below 1, so the width alone
    // must come down to 1000 to keep within the cap.
    for (const Case& c : {Case{300, 200, 60000, 300, 200}, Case{300000, 3000, 8415000, 29008, 290},
                          Case{4000000000, 1, 1000, 1000, 1}, Case{10, 10, 50, 7, 7}}) {
        EXPECT_EQ(pj::capped_render_size(c.w, c.h, c.pixels), std::make_pair(c.rw, c.rh)) << c.w << "x" << c.h;
    }
}

}  // namespace
