// The denoise work commands through the session: status, settings, turning AI Denoise on and
// off, queueing, cancelling, clearing and the pump, with their refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "denoise_queue_fixture.h"
#include "zorva/engine/denoise/make_error.h"
#include "zorva/engine/denoise/work.h"

using zorva::engine::DenoiseFacts;
using zorva::engine::DenoiseWork;

namespace denoise_queue {
namespace {

using Commands = DenoiseSession;

// A file that cannot be opened reads as an empty string, not as an error.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Builds the full text of a refused command, so the tables below list only the part after the
// command's name.
std::string bad(std::string_view id, std::string_view message) {
    return fmt::format("invalid parameters for `{}`: {}", id, message);
}

TEST_F(Commands, StatusReportsTheStateAndAPhotoOnlyForAPhotoId) {
    add_raws({1});
    const json status = run("denoise.status");
    // The whole object is compared, so a key added to or dropped from the status fails here. The
    // settings name no cache size, and the limit is then 20 GB, written as 20 shifted up by 30
    // bits.
    EXPECT_EQ(status, (json{{"enabled", true},
                            {"model", {{"id", "m1"}, {"name", "Model m1"}}},
                            {"runtime", true},
                            {"productsDir", (library.path() / "denoise").string()},
                            {"queued", 0},
                            {"running", nullptr},
                            {"ready", 0},
                            {"made", 0},
                            {"auto", true},
                            {"runOn", "auto"},
                            {"device", {{"kind", "none"}}},
                            {"cache", {{"files", 0}, {"bytes", 0}, {"limitBytes", 20ULL << 30}}},
                            {"generation", 0}}));
    // An id that is not a non-negative whole number is treated as if it had not been given: the
    // status still succeeds, only without a photo part.
    for (const json& id : {json("1"), json(-1), json(1.5), json(nullptr)})
        EXPECT_FALSE(run("denoise.status", {{"id", id}}).contains("photo")) << id.dump();
    EXPECT_EQ(run("denoise.status", {{"id", 1}})["photo"], (json{{"state", "idle"}}));
    // No photo 8 was added, and the answer is a state rather than a refusal.
    EXPECT_EQ(run("denoise.status", {{"id", 8}})["photo"], (json{{"state", "notApplicable"}}));

    // Once a job has loaded the network, the device is the network's for the run-on choice.
    run("denoise.queue", {{"ids", {1}}});
    // The first pump starts the job and the one after `finish()` takes in its result; without that
    // second pump the picture would not be counted as made or ready.
    run("denoise.pump");
    finish();
    run("denoise.pump");
    put(models_dir / "settings.json", R"({"model": "m1", "runOn": "cpu", "cacheGb": 3})");
    // The settings were changed behind the session's back, and an unforced refresh ignores the
    // disk for two seconds, so the clock has to move before the status can show them.
    now += std::chrono::seconds(2);
    const json later = run("denoise.status", {{"id", 1}});
    EXPECT_EQ(later["device"], (json{{"kind", "cpu"}, {"asked", "cpu"}}));
    EXPECT_EQ(later["cache"]["files"], 1);
    EXPECT_EQ(later["cache"]["bytes"], fs::file_size(product_of(1)));
    EXPECT_EQ(later["cache"]["limitBytes"], 3ULL << 30);
    EXPECT_EQ(later["photo"], (json{{"state", "ready"}}));
    EXPECT_EQ(later["made"], 1);
    EXPECT_EQ(later["ready"], 1);
}

TEST_F(Commands, SettingsAreCheckedInOrderAndWrittenWhole) {
    const fs::path file = models_dir / "settings.json";
    // The file starts with the older `gpu` key and no `runOn`; the first accepted change below
    // shows that `gpu` false reads as running on the cpu.
    put(file, R"({"model": "m1", "threads": 4, "gpu": false})");
    // The last two rows each hold two bad values and fix the order of the checks: `auto` comes
    // before `cacheGb`, and `cacheGb` before `runOn`. The `cacheGb` rows lie just outside 1 to
    // 10000 and the `threads` rows just outside 1 to 64.
    const struct {
        json params;
        const char* refused;
    } refusals[] = {
        {{{"auto", "yes"}}, "`auto` must be true or false"},
        {{{"cacheGb", 0}}, "`cacheGb` must be a whole number of gigabytes from 1 to 10000"},
        {{{"cacheGb", 10001}}, "`cacheGb` must be a whole number of gigabytes from 1 to 10000"},
        {{{"cacheGb", 2.5}}, "`cacheGb` must be a whole number of gigabytes from 1 to 10000"},
        {{{"threads", 0}}, "`threads` must be from 1 to 64, or null"},
        {{{"threads", 65}}, "`threads` must be from 1 to 64, or null"},
        {{{"runOn", "GPU"}}, "`runOn` must be auto, gpu or cpu"},
        {{{"runOn", nullptr}}, "`runOn` must be auto, gpu or cpu"},
        {{{"auto", 1}, {"cacheGb", 0}}, "`auto` must be true or false"},
        {{{"cacheGb", 0}, {"runOn", "x"}}, "`cacheGb` must be a whole number of gigabytes from 1 to 10000"},
    };
    for (const auto& c : refusals) {
        EXPECT_EQ(refusal("denoise.settings", c.params), bad("denoise.settings", c.refused)) << c.params.dump();
        // The text is compared byte for byte, spaces included, so even a rewrite with equal values
        // would be noticed.
        EXPECT_EQ(slurp(file), R"({"model": "m1", "threads": 4, "gpu": false})") << c.params.dump();
    }

    // The rows build on one file. An empty change still writes each key, with null for what was
    // not set. The second row clears `threads` with null and ignores `other` and `model`, so m1
    // stays. The third sets `runOn` and turns `gpu` to null, so the old key can no longer
    // contradict the new one.
    const struct {
        json params;
        json answer;
        const char* stored;
    } changes[] = {
        {json::object(),
         {{"auto", true}, {"cacheGb", 20}, {"threads", 4}, {"runOn", "cpu"}},
         R"({"model":"m1","auto":null,"cacheGb":null,"threads":4,"runOn":null,"gpu":false})"},
        {{{"threads", nullptr}, {"auto", false}, {"cacheGb", 7}, {"other", 1}, {"model", "m2"}},
         {{"auto", false}, {"cacheGb", 7}, {"threads", nullptr}, {"runOn", "cpu"}},
         R"({"model":"m1","auto":false,"cacheGb":7,"threads":null,"runOn":null,"gpu":false})"},
        {{{"runOn", "gpu"}},
         {{"auto", false}, {"cacheGb", 7}, {"threads", nullptr}, {"runOn", "gpu"}},
         R"({"model":"m1","auto":false,"cacheGb":7,"threads":null,"runOn":"gpu","gpu":null})"},
    };
    for (const auto& c : changes) {
        // Cleared in each round, since the flag left by the round before would satisfy the check
        // below.
        session.denoise.reindex_due = false;
        EXPECT_EQ(run("denoise.settings", c.params), c.answer) << c.params.dump();
        // Both sides are parsed, so neither spacing nor key order counts.
        EXPECT_EQ(json::parse(slurp(file)), json::parse(c.stored)) << c.params.dump();
        EXPECT_TRUE(session.denoise.reindex_due);
        EXPECT_EQ(session.denoise.settings, dn::read_settings(models_dir.path())) << "re-read at once";
    }

    // Choosing where the network runs lets the card be tried again and loads the model anew.
    put(models_dir / "m1" / dn::GPU_SETUP_MARKER, "left behind\n");
    DenoiseWork{session}.refresh_active(true);
    {
        // The slot's model is reached under the slot's lock. Filling it by hand gives the next
        // commands a loaded network to keep or to drop.
        std::lock_guard held(session.denoise.active->slot->lock);
        session.denoise.active->slot->model = model;
    }
    // A change that leaves `runOn` out touches neither the marker nor the loaded network.
    run("denoise.settings", {{"auto", true}});
    EXPECT_TRUE(fs::exists(models_dir / "m1" / dn::GPU_SETUP_MARKER));
    EXPECT_TRUE(session.denoise.active->slot->model);
    run("denoise.settings", {{"runOn", "auto"}});
    EXPECT_FALSE(fs::exists(models_dir / "m1" / dn::GPU_SETUP_MARKER));
    EXPECT_FALSE(session.denoise.active->slot->model);

    // With no models folder there is nothing to read or write, so the command is refused even
    // without parameters.
    session.denoise.models_dir.reset();
    EXPECT_EQ(refusal("denoise.settings"),
              bad("denoise.settings", "this build has nowhere to keep denoise models (the desktop app does)"));
}

TEST_F(Commands, SettingsThatCannotBeWrittenFailWithTheWritersText) {
    fs::remove_all(models_dir.path());
    // With a plain file at the folder's path, nothing can be written below it, which makes the
    // write fail after the parameters have passed.
    put(models_dir.path(), "a file where the folder should be");
    const auto out = session.execute("denoise.settings", {{"auto", false}});
    ASSERT_FALSE(out);
    // The parameters were valid, so the error must not be reported as a bad parameter. Its text is
    // only required not to be empty.
    EXPECT_FALSE(out.error().get_if<zorva::engine::EngineError::BadParams>());
    EXPECT_FALSE(out.error().message().empty());
}

TEST_F(Commands, TogglingAPhotoTurnsItOnAtFiftyAndOffKeepingTheAmount) {
    add_raws({1, 2});
    session.library.view.active = PhotoId{1};
    session.library.view.selection = ids({1, 2});
    session.auto_sync = true;  // the toggle changes its own photo only
    // Each row starts from the state the one before left. With no `enabled` the command flips the
    // photo, and with one it sets it, so asking for the value already held adds no undo step: the
    // count stays at 2 in the third row and at 3 in the fifth. Turning off takes the photo out of
    // the queue but keeps the amount, which is 50 again when it is turned on.
    const struct {
        json params;
        json answer;
        std::size_t steps;  // undo steps after it
        std::vector<PhotoId> queue;
    } steps[] = {
        {json::object(), {{"id", 1}, {"enabled", true}, {"amount", 50.0}}, 1, ids({1})},
        {json::object(), {{"id", 1}, {"enabled", false}, {"amount", 50.0}}, 2, {}},
        {{{"enabled", false}}, {{"id", 1}, {"enabled", false}, {"amount", 50.0}}, 2, {}},
        {{{"id", 1}}, {{"id", 1}, {"enabled", true}, {"amount", 50.0}}, 3, ids({1})},
        {{{"id", 1}, {"enabled", true}}, {{"id", 1}, {"enabled", true}, {"amount", 50.0}}, 3, ids({1})},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(run("denoise.toggle", step.params), step.answer) << step.params.dump();
        EXPECT_EQ(session.library.stacks.undo.size(), step.steps) << step.params.dump();
        EXPECT_EQ(queue(), step.queue) << step.params.dump();
        EXPECT_EQ(photo(1).develop->enhance().denoise_on, step.answer["enabled"].get<bool>());
    }
    // The journal has an entry for all five commands, including the two that changed nothing,
    // while the undo stack holds three steps.
    EXPECT_EQ(session.command_journal().size(), std::size(steps));
    EXPECT_EQ(photo(2).develop->enhance().denoise, 0.0);
    EXPECT_FALSE(photo(2).develop->enhance().denoise_on);

    // Off cancels the running job of the photo.
    gate->set(false);
    // The gate is set to false before the pump so that the job is still running when the toggle
    // arrives.
    pump();
    ASSERT_TRUE(session.denoise.running);
    const auto progress = session.denoise.running->progress;
    run("denoise.toggle", {{"id", 1}, {"enabled", false}});
    EXPECT_TRUE(progress->cancel.load());
}

TEST_F(Commands, ToggleRefusalsLeaveTheSettingsAndTheJournalAlone) {
    add_raws({1});
    // Photos 2 to 5 each miss one condition: 2 is not raw, 3 has only a preview, 4 is deleted and
    // 5 has a demo source. All four get the same refusal.
    samples::add(session, samples::photo(2));
    auto preview_only = raw_photo(3);
    preview_only.preview_only = "no decoder";
    samples::add(session, preview_only);
    auto deleted = raw_photo(4);
    deleted.deleted = true;
    samples::add(session, deleted);
    auto demo = raw_photo(5);
    demo.source = zm::Source::demo(2);
    samples::add(session, demo);
    const std::string settings = slurp(models_dir / "settings.json");
    const std::string raws = "AI Denoise applies to raw photos developed from their sensor data";
    // An active id that is not in the library, 7, is answered like no active photo, while the same
    // id given as a parameter is "no such photo". In the later rows photo 1 is active and valid,
    // so it must not be used in place of a bad id.
    const struct {
        std::optional<std::uint64_t> active;
        json params;
        const char* refused;
    } cases[] = {
        {std::nullopt, json::object(), "select a raw photo"},
        {7, json::object(), "select a raw photo"},
        {1, {{"id", "1"}}, "`id` must be a photo id"},
        {1, {{"id", -1}}, "`id` must be a photo id"},
        {1, {{"id", 7}}, "no such photo"},
        {1, {{"id", 2}}, raws.c_str()},
        {1, {{"id", 3}}, raws.c_str()},
        {1, {{"id", 4}}, raws.c_str()},
        {1, {{"id", 5}}, raws.c_str()},
        {1, {{"enabled", "on"}}, "`enabled` must be true or false"},
    };
    for (const auto& c : cases) {
        session.library.view.active = c.active ? std::optional(PhotoId{*c.active}) : std::nullopt;
        EXPECT_EQ(refusal("denoise.toggle", c.params), bad("denoise.toggle", c.refused)) << c.params.dump();
    }
    // A refused command leaves no trace to replay or undo.
    EXPECT_TRUE(session.command_journal().empty());
    EXPECT_TRUE(session.library.stacks.undo.empty());
    EXPECT_EQ(slurp(models_dir / "settings.json"), settings);

    // Without a model only turning on is refused.
    put(models_dir / "settings.json", "{}");
    const std::string none = slurp(models_dir / "settings.json");
    EXPECT_EQ(refusal("denoise.toggle", {{"id", 1}}),
              bad("denoise.toggle", "AI Denoise needs a model: install one in Settings > AI Denoise"));
    EXPECT_TRUE(session.command_journal().empty());
    EXPECT_EQ(photo(1).develop->enhance().denoise, 0.0);
    // Photo 1 had no amount, and turning it off does not give it one: the 50 comes only with
    // turning on.
    EXPECT_EQ(run("denoise.toggle", {{"id", 1}, {"enabled", false}}),
              (json{{"id", 1}, {"enabled", false}, {"amount", 0.0}}));
    EXPECT_EQ(slurp(models_dir / "settings.json"), none);
}

TEST_F(Commands, QueueTakesIdsOrAScope) {
    add_raws({1, 2, 3, 4});
    // These two alone carry an amount, 30, so they are what the `withAmount` scope finds.
    add_raws({5, 6}, 30);
    // Photo 9 is selected but is not raw, so it must be passed over without a refusal.
    samples::add(session, samples::photo(9));
    session.library.view.active = PhotoId{4};
    session.library.view.selection = ids({2, 4, 9});
    // Entries of `ids` that are not photo ids are skipped, so the first row adds 3 and 4 only. A
    // list that is present wins over the scope even when empty. With neither, or with a scope that
    // is not text, the selection is taken with the active photo first, which is why 4 comes before
    // 2.
    const struct {
        json params;
        std::size_t added;
        std::vector<PhotoId> queue;
    } cases[] = {
        {{{"ids", {3, "x", -1, 4, 1.5}}}, 2, ids({3, 4})},
        {{{"ids", json::array()}, {"scope", "visible"}}, 0, {}},
        {json::object(), 2, ids({4, 2})},
        {{{"scope", 5}}, 2, ids({4, 2})},
        {{{"scope", "withAmount"}}, 2, ids({5, 6})},
        {{{"scope", "visible"}}, 6, ids({1, 2, 3, 4, 5, 6})},
    };
    for (const auto& c : cases) {
        // Emptied so that `added` and `queued` count this case alone.
        session.denoise.queue.clear();
        const json out = run("denoise.queue", c.params);
        EXPECT_EQ(out["added"], c.added) << c.params.dump();
        EXPECT_EQ(out["queued"], c.queue.size()) << c.params.dump();
        EXPECT_EQ(out.contains("photo"), false);
        auto sorted = queue();
        // The order for `visible` is left open here; for the other cases the order itself is
        // checked.
        if (c.params.contains("scope") && c.params["scope"] == "visible") std::ranges::sort(sorted);
        EXPECT_EQ(sorted, c.queue) << c.params.dump();
    }
    EXPECT_EQ(refusal("denoise.queue", {{"scope", "all"}}),
              bad("denoise.queue", "unknown scope `all`: use selected, visible or withAmount"));

    // A failure is skipped unless "retry" is exactly true.
    session.denoise.queue.clear();
    // The failure carries the key of the photo's present spec, so it stands for the very work
    // being asked for.
    session.denoise.failures[PhotoId{1}] = {DenoiseFacts{session}.spec(photo(1))->key, "why", false};
    EXPECT_EQ(run("denoise.queue", {{"ids", {1}}, {"retry", "yes"}})["added"], 0);
    EXPECT_EQ(run("denoise.queue", {{"ids", {1}}, {"retry", true}})["added"], 1);

    put(models_dir / "settings.json", "{}");
    EXPECT_EQ(refusal("denoise.queue", {{"ids", {1}}}),
              bad("denoise.queue", "no denoise model is chosen: install one first (`denoise.models.download` or "
                                   "`denoise.models.install`)"));
    choose("m1");
    // A model is chosen again before this, so the missing folder is the only reason left to
    // refuse.
    library.open(session, false);
    EXPECT_EQ(refusal("denoise.queue", {{"ids", {1}}}),
              bad("denoise.queue", "denoise keeps its pictures in the library's folder: open a library on disk first"));
}

TEST_F(Commands, CancelStopsTheRunningJobAndOrTheWaitingOnes) {
    add_raws({1, 7, 8, 9});
    // Photo 9 runs while 7 and 8 wait. Without parameters all go: one job and two waiting make 3.
    // A valid `id` decides alone, whatever `all` says. An `id` or `all` of the wrong type counts
    // as absent, so `all` "no" still cancels three, and `id` "7" leaves the choice to `all`.
    const struct {
        json params;
        std::size_t cancelled;
        bool stopped;
        std::vector<PhotoId> left;
    } cases[] = {
        {json::object(), 3, true, {}},
        {{{"all", false}}, 1, true, ids({7, 8})},
        {{{"all", "no"}}, 3, true, {}},
        {{{"id", 7}}, 1, false, ids({8})},
        {{{"id", 7}, {"all", true}}, 1, false, ids({8})},
        {{{"id", 9}}, 1, true, ids({7, 8})},
        {{{"id", "7"}, {"all", false}}, 1, true, ids({7, 8})},
    };
    for (const auto& c : cases) {
        // Each case needs a new job, because a cancel flag set by the case before would make the
        // check on stopping pass by itself.
        dn::Running job;
        job.photo = PhotoId{9};
        session.denoise.running = std::move(job);
        session.denoise.queue = {PhotoId{7}, PhotoId{8}};
        const auto progress = session.denoise.running->progress;
        EXPECT_EQ(run("denoise.cancel", c.params), (json{{"cancelled", c.cancelled}})) << c.params.dump();
        EXPECT_EQ(progress->cancel.load(), c.stopped) << c.params.dump();
        EXPECT_EQ(queue(), c.left) << c.params.dump();
        EXPECT_TRUE(session.denoise.running) << "the job ends through the pump";
    }
    session.denoise.running.reset();
    session.denoise.queue = {PhotoId{7}};
    EXPECT_EQ(run("denoise.cancel"), (json{{"cancelled", 1}}));
}

TEST_F(Commands, ClearDeletesThePicturesAndTheRunningJobEndsThroughThePump) {
    add_raws({1, 2, 3});
    run("denoise.queue", {{"ids", {1}}});
    pump();
    finish();
    pump();
    ASSERT_EQ(state_of(1), "ready");
    // Read before the clearing, which deletes the file.
    const auto bytes = fs::file_size(product_of(1));
    gate->set(false);
    run("denoise.queue", {{"ids", {2, 3}}});
    pump();
    session.denoise.failures[PhotoId{3}] = {"k", "why", false};
    const auto progress = session.denoise.running->progress;

    // Only the finished picture of photo 1 is counted; the job for photo 2 has none yet.
    EXPECT_EQ(run("denoise.clear"), (json{{"deleted", 1}, {"bytes", bytes}}));
    EXPECT_TRUE(progress->cancel.load());
    EXPECT_TRUE(session.denoise.queue.empty());
    EXPECT_TRUE(session.denoise.failures.empty());
    // Cancelling only asks the job to stop. It stays the running one until a pump takes it in.
    EXPECT_EQ(state_of(2), "running");
    finish();
    // Pausing still ends the finished job and does the due re-index, but starts no other work that
    // would blur the states checked next.
    pump(dn::Pace::Pause);
    EXPECT_EQ(state_of(1), "idle") << "the re-index dropped the deleted picture";
    EXPECT_EQ(state_of(2), "idle");
    // Nothing is left to delete, so the cancelled job did not leave a picture behind.
    EXPECT_EQ(run("denoise.clear"), (json{{"deleted", 0}, {"bytes", 0}}));
}

TEST_F(Commands, ThePumpRunsAtThePaceAskedAndNormalOtherwise) {
    add_raws({1, 2, 3, 4, 5});
    // A fixed count of six processors makes the numbers expected below independent of the machine.
    session.processors = [] { return std::uint64_t{6}; };
    run("denoise.queue", {{"ids", {1, 2, 3, 4, 5}}});
    for (const json& pace : {json("light"), json("normal"), json("full"), json("fast"), json(3)}) {
        run("denoise.pump", {{"pace", pace}});
        finish();
        // The paused pump takes in the finished job without starting the next, so each photo is
        // started by the pump that names its pace.
        run("denoise.pump", {{"pace", "pause"}});
    }
    // With six processors light asks for 2, normal for 3 and full for 4. An unknown name and a
    // number both fall back to normal, hence the last two 3s.
    EXPECT_EQ(model->asked, (std::vector<std::uint32_t>{2, 3, 4, 3, 3}));
    EXPECT_EQ(run("denoise.pump")["ready"], 5);
}

}  // namespace
}  // namespace denoise_queue
