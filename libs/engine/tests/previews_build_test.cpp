// Building previews of many photos: the table entries, the jobs of one photo, the worker
// counts, a background build of 200 photos with progress, cancel and its thumbnails on disk
// (read back by ImageMagick), and one decode per photo.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "previews_samples.h"
#include "zorva/base/parallel.h"
#include "zorva/base/thread_name.h"
#include "zorva/engine/cmd/library/previews.h"
#include "zorva/json/value_dump.h"
#include "zorva/preview/cache.h"
#include "wait_until.h"

namespace {

namespace ze = zorva::engine;
namespace pv = zorva::engine::cmd::previews;
using nlohmann::json;
using zorva::catalog::model::PhotoId;

TEST(PreviewCommands, TheSixEntriesRunAlwaysAndSomeAreRecorded) {
    struct Row {
        const char* id;
        const char* label;
        bool record;
    };
    const Row rows[] = {
        {"library.smartPreviews", "Build Smart Previews", true},
        {"library.smartPreviewsLocation", "Smart Previews Location", true},
        {"photo.smartPreview", "Smart Preview Status", false},
        {"library.buildPreviews", "Build Previews", true},
        {"library.previewProgress", "Preview Build Progress", false},
        {"library.cancelPreviews", "Cancel Preview Build", true},
    };
    // The rows stand in the order of the specs and are compared by index, so the size has to match
    // before the loop starts.
    const auto specs = pv::specs();
    ASSERT_EQ(specs.size(), std::size(rows));
    // A fresh session with no library opened: `check` has to pass even here, for every entry.
    const ze::Session session;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        EXPECT_EQ(specs[i].id, rows[i].id);
        EXPECT_EQ(specs[i].label, rows[i].label);
        EXPECT_EQ(specs[i].record, rows[i].record) << rows[i].id;
        EXPECT_FALSE(specs[i].by_ids);
        EXPECT_TRUE(specs[i].menu.empty());
        EXPECT_FALSE(specs[i].shortcut);
        EXPECT_TRUE(specs[i].check(session)) << rows[i].id;
    }
    // In the table, in place of the group's placeholders.
    const auto table = ze::cmd::command_specs();
    // The search finds the first entry by id, then `at[i]` walks on from it. The entries therefore
    // have to lie side by side in the whole table, in the same order as in `specs`, and share the
    // same `run`.
    const auto at = std::find_if(table.begin(), table.end(), [](const auto& s) { return s.id == "library.smartPreviews"; });
    ASSERT_NE(at, table.end());
    for (std::size_t i = 0; i < specs.size(); ++i) EXPECT_EQ(at[i].run, specs[i].run);
}

TEST(PreviewCommands, WorkersFollowTheProcessorsThePhotosAndTheSize) {
    struct Case {
        const char* name;
        std::uint64_t processors, total;
        bool full;
        std::size_t workers;
    };
    // The rows fit one worker per four processors, at least 1 and at most 4: 3 processors give 1,
    // 8 give 2, 16 give 4, and 64 still give 4. At full size 16 processors give 2 instead of 4.
    // There are never more workers than photos, so 3 photos on 16 processors get 3, but an empty
    // build still counts 1.
    const Case cases[] = {
        {"two_processors", 2, 10, false, 1},        {"three_processors", 3, 10, false, 1},
        {"four_processors", 4, 10, false, 1},        {"eight_processors", 8, 10, false, 2},
        {"sixteen_processors", 16, 10, false, 4},    {"sixty_four_processors", 64, 10, false, 4},
        {"full_size_on_sixteen", 16, 10, true, 2},   {"full_size_on_two", 2, 10, true, 1},
        {"one_photo_on_sixteen", 16, 1, false, 1},   {"no_photos_on_sixteen", 16, 0, false, 1},
        {"three_photos_on_sixteen", 16, 3, false, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(pv::worker_count(c.processors, c.total, c.full), c.workers) << c.name;
}

TEST(PreviewCommands, TheEdgeOfAStandardBuild) {
    // Whole numbers are held between 256 and 8192: 100 becomes 256 and 10000 becomes 8192. What is
    // not an unsigned integer falls back to 2048 instead of being clamped. That covers -5, a
    // string, and also 300.0, which JSON holds as a float although its value would be in range.
    const std::pair<json, std::uint64_t> cases[] = {
        {json::object(), 2048},       {{{"edge", 100}}, 256},      {{{"edge", 10000}}, 8192}, {{{"edge", -5}}, 2048},
        {{{"edge", "big"}}, 2048},    {{{"edge", 3000}}, 3000},    {{{"edge", 300.0}}, 2048},
    };
    for (const auto& [params, edge] : cases) EXPECT_EQ(pv::standard_edge(params), edge) << zorva::json::dump_text(params);
}

struct Builds : samples::PreviewLibrary {};

TEST_F(Builds, ThePhotoWithTheLargerBoxRunsFirst) {
    add_photo(1, 1600, 1200);
    add_photo(2, 300, 200);
    // Two jobs per photo: the preview itself and the 512-pixel thumbnail. The preview's box is a
    // square on the photo's longer side, so 1600 x 1200 asks for 1600 x 1600. The edge only caps
    // it: 2048 changes nothing here, 1000 below cuts it to 1000.
    const auto big = pv::jobs_for(session, PhotoId{1}, true, 2048);
    ASSERT_EQ(big.size(), 2u);
    EXPECT_EQ(big[0].options.width, 1600u);
    EXPECT_EQ(big[0].options.height, 1600u);
    EXPECT_EQ(big[1].options.width, 512u);
    const auto capped = pv::jobs_for(session, PhotoId{1}, true, 1000);
    EXPECT_EQ(capped[0].options.width, 1000u);
    // The longer side of 300 makes the preview's box smaller than the thumbnail's, which stays at
    // 512 even for a smaller photo. The thumbnail therefore moves to the front.
    const auto small = pv::jobs_for(session, PhotoId{2}, true, 2048);
    ASSERT_EQ(small.size(), 2u);
    EXPECT_EQ(small[0].options.width, 512u);
    EXPECT_EQ(small[1].options.width, 300u);
    // With `false` the edge is no cap: the 0 passed here still gives the photo's own 1600.
    const auto full = pv::jobs_for(session, PhotoId{1}, false, 0);
    EXPECT_EQ(full[0].options.width, 1600u);
    // An id that is not in the library yields no jobs.
    EXPECT_TRUE(pv::jobs_for(session, PhotoId{99}, true, 2048).empty());
}

TEST_F(Builds, AnEmptyViewFinishesAtOnceAndSizesAreChecked) {
    // Before the first build there is no state to report or cancel, and both commands succeed with
    // null.
    EXPECT_EQ(*session.execute("library.previewProgress", json::object()), json(nullptr));
    EXPECT_EQ(*session.execute("library.cancelPreviews", json::object()), json(nullptr));
    const auto done = session.execute("library.buildPreviews", {{"wait", true}});
    ASSERT_TRUE(done) << done.error().message();
    // The whole text is compared, so a field added to or dropped from the progress object shows up
    // here.
    EXPECT_EQ(zorva::json::dump_text(*done), R"({"cancelled":false,"done":0,"error":null,"failed":0,"repaired":0,"running":false,)"
                            R"("total":0,"what":"previews"})");
    const auto bad = session.execute("library.buildPreviews", {{"size", "huge"}});
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message().find("unknown size `huge` (standard|full)"), std::string::npos)
        << bad.error().message();
    for (const char* size : {"standard", "full", "1:1"})
        EXPECT_TRUE(session.execute("library.buildPreviews", {{"size", size}, {"wait", true}})) << size;
    // Cancelling a finished build only sets its flag.
    EXPECT_EQ((*session.execute("library.cancelPreviews", json::object()))["cancelled"], true);
}

TEST_F(Builds, EachPhotoIsDecodedOnceOnAsManyWorkersAsTheProcessorsAllow) {
    for (std::uint64_t id = 1; id <= 12; ++id) add_photo(id, 640, 480);
    // Shared between the loader on the worker threads and the test body. `lock` guards the
    // containers while a build runs; the body touches them between builds, after the waiting
    // command has returned.
    struct Seen {
        std::mutex lock;
        std::condition_variable joined;
        std::map<std::string, int> loads;
        std::set<std::string> threads;
        std::size_t workers = 1;
    };
    // Held by shared pointer because the loader that captures it stays in the fixture's session,
    // which outlives this test body.
    auto seen = std::make_shared<Seen>();
    const auto real = session.media.plain_loader;
    session.media.plain_loader = std::make_shared<const ze::files::PlainLoader>(ze::files::PlainLoader{
        [real, seen](const std::string& path, std::uint64_t max_side) {
            {
                // The lock ends with the inner block, before the real loader is called, so the
                // decodes themselves can overlap.
                std::unique_lock lock(seen->lock);
                ++seen->loads[path];
                seen->threads.insert(std::string(zorva::base::current_thread_name()));
                // The last worker to arrive wakes the others, and its own wait ends at once
                // because the set is already full. A worker that never comes costs 20 seconds per
                // wait instead of a hang, and the comparison of thread names then fails.
                seen->joined.notify_all();
                // Each worker holds its first photo until every worker has one: on a busy
                // machine a helper that started late found the others done with every photo.
                seen->joined.wait_for(lock, std::chrono::seconds(20),
                                      [&] { return seen->threads.size() >= seen->workers; });
            }
            return real->call(path, max_side);
        }});
    // The helpers are the shared pool's threads: a machine with fewer than the 16 processors
    // said here (a two-core one) runs fewer of them at once.
    const unsigned pool_helpers = static_cast<unsigned>(zorva::base::concurrency() - 1);
    // The calling thread is itself a worker, so the helpers are one fewer than `worker_count`
    // gives: 12 photos on 16 processors make 4 workers, 3 of them helpers. On a two-core machine
    // the pool has 1 helper, and the expectation drops from 3 to 1.
    for (auto [processors, helpers] : {std::pair{2u, 0u}, std::pair{4u, 0u}, std::pair{16u, 3u}}) {
        helpers = std::min(helpers, pool_helpers);
        // Every round has to load all 12 photos again; previews or sources kept from the round
        // before could spare some loads and break the counts.
        session.media.preview_cache()->clear();
        session.library.sources.clear_sources();
        seen->loads.clear();
        seen->threads.clear();
        seen->workers = 1 + helpers;
        session.processors = [p = processors] { return std::uint64_t{p}; };
        const auto built = session.execute("library.buildPreviews", {{"wait", true}});
        ASSERT_TRUE(built) << built.error().message();
        EXPECT_EQ((*built)["done"], 12);
        EXPECT_EQ((*built)["failed"], 0);
        // Twelve paths with a count of 1 each: a photo's two jobs share a single decode.
        EXPECT_EQ(seen->loads.size(), 12u);
        for (const auto& [path, count] : seen->loads) EXPECT_EQ(count, 1) << path;
        // Helpers are told apart by name, `previews-1` upwards, and the caller keeps its own.
        // Comparing whole sets also catches a helper too many.
        std::set<std::string> expected{std::string(zorva::base::current_thread_name())};
        for (unsigned n = 1; n <= helpers; ++n) expected.insert("previews-" + std::to_string(n));
        EXPECT_EQ(seen->threads, expected) << processors << " processors";
    }
}

TEST_F(Builds, ABackgroundBuildReportsProgressRefusesASecondAndWritesThumbnails) {
    constexpr std::uint64_t COUNT = 200;
    for (std::uint64_t id = 1; id <= COUNT; ++id) add_photo(id, 600, 400);
    session.processors = [] { return std::uint64_t{16}; };
    // The loads wait until the refusals below are checked, so the build is still running when
    // they come (on a quiet machine it once was not). The gate opens however the test ends.
    struct Gate {
        std::promise<void> promise;
        std::shared_future<void> opened = promise.get_future().share();
        bool open = false;
        // Setting a promise twice throws, so the flag lets only the first call through.
        void release() {
            if (!std::exchange(open, true)) promise.set_value();
        }
        // A failed ASSERT returns from the test body early, and this is where the gate opens then.
        ~Gate() { release(); }
    } gate;
    const auto real = session.media.plain_loader;
    // The loader takes a copy of the shared future rather than a reference to `gate`, since it
    // stays in the session after `gate` is gone.
    session.media.plain_loader = std::make_shared<const ze::files::PlainLoader>(ze::files::PlainLoader{
        [real, opened = gate.opened](const std::string& path, std::uint64_t max_side) {
            opened.wait();
            return real->call(path, max_side);
        }});
    const auto started = session.execute("library.buildPreviews", json::object());
    ASSERT_TRUE(started) << started.error().message();
    EXPECT_EQ((*started)["total"], COUNT);
    const auto second = session.execute("library.buildPreviews", json::object());
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().message().find("a preview build is already running"), std::string::npos);
    // A background build of smart previews is refused as well while this one runs.
    EXPECT_FALSE(session.execute("library.smartPreviews", {{"background", true}}));
    gate.release();

    bool listed = false;
    json last;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < until) {
        last = *session.execute("library.previewProgress", json::object());
        const json tasks = (*session.execute("activity.list", json::object()))["tasks"];
        for (const auto& task : tasks)
            if (task["kind"] == "previews" && task["label"] == "Building previews" && task["total"] == COUNT)
                listed = true;
        if (!last["running"].get<bool>()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Tells a finished build from a loop that ran out of its five minutes.
    ASSERT_FALSE(last["running"].get<bool>()) << zorva::json::dump_text(last);
    EXPECT_TRUE(listed);
    EXPECT_EQ(last["done"], COUNT);
    EXPECT_EQ(last["failed"], 0);
    EXPECT_EQ(last["cancelled"], false);
    // The activity row may outlast `running`, so the list is checked only after this wait.
    wait_for_rows_to_end();
    EXPECT_TRUE(session.activity.list().empty());

    // Each photo's 512-pixel thumbnail lies in the library's thumbnail folder.
    wait_for_disk_writes();
    std::vector<std::filesystem::path> thumbs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "thumbs"))
        // The cache's CACHEDIR.TAG sits beside the entries' subfolders.
        if (entry.is_regular_file() && entry.path().parent_path() != folder / "thumbs") thumbs.push_back(entry.path());
    ASSERT_GE(thumbs.size(), COUNT);
    zorva_test::require_tool("identify");
    // One identify run for the sampled files (its start-up costs more than a file), a line each.
    std::string command = "identify -format '%m %w %h\\n'";
    std::size_t sampled = 0;
    // With 200 files the step is 8 and 25 are sampled. The step cannot be zero, because the
    // assertion above guarantees at least 200 files.
    for (std::size_t i = 0; i < thumbs.size(); i += thumbs.size() / 25, ++sampled)
        command += " " + zorva_test::shell_quote(thumbs[i]);
    const auto seen = zorva_test::run(command);
    ASSERT_EQ(seen.status, 0) << seen.output;
    // A 600 x 400 photo in a 512 box comes out as 512 x 341 (400 * 512 / 600 = 341.3). Only some
    // of the sampled files need that size.
    std::size_t lines = 0, wide = 0;
    std::istringstream said(seen.output);
    for (std::string line; std::getline(said, line); ++lines)
        if (line.find(" 512 341") != std::string::npos) ++wide;
    EXPECT_EQ(lines, sampled) << seen.output;
    EXPECT_GE(wide, 5u);

    // A new build replaces the finished one.
    const auto again = session.execute("library.buildPreviews", {{"ids", {1, 2}}, {"wait", true}});
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["total"], 2);
}

TEST_F(Builds, CancellingStopsBeforeTheNextPhotos) {
    constexpr std::uint64_t COUNT = 300;
    for (std::uint64_t id = 1; id <= COUNT; ++id) add_photo(id, 600, 400);
    session.processors = [] { return std::uint64_t{8}; };
    ASSERT_TRUE(session.execute("library.buildPreviews", json::object()));
    // Cancelling waits for 5 finished photos, so it strikes a build that is under way, with most
    // of the 300 still to come.
    ASSERT_TRUE(zorva_test::wait_until(
        [&] { return (*session.execute("library.previewProgress", json::object()))["done"].get<std::uint64_t>() >= 5; },
        std::chrono::minutes(2), std::chrono::milliseconds(5)));
    const auto cancelled = session.execute("library.cancelPreviews", json::object());
    ASSERT_TRUE(cancelled);
    EXPECT_EQ((*cancelled)["cancelled"], true);
    json last = *cancelled;
    // The cancel command answers before the workers have stopped, so the end is polled for.
    EXPECT_TRUE(zorva_test::wait_until(
        [&] {
            last = *session.execute("library.previewProgress", json::object());
            return !last["running"].get<bool>();
        },
        std::chrono::minutes(2), std::chrono::milliseconds(10)));
    // Fewer than 300 done shows that photos were really left out, not just that the flag was set.
    EXPECT_LT(last["done"].get<std::uint64_t>(), COUNT);
    EXPECT_EQ(last["cancelled"], true);
    wait_for_rows_to_end();
    EXPECT_TRUE(session.activity.list().empty());
}

}  // namespace
