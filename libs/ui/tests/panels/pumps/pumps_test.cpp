// The face and AI Denoise pumps run by the application's frames over scripted engine answers:
// the pace from the user's activity, when each pump command goes out, what its reading keeps,
// the repaints asked for, and the watched model downloads with their announcements.

#include "zorva/ui/panels/pumps.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "fixtures/engine_answers.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::pumps_tests {
namespace {

using nlohmann::json;
using panels::Activity;
using panels::faces::scan_pace;

// The engine's answers by command id (none: the command fails) and what was sent, in order.
struct Script {
    // An id that is absent fails in the same way as one set to nullopt. Tests may change answers
    // between frames, since the handlers look them up at each call.
    std::map<std::string, std::optional<json>> answers;
    std::vector<std::pair<std::string, json>> sent;
    std::vector<std::string> sent_ids(std::string_view prefix = "") const {
        std::vector<std::string> out;
        for (const auto& [id, params] : sent)
            if (id.starts_with(prefix)) out.push_back(id);
        return out;
    }
};

// These ids get a scripted handler and so show up in `sent`. The model commands have no default
// answer, so they fail until a test gives one.
constexpr const char* SCRIPTED[] = {"faces.pump",           "denoise.pump",
                                    "faces.models.downloads", "denoise.models.downloads",
                                    "faces.models.list",    "faces.models.downloadCancel",
                                    "denoise.models.downloadCancel"};

struct Pumps {
    ZorvaApp app = testing_support::demo_app();
    // Shared with the handlers installed in `app`, which hold copies of the pointer: the script
    // lives as long as a handler that uses it, and a test's changes reach them all.
    std::shared_ptr<Script> script = std::make_shared<Script>();

    Pumps() {
        // Both pumps start out idle, which asks for no repaint, so a repaint seen in a test comes
        // from what that test set up.
        script->answers["faces.pump"] = json{{"active", false}};
        script->answers["denoise.pump"] = json{{"active", false}, {"queued", 0}};
        for (const char* id : SCRIPTED)
            testing_support::answer_engine(app, id, [s = script, id = std::string(id)](engine::Session&, const json& params)
                                                        -> engine::cmd::Outcome {
                // Logged before the lookup, so a command that goes on to fail still counts as
                // sent.
                s->sent.emplace_back(id, params);
                const auto found = s->answers.find(id);
                if (found == s->answers.end() || !found->second)
                    return std::unexpected(engine::EngineError::Failed{"scripted failure"});
                return *found->second;
            });
    }

    // One frame at `t` with these events; what the frame asked of the repaint.
    std::optional<double> frame(double t, std::vector<shell::Event> events = {}, bool focused = true,
                                bool minimized = false) {
        shell::Frame f;
        f.time = t;
        f.events = std::move(events);
        f.focused = focused;
        f.minimized = minimized;
        // The kit gets the same `t` as the application's frame, so both measure from the times a
        // test picks. The logic runs between begin_frame and end_frame, and the repaint it asked
        // for is read once the frame has ended.
        app.kit().begin_frame({}, t);
        app.logic(f);
        app.kit().end_frame();
        return app.kit().repaint_after();
    }
    // The paces the pump command of `id` was sent with, and forgets what was sent.
    std::vector<std::string> paces(const std::string& id) {
        std::vector<std::string> out;
        for (const auto& [sent, params] : script->sent)
            if (sent == id) out.push_back(params.value("pace", "?"));
        // Clears the complete log, not just the entries of `id`: a test that wants both pumps of
        // one frame has to save `sent` first.
        script->sent.clear();
        return out;
    }
};

TEST(ScanPace, FirstConditionThatHoldsWins) {
    struct Row {
        const char* why;
        bool minimized, focused;
        double since_active, since_input;
        bool own;
        std::string_view pace;
    };
    // Rows follow the order of the conditions: minimised, unfocused, active input less than 0.4 s
    // ago, other input less than 3 s ago, then the feature's own screen. Both limits are
    // exclusive: 0.39 pauses and 0.4 does not, 2.9 is light and 3.0 is not.
    const Row rows[] = {
        {"minimised, right after typing", true, true, 0.1, 0.1, true, "light"},
        {"in the background, right after typing", false, false, 0.1, 0.1, true, "normal"},
        {"typing", false, true, 0.39, 0.39, false, "pause"},
        {"pointer moved, work ended 0.4 s ago", false, true, 0.4, 0.1, true, "light"},
        {"pointer moved within 3 s", false, true, 100, 2.9, true, "light"},
        {"idle on its own screen", false, true, 100, 3.0, true, "full"},
        {"idle elsewhere", false, true, 100, 3.0, false, "normal"},
    };
    for (const Row& row : rows) {
        // Measured from a last active input at 0, so that the differences are exact.
        const double now = row.since_active;
        // The first time is the last active input, the second the last input of any kind. In the
        // row with 0.4 and 0.1, now is 0.4 and the pointer moved at 0.3.
        const Activity activity{0, now - row.since_input};
        EXPECT_EQ(scan_pace(row.minimized, row.focused, now, activity, row.own), row.pace) << row.why;
    }
}

TEST(FeaturePumps, PaceFollowsTheUsersActivity) {
    Pumps p;
    p.frame(10);
    p.paces("faces.pump");
    struct Row {
        const char* why;
        double at;
        std::vector<shell::Event> events;
        bool focused = true, minimized = false;
        std::string pace;
    };
    // The rows share one app and build on each other: a row without events is measured from the
    // event of an earlier one, so their order matters. An inactive scan sends its pump on each
    // frame, which is why rows just 0.1 s apart still yield one pace apiece.
    std::vector<Row> rows;
    rows.push_back({"a key", 20, {shell::Key{65, true, false, {}}}, true, false, "pause"});
    rows.push_back({"0.39 s after it", 20.39, {}, true, false, "pause"});
    // 20.41 and not 20.4: in doubles 20.4 - 20 comes out slightly below 0.4, which would still be
    // a pause.
    rows.push_back({"just past 0.4 s after it", 20.41, {}, true, false, "light"});
    rows.push_back({"2.9 s after it", 22.9, {}, true, false, "light"});
    rows.push_back({"3 s after it", 23.0, {}, true, false, "normal"});
    rows.push_back({"typed text", 30, {shell::Text{"a"}}, true, false, "pause"});
    // Typing alone would pause, but being minimised wins over it, and in the next row so does the
    // lost focus.
    rows.push_back({"minimised right after typing", 30.1, {shell::Text{"b"}}, true, true, "light"});
    rows.push_back({"in the background right after typing", 30.2, {shell::Text{"c"}}, false, false, "normal"});
    rows.push_back({"a scroll", 40, {shell::MouseWheel{0, 4, {}, std::nullopt}}, true, false, "pause"});
    rows.push_back({"a button pressed", 50, {shell::PointerButton{1, 1, shell::Button::primary, true, {}}}, true,
                    false, "pause"});
    // Moving the pointer counts as input but not as active input, so ten seconds after the last
    // press it gives light and not pause.
    rows.push_back({"the pointer moved", 60, {shell::PointerMoved{5, 5}}, true, false, "light"});
    rows.push_back({"0.1 s after it", 60.1, {}, true, false, "light"});
    rows.push_back({"2.99 s after it", 62.99, {}, true, false, "light"});
    rows.push_back({"idle again", 63, {}, true, false, "normal"});
    for (auto& row : rows) {
        p.frame(row.at, std::move(row.events), row.focused, row.minimized);
        EXPECT_EQ(p.paces("faces.pump"), std::vector<std::string>{row.pace}) << row.why;
    }
    EXPECT_EQ(p.app.panel_state().faces.reading.pace, "normal");
    EXPECT_TRUE(p.app.panel_state().faces.reading.focused);
    // The frame still says focused here, yet the reading takes a minimised window as unfocused.
    p.frame(70, {}, true, true);
    EXPECT_EQ(p.app.panel_state().faces.reading.pace, "light");
    EXPECT_FALSE(p.app.panel_state().faces.reading.focused) << "minimised";
}

TEST(FeaturePumps, EachFeaturesOwnScreenGivesTheFullPace) {
    struct Row {
        const char* why;
        state::ViewMode view;
        std::optional<std::string> settings_tab;
        std::string faces, denoise;
    };
    const Row rows[] = {
        {"People view", state::ViewMode::People, std::nullopt, "full", "normal"},
        {"Settings on faces", state::ViewMode::Detail, "faces", "full", "normal"},
        {"Settings on denoise", state::ViewMode::Detail, "denoise", "normal", "full"},
        {"Settings on general", state::ViewMode::PhotoGrid, "general", "normal", "normal"},
        {"the grid", state::ViewMode::PhotoGrid, std::nullopt, "normal", "normal"},
    };
    for (const Row& row : rows) {
        Pumps p;
        p.app.state().view = row.view;
        if (row.settings_tab) p.app.state().dialog = state::Dialog(state::dialogs::Settings{*row.settings_tab});
        p.frame(10);
        // Shows that the denoise pump goes out on the first frame, and empties the log so that the
        // next frame is read alone.
        EXPECT_EQ(p.paces("denoise.pump").size(), 1u);
        p.frame(20);  // idle for long enough
        // The first paces call clears the log, so the check of the second feature needs it put
        // back.
        const auto sent = p.script->sent;
        EXPECT_EQ(p.paces("faces.pump"), std::vector<std::string>{row.faces}) << row.why;
        p.script->sent = sent;
        EXPECT_EQ(p.paces("denoise.pump"), std::vector<std::string>{row.denoise}) << row.why;
    }
}

TEST(FeaturePumps, FaceScanNextRunAndRepaint) {
    struct Row {
        const char* why;
        json answer;
        std::vector<double> sent_at;  // of the frames at 0, 0.04, 0.05, 0.5, 0.99, 1.0
        std::optional<double> repaint;  // after the first frame
    };
    // With photos pending or in flight the scan runs again after 0.05 s: 0.04 is too early, and
    // 1.0 comes just 0.01 after the run at 0.99. An active scan with nothing left waits 1 s. An
    // inactive one goes out with each frame but asks for no frame itself. Counts given as a
    // string, a negative or a fraction read as none.
    const Row rows[] = {
        {"pending photos", {{"active", true}, {"pendingPhotos", 2}}, {0, 0.05, 0.5, 0.99}, 0.05},
        {"in flight", {{"active", true}, {"pendingPhotos", 0}, {"inFlight", 1}}, {0, 0.05, 0.5, 0.99}, 0.05},
        {"nothing left", {{"active", true}, {"pendingPhotos", 0}, {"inFlight", 0}}, {0, 1.0}, 5.0},
        {"inactive", {{"active", false}, {"pendingPhotos", 7}}, {0, 0.04, 0.05, 0.5, 0.99, 1.0}, std::nullopt},
        {"mistyped numbers", {{"active", true}, {"pendingPhotos", "2"}, {"inFlight", -1}}, {0, 1.0}, 5.0},
        {"a fraction is no count", {{"active", true}, {"pendingPhotos", 0.5}}, {0, 1.0}, 5.0},
    };
    for (const Row& row : rows) {
        Pumps p;
        p.script->answers["faces.pump"] = row.answer;
        std::vector<double> sent_at;
        std::optional<double> first_repaint;
        for (const double t : {0.0, 0.04, 0.05, 0.5, 0.99, 1.0}) {
            const auto repaint = p.frame(1000 + t);
            if (t == 0) first_repaint = repaint;
            // paces also empties the log, so a non-empty result means the pump went out in this
            // very frame.
            if (!p.paces("faces.pump").empty()) sent_at.push_back(t);
        }
        EXPECT_EQ(sent_at, row.sent_at) << row.why;
        EXPECT_EQ(first_repaint, row.repaint) << row.why;
    }
}

TEST(FeaturePumps, FaceReadingKeepsItsLastValuesWhenThePumpFails) {
    Pumps p;
    p.script->answers["faces.pump"] = json{{"active", true}, {"indexedFaces", 6}, {"pendingPhotos", 2}, {"peak", 5}};
    p.frame(10);
    // A reference into the panel state, so the checks after later frames see the reading of that
    // moment.
    const auto& reading = p.app.panel_state().faces.reading;
    EXPECT_TRUE(reading.active);
    EXPECT_EQ(reading.indexed_faces, 6u);
    EXPECT_EQ(reading.pending_photos, 2u);
    EXPECT_EQ(reading.peak, 5u);
    p.script->answers["faces.pump"] = std::nullopt;
    p.frame(11);
    EXPECT_EQ(reading.indexed_faces, 6u);
    p.paces("faces.pump");
    // A millisecond is far less than the 0.05 s between runs of a scan with pending photos, so
    // this run shows that a failure sets no delay.
    p.frame(11.001);
    EXPECT_EQ(p.paces("faces.pump").size(), 1u) << "sent again on the next frame after a failure";
    // The pump's failure must not surface in the status line; other text there is accepted.
    EXPECT_TRUE(p.app.state().runtime.status.empty() || p.app.state().runtime.status.find("scripted") == std::string::npos);
}

TEST(FeaturePumps, DenoiseNextRunAndRepaint) {
    struct Row {
        const char* why;
        json answer;
        std::vector<double> sent_at;  // of the frames at 0, 0.09, 0.1, 0.49, 0.5, 0.99, 1.0
        std::optional<double> repaint;  // after the second frame the pump ran in
        std::optional<std::pair<std::uint64_t, std::uint64_t>> running;
    };
    // Work running or queued gives a wait of 0.1 s, so 0.5 and 1.0 are skipped, each 0.01 after a
    // run. Active without work waits 0.5 s and idle 1 s, and neither asks for a repaint. A
    // `running` object counts as work even without `active`, and its missing counts read as 0 of
    // 0.
    const Row rows[] = {
        {"running", {{"active", true}, {"running", {{"done", 3}, {"total", 8}}}}, {0, 0.1, 0.49, 0.99}, 0.1,
         std::pair<std::uint64_t, std::uint64_t>{3, 8}},
        {"running without counts", {{"running", json::object()}}, {0, 0.1, 0.49, 0.99}, 0.1,
         std::pair<std::uint64_t, std::uint64_t>{0, 0}},
        {"queued", {{"active", true}, {"queued", 2}, {"running", nullptr}}, {0, 0.1, 0.49, 0.99}, 0.1, std::nullopt},
        {"active, nothing to do", {{"active", true}, {"queued", 0}}, {0, 0.5, 1.0}, std::nullopt, std::nullopt},
        {"idle", {{"active", false}}, {0, 1.0}, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        Pumps p;
        p.script->answers["denoise.pump"] = row.answer;
        std::vector<double> sent_at;
        std::optional<double> repaint;
        int runs = 0;
        for (const double t : {0.0, 0.09, 0.1, 0.49, 0.5, 0.99, 1.0}) {
            const auto asked = p.frame(1000 + t);
            if (!p.paces("denoise.pump").empty()) {
                sent_at.push_back(t);
                // Taken from the second run, so that the row describes the settled rhythm and not
                // the first reading, where a changed generation would ask for a repaint at once.
                if (++runs == 2) repaint = asked;
            }
        }
        EXPECT_EQ(sent_at, row.sent_at) << row.why;
        EXPECT_EQ(repaint, row.repaint) << row.why;
        EXPECT_EQ(p.app.panel_state().denoise.reading.running, row.running) << row.why;
    }
}

TEST(FeaturePumps, ANewDenoiseGenerationRepaintsAtOnce) {
    Pumps p;
    struct Row {
        const char* why;
        json answer;
        std::optional<double> repaint;
        std::uint64_t stored;
    };
    // A row is compared with the generation the row before it left: 4 to 4 asks for nothing, 4 to
    // 5 for a repaint with delay 0, and so does 5 to a missing one, read as 0.
    const Row rows[] = {
        {"the first generation", {{"generation", 4}}, 0.0, 4},
        {"unchanged", {{"generation", 4}}, std::nullopt, 4},
        {"another", {{"generation", 5}}, 0.0, 5},
        {"missing counts as 0", json::object(), 0.0, 0},
    };
    double t = 100;
    for (const Row& row : rows) {
        p.script->answers["denoise.pump"] = row.answer;
        EXPECT_EQ(p.frame(t), row.repaint) << row.why;
        EXPECT_EQ(p.app.panel_state().denoise.reading.generation, row.stored) << row.why;
        // An idle queue's pump goes out again after 1 s, so this step makes it due for the next
        // row.
        t += 1.0;
    }
    // A failing pump keeps the generation and sends again on the next frame.
    p.script->answers["denoise.pump"] = std::nullopt;
    p.frame(t);
    p.paces("denoise.pump");
    p.frame(t + 0.001);
    EXPECT_EQ(p.paces("denoise.pump").size(), 1u);
    EXPECT_EQ(p.app.panel_state().denoise.reading.generation, 0u);
}

// Builds a download list in the given order, duplicates kept. The state is json and not a string,
// so that a row can pass a wrong type such as 3.
json downloads(std::vector<std::pair<std::string, json>> states) {
    json list = json::array();
    for (auto& [id, state] : states) list.push_back({{"id", id}, {"state", state}});
    return json{{"downloads", list}};
}

TEST(FeaturePumps, WatchedFaceDownloadsKeepArriveOrDrop) {
    struct Row {
        const char* why;
        std::vector<std::string> watched;
        std::optional<json> downloads;
        std::vector<std::string> kept;
        std::vector<std::string> toasts;
    };
    // `bare` has neither name nor role: its id stands in for the name, and it gets the
    // recogniser's message, since the short one goes to the role "detector".
    const json list = {{"models",
                        {{{"id", "det"}, {"name", "YuNet"}, {"role", "detector"}},
                         {{"id", "rec"}, {"name", "ArcFace"}, {"role", "embedder"}},
                         {{"id", "bare"}}}}};
    // Of the states tried here, `running` and `done` keep a model watched. When the download list
    // cannot be read, the watch is dropped as a whole and not tried again.
    const std::vector<Row> rows = {
        {"running and done kept", {"a", "b"}, downloads({{"a", "running"}, {"b", "done"}}), {"a", "b"}, {}},
        {"installing is not kept by faces", {"a"}, downloads({{"a", "installing"}}), {}, {}},
        {"failed, cancelled, odd and missing dropped",
         {"a", "b", "c", "d"},
         downloads({{"a", "failed"}, {"b", "cancelled"}, {"c", 3}}),
         {},
         {}},
        {"a detector arrives", {"det", "x"}, downloads({{"x", "running"}, {"det", "installed"}}), {"x"},
         {"YuNet is installed"}},
        {"a recogniser arrives", {"rec"}, downloads({{"rec", "installed"}}), {},
         {"ArcFace is installed and in use: face recognition is on"}},
        {"no name: the id", {"bare"}, downloads({{"bare", "installed"}}), {},
         {"bare is installed and in use: face recognition is on"}},
        {"two arrive in watch order", {"rec", "det"}, downloads({{"det", "installed"}, {"rec", "installed"}}), {},
         {"ArcFace is installed and in use: face recognition is on", "YuNet is installed"}},
        {"the first download of the id counts", {"a"}, downloads({{"a", "failed"}, {"a", "running"}}), {}, {}},
        {"no downloads array", {"a"}, json::object(), {}, {}},
        {"the list fails", {"a", "det"}, std::nullopt, {}, {}},
    };
    for (const Row& row : rows) {
        Pumps p;
        p.script->answers["faces.models.downloads"] = row.downloads;
        p.script->answers["faces.models.list"] = list;
        p.script->answers["faces.models.downloadCancel"] = json::object();
        p.app.panel_state().faces.downloads = row.watched;
        // Taken before the frame, because the generation should rise by one per arrived model and
        // stay put for those merely dropped.
        const auto generation = p.app.panel_state().faces.generation;
        const auto repaint = p.frame(10);
        EXPECT_EQ(p.app.panel_state().faces.downloads, row.kept) << row.why;
        EXPECT_EQ(p.app.panel_state().faces.generation, generation + row.toasts.size()) << row.why;
        // The 0.12 is asked for even when the frame leaves nothing watched. The idle scan asks for
        // no repaint, so the delay comes from the watch.
        EXPECT_EQ(repaint, 0.12) << row.why << ": watching goes on without input";
        std::vector<std::string> cancelled;
        // A cancel goes out once per arrived model; failed, cancelled or missing downloads send
        // none.
        for (const auto& [id, params] : p.script->sent)
            if (id == "faces.models.downloadCancel") cancelled.push_back(params.at("id"));
        EXPECT_EQ(cancelled.size(), row.toasts.size()) << row.why;
        // With two arrivals in one frame the later message replaces the earlier one, so just the
        // last can be checked: for `rec` and `det` that is YuNet's.
        if (!row.toasts.empty()) {
            EXPECT_EQ(p.app.state().runtime.status, row.toasts.back()) << row.why;
            ASSERT_TRUE(p.app.state().runtime.toast) << row.why;
            EXPECT_EQ(p.app.state().runtime.toast->text, row.toasts.back()) << row.why;
            EXPECT_DOUBLE_EQ(p.app.state().runtime.toast->until, 10 + 1.4) << row.why;
        }
        // Announced once: the next frame sends no list of the arrived ones' names.
        p.script->sent.clear();
        p.frame(11);
        EXPECT_TRUE(p.script->sent_ids("faces.models.list").empty()) << row.why;
        if (row.kept.empty()) EXPECT_TRUE(p.script->sent_ids("faces.models.downloads").empty()) << row.why;
    }
}

TEST(FeaturePumps, AnnouncingAFaceModelWhoseListFailsNamesItsId) {
    Pumps p;
    p.script->answers["faces.models.downloads"] = downloads({{"det", "installed"}});
    p.script->answers["faces.models.list"] = std::nullopt;
    p.script->answers["faces.models.downloadCancel"] = std::nullopt;  // not read
    p.app.panel_state().faces.downloads = {"det"};
    p.frame(10);
    // Without the list neither name nor role is known, so the id and the recogniser's message are
    // used. The failed cancel does not hold back the announcement.
    EXPECT_EQ(p.app.state().runtime.status, "det is installed and in use: face recognition is on");
    // The list is asked for twice in the one frame, before and after the cancel, so this check
    // also fixes the order of the steps. The prefix leaves faces.pump out.
    EXPECT_EQ(p.script->sent_ids("faces.models"),
              (std::vector<std::string>{"faces.models.downloads", "faces.models.list", "faces.models.downloadCancel",
                                        "faces.models.list"}));
}

TEST(FeaturePumps, WatchedDenoiseDownloads) {
    struct Row {
        const char* why;
        std::vector<std::string> watched;
        std::optional<json> downloads;
        std::vector<std::string> kept;
        std::size_t announced;
    };
    // Unlike the face downloads, `installing` stays watched here. A failed read empties the watch
    // in the same way.
    const std::vector<Row> rows = {
        {"running, done and installing kept",
         {"a", "b", "c"},
         downloads({{"a", "running"}, {"b", "done"}, {"c", "installing"}}),
         {"a", "b", "c"},
         0},
        {"failed and missing dropped", {"a", "b"}, downloads({{"a", "failed"}}), {}, 0},
        {"installed announced", {"a", "b"}, downloads({{"a", "installed"}, {"b", "running"}}), {"b"}, 1},
        {"the list fails", {"a"}, std::nullopt, {}, 0},
    };
    for (const Row& row : rows) {
        Pumps p;
        p.script->answers["denoise.models.downloads"] = row.downloads;
        p.script->answers["denoise.models.downloadCancel"] = json::object();
        p.app.panel_state().denoise.downloads = row.watched;
        EXPECT_EQ(p.frame(10), 0.12) << row.why;
        EXPECT_EQ(p.app.panel_state().denoise.downloads, row.kept) << row.why;
        // The app is new for each row and its generation starts at 0, so it can be compared with
        // the number of arrivals directly.
        EXPECT_EQ(p.app.panel_state().denoise.generation, row.announced) << row.why;
        EXPECT_EQ(p.script->sent_ids("denoise.models.downloadCancel").size(), row.announced) << row.why;
        if (row.announced) {
            // A fixed text that names no model, so the announcement needs no name looked up, in
            // contrast to the faces.
            const std::string text =
                "The denoise model is installed and in use: the AI Denoise Amount slider under Detail now works";
            EXPECT_EQ(p.app.state().runtime.status, text);
            ASSERT_TRUE(p.app.state().runtime.toast);
            EXPECT_EQ(p.app.state().runtime.toast->text, text);
        }
    }
}

TEST(FeaturePumps, NothingWatchedSendsNoDownloadList) {
    Pumps p;
    // The counterpart to the 0.12 of the watching tests: with an empty watch that delay is gone,
    // and no model command of either feature goes out.
    EXPECT_EQ(p.frame(10), std::nullopt) << "an idle scan and queue ask for no repaint";
    EXPECT_TRUE(p.script->sent_ids("faces.models").empty());
    EXPECT_TRUE(p.script->sent_ids("denoise.models").empty());
}

}  // namespace
}  // namespace zorva::ui::pumps_tests
