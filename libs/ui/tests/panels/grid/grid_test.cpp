// The grid's texts, thumbnail policy, navigation and selection by synthetic input.

#include "zorva/ui/panels/grid/grid.h"

#include <array>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/dates/views.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::grid {
namespace {

namespace zm = catalog::model;
using nlohmann::json;

TEST(GridText, Crumbs) {
    // A crumb's path is the part of the given path up to its name, with the separators as they
    // came. A drive is the exception: its crumb keeps the separator, since "C:" alone means the
    // current folder of that drive on Windows. A separator at the end adds no empty crumb, and a
    // leading slash has no crumb of its own.
    const struct {
        const char* name;
        const char* path;
        std::vector<Crumb> want;
    } cases[] = {
        {"drive_letter_with_backslashes", "C:\\Photos\\2024",
         {{"C:", "C:\\"}, {"Photos", "C:\\Photos"}, {"2024", "C:\\Photos\\2024"}}},
        {"drive_letter_with_slashes", "D:/a", {{"D:", "D:/"}, {"a", "D:/a"}}},
        {"unix_path", "/home/ana/Pictures/", {{"home", "/home"}, {"ana", "/home/ana"}, {"Pictures", "/home/ana/Pictures"}}},
        {"no_separator", "Photos", {{"Photos", "Photos"}}},
        {"a_colon_later_is_no_drive", "/x/C:", {{"x", "/x"}, {"C:", "/x/C:"}}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = crumbs(c.path);
        // Has to stop the case on a mismatch: the loop indexes `want` by the size of `got`.
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.want[i].name);
            EXPECT_EQ(got[i].path, c.want[i].path);
        }
    }
    EXPECT_EQ(crumbs_shown(5, 159), 1u);  // under 160 points: one crumb after "…"
    // 160 is the first width with room for a second crumb. The number is capped at 4 and at the
    // crumbs there are, so with 1000 points five become 4 and two stay 2, while 10 points still
    // leave one.
    EXPECT_EQ(crumbs_shown(5, 160), 2u);
    EXPECT_EQ(crumbs_shown(5, 1000), 4u);
    EXPECT_EQ(crumbs_shown(2, 1000), 2u);
    EXPECT_EQ(crumbs_shown(3, 10), 1u);
}

TEST(GridText, CountsAndBadges) {
    EXPECT_EQ(count_text(120, 500, false, 0), "120 photos");
    // The total is shown only when the view is filtered, the total is known and it differs from
    // the number shown: 12 of 12 reads "12 photos". A single selected photo is not mentioned,
    // three are.
    EXPECT_EQ(count_text(120, 500, true, 1), "120 of 500 photos");
    EXPECT_EQ(count_text(120, std::nullopt, true, 0), "120 photos");
    EXPECT_EQ(count_text(12, 12, true, 0), "12 photos");
    EXPECT_EQ(count_text(12, 40, true, 3), "3 selected · 12 of 40 photos");
    EXPECT_EQ(group_count(1), "· 1 photo");
    EXPECT_EQ(group_count(14), "· 14 photos");
    EXPECT_EQ(stack_text(0, 7, true), "7");
    // The position is counted from 0, so index 2 of 7 reads 3/7. With the flag set, as above, the
    // size stands alone and the position is ignored.
    EXPECT_EQ(stack_text(2, 7, false), "3/7");
    // The two factors are multiplied and rounded up to the next size on offer: 2 × 200 = 400
    // becomes 512, while 1 × 256 and 1.5 × 256 = 384 fit exactly and stay. Half a point above 256
    // already asks for 384, so a thumbnail is not enlarged from too small an image.
    EXPECT_EQ(requested_size(2, 200), 512u);
    EXPECT_EQ(requested_size(1, 256), 256u);
    EXPECT_EQ(requested_size(1, 256.5f), 384u);
    EXPECT_EQ(requested_size(1.5f, 256), 384u);
}

TEST(GridText, InformationLine) {
    auto p = zm::Photo::create(zm::PhotoId{1}, zm::Source::file("/p/IMG_0001.tar.CR3"), "IMG_0001.tar.CR3", "CR3",
                               600, 400, "2026-01-02T03:04:05");
    // Only the last extension is dropped, so a dot within the name survives.
    EXPECT_EQ(info_line(p, "filename"), "IMG_0001.tar");
    EXPECT_EQ(info_line(p, "exposure"), "—");
    EXPECT_EQ(info_line(p, "date"), "No date");
    p.meta.shutter = "1/250";
    p.meta.aperture = 4.0f;
    // Fields without a value are left out together with their separator, and a whole aperture is
    // written without decimals. The dash above stands for a photo with none of the fields set.
    EXPECT_EQ(info_line(p, "exposure"), "1/250 · f/4");
    // A shutter time in whole seconds gets its unit when shown; the fraction above is left as it
    // is, and "30s" below already has one.
    p.meta.shutter = "2";
    p.meta.aperture = 5.6f;
    p.meta.iso = 400;
    p.meta.focal_mm = 35;
    EXPECT_EQ(info_line(p, "exposure"), "2 s · f/5.6 · ISO 400 · 35 mm");
    p.meta.shutter = "30s";
    EXPECT_EQ(info_line(p, "exposure").substr(0, 3), "30s");
    p.file_name = "README";
    // An unknown kind of line falls back to the file name instead of being empty, and a name
    // without a dot is kept whole.
    EXPECT_EQ(info_line(p, "anything"), "README");
    catalog::Catalog cat;
    p.rating = 1;
    p.flag = zm::Flag::Reject;
    p.label = zm::ColorLabel::Green;
    // Rating, flag and colour are added in this order, and one star is singular. With the colour
    // label reset, the second text ends after the flag and leaves no stray comma.
    EXPECT_EQ(cell_label(cat, p), "README, 1 star, rejected, Green label");
    p.rating = 3;
    p.flag = zm::Flag::Pick;
    p.label.reset();
    EXPECT_EQ(cell_label(cat, p), "README, 3 stars, picked");
}

TEST(GridText, StickyHeaderPerScrollOffset) {
    const std::vector<float> a(12, 1.0f);
    // Three groups of four in one column of 101 (pitch 102): headers at 4, 460, 916.
    const std::vector<Group> groups{{0, 4}, {4, 4}, {8, 4}};
    // At this width and size a row holds a single square, so a group takes 40 for its header, four
    // rows of 102 and a gap of 8: 456 in total, which puts the second header at 4 + 456 = 460.
    const GridLayout g = layout(a, groups, true, 101, 100);
    ASSERT_EQ(g.headers.size(), 3u);
    ASSERT_DOUBLE_EQ(g.headers[1].y0, 4 + 40 + 4 * 102 + 8);
    const double second = g.headers[1].y0;
    const struct {
        const char* name;
        double top;
        std::optional<std::size_t> pinned;
        double y;
    } cases[] = {
        {"above_the_first_header", 0, std::nullopt, 0},
        {"exactly_at_a_header", 4, std::nullopt, 0},
        {"just_past_the_first", 5, 0, 5},
        {"next_header_far", 200, 0, 200},
        {"next_header_within_40", second - 30, 0, second - 40},
        {"a_header_exactly_at_the_top_is_not_pinned", second, std::nullopt, 0},
        {"past_the_second", second + 1, 1, second + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A header is pinned once its own place lies strictly above the top. At offsets 4 and 460
        // a header still stands exactly at the top by itself, so none is pinned.
        const auto pinned = sticky_header(g, c.top);
        EXPECT_EQ(pinned, c.pinned);
        if (!pinned) continue;
        // The last group has no following header that could push its pinned one away.
        const std::optional<double> next =
            *pinned + 1 < g.headers.size() ? std::optional(g.headers[*pinned + 1].y0) : std::nullopt;
        // The pinned header follows the top until the next one comes within its height of 40. At
        // offset 430 the next header at 460 leaves room up to 460 - 40 = 420, so the pinned one is
        // pushed 10 above the top instead of overlapping.
        EXPECT_DOUBLE_EQ(sticky_top(c.top, next), c.y);
    }
}

// A port that answers from a table and records what the policy asked for.
struct FakePort final : ThumbPort {
    // With the defaults there is a job but no texture and no quick version, so the policy goes
    // straight to the full render. A case switches on just what it is about.
    bool dragging = false, is_current = false, final_quick = false, pending = false, pending_after_quick = false;
    bool job = true, full_texture = false, quick = false, embedded = false;
    std::vector<std::string> calls;

    bool dragging_with_texture() override { return dragging; }
    // Recorded with the bucket, so the tables show that 400 was rounded up to 512 and that the
    // policy got this far. Questions that record nothing, such as quick_final(), leave no trace in
    // `calls`.
    bool current(std::uint64_t b, std::uint32_t) override {
        calls.push_back("current " + std::to_string(b));
        return is_current;
    }
    bool quick_final(std::uint64_t, std::uint32_t) override { return final_quick; }
    bool quick_pending(std::uint64_t) override { return pending; }
    std::optional<std::uint64_t> full_job(std::uint64_t size) override {
        calls.push_back("job " + std::to_string(size));
        if (!job) return std::nullopt;
        // A fixed key is enough: it comes back in the "remember" line, which shows that the policy
        // passes on the key it was given.
        return 77;
    }
    bool has_full_texture() override { return full_texture; }
    bool quick_job() override { return quick; }
    bool embedded_final() override { return embedded; }
    void remember(std::uint64_t bucket, std::uint64_t key, bool q, bool e) override {
        calls.push_back("remember " + std::to_string(bucket) + " " + std::to_string(key) + (q ? " quick" : "") +
                        (e ? " final" : ""));
    }
    void request_quick(std::uint32_t priority) override {
        calls.push_back("quick " + std::to_string(priority));
        // Lets a test choose what a request leads to: with `pending_after_quick` the quick job is
        // still waiting when the policy looks again, without it the job is over at once.
        pending = pending_after_quick;
    }
    void request_full(std::uint32_t priority) override { calls.push_back("full " + std::to_string(priority)); }
};

TEST(GridThumbs, PolicyOnAFakeBridge) {
    // The cases follow the policy's order of questions, and `calls` ends where it stops. The quick
    // job is asked for one step above the given priority (10 becomes 11), and the full render
    // after it drops to 3; without a quick job the full render keeps the given priority. The job
    // is remembered before anything is requested.
    const struct {
        const char* name;
        FakePort port;
        std::uint32_t priority;
        std::vector<std::string> calls;
    } cases[] = {
        {"none_during_an_interaction", [] { FakePort p; p.dragging = true; return p; }(), 10, {}},
        {"current_asks_nothing", [] { FakePort p; p.is_current = true; return p; }(), 10, {"current 512"}},
        {"final_quick_asks_nothing", [] { FakePort p; p.final_quick = true; return p; }(), 10, {"current 512"}},
        {"pending_quick_asks_nothing", [] { FakePort p; p.pending = true; return p; }(), 10, {"current 512"}},
        {"no_job", [] { FakePort p; p.job = false; return p; }(), 10, {"current 512", "job 400"}},
        {"full_only_without_a_quick_job", FakePort{}, 5, {"current 512", "job 400", "remember 512 77", "full 5"}},
        {"quick_first_then_full_at_3",
         [] { FakePort p; p.quick = true; return p; }(), 10,
         {"current 512", "job 400", "remember 512 77 quick", "quick 11", "full 3"}},
        {"quick_still_waiting_stops_for_this_frame",
         [] { FakePort p; p.quick = true; p.pending_after_quick = true; return p; }(), 10,
         {"current 512", "job 400", "remember 512 77 quick", "quick 11"}},
        {"final_embedded_preview_no_full_render",
         [] { FakePort p; p.quick = true; p.embedded = true; return p; }(), 5,
         {"current 512", "job 400", "remember 512 77 quick final", "quick 6"}},
        {"a_full_texture_skips_the_quick_job",
         [] { FakePort p; p.quick = true; p.full_texture = true; return p; }(), 10,
         {"current 512", "job 400", "remember 512 77", "full 10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const and the port records into itself, so the policy works on a copy.
        FakePort port = c.port;
        thumb_policy(port, 400, c.priority);
        EXPECT_EQ(port.calls, c.calls);
    }
}

// ---- the application: navigation and selection by synthetic input ----

zm::Photo photo(std::uint64_t id, std::uint32_t w, std::uint32_t h, const char* captured) {
    // Path and name are made up from the id; the layout takes a photo's shape from the size given
    // here, not from a file.
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/nowhere/" + std::to_string(id) + ".jpg"),
                               std::to_string(id) + ".jpg", "JPG", w, h, "2026-01-02T03:04:05");
    p.captured = captured;
    return p;
}

// An application whose photos 1 … n (all 600 × 400) are shown oldest first, a day per six.
ZorvaApp app_of(std::uint64_t n, state::ViewMode mode) {
    engine::Session s;
    for (std::uint64_t id = 1; id <= n; ++id) {
        // Photos 1 to 6 fall on the first day and 7 to 12 on the second. With 14 photos the last
        // day has two, which gives the navigation tests a short row.
        const std::string day = fmt::format("2026-03-{:02}T10:{:02}:00", 1 + (id - 1) / 6, id % 60);
        (void)s.library.catalog.apply(catalog::ops::AddPhoto{photo(id, 600, 400, day.c_str())});
    }
    s.library.view.sort.key = catalog::query::SortKey::CaptureDate;
    s.library.view.sort.ascending = true;
    s.library.view.sort.group = catalog::dates::GroupBy::Day;
    // No frame is drawn here, so there is no layout yet: a test that needs row distances has to
    // call lay_out() first.
    ZorvaApp app(std::move(s), Services{});
    app.state().view = mode;
    app.state().thumb_size = 160;
    return app;
}

// What the keyboard shortcut handler sends for a key.
void press(ZorvaApp& app, const char* key) {
    const std::string k = key;
    if (k == "Up" || k == "Down") {
        // Up and Down depend on the layout. With no distance the bare command is sent, a distance
        // of 0 (first or last row) sends nothing, and otherwise `rows` carries the number of
        // photos to step over: from 2 to 8 in six columns it is 6, not 1.
        const auto rows = row_distance(app, k == "Down");
        const char* id = k == "Down" ? "library.down" : "library.up";
        if (!rows) (void)app.run_typed(id, json::object());
        else if (*rows >= 1) (void)app.run_typed(id, {{"rows", *rows}});
        return;
    }
    if (k == "Left") (void)app.run_typed("library.previous", json::object());
    if (k == "Right") (void)app.run_typed("library.next", json::object());
    // Home and End need a list that is not empty, as front() and back() of an empty one are
    // undefined.
    const auto& visible = app.session().visible();
    if (k == "Home") (void)app.run_typed("library.select", {{"ids", {visible.front().value}}});
    if (k == "End") (void)app.run_typed("library.select", {{"ids", {visible.back().value}}});
}

void lay_out(ZorvaApp& app, float width) {
    // The result is dropped because the call also leaves the layout in the application's cache,
    // where row_distance() finds it. Call this after the photos, stacks and filters are set up,
    // since they decide the list that is laid out.
    const auto [stamp, list] = app.session().visible_shared();
    (void)layout_of(app, stamp, *list, layout_key(app, width));
}

TEST(GridNavigation, KeysInBothModes) {
    // Square grid, width 995 at 160: six columns, so each day of six photos is one row.
    // Photo grid at 160 with 1.5-wide photos: (995 − 6(k − 1)) / 1.5k ≤ 160 from k = 5, so a
    // day of six is a row of five and a row of one.
    const struct {
        const char* name;
        state::ViewMode mode;
        std::uint64_t from;
        const char* key;
        std::uint64_t to;
    } cases[] = {
        {"square_down_across_a_header", state::ViewMode::SquareGrid, 2, "Down", 8},
        {"square_up_across_a_header", state::ViewMode::SquareGrid, 9, "Up", 3},
        {"square_up_on_the_first_row_sends_nothing", state::ViewMode::SquareGrid, 4, "Up", 4},
        {"square_down_on_the_last_row_sends_nothing", state::ViewMode::SquareGrid, 14, "Down", 14},
        {"square_down_to_a_shorter_row_takes_the_nearest", state::ViewMode::SquareGrid, 12, "Down", 14},
        {"square_left", state::ViewMode::SquareGrid, 7, "Left", 6},
        {"square_right", state::ViewMode::SquareGrid, 6, "Right", 7},
        {"square_home", state::ViewMode::SquareGrid, 9, "Home", 1},
        {"square_end", state::ViewMode::SquareGrid, 3, "End", 14},
        {"photo_down_within_a_day", state::ViewMode::PhotoGrid, 2, "Down", 6},
        {"photo_down_across_a_header", state::ViewMode::PhotoGrid, 6, "Down", 7},
        {"photo_up_across_a_header", state::ViewMode::PhotoGrid, 12, "Up", 7},
        {"photo_up_to_a_short_row", state::ViewMode::PhotoGrid, 11, "Up", 6},
        {"photo_up_on_the_first_row_sends_nothing", state::ViewMode::PhotoGrid, 3, "Up", 3},
        {"photo_down_on_the_last_row_sends_nothing", state::ViewMode::PhotoGrid, 14, "Down", 14},
        {"photo_left_at_the_first_stays", state::ViewMode::PhotoGrid, 1, "Left", 1},
        {"photo_right_at_the_last_stays", state::ViewMode::PhotoGrid, 14, "Right", 14},
        {"photo_home", state::ViewMode::PhotoGrid, 9, "Home", 1},
        {"photo_end", state::ViewMode::PhotoGrid, 3, "End", 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZorvaApp app = app_of(14, c.mode);
        lay_out(app, 995);
        app.session().library.view.selection = {zm::PhotoId{c.from}};
        app.session().library.view.active = zm::PhotoId{c.from};
        // The journal is compared before and after, since an unchanged active photo could also
        // come from a command that was sent and moved nowhere.
        const auto journal = app.session().command_journal().size();
        press(app, c.key);
        EXPECT_EQ(app.session().library.view.active, zm::PhotoId{c.to});
        // Left and Right at the ends are left out: press() sends their command regardless, so for
        // them just the active photo is checked.
        if (c.from == c.to && (std::string(c.key) == "Up" || std::string(c.key) == "Down")) {
            EXPECT_EQ(app.session().command_journal().size(), journal) << "nothing is sent";
        }
    }
}

// The layout of the whole visible list, laid out from scratch.
GridLayout whole_layout(ZorvaApp& app, float width) {
    // Takes the steps of the layout one by one, without layout_of() and its cache, so the result
    // can serve as the measure for the layouts that come from there.
    const auto [stamp, list] = app.session().visible_shared();
    const LayoutKey key = layout_key(app, width);
    std::vector<float> aspects;
    for (const PhotoId id : *list) aspects.push_back(aspect_of(app.session().library.catalog.find_photo(id)));
    std::vector<Group> groups;
    for (const auto& run : catalog::dates::date_runs(app.session().library.catalog, *list, *key.key, key.granularity))
        groups.push_back({static_cast<std::size_t>(run.start), static_cast<std::size_t>(run.count)});
    return layout(aspects, groups, key.square, width, key.thumb);
}

// Typing into the search field changes the visible list on every key; the grid then lays out
// only as far as the view needs. Photos of mixed shapes (a quarter-turned and a cropped one
// among them), a day of a varying number each: after each change of the list the rows laid
// out are the whole layout's, and growing the reach (further down, to a photo near the end)
// keeps them so. Photos far taller than wide fill rows with more of them than the first
// reading of the list's dates holds: it is read further.
TEST(GridCacheLayout, ANewResultListIsLaidOutAsFarAsTheViewNeeds) {
    const std::vector<std::vector<std::array<std::uint32_t, 2>>> libraries = {
        {{600, 400}, {400, 600}, {1000, 250}, {500, 500}, {300, 900}},
        {{20, 2000}, {30, 2400}},
    };
    for (const auto& shapes : libraries) {
        SCOPED_TRACE(shapes.size());
        engine::Session s;
        for (std::uint64_t id = 1; id <= 3000; ++id) {
            // The square of the id modulo 28 keeps the day between 1 and 28, valid in each month,
            // and spreads the photos unevenly: id 10 gives 100 % 28 = 16, the 17th. The months run
            // from 1 to 1 + 3000 / 700 = 5.
            const std::string day = fmt::format("2026-{:02}-{:02}T10:00:00", 1 + id / 700, 1 + id * id % 28);
            const auto shape = shapes[id % shapes.size()];
            auto p = photo(id, shape[0], shape[1], day.c_str());
            // Titles go by the id modulo 3. "be" begins both beach and bench and "bea" just the
            // first, so typing on separates them; the last text, "c", starts afresh.
            p.meta.title = id % 3 == 0 ? "beach" : id % 3 == 1 ? "bench" : "city";
            if (id % 7 == 0) {
                // The settings are copied, changed and wrapped anew, as the photo holds them in
                // shared form. A quarter turn and a crop change the shape shown, so the layout
                // cannot rely on the stored width and height alone. As 7 has no factor in common
                // with 5 or 2, each shape of both libraries gets its turn.
                zm::DevelopSettings d = *p.develop;
                d.orientation = geom::Orientation::Rotate90;
                d.crop.geometry.rect = {0.1, 0.2, 0.9, 0.5};
                p.develop = zm::SharedSettings(std::move(d));
            }
            (void)s.library.catalog.apply(catalog::ops::AddPhoto{std::move(p)});
        }
        s.library.view.sort.group = catalog::dates::GroupBy::Day;
        ZorvaApp app(std::move(s), Services{});
        app.state().view = state::ViewMode::PhotoGrid;
        app.state().thumb_size = 160;
        const float width = 1200;
        // One application goes through the texts, so each layout meets the cache left by the
        // search before it; rows kept from an old list would show up here.
        for (const char* text : {"", "b", "be", "bea", "beach", "c"}) {
            SCOPED_TRACE(text);
            app.session().library.view.filter.text = text;
            const auto [stamp, list] = app.session().visible_shared();
            const LayoutKey key = layout_key(app, width);
            const GridLayout whole = whole_layout(app, width);
            // Without this the comparisons below could pass with the list simply laid out in full.
            ASSERT_FALSE(layout_of(app, stamp, *list, key, Reach{900, 0})->complete) << "not laid out whole";
            // A reach is a bottom edge in points and an index in the list. The first three push
            // the bottom down; the last returns to 900 but asks for a photo just before the end,
            // so the index alone has to carry the layout there.
            for (const Reach reach : {Reach{900, 0}, Reach{4000, 0}, Reach{40000, 0}, Reach{900, list->size() - 2}}) {
                const auto part = layout_of(app, stamp, *list, key, reach);
                ASSERT_LE(part->rows.size(), whole.rows.size());
                for (std::size_t i = 0; i < part->rows.size(); ++i) ASSERT_EQ(part->rows[i], whole.rows[i]) << i;
                for (std::size_t i = 0; i < part->cells.size(); ++i) ASSERT_EQ(part->cells[i], whole.cells[i]) << i;
                // What was asked for has to be there: unless the list is finished, the exact part
                // ends below the wanted bottom, and by the next check the last row starts after
                // the wanted index, so that photo's own row is laid out too.
                ASSERT_TRUE(part->complete || part->exact_bottom > reach.bottom);
                ASSERT_TRUE(part->complete || part->rows.back().start > reach.index);
                const auto& runs = app.panel_state().browse.grid_cache.date_runs->runs;
                if (part->complete) ASSERT_EQ(part->headers, whole.headers);
                // In a partial layout, headers are held to the whole one only above
                // `exact_bottom`. Such a header also needs a date run already read from the list,
                // which the bounds check asserts.
                for (std::size_t g = 0; g < part->headers.size(); ++g)
                    if (part->headers[g].y0 < part->exact_bottom) {
                        ASSERT_LT(g, runs.size());
                        ASSERT_EQ(part->headers[g], whole.headers[g]) << g;
                    }
            }
        }
    }
}

TEST(GridNavigation, WithoutALayoutOrAnActivePhotoTheCommandGoesUnchanged) {
    ZorvaApp app = app_of(14, state::ViewMode::SquareGrid);
    app.session().library.view.active = zm::PhotoId{2};
    EXPECT_EQ(row_distance(app, true), std::nullopt);  // no layout yet
    lay_out(app, 995);
    EXPECT_EQ(row_distance(app, true), 6u);
    // The active photo filtered out: none, and "library.down" then starts at the first photo.
    app.session().library.view.filter.rating = 1;
    app.session().library.catalog.apply(catalog::ops::SetRating{zm::PhotoId{5}, 1});
    // Photo 5 is now the one photo that passes the filter, so the active photo 2 has no row to
    // step from; press() then sends the command without `rows`.
    EXPECT_EQ(row_distance(app, true), std::nullopt);
    press(app, "Down");
    EXPECT_EQ(app.session().library.view.active, zm::PhotoId{5});
    // The loupe: none.
    app.state().view = state::ViewMode::Detail;
    EXPECT_EQ(row_distance(app, true), std::nullopt);
}


TEST(GridNavigation, StacksCollapsedAndExpanded) {
    // Photos 3, 4 and 5 stacked: collapsed, the view shows 3 for the three; expanded, all.
    // Square grid at 995: six columns.
    const struct {
        const char* name;
        bool collapsed;
        state::ViewMode mode;
        std::uint64_t from;
        const char* key;
        std::uint64_t to;
    } cases[] = {
        {"collapsed_right_steps_over_the_stack", true, state::ViewMode::SquareGrid, 3, "Right", 6},
        {"collapsed_left_lands_on_the_top", true, state::ViewMode::SquareGrid, 6, "Left", 3},
        // The first day's row holds 1, 2, 3, 6 collapsed, 1 … 6 expanded; the next day's 7 … 12.
        {"collapsed_down", true, state::ViewMode::SquareGrid, 6, "Down", 10},
        {"collapsed_up_to_the_stack", true, state::ViewMode::SquareGrid, 9, "Up", 3},
        {"collapsed_photo_grid_right", true, state::ViewMode::PhotoGrid, 3, "Right", 6},
        {"expanded_right_goes_through_the_stack", false, state::ViewMode::SquareGrid, 3, "Right", 4},
        {"expanded_down", false, state::ViewMode::SquareGrid, 6, "Down", 12},
        {"expanded_up_into_the_stack", false, state::ViewMode::SquareGrid, 10, "Up", 4},
        {"expanded_photo_grid_left_into_the_stack", false, state::ViewMode::PhotoGrid, 6, "Left", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZorvaApp app = app_of(14, c.mode);
        // The stack has to be in the catalog before lay_out(), since a collapsed one changes the
        // list that the rows are built from: photo 6 moves from the sixth column to the fourth,
        // and Down then leads to 10 instead of 12.
        ASSERT_TRUE(app.session().library.catalog.apply(catalog::ops::AddStack{
            {zm::StackId{1}, {zm::PhotoId{3}, zm::PhotoId{4}, zm::PhotoId{5}}, c.collapsed}}));
        lay_out(app, 995);
        app.session().library.view.selection = {zm::PhotoId{c.from}};
        app.session().library.view.active = zm::PhotoId{c.from};
        press(app, c.key);
        EXPECT_EQ(app.session().library.view.active, zm::PhotoId{c.to});
    }
}

TEST(GridNavigation, FromAFilteredOutActivePhotoEveryKeyStartsAtTheFirst) {
    for (const char* key : {"Up", "Down", "Left", "Right"}) {
        SCOPED_TRACE(key);
        ZorvaApp app = app_of(14, state::ViewMode::PhotoGrid);
        app.session().library.view.filter.rating = 1;
        // The filter's rating is a lower limit: photos rated 2 pass a filter of 1, so the list is
        // 5, 9, 12.
        for (const std::uint64_t id : {5, 9, 12}) (void)app.session().library.catalog.apply(catalog::ops::SetRating{zm::PhotoId{id}, 2});
        lay_out(app, 995);
        app.session().library.view.selection = {zm::PhotoId{2}};
        app.session().library.view.active = zm::PhotoId{2};  // rated 0: filtered out
        press(app, key);
        EXPECT_EQ(app.session().library.view.active, zm::PhotoId{5});
        // The selection is replaced as well; the hidden photo 2 does not linger in it.
        EXPECT_EQ(app.session().library.view.selection, (std::vector{zm::PhotoId{5}}));
    }
}

TEST(GridEmpty, WhichViewAnEmptyListShows) {
    // Builds a bare session without an application, which is enough because empty_view() reads the
    // session and a flag that tells whether filter chips are shown.
    const auto session = [](std::size_t photos) {
        engine::Session s;
        for (std::uint64_t id = 1; id <= photos; ++id)
            (void)s.library.catalog.apply(catalog::ops::AddPhoto{photo(id, 600, 400, "2026-03-01T10:00:00")});
        return s;
    };
    {
        SCOPED_TRACE("a_chip_hides_the_albums_photos");
        engine::Session s = session(14);
        zm::Album trip{zm::AlbumId{7}, "Trip to the coast"};
        for (std::uint64_t id = 1; id <= 12; ++id) trip.photos.push_back(zm::PhotoId{id});
        ASSERT_TRUE(s.library.catalog.apply(catalog::ops::AddAlbum{trip}));
        s.library.view.source = engine::view::LibrarySource::of_album(zm::AlbumId{7});
        s.library.view.filter.rating = 5;
        // Checks the setup: no photo here has a rating, so a filter of 5 has to hide the whole
        // album before its text is worth comparing.
        ASSERT_TRUE(s.visible().empty());
        // 12 is the size of the album, not the 14 photos of the library: the number tells what the
        // filters hide within the source.
        EXPECT_EQ(empty_view(s, true),
                  (EmptyView{"No photos match the active filters",
                             "12 photos in Trip to the coast are hidden by the filters above"}));
    }
    {
        SCOPED_TRACE("a_chip_over_an_empty_source");
        engine::Session s = session(0);
        s.library.view.filter.rating = 5;
        // With no photos in the source there is nothing to count, so the second line offers a way
        // out in place of the number.
        EXPECT_EQ(empty_view(s, true),
                  (EmptyView{"No photos match the active filters", "Remove a filter above, or choose Clear all"}));
    }
    {
        SCOPED_TRACE("a_filter_without_a_chip");
        engine::Session s = session(3);
        // No photo is in album 99, so the list is empty. This filter has no chip to point at, and
        // the hint names the menu command instead.
        s.library.view.filter.album = zm::AlbumId{99};
        EXPECT_EQ(empty_view(s, false),
                  (EmptyView{"No matching photos",
                             "A filter is hiding this view's photos: change it, or clear it (View → Clear Filters)"}));
    }
    {
        SCOPED_TRACE("an_empty_folder");
        engine::Session s = session(0);
        s.library.view.source = engine::view::LibrarySource::of(engine::view::LibrarySource::Kind::Folder);
        EXPECT_EQ(empty_view(s, false), (EmptyView{"No photos in this folder",
                                                   "Turn on Include subfolders, or pick another folder under Local"}));
    }
    {
        SCOPED_TRACE("a_library_without_photos_of_its_own");
        engine::Session s = session(0);
        // The texts keep their defaults and only the `library` flag is set, unlike in the other
        // cases.
        EXPECT_EQ(empty_view(s, false), (EmptyView{.library = true}));
    }
    {
        SCOPED_TRACE("an_empty_source_of_a_library_with_photos");
        engine::Session s = session(2);
        s.library.view.source = engine::view::LibrarySource::of(engine::view::LibrarySource::Kind::Picks);
        // The library has photos but none is a pick, and no filter is set, so the general hint is
        // given and the `library` flag stays off.
        EXPECT_EQ(empty_view(s, false),
                  (EmptyView{"No photos", "Import photos with File → Import Photos… (Cmd+Shift+I), or drop them here"}));
    }
}

}  // namespace
}  // namespace zorva::ui::panels::grid
