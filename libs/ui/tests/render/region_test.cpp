// The loupe's render planning: drag scales, the window of a region render, the plan.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zorva/ui/render/region.h"
#include "zorva/ui/state/settings.h"

namespace zorva::ui::region {
namespace {

// Same photo, different setting: the two count as separate drags.
const DragKey EXPOSURE{catalog::model::PhotoId{4}, "Exposure"};
const DragKey CONTRAST{catalog::model::PhotoId{4}, "Contrast"};

// The first sample is left out, so a single one gives no median. The rest is sorted and the
// element at half its length taken: {0, 4, 1, 3, 2} leaves 1, 2, 3, 4 and gives 3. A NaN sorts
// behind 5 and 6, so 6 is the middle.
TEST(Region, MedianAfterFirst) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        std::vector<double> samples;
        std::optional<double> median;
    };
    const std::vector<Case> cases = {
        {"none", {}, std::nullopt},
        {"one", {50}, std::nullopt},
        {"two", {500, 7}, 7},
        {"odd_rest", {900, 3, 1, 2}, 2},
        {"even_rest_takes_the_upper_middle", {0, 4, 1, 3, 2}, 3},
        {"first_ignored_however_large", {1e9, 10, 20, 30}, 20},
        {"nan_sorts_last", {1, nan, 5, 6}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(median_after_first(c.samples), c.median);
    }
}

// The scale is chosen when the key changes and then kept for the drag, even if the renderer
// changes from GPU to CPU on the way. Without a key there is no scale.
TEST(Region, DragScaleStartsFromTheRendererAndTheSlowKeys) {
    DragScale d;
    EXPECT_EQ(d.scale(std::nullopt, true, std::nullopt), std::nullopt);
    EXPECT_EQ(d.scale(EXPOSURE, true, 7), 1.0f) << "GPU and never slow";
    // The token at the start of a drag is remembered, so a result from before it can be told from
    // the drag's own.
    EXPECT_EQ(d.last_token, 7u);
    EXPECT_EQ(d.scale(EXPOSURE, false, 9), 1.0f) << "the same drag keeps its scale";
    EXPECT_EQ(d.scale(CONTRAST, false, 9), 0.6f) << "the CPU renders";
    d.slow_keys.insert(EXPOSURE);
    // CONTRAST came in between, so this is a new drag and the slow key is looked up.
    EXPECT_EQ(d.scale(EXPOSURE, true, 9), 0.6f) << "slow before";
}

// Frames of a drag: each result a new token with its render time, no frame time.
float drag(DragScale& d, const std::vector<double>& renders) {
    d.scale(EXPOSURE, true, 0);
    std::uint64_t token = 1;
    for (const double ms : renders) {
        d.observe(token++, ms, std::nullopt);
        d.observe(token - 1, ms, std::nullopt);  // the next frame shows the same result
    }
    return d.value;
}

TEST(Region, DragScaleDropsForSlowDragsButNotForASlowFirstResult) {
    struct Case {
        std::string name;
        std::vector<double> renders;
        float scale;
    };
    // A drop needs four samples, of which the first is ignored, and a median above 32 ms. Four
    // times 40 is enough; exactly 32 is not, and one 400 followed by fives has a median of 5.
    const std::vector<Case> cases = {
        {"slow_first_then_fast", {400, 5, 5, 5, 5, 5}, 1.0f},
        {"three_slow_samples_are_not_enough", {40, 40, 40}, 1.0f},
        {"the_fourth_is", {40, 40, 40, 40}, 0.6f},
        {"at_32_ms_stays", {32, 32, 32, 32, 32}, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DragScale d;
        EXPECT_EQ(drag(d, c.renders), c.scale);
    }
}

TEST(Region, FrameTimesAddToSamplesAndSlowDragsAreRemembered) {
    DragScale d;
    d.scale(EXPOSURE, true, std::nullopt);
    for (std::uint64_t t = 1; t <= 4; ++t) d.observe(t, 10, 8.0);
    d.observe(4, 10, std::numeric_limits<double>::infinity());
    // A frame time is added to the sample before it, and then the new result starts its own: 10
    // becomes 18 when the next one arrives. The first frame time has no sample to go to, the
    // fourth result gets none, and the infinite one is ignored.
    EXPECT_EQ(d.samples, (std::vector<double>{18, 18, 18, 10}));
    // Remembering a key takes less than lowering the scale during the drag: 18 ms is above 16 here
    // but below the 32 needed there.
    d.finish();
    EXPECT_TRUE(d.slow_keys.contains(EXPOSURE)) << "median 18 ms > 16";
    EXPECT_TRUE(d.samples.empty());
    EXPECT_FALSE(d.key);
    EXPECT_EQ(d.scale(EXPOSURE, true, std::nullopt), 0.6f);

    // At 256 slow keys the set starts afresh.
    DragScale full;
    for (std::uint64_t i = 0; i < 256; ++i) full.slow_keys.insert({catalog::model::PhotoId{i + 100}, "x"});
    full.scale(CONTRAST, true, std::nullopt);
    // Three results of 20 ms leave two after the first is ignored, with a median of 20, so
    // CONTRAST counts as slow and is the only key after the reset.
    for (std::uint64_t t = 1; t <= 3; ++t) full.observe(t, 20, std::nullopt);
    full.finish();
    EXPECT_EQ(full.slow_keys, (std::set<DragKey>{CONTRAST}));
}

// The visible part is widened by the margin, its edges are moved outwards to multiples of 256 and
// then clamped to the image. In the first case 1000 − 512 = 488 goes down to 256 and 2000 + 512 =
// 2512 up to 2560, a width of 2304.
TEST(Region, WindowFor) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        std::uint64_t w, h;
        Visible visible;
        // The longest side allowed. A wider window is centred on the visible part: for 1000 to
        // 15000 the centre is 8000, and 8000 − 2048 = 5952 goes down to 5888.
        std::uint64_t largest;
        std::optional<Window> window;
    };
    const std::vector<Case> cases = {
        // 6,000 × 4,000: 270 truncated from 6000 × 0.045, two steps: a margin of 512.
        {"margin_512_on_6000_by_4000", 6000, 4000, {1000, 1000, 2000, 1500}, 8192, Window{256, 256, 2304, 1792}},
        {"clamped_to_the_image", 6000, 4000, {-50, -50, 300, 200}, 8192, Window{0, 0, 1024, 768}},
        {"far_edge", 6000, 4000, {5500, 3600, 7000, 5000}, 8192, Window{4864, 3072, 1136, 928}},
        {"small_image_one_step", 1000, 800, {100, 100, 200, 200}, 8192, Window{0, 0, 512, 512}},
        {"wider_than_largest_centres", 20000, 4000, {1000, 0, 15000, 100}, 4096, Window{5888, 0, 4096, 1280}},
        {"margin_capped_at_3072", 100000, 1000, {50000, 0, 50001, 1}, 100000, Window{46848, 0, 6400, 1000}},
        {"nothing_visible", 6000, 4000, {7000, 0, 8000, 100}, 8192, std::nullopt},
        {"empty_image", 0, 4000, {0, 0, 10, 10}, 8192, std::nullopt},
        {"not_finite", 6000, 4000, {0, 0, inf, 10}, 8192, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window_for(c.w, c.h, c.visible, c.largest), c.window);
    }
}

// A plan holds its kind, the displayed size and the size to render. Sizes go up to multiples of 64
// before the caps: a canvas of 2000 at 0.6 gives 1200, so 1216. A region drag uses 0.6 even when
// the drag's own scale is 1.0.
TEST(Region, Plan) {
    struct Case {
        std::string name;
        std::uint32_t limit;
        PlanInputs in;
        Plan plan;
    };
    const auto in = [](std::optional<float> drag, std::uint64_t source, std::uint64_t tex, double displayed, double canvas,
                       bool region) { return PlanInputs{drag, source, tex, displayed, canvas, region}; };
    // Lower bounds also apply: a source of 5 gives 8, and a GPU limit of 100 still gives 512. A
    // displayed size of 2050 on a canvas of 2000 is near enough to render the whole photo.
    const std::vector<Case> cases = {
        // "previewLimit" 0: textures up to 8,192, regions up to 2,560.
        {"auto_texture_cap_8192", 0, in(std::nullopt, 20000, 16384, 12000, 2000, false), {PlanKind::WholePhoto, 12000, 8192}},
        {"auto_whole_fits_the_view", 0, in(std::nullopt, 6000, 16384, 1900, 2000, true), {PlanKind::WholePhoto, 1900, 1920}},
        {"auto_region_capped_at_2560", 0, in(std::nullopt, 12000, 16384, 9000, 3000, true), {PlanKind::Region, 9000, 2560}},
        {"auto_region_drag_at_0_6", 0, in(1.0f, 12000, 16384, 9000, 2000, true), {PlanKind::Region, 9000, 1216}},
        // "previewLimit" 300: textures up to 512, regions up to 300.
        {"limit_300_texture_cap_512", 300, in(std::nullopt, 20000, 16384, 12000, 2000, false), {PlanKind::WholePhoto, 12000, 512}},
        {"limit_300_region_cap", 300, in(std::nullopt, 12000, 16384, 9000, 3000, true), {PlanKind::Region, 9000, 300}},
        {"limit_300_displayed_near_canvas_whole", 300, in(std::nullopt, 12000, 16384, 2050, 2000, true),
         {PlanKind::WholePhoto, 2050, 300}},
        {"drag_scale_without_region", 0, in(0.5f, 6000, 16384, 3000, 2000, false), {PlanKind::WholePhoto, 3000, 1024}},
        {"small_source_bounds_everything", 0, in(std::nullopt, 5, 16384, 3000, 2000, false), {PlanKind::WholePhoto, 8, 8}},
        {"small_gpu", 0, in(std::nullopt, 6000, 100, 3000, 2000, false), {PlanKind::WholePhoto, 3000, 512}},
        {"displayed_not_finite_is_the_canvas", 0, in(std::nullopt, 6000, 16384, std::nan(""), 1000, false),
         {PlanKind::WholePhoto, 1000, 1024}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state::AppSettings settings;
        settings.preview_limit = c.limit;
        EXPECT_EQ(plan(settings, c.in), c.plan);
    }
}

}  // namespace
}  // namespace zorva::ui::region
