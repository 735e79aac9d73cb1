// The AI Denoise tab's work section over status answers and pump readings the test gives:
// what each reading shows, and what each control sends and whether the list is read again.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "fixtures/engine_answers.h"
#include "panels/settings/tabs_fixture.h"
#include "zorva/engine/session.h"

namespace zorva::ui::denoise_work_tests {
namespace {

using nlohmann::json;
using testing_support::Sent;

// The registered answers read `list` and `status` through `this` at each call, so a test may
// change either one and settle again to see the tab over the new values. For the same reason a
// Work has to stay where it was built: a copy or a move would leave the answers reading the old
// object.
struct Work {
    json list = {{"dir", "/models/denoise"}, {"runtime", true}, {"models", json::array()}};
    json status = {{"enabled", true}};
    testing_support::SettingsTabs tabs{"denoise", testing_support::demo_app(), false};

    // The changes are merged over the defaults key by key at the top level: a given "device"
    // object replaces a whole one, and keys not given stay, so "enabled" remains true unless
    // overridden. Both arguments must be JSON objects, since `update` throws on anything else,
    // null included.
    explicit Work(json list_changes = json::object(), json status_changes = json::object()) {
        list.update(list_changes);
        status.update(status_changes);
        // Commands other than the list read succeed with an empty object, so a click on a control
        // never meets a failure here.
        testing_support::answer_commands(tabs.app, [this](std::string_view id, const json&) -> testing_support::CommandAnswer {
            if (id == "denoise.models.list") return list;
            return json::object();
        });
        testing_support::answer_engine(tabs.app, "denoise.status", [this](engine::Session&, const json&) -> engine::cmd::Outcome {
            // A null status stands for a query that fails, which an empty object cannot express.
            if (status.is_null()) return std::unexpected(engine::EngineError(engine::EngineError::Failed{"no status"}));
            return status;
        });
        testing_support::answer_engine(tabs.app, "denoise.models.downloads", [](engine::Session&, const json&) -> engine::cmd::Outcome {
            return json{{"downloads", json::array()}};
        });
        // Settled last, once the answers above are in place, so the tab a test first looks at is
        // built from them.
        tabs.settle();
    }
    bool shows(std::string_view text) const { return tabs.label(text) != nullptr; }
    // List reads are left out because the tab makes them by itself; whether a control asks for
    // another one is checked through the panel's `generation` instead.
    std::vector<Sent> sent() {
        std::vector<Sent> out;
        for (auto& s : tabs.take())
            if (s.id != "denoise.models.list") out.push_back(std::move(s));
        return out;
    }
};

TEST(DenoiseWork, HiddenWithoutAModelInUse) {
    for (const json& status : {json{{"enabled", false}}, json::object(), json(nullptr)}) {
        Work w;
        // Assigned whole instead of passed to the constructor: merging the empty object would keep
        // the default "enabled" of true, and merging null would throw. The constructor has already
        // settled on the defaults, hence the second settle.
        w.status = status;
        w.tabs.settle();
        for (const char* heading : {"Speed", "Photos", "Cache"}) EXPECT_FALSE(w.shows(heading)) << heading << " " << status;
        EXPECT_TRUE(w.shows("Works on raw files from cameras with a standard (Bayer) sensor. Other files keep their normal noise reduction."));
    }
}

TEST(DenoiseWork, WhereTheWorkRuns) {
    struct Case {
        const char* what;
        json run_on;
        json device;
        std::string line;
        bool retry;
    };
    // The choice in "runOn" outranks the device report: the first row has a graphics card with
    // "retry" set, yet shows the processor line and no retry button. In the fourth row the
    // reason's two trailing full stops come out as one.
    const Case cases[] = {
        {"the processor chosen", "cpu", {{"kind", "gpu"}, {"adapter", "Radeon"}, {"retry", true}}, "The processor does the work.", false},
        {"a graphics card", "auto", {{"kind", "gpu"}, {"adapter", "Radeon 780M"}}, "Running on Radeon 780M.", false},
        {"a graphics card without a name", "gpu", {{"kind", "gpu"}}, "Running on the graphics card.", false},
        {"the processor for a reason", nullptr, {{"kind", "cpu"}, {"reason", "the card was slower.."}, {"retry", true}},
         "Running on the processor: the card was slower.", true},
        {"the processor without a reason", "auto", {{"kind", "cpu"}}, "Running on the processor: the graphics card is not used.", false},
        {"not set up yet", "auto", {{"kind", "none"}, {"retry", false}}, "The graphics card is set up when the next photo is made.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Work w({{"runOn", c.run_on}}, {{"device", c.device}});
        EXPECT_TRUE(w.shows(c.line)) << c.line;
        EXPECT_EQ(w.tabs.find("denoise:retryGpu") != nullptr, c.retry);
    }
}

TEST(DenoiseWork, ThePhotosProgress) {
    struct Case {
        const char* what;
        // Tiles done and tiles in total, or nothing when no job runs. This and `queued` go into
        // the panel's pump reading, while `status` is the engine's answer.
        std::optional<std::pair<std::uint64_t, std::uint64_t>> running;
        std::uint64_t queued;
        json status;
        std::string shown;
        bool stop;
    };
    // With nothing running or waiting, the line falls back to the count of ready photos. The last
    // row pins a total of zero, as before the tiles are counted, and drops the waiting part
    // because the queue is empty.
    const Case cases[] = {
        {"one waiting", std::nullopt, 1, json::object(), "1 photo waiting", true},
        {"two waiting", std::nullopt, 2, json::object(), "2 photos waiting", true},
        {"nothing waiting", std::nullopt, 0, {{"ready", 5}}, "5 photos have their denoised picture.", false},
        {"one made", std::nullopt, 0, {{"ready", 1}}, "1 photo has its denoised picture.", false},
        {"a photo no longer in the library", std::pair{3u, 8u}, 2, {{"running", {{"photo", 999'999}}}},
         "Denoising : 3 of 8 tiles · 2 waiting", true},
        {"alone", std::pair{0u, 0u}, 0, json::object(), "Denoising : 0 of 0 tiles", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Work w(json::object(), c.status);
        w.tabs.app.panel_state().denoise.reading.running = c.running;
        w.tabs.app.panel_state().denoise.reading.queued = c.queued;
        w.tabs.settle();
        EXPECT_TRUE(w.shows(c.shown)) << c.shown;
        // The bar depends on a job being present, not on its numbers, so 0 of 0 tiles still has
        // one. The stop button also appears when photos merely wait.
        EXPECT_EQ(w.tabs.find("denoise:settingsProgress") != nullptr, c.running.has_value());
        EXPECT_EQ(w.tabs.find("denoise:stop") != nullptr, c.stop);
    }
}

TEST(DenoiseWork, TheCacheLine) {
    // Sizes are decimal: 2,540,000 bytes give 2.54, shown as 2.5 MB, where units of 1,048,576
    // would give 2.4.
    Work w(json::object(), {{"cache", {{"files", 3}, {"bytes", 2'540'000}}}});
    EXPECT_TRUE(w.shows("3 cached pictures · 2.5 MB. Kept in the library's “denoise” folder; the oldest ones that no photo uses go "
                        "first when the limit is reached."));
    // Without a "bytes" entry the size reads 1 KB, not zero.
    Work none(json::object(), {{"cache", {{"files", 1}}}});
    EXPECT_TRUE(none.shows("1 cached picture · 1 KB. Kept in the library's “denoise” folder; the oldest ones that no photo uses go "
                           "first when the limit is reached."));
    EXPECT_TRUE(none.shows("20 GB")) << "the limit without a stored one";
}

TEST(DenoiseWork, WhatEachControlSends) {
    struct Case {
        const char* what;
        json list, status;
        std::string control;
        Sent sent;
        // Whether the click makes the tab read the model list again. The rows that change a
        // setting expect it, as the list answer carries those settings; queueing and clearing do
        // not.
        bool reread;
    };
    const Case cases[] = {
        {"run on the processor", {{"runOn", "auto"}}, json::object(), "button:denoiseRunOn-2", {"denoise.settings", {{"runOn", "cpu"}}}, true},
        {"the graphics card again", {{"runOn", "gpu"}}, {{"device", {{"kind", "cpu"}, {"retry", true}}}}, "denoise:retryGpu",
         {"denoise.settings", {{"runOn", "gpu"}}}, true},
        {"stop making pictures on their own", {{"auto", true}}, json::object(), "check:settings.denoiseAuto",
         {"denoise.settings", {{"auto", false}}}, true},
        {"every photo with an amount", json::object(), json::object(), "denoise:queueAll", {"denoise.queue", {{"scope", "withAmount"}}}, false},
        {"clear the cache", json::object(), json::object(), "denoise:clear", {"denoise.clear", json::object()}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row's list and status set the state the control starts from: "auto" is true, so
        // clicking the check box sends false. Whatever settling sent is then taken and dropped,
        // leaving only the click's own command for the comparison.
        Work w(c.list, c.status);
        (void)w.sent();
        const std::uint64_t before = w.tabs.app.panel_state().denoise.generation;
        ASSERT_TRUE(w.tabs.click(c.control));
        EXPECT_EQ(w.sent(), std::vector<Sent>{c.sent});
        // The exact difference matters: a control that asked for two rereads would fail as well as
        // one that asked for none.
        EXPECT_EQ(w.tabs.app.panel_state().denoise.generation - before, c.reread ? 1u : 0u);
    }
    // Stop is tested apart from the table because it is drawn only with work on hand, and the rows
    // above leave the pump reading untouched. Four waiting photos and no running job are enough,
    // and one cancel without parameters covers them all.
    Work busy;
    busy.tabs.app.panel_state().denoise.reading.queued = 4;
    busy.tabs.settle();
    (void)busy.sent();
    ASSERT_TRUE(busy.tabs.click("denoise:stop"));
    EXPECT_EQ(busy.sent(), (std::vector<Sent>{{"denoise.cancel", json::object()}}));
}

}  // namespace
}  // namespace zorva::ui::denoise_work_tests
