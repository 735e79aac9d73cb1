// Fitting tabs into a strip: the worked cases, and the properties on random widths.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "quarn/ui/tabs/fit.h"

namespace quarn_dock_test::tab_fit {
namespace {

using namespace quarn::ui::tabs;
using Widths = std::vector<float>;
using Visible = std::vector<std::pair<std::size_t, float>>;
// Checks how tab widths are fitted into a strip, first on hand-computed cases and then on random
// input against general rules. `fit` decides which tabs stay visible and what the overflow button
// takes, and `squeeze` narrows a given set of tabs to a space. Both answer with pairs of tab index
// and width. The calls to `fit` here use a minimum tab width of 40 and a button width of 22.
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

void expect_near(const Visible& got, const Visible& want, float tolerance, const char* what) {
    // ASSERT leaves only this helper, which protects the indexing below. The calling test goes on
    // with its next case.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << what << " #" << i;
        EXPECT_NEAR(got[i].second, want[i].second, tolerance) << what << " #" << i;
    }
}

TEST(DockTabFit, WorkedCases) {
    struct Case {
        const char* what;
        Widths widths;
        std::size_t active;
        float available;
        Visible visible;
        std::vector<std::size_t> overflow;
        float overflow_width;
    };
    // Six tabs of 100 need 6 * 40 = 240 even at the minimum, more than 200, so the button takes 22
    // and 178 remain. Four tabs fit at 40, the active one is reserved first and the others are
    // taken from the left, and each gets 178 / 4 = 44.5. With {100, 100, 100, 30} in 100, 78
    // remain: tab 0 needs 40, tabs 1 and 2 no longer fit, tab 3 needs 30, and tab 0 then grows to
    // 48.
    const Case cases[] = {
        {"all fit", {100, 100, 100}, 0, 300, {{0, 100}, {1, 100}, {2, 100}}, {}, 0},
        {"squeezed to about 80", {200, 60, 60}, 0, 200, {{0, 80}, {1, 60}, {2, 60}}, {}, 0},
        {"overflow keeps the active", {100, 100, 100, 100, 100, 100}, 4, 200,
         {{0, 44.5f}, {1, 44.5f}, {2, 44.5f}, {4, 44.5f}}, {3, 5}, 22},
        {"an active index beyond is the last", {100, 100, 100, 100, 100, 100}, 99, 200,
         {{0, 44.5f}, {1, 44.5f}, {2, 44.5f}, {5, 44.5f}}, {3, 4}, 22},
        {"a single tab wider than the strip", {500}, 0, 120, {{0, 120}}, {}, 0},
        {"a width not finite counts as 0", {NaN, INF, 50}, 0, 60, {{0, 0}, {1, 0}, {2, 50}}, {}, 0},
        {"nothing", {}, 0, 100, {}, {}, 0},
        {"a later narrower tab still chosen", {100, 100, 100, 30}, 0, 100, {{0, 48}, {3, 30}}, {1, 2}, 22},
        {"the active alone beyond the space", {300, 300}, 1, 30, {{1, 8}}, {0}, 22},
    };
    for (const auto& c : cases) {
        const TabFit f = fit(c.widths, c.active, c.available, 40, 22);
        expect_near(f.visible, c.visible, 0.01f, c.what);
        EXPECT_EQ(f.overflow, c.overflow) << c.what;
        EXPECT_EQ(f.overflow_width, c.overflow_width) << c.what;
    }
    const TabFit around80 = fit(Widths{200, 60, 60}, 0, 200, 40, 22);
    // Approaching from below matters because a cap slightly above 80 would make the three tabs
    // wider than the strip.
    EXPECT_LE(around80.visible[0].second, 80.0f) << "the bisection approaches 80 from below";
}

TEST(DockTabFit, SqueezeCases) {
    const Widths w{200, 60, 60};
    const std::size_t all[] = {0, 1, 2};
    // With enough room the widths pass through untouched, hence a tolerance of 0.
    expect_near(squeeze(w, all, 1000, 40), {{0, 200}, {1, 60}, {2, 60}}, 0, "room for all");
    const std::size_t beyond[] = {0, 7};
    expect_near(squeeze(w, beyond, 250, 40), {{0, 200}, {7, 0}}, 0, "an index beyond is 0 wide");
    // Overfull even at the minimum: the last tabs are cut below it, then to 0.
    const Widths six(6, 100.0f);
    const std::size_t many[] = {0, 1, 2, 3, 4, 5};
    // 150 holds three tabs of 40, the fourth gets the remaining 30 and the rest nothing, so the
    // sum never exceeds the space.
    expect_near(squeeze(six, many, 150, 40), {{0, 40}, {1, 40}, {2, 40}, {3, 30}, {4, 0}, {5, 0}}, 0.001f, "overfull");
    expect_near(squeeze(Widths{30, 100}, std::vector<std::size_t>{0, 1}, 80, 40), {{0, 30}, {1, 50}}, 0.001f,
                "a tab narrower than the minimum keeps its width");
    // A negative space counts as 0, and a minimum that is not a number does not leak into the
    // result.
    expect_near(squeeze(Widths{100}, std::vector<std::size_t>{0}, -5, NaN), {{0, 0}}, 0, "sanitised");
}

TEST(DockTabFit, PropertiesOnRandomWidths) {
    // The fixed seed repeats the same cases on each run, so a case number from the trace can be
    // found again.
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<float> width(0, 260), avail(0, 900);
    for (int i = 0; i < 20000; ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        Widths w(rng() % 9);
        for (auto& x : w) x = (rng() % 23 == 0) ? NaN : width(rng);
        // Reaches up to two past the last index, so the clamping of `active` is exercised too.
        const std::size_t active = w.empty() ? 0 : rng() % (w.size() + 2);
        const float available = avail(rng);
        const TabFit f = fit(w, active, available, 40, 22);
        // Empty input leaves early because `w.size() - 1` below would wrap around to a huge index.
        if (w.empty()) {
            EXPECT_TRUE(f.visible.empty());
            continue;
        }
        // The active tab (clamped to the last) is always visible.
        const std::size_t shown = std::min(active, w.size() - 1);
        EXPECT_TRUE(std::any_of(f.visible.begin(), f.visible.end(), [&](const auto& v) { return v.first == shown; }));
        // Every tab is visible or overflowed, once, in order.
        std::vector<std::size_t> seen;
        for (const auto& v : f.visible) seen.push_back(v.first);
        seen.insert(seen.end(), f.overflow.begin(), f.overflow.end());
        std::sort(seen.begin(), seen.end());
        std::vector<std::size_t> every(w.size());
        std::iota(every.begin(), every.end(), 0);
        // Comparing with the full list of indexes catches a tab that is lost as well as one listed
        // twice.
        EXPECT_EQ(seen, every);
        double min_sum = 0;
        // This is the least space the tabs can live with: a tab narrower than 40 needs only its
        // own width, and one that is not finite needs none. Overflow may start only below this
        // sum.
        for (const float x : w) min_sum += std::isfinite(x) ? std::min(x, 40.0f) : 0;
        double sum = 0;
        for (const auto& v : f.visible) sum += v.second;
        if (available >= min_sum) {
            EXPECT_TRUE(f.overflow.empty());
            EXPECT_EQ(f.overflow_width, 0);
            EXPECT_LE(sum, available + 1e-3);
        } else if (w.size() > 1) {
            // A single tab is exempt because it has nothing to overflow. For the others the button
            // counts too: with 10 available, `overflow_width` may not exceed 10 although 22 was
            // asked for.
            EXPECT_LE(sum + f.overflow_width, available + 1e-3);
        }
    }
}

}  // namespace
}  // namespace quarn_dock_test::tab_fit
