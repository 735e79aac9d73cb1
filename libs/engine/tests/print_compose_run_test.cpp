// Running prepared prints: renders through counting fakes (the render cache, cancelling,
// failures, refused renders, the pixel cap of filled strips) and demo photos composed on
// another thread after their session is gone.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine_samples.h"
#include "print_samples.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/print/prepared.h"
#include "zorva/engine/session.h"
#include "zorva/print/template.h"

namespace {

namespace pcx = zorva::print::compose;
namespace pj = zorva::engine::print_job;
namespace tp = zorva::print::template_;
namespace zm = zorva::catalog::model;
namespace po = zorva::pipeline::output;
using print_samples::at;
using zorva::base::ErrorKind;
using zorva::print::PrintError;

// Runs prepared prints, largely with fake renders, and checks what they ask for and what they give
// back. A test lets prepare turn a session, settings and photo ids into a Prepared, swaps the
// render calls of its items for fakes, then calls run, which consumes the Prepared and gives page
// rasters or an error. The counting fakes write to one shared log, so a cache hit shows as a
// render missing from it. Two tests fill a Prepared by hand to reach page sizes and marks without
// photos. The last one keeps the demo photos' own renders and compares two threads.
struct Asked {
    std::uint64_t photo, width, height;
};

// Renders a gradient at the asked size, noting each call.
pj::RenderCall counting(std::shared_ptr<std::vector<Asked>> log, const pj::Item& item) {
    // The id and the size are captured by value, so the call does not depend on the item it is
    // stored in. The shared pointer keeps the log alive as long as a render call holds it.
    return [log, photo = item.photo.value, w = item.render_width, h = item.render_height]() -> pj::RenderOutcome {
        log->push_back({photo, w, h});
        po::DeepImage deep;
        std::vector<std::uint16_t> v(w * h * 3);
        // Neighbouring samples differ by 7 and photos start 1000 apart: photo 1 gives 1000, 1007,
        // 1014, photo 2 starts at 2000. The remainder keeps the sum within 16 bits.
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint16_t>((i * 7 + photo * 1000) % 65536);
        deep.samples = std::move(v);
        deep.width = w;
        deep.height = h;
        // 16-bit samples, three per pixel, tagged Rec. 2020: the one form run accepts, as the
        // failure cases below show.
        deep.space = po::OutputSpace::Rec2020;
        return deep;
    };
}

// Call it between prepare and run: the items must already hold their render sizes, which the fakes
// copy. All fakes of a print share the log, so it keeps the order of the calls across photos.
void fake_renders(pj::Prepared& p, const std::shared_ptr<std::vector<Asked>>& log) {
    for (auto& item : p.items) item.render = counting(log, item);
}

pj::Progress always() {
    return [](std::size_t, std::string_view) { return true; };
}

// Photos 1..n of 6000 × 4000.
std::unique_ptr<zorva::engine::Session> session_with(std::size_t n) {
    auto s = std::make_unique<zorva::engine::Session>();
    for (std::size_t i = 1; i <= n; ++i) samples::add(*s, samples::photo(i));
    return s;
}

// 4 by 6 inches at 72 ppi is a page of 288 × 432 pixels, small enough to compose quickly.
tp::PrintSettings small_print() {
    tp::PrintSettings settings;
    settings.layout.page.paper = "4x6";
    settings.job.ppi = 72;
    settings.job.color.sharpen = zorva::print::print_color::PrintSharpen::Off;
    return settings;
}

std::vector<zm::PhotoId> photo_ids(std::initializer_list<std::uint64_t> v) {
    std::vector<zm::PhotoId> out;
    for (auto id : v) out.push_back(zm::PhotoId{id});
    return out;
}

// Four cells of 1.5 by 1 inches show the same photo, so four items ask for one and the same render
// and the log ends with a single entry.
TEST(PrintComposeRun, EqualCellsRenderOnce) {
    auto s = session_with(1);
    auto settings = small_print();
    settings.layout = print_samples::package(
        1, {at(1, 0, {0.5, 0.5, 1.5, 1}), at(2, 0, {2, 0.5, 1.5, 1}), at(3, 0, {0.5, 2, 1.5, 1}), at(4, 0, {2, 2, 1.5, 1})},
        5);
    // The assignment above replaced the whole layout, and with it the paper that small_print
    // chose.
    settings.layout.page.paper = "4x6";
    auto prepared = pj::prepare(*s, settings, photo_ids({1}));
    ASSERT_TRUE(prepared) << prepared.error().message();
    ASSERT_EQ(prepared->items.size(), 4u);
    auto log = std::make_shared<std::vector<Asked>>();
    fake_renders(*prepared, log);
    // run is called on an rvalue and uses the Prepared up, so whatever a test wants to know of the
    // items has to be read before.
    auto pages = std::move(*prepared).run(always());
    ASSERT_TRUE(pages) << pages.error().message();
    EXPECT_EQ(log->size(), 1u);
    ASSERT_EQ(pages->size(), 1u);
    EXPECT_EQ((*pages)[0].width, 288u);
    EXPECT_EQ((*pages)[0].height, 432u);
    EXPECT_EQ((*pages)[0].ppi, 72.0f);
    EXPECT_EQ((*pages)[0].pixels.size(), 288u * 432u * 3u);
}

// The oldest entry leaves a full cache; a hit keeps the order.
TEST(PrintComposeRun, RenderCacheOfFourByInsertion) {
    auto s = session_with(5);
    auto settings = small_print();
    settings.layout.style = zorva::print::layout::Style::ContactSheet;
    settings.layout.grid = {7, 1, 0.1, 0.1, false};
    // Photos 1 to 4 fill the cache and the next 1 is a hit. Photo 5 then pushes out 1, the oldest
    // by insertion although it was just used, so the final 1 is rendered again. Eviction by last
    // use would drop 2 instead, and the log would end at 5.
    auto prepared = pj::prepare(*s, settings, photo_ids({1, 2, 3, 4, 1, 5, 1}));
    ASSERT_TRUE(prepared) << prepared.error().message();
    auto log = std::make_shared<std::vector<Asked>>();
    fake_renders(*prepared, log);
    ASSERT_TRUE(std::move(*prepared).run(always()));
    std::vector<std::uint64_t> rendered;
    for (const auto& a : *log) rendered.push_back(a.photo);
    EXPECT_EQ(rendered, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 1}));
}

TEST(PrintComposeRun, ProgressAndCancelling) {
    auto s = session_with(2);
    // Prepares afresh for each call, because a Prepared can be run only once.
    const auto run_with = [&](pj::Progress progress) {
        auto prepared = pj::prepare(*s, small_print(), photo_ids({1, 2}));
        EXPECT_TRUE(prepared);
        fake_renders(*prepared, std::make_shared<std::vector<Asked>>());
        return std::move(*prepared).run(progress);
    };
    std::vector<std::pair<std::size_t, std::string>> calls;
    ASSERT_TRUE(run_with([&](std::size_t n, std::string_view label) {
        calls.emplace_back(n, label);
        return true;
    }));
    // Progress is asked before each photo, with the count done so far and the file name, and once
    // more at the end with the full count and an empty label.
    EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::string>>{{0, "1.jpg"}, {1, "2.jpg"}, {2, ""}}));

    // Refuses exactly one of the three calls. The third comes after both photos are done, and a
    // refusal there still cancels the print.
    for (std::size_t refuse_at : {0u, 1u, 2u}) {
        std::size_t call = 0;
        const auto cancelled = run_with([&](std::size_t, std::string_view) { return call++ != refuse_at; });
        ASSERT_FALSE(cancelled);
        EXPECT_EQ(cancelled.error().message(), "Print cancelled") << refuse_at;
    }
}

TEST(PrintComposeRun, RenderFailuresNameThePhoto) {
    // The number of samples is passed apart from the size, so a case can make them disagree: 4 × 4
    // × 3 is 48, and 47 is one short.
    const auto deep16 = [](std::size_t w, std::size_t h, std::size_t values, po::OutputSpace space) {
        po::DeepImage d;
        d.samples = std::vector<std::uint16_t>(values, 100);
        d.width = w;
        d.height = h;
        d.space = space;
        return d;
    };
    po::DeepImage floats;
    // Count and colour space are right here, which leaves the sample type as the only reason to
    // refuse.
    floats.samples = std::vector<float>(4 * 4 * 3, 0.5f);
    floats.width = floats.height = 4;
    floats.space = po::OutputSpace::Rec2020;
    struct Case {
        const char* name;
        pj::RenderOutcome outcome;
        const char* error;
    };
    std::vector<Case> cases;
    cases.push_back({"failed", std::unexpected(PrintError(ErrorKind::NotFound, "the file is gone")), "1.jpg: the file is gone"});
    // A render that succeeded but holds no image, unlike the failed one above.
    cases.push_back({"no deep samples", std::optional<po::DeepImage>{}, "1.jpg: the render has no 16-bit samples"});
    cases.push_back({"floats", floats, "1.jpg: the render is not 16-bit"});
    cases.push_back({"sRGB", deep16(4, 4, 48, po::OutputSpace::Srgb), "1.jpg: the render is not Rec. 2020 RGB"});
    cases.push_back({"short samples", deep16(4, 4, 47, po::OutputSpace::Rec2020), "1.jpg: the render is not Rec. 2020 RGB"});
    cases.push_back({"no pixels", deep16(0, 4, 0, po::OutputSpace::Rec2020), "1.jpg: the render is not Rec. 2020 RGB"});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = session_with(1);
        auto settings = small_print();
        settings.job.color.sharpen = zorva::print::print_color::PrintSharpen::High;  // not over short samples
        auto prepared = pj::prepare(*s, settings, photo_ids({1}));
        ASSERT_TRUE(prepared);
        // The lambda is mutable so that it can move its outcome out, which makes it good for one
        // call. One photo in one cell asks for no more.
        prepared->items[0].render = [outcome = std::move(c.outcome)]() mutable { return std::move(outcome); };
        const auto pages = std::move(*prepared).run(always());
        ASSERT_FALSE(pages);
        EXPECT_EQ(pages.error().message(), c.error);
    }

    // A page that cannot be counted, and one that cannot be had: no file name.
    pj::Prepared uncountable, unaffordable;
    // 4000000000 squared is 1.6e19 pixels, which 64 bits still hold, but three samples each make
    // 4.8e19, which they do not. The other page has 2^62 pixels, and three times that can be
    // counted, so it fails only when its memory is asked for.
    uncountable.page_sizes = {{4000000000u, 4000000000u}};
    unaffordable.page_sizes = {{2147483648u, 2147483648u}};
    EXPECT_EQ(std::move(uncountable).run(always()).error().message(), "image too large");
    EXPECT_EQ(std::move(unaffordable).run(always()).error().message(), "not enough memory for the page");
}

TEST(PrintComposeRun, PagesWithoutPhotosKeepBackgroundAndNumber) {
    pj::Prepared p;
    // Two page sizes and no items: the pages come from this list, not from the photos.
    p.page_sizes = {{200, 300}, {200, 300}};
    p.background = {1000, 2000, 3000};
    p.marks.page_numbers = true;
    p.marks.text_size = 20;
    p.marks.ink = {0, 0, 0};
    p.ppi = 100;
    const auto pages = std::move(p).run(always());
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 2u);
    for (const auto& page : *pages) {
        std::size_t inked = 0;
        for (std::size_t i = 0; i < page.pixels.size(); i += 3)
            inked += page.pixels[i] != 1000 || page.pixels[i + 1] != 2000 || page.pixels[i + 2] != 3000;
        // The lower bound asks for a visible digit, the upper one for a background left alone:
        // 2000 of the page's 60000 pixels.
        EXPECT_GT(inked, 20u);
        EXPECT_LT(inked, 2000u);
        EXPECT_EQ(page.pixels[0], 1000);
    }
    EXPECT_NE((*pages)[0].pixels, (*pages)[1].pixels) << "numbers 1 and 2";
}

// On Linux ru_maxrss is in KiB and is the peak of the whole process so far, earlier tests
// included. It is therefore recorded below, not checked against a limit.
long peak_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A 100:1 strip filling a thin cell on a letter page at 300 ppi: rendered and drawn within the
// page's pixels instead of the 900 megapixels its fill asks for.
TEST(PrintComposeRun, AFilledStripStaysWithinThePage) {
    zorva::engine::Session s;
    samples::add(s, zm::Photo::create(zm::PhotoId{1}, zm::Source::file("/p/strip.tif"), "strip.tif", "TIF", 100000,
                                      1000, "2026-09-28T09:30:00"));
    tp::PrintSettings settings;
    // Half an inch by 10 inches at 300 ppi is 150 × 3000 pixels. Filling that height with a 100:1
    // photo would take a render 300000 pixels wide.
    settings.layout = print_samples::package(1, {at(1, 0, {0.5, 0.5, 0.5, 10})}, 2);
    settings.image.zoom_to_fill = true;
    settings.job.ppi = 300;
    auto prepared = pj::prepare(s, settings, photo_ids({1}));
    ASSERT_TRUE(prepared) << prepared.error().message();
    ASSERT_EQ(prepared->items.size(), 1u);
    EXPECT_EQ(prepared->items[0].width, 150u);
    EXPECT_EQ(prepared->items[0].height, 3000u);
    auto log = std::make_shared<std::vector<Asked>>();
    fake_renders(*prepared, log);
    const auto pages = std::move(*prepared).run(always());
    ASSERT_TRUE(pages) << pages.error().message();
    ASSERT_EQ(log->size(), 1u);
    const Asked asked = (*log)[0];
    // The limit is the letter page's 8415000 pixels. At 100:1 that allows about 29008 × 290. The
    // lower bound rejects a render shrunk more than needed, and the ratio check leaves room for
    // rounding to whole pixels.
    EXPECT_LE(asked.width * asked.height, 2550u * 3300u);
    EXPECT_GT(asked.width * asked.height, 2550u * 3300u * 99 / 100);
    EXPECT_NEAR(static_cast<double>(asked.width) / static_cast<double>(asked.height), 100, 0.5);
    // Samples lie row by row, three per pixel, so (y × 2550 + x) × 3 is the red of a pixel. The
    // cell covers x from 150 to 299: at row 1000, x 200 is inside it and x 400 beside it.
    const auto& page = (*pages)[0];
    // The cell is covered; the page beside it is white.
    EXPECT_NE(page.pixels[(1000 * 2550 + 200) * 3], 65535);
    EXPECT_EQ(page.pixels[(1000 * 2550 + 400) * 3], 65535);
    RecordProperty("peak_rss_kib", std::to_string(peak_rss_kib()));
}

// Demo photos composed on another thread once their session is gone give the pages composed
// while it was there.
TEST(PrintComposeRun, RunsOnAnotherThreadAfterTheSessionIsGone) {
    // Held by pointer so that the test can destroy the session at a chosen moment.
    auto s = std::make_unique<zorva::engine::Session>();
    zorva::engine::demo::load(*s);
    auto settings = small_print();
    settings.layout.style = zorva::print::layout::Style::ContactSheet;
    settings.layout.grid = {2, 2, 0.1, 0.1, false};
    settings.job.color.sharpen = zorva::print::print_color::PrintSharpen::Standard;
    settings.page.crop_marks = true;
    const auto ids = photo_ids({1, 2, 3, 4, 5});
    // Both prints are prepared while the session lives, since prepare reads it; two are needed
    // because each run consumes its own.
    auto here = pj::prepare(*s, settings, ids);
    auto there = pj::prepare(*s, settings, ids);
    ASSERT_TRUE(here && there);
    const auto pages_here = std::move(*here).run(always());
    ASSERT_TRUE(pages_here) << pages_here.error().message();
    // From here on the second print has only what prepare put into it.
    s.reset();
    zorva::print::PrintResult<std::vector<zorva::print::PageRaster>> pages_there;
    // The worker writes the result by reference; joining before the first read is what makes that
    // access ordered.
    std::thread worker([&] { pages_there = std::move(*there).run(always()); });
    worker.join();
    ASSERT_TRUE(pages_there) << pages_there.error().message();
    // Five photos on sheets of 2 × 2 cells take two pages.
    ASSERT_EQ(pages_there->size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ((*pages_there)[k].pixels, (*pages_here)[k].pixels) << k;
}

}  // namespace
