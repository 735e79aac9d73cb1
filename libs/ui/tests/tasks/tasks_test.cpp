// Background tasks: completions and failures on the UI thread's poll, names, waiting, the
// activity entries, the texts of their follow-ups, and the focus-scan pace.

#include "zorva/ui/app/ui_commands.h"
#include "zorva/ui/tasks/tasks.h"

#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "fixtures/engine_answers.h"
#include "fixtures/demo_app.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/tasks/focus_scan.h"
#include "zorva/ui/tasks/recheck.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

using testing_support::demo_app;

// A gate the test opens; work waits at it.
struct Gate {
    // A latch with a count of one opens once and stays open, so work that arrives after the
    // release passes straight through. Release must be called once at most, since counting below
    // zero is undefined.
    std::latch open{1};
    void release() { open.count_down(); }
};

// Task bodies run at once on the calling thread, so they have finished when spawn returns.
void run_inline(ZorvaApp& app) {
    // Just the body runs here. The completion still waits for a poll, and until then the task
    // counts as running.
    app.app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()> body) { body(); };
}

// Polls until the number of tasks left drops to `left` (the threads finish on their own time).
void settle(ZorvaApp& app, std::size_t left) {
    // Gives up after 5000 rounds of about a millisecond, so a stuck task cannot hang the test. It
    // reports nothing on giving up; the caller's next expectation fails instead.
    for (int i = 0; i < 5000 && app.app_tasks().tasks.size() > left; ++i) {
        tasks::poll(app, app.kit());
        // Looks again after the poll, so there is no sleep once the count has been reached.
        if (app.app_tasks().tasks.size() > left) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(Tasks, ACompletionAndAFailureInOnePollNeitherSkipNorRepeat) {
    auto app = demo_app();
    Gate hold;
    std::vector<std::string> ran;
    // Kept so that it can be put back for the third task: run inline, that one would wait at its
    // gate on the very thread that has to open it.
    const auto real_threads = app.app_tasks().tasks.start_thread;
    run_inline(app);
    // Start order: a failure, a completion, then one still running.
    ASSERT_TRUE(tasks::spawn(
        app, "Broken", std::nullopt, []() -> int { throw std::runtime_error("it broke"); },
        [&ran](ZorvaApp&, kit::Context&, int) { ran.push_back("Broken"); }));
    ASSERT_TRUE(tasks::spawn(
        app, "Fine", std::nullopt, [] { return 7; },
        [&ran](ZorvaApp&, kit::Context&, int v) { ran.push_back("Fine " + std::to_string(v)); }));
    app.app_tasks().tasks.start_thread = real_threads;
    ASSERT_TRUE(tasks::spawn(
        app, "Slow", std::nullopt,
        [&hold] {
            hold.open.wait();
            return 1;
        },
        [&ran](ZorvaApp&, kit::Context&, int) { ran.push_back("Slow"); }));
    // This poll meets two finished tasks followed by a running one. Taking the first out of the
    // list must not make the walk pass over the second or run it twice.
    tasks::poll(app, app.kit());
    // The failed task's completion is not called, as there is no value to hand it; the failure
    // shows as a toast with the task's name and without the exception's text.
    EXPECT_EQ(ran, std::vector<std::string>{"Fine 7"});
    ASSERT_TRUE(app.state().runtime.toast);
    EXPECT_EQ(app.state().runtime.toast->text, "Broken failed");
    EXPECT_EQ(app.app_tasks().tasks.labels(), std::vector<std::string>{"Slow"});
    hold.release();
    settle(app, 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"Fine 7", "Slow"}));
}

TEST(Tasks, TwoTasksOfOneNameAreSeenUntilBothAreGone) {
    auto app = demo_app();
    Gate first, second;
    // A plain int is enough because completions run on the thread that polls, not on the tasks'
    // own threads.
    int completions = 0;
    const auto then = [&completions](ZorvaApp&, kit::Context&, int) { ++completions; };
    // A gate for each twin, so one can end while the other is certain to be still at work.
    ASSERT_TRUE(tasks::spawn(app, "Twin", std::nullopt, [&first] { first.open.wait(); return 1; }, then));
    ASSERT_TRUE(tasks::spawn(app, "Twin", std::nullopt, [&second] { second.open.wait(); return 2; }, then));
    EXPECT_EQ(app.app_tasks().tasks.labels(), (std::vector<std::string>{"Twin", "Twin"}));
    EXPECT_TRUE(app.app_tasks().tasks.is_running("Twin"));
    EXPECT_FALSE(app.app_tasks().tasks.is_running("twin"));  // byte for byte
    first.release();
    settle(app, 1);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(app.app_tasks().tasks.is_running("Twin"));
    // Waiting by name covers all tasks that bear it: one twin is gone, but the other still holds
    // the wait until its time runs out.
    EXPECT_FALSE(tasks::wait_for(app, app.kit(), "Twin", std::chrono::milliseconds(20)));
    second.release();
    // No separate poll follows, yet the second completion has run afterwards: the waiting does the
    // polling itself.
    EXPECT_TRUE(tasks::wait_for(app, app.kit(), "Twin", std::chrono::seconds(10)));
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(app.app_tasks().tasks.labels().empty());
}

TEST(Tasks, WaitForWithZeroIsTrueOnlyForATaskAlreadyFinished) {
    auto app = demo_app();
    Gate hold;
    bool ran = false;
    // The real starter is put back before the held task, which would otherwise block this thread
    // at its gate.
    const auto real_threads = app.app_tasks().tasks.start_thread;
    run_inline(app);
    ASSERT_TRUE(tasks::spawn(app, "Quick", std::nullopt, [] { return 0; },
                             [&ran](ZorvaApp&, kit::Context&, int) { ran = true; }));
    app.app_tasks().tasks.start_thread = real_threads;
    ASSERT_TRUE(tasks::spawn(app, "Held", std::nullopt, [&hold] { hold.open.wait(); return 0; },
                             [](ZorvaApp&, kit::Context&, int) {}));
    // A zero wait still polls once. The body has ended but its completion has not run, and that
    // one poll runs it and removes the task.
    EXPECT_TRUE(tasks::wait_for(app, app.kit(), "Quick", std::chrono::milliseconds(0)));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(tasks::wait_for(app, app.kit(), "Held", std::chrono::milliseconds(0)));
    hold.release();
    EXPECT_TRUE(tasks::wait_for(app, app.kit(), "Held", std::chrono::seconds(10)));
}

TEST(Tasks, ACompletionBeforeTheFirstPollRunsThenWithoutWakingTheUi) {
    auto app = demo_app();
    // Atomic, because in the second half the wake-up comes from the task's own thread.
    std::atomic<int> wakes = 0;
    app.app_tasks().tasks.wake = [&wakes] { ++wakes; };
    bool ran = false;
    const auto real_threads = app.app_tasks().tasks.start_thread;
    run_inline(app);
    ASSERT_TRUE(tasks::spawn(app, "Early", std::nullopt, [] { return 0; },
                             [&ran](ZorvaApp&, kit::Context&, int) { ran = true; }));
    EXPECT_EQ(wakes, 0);  // no context known yet
    tasks::poll(app, app.kit());
    EXPECT_TRUE(ran);
    // After a poll, a finishing task wakes the UI itself.
    app.app_tasks().tasks.start_thread = real_threads;
    ASSERT_TRUE(tasks::spawn(app, "Later", std::nullopt, [] { return 0; }, [](ZorvaApp&, kit::Context&, int) {}));
    // Waits without polling, so the wake-up can have come from nothing but the finishing task.
    for (int i = 0; i < 5000 && wakes == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(wakes, 1);
    // Clears the task away before the locals that the wake-up refers to go out of scope.
    settle(app, 0);
}

TEST(Tasks, AKindMakesAnActivityEntryThatLeavesBeforeTheCompletionRuns) {
    auto app = demo_app();
    Gate hold;
    // Optional, so that a completion that never ran stays apart from one that saw an empty list;
    // the final comparison with zero fails for both an unset value and a leftover entry.
    std::optional<std::size_t> entries_seen;
    ASSERT_TRUE(tasks::spawn(app, std::string(tasks::FIND_MISSING), std::string("findMissing"),
                             [&hold] { hold.open.wait(); return 0; },
                             [&entries_seen](ZorvaApp& a, kit::Context&, int) {
                                 entries_seen = a.session().activity.list().size();
                             }));
    const auto listed = app.session().activity.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].kind, "findMissing");
    EXPECT_EQ(listed[0].label, "Find Missing Photos");
    EXPECT_FALSE(listed[0].cancellable);
    // Without a kind, no entry.
    ASSERT_TRUE(tasks::spawn(app, "Auto Import", std::nullopt, [] { return 0; }, [](ZorvaApp&, kit::Context&, int) {}));
    // Still the one entry from before: the second task is tracked by name but is not listed among
    // the activities.
    EXPECT_EQ(app.session().activity.list().size(), 1u);
    hold.release();
    settle(app, 0);
    EXPECT_EQ(entries_seen, 0u);
}

TEST(Tasks, AThreadThatCannotStartRegistersNothing) {
    auto app = demo_app();
    // Throws what the standard thread constructor throws when the system has no thread to give.
    // Spawn has to turn it into an error result instead of letting it escape.
    app.app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    auto started = tasks::spawn(app, "Checking raw files", std::string("recheck"), [] { return 0; },
                                [](ZorvaApp&, kit::Context&, int) {});
    ASSERT_FALSE(started);
    // The system's part of the text is asked for at run time, since its wording differs between
    // platforms.
    EXPECT_EQ(started.error().message, "Checking raw files: could not start: " +
                                           std::make_error_code(std::errc::resource_unavailable_try_again).message());
    // The system refused the thread: an i/o failure, not a fault of the request.
    EXPECT_EQ(base::kind_name(started.error().kind), base::kind_name(base::ErrorKind::Io));
    // A kind was given, so an activity entry was due as well. Neither the task nor the entry may
    // remain, because no thread would ever end them.
    EXPECT_EQ(app.app_tasks().tasks.size(), 0u);
    EXPECT_TRUE(app.session().activity.list().empty());
}

TEST(FindMissing, RunsOnItsNamedThreadAndReportsWhyTheSearchFailed) {
    auto app = demo_app();
    std::string thread;
    // Records the name and runs the body at once, so the search has ended before
    // start_find_missing returns.
    app.app_tasks().tasks.start_thread = [&thread](std::string name, std::move_only_function<void()> body) {
        thread = std::move(name);
        body();
    };
    ASSERT_TRUE(tasks::start_find_missing(app, "/Volumes/Backup"));
    EXPECT_EQ(thread, "zorva-task-Find Missing Photos");
    // The search is over, but the task counts as running until the poll has delivered its result.
    EXPECT_TRUE(app.app_tasks().tasks.is_running(tasks::FIND_MISSING));
    tasks::poll(app, app.kit());
    EXPECT_FALSE(app.app_tasks().tasks.is_running(tasks::FIND_MISSING));
    ASSERT_TRUE(app.state().runtime.toast);
    // The search gives its own reason, which takes the place of the general text that the task has
    // failed.
    EXPECT_EQ(app.state().runtime.toast->text, "/Volumes/Backup: not a folder");
    // Two levels: the outer one says that a search has ended, the inner one whether it succeeded.
    // With no answer from the engine, the last answer stays empty.
    ASSERT_TRUE(app.state().runtime.library.find_missing_outcome);
    EXPECT_FALSE(*app.state().runtime.library.find_missing_outcome);
    EXPECT_FALSE(app.state().runtime.library.find_missing_last);
}

// The plan names photos of the library it was made in: after a switch it is dropped.
TEST(FindMissing, APlanThatEndsAfterALibrarySwitchIsDropped) {
    auto app = demo_app();
    std::optional<std::move_only_function<void()>> held;
    // Keeps the body without running it, so the library can be replaced between the start of the
    // search and its end.
    app.app_tasks().tasks.start_thread = [&held](std::string, std::move_only_function<void()> body) { held = std::move(body); };
    ASSERT_TRUE(tasks::start_find_missing(app, "/Volumes/Backup"));
    ASSERT_TRUE(held);
    const auto before = app.session().library_generation();
    app.session() = engine::Session();  // another library opening
    // Guards the premise: if both sessions had the same generation, the rest of the test would
    // prove nothing.
    ASSERT_NE(app.session().library_generation(), before);
    (*held)();
    tasks::poll(app, app.kit());
    // The same folder gives a toast when the library stays the same, as the test before shows, so
    // the silence here comes from the switch.
    EXPECT_FALSE(app.state().runtime.toast);
    EXPECT_FALSE(app.state().runtime.library.find_missing_outcome);
}

TEST(FindMissing, ARelinkingAnswerIsToastedAndKept) {
    auto app = demo_app();
    const nlohmann::json answer = {{"found", {1, 2, 3}}, {"missing", 4}, {"ambiguous", {5}}};
    // Replaces the engine's command with a fixed answer, so the follow-up can be tested without a
    // real search; that is also why an empty plan will do below.
    testing_support::answer_engine(app, "library.findMissing", [&answer](engine::Session&, const nlohmann::json&)
        -> engine::cmd::Outcome { return answer; });
    tasks::find_missing_done(app, nlohmann::json::object());
    ASSERT_TRUE(app.state().runtime.toast);
    // The three found and the one ambiguous are lengths of arrays, while the four missing is taken
    // as a number.
    EXPECT_EQ(app.state().runtime.toast->text,
              "Found 3 missing photos; 4 still missing (1 with several look-alike files: use Locate)");
    EXPECT_EQ(static_cast<const nlohmann::json&>(*app.state().runtime.library.find_missing_last), answer);
    ASSERT_TRUE(app.state().runtime.library.find_missing_outcome && *app.state().runtime.library.find_missing_outcome);
    // An answer of other shapes counts nothing it cannot read.
    testing_support::answer_engine(app, "library.findMissing", [](engine::Session&, const nlohmann::json&) -> engine::cmd::Outcome {
        return nlohmann::json{{"found", 2}, {"missing", -1}};
    });
    tasks::find_missing_done(app, nlohmann::json::object());
    // Found is a number instead of an array, missing is negative and ambiguous is absent. The
    // first two count as zero and the last drops the part in brackets.
    EXPECT_EQ(app.state().runtime.toast->text, "Found 0 missing photos; 0 still missing");
}

// One language with the texts expected in it. The Texts test passes the same counts for each
// language, so the rows differ in wording alone.
struct TextCase {
    // Becomes part of the test's name, so it may hold letters and digits but no spaces.
    std::string name;
    i18n::Locale language;
    std::string failed;
    // The first is the text for one found and two still missing, the second for none found and
    // three missing, two of them with look-alikes.
    std::string found_one, found_none_with_lookalikes;
    std::string rechecked_one, rechecked_many;
};

class Texts : public testing::TestWithParam<TextCase> {};

TEST_P(Texts, InTheLanguage) {
    const auto& c = GetParam();
    // The task's label goes into the sentence as it is passed, so it stays in English in the other
    // languages too.
    EXPECT_EQ(tasks::failed_text(c.language, "Find Missing Photos"), c.failed);
    EXPECT_EQ(tasks::find_missing_text(c.language, 1, 2, 0), c.found_one);
    EXPECT_EQ(tasks::find_missing_text(c.language, 0, 3, 2), c.found_none_with_lookalikes);
    // Nothing became developable, so there is no text at all rather than a sentence about zero
    // raws.
    EXPECT_EQ(tasks::recheck_text(c.language, 0), std::nullopt);
    EXPECT_EQ(tasks::recheck_text(c.language, 1), c.rechecked_one);
    EXPECT_EQ(tasks::recheck_text(c.language, 4), c.rechecked_many);
}

// Outside English, the text for a single raw is fetched from the translations instead of being
// spelled out. Those rows check that this entry is used, not how it reads.
INSTANTIATE_TEST_SUITE_P(
    Languages, Texts,
    testing::Values(
        TextCase{"English", i18n::Locale::English, "Find Missing Photos failed", "Found 1 missing photo; 2 still missing",
                 "Found 0 missing photos; 3 still missing (2 with several look-alike files: use Locate)",
                 "1 raw can now be developed from its raw data", "4 raws can now be developed from their raw data"},
        TextCase{"Japanese", i18n::Locale::Japanese, "Find Missing Photosに失敗しました",
                 "見つからない写真を1枚見つけました。2枚はまだ見つかりません",
                 "見つからない写真を0枚見つけました。3枚はまだ見つかりません（うち2枚は似たファイルが複数あります。"
                 "「場所を指定」を使ってください）",
                 std::string(i18n::Locale(i18n::Locale::Japanese).tr("1 raw can now be developed from its raw data")),
                 "4枚のRAWをRAWデータから現像できるようになりました"},
        TextCase{"BrazilianPortuguese", i18n::Locale::Portuguese, "Falha: Find Missing Photos",
                 "1 foto ausente encontrada; 2 ainda ausente(s)",
                 "0 fotos ausentes encontradas; 3 ainda ausente(s) (2 com vários arquivos parecidos: use Localizar)",
                 std::string(i18n::Locale(i18n::Locale::Portuguese).tr("1 raw can now be developed from its raw data")),
                 "4 RAW agora podem ser revelados a partir dos dados RAW"},
        TextCase{"Polish", i18n::Locale::Polish, "Find Missing Photos nieudanych",
                 "Odnalezione brakujące zdjęcia: 1; nadal brakuje: 2",
                 "Odnalezione brakujące zdjęcia: 0; nadal brakuje: 3 (2 wśród kilku podobnych plików: użyj polecenia "
                 "Zlokalizuj)",
                 std::string(i18n::Locale(i18n::Locale::Polish).tr("1 raw can now be developed from its raw data")),
                 // no plural template of its own: English
                 "4 raws can now be developed from their raw data"}),
    [](const auto& info) { return info.param.name; });

TEST(Recheck, ResultsOfAnotherLibraryOrClearingNothingShowNothing) {
    auto app = demo_app();
    const auto generation = app.session().library_generation();
    const std::vector<catalog::PhotoId> one = {catalog::PhotoId{1}};
    // A generation one higher stands for results that belong to another library. No toast is
    // cleared between the calls, so the one case that does show something has to come last.
    recheck::finish(app, generation + 1, one);
    EXPECT_FALSE(app.state().runtime.toast);
    recheck::finish(app, generation, std::vector<catalog::PhotoId>{});
    EXPECT_FALSE(app.state().runtime.toast);
    // A failed recheck stays silent, unlike a failed search for missing photos.
    recheck::finish(app, generation, std::unexpected(std::string("no")));
    EXPECT_FALSE(app.state().runtime.toast);
    recheck::finish(app, generation, one);
    ASSERT_TRUE(app.state().runtime.toast);
    EXPECT_EQ(app.state().runtime.toast->text, "1 raw can now be developed from its raw data");
}

TEST(Recheck, RunsOncePerLibraryGeneration) {
    auto app = demo_app();
    recheck::tick(app);
    // The mark holds the generation that the tick has dealt with, so a newly opened library is
    // noticed by comparing the two numbers.
    EXPECT_EQ(app.state().runtime.recheck_mark, app.session().library_generation());
    app.session() = engine::Session();  // another library opening: a new generation
    (void)commands::register_into(app.session().command_table);
    // The commands were registered again first, because replacing the session replaced its command
    // table as well.
    recheck::tick(app);
    EXPECT_EQ(app.state().runtime.recheck_mark, app.session().library_generation());
}

// The two times are seconds since the last pointer movement and the last scroll, not points in
// time.
struct PaceCase {
    std::string name;
    bool minimized, focused;
    double since_pointer, since_scroll;
    std::string_view pace;
};

class Pace : public testing::TestWithParam<PaceCase> {};

TEST_P(Pace, FollowsTheUser) {
    const auto& c = GetParam();
    // Now is fixed at 100, and the ages are turned into points in time: 0.39 seconds since the
    // pointer moved becomes 99.61.
    EXPECT_EQ(focus_scan::pace(c.minimized, c.focused, 100.0, 100.0 - c.since_pointer, 100.0 - c.since_scroll), c.pace);
}

// The rows sit on both sides of the limits. A pointer age of 0.39 pauses and 0.4 does not; a
// scroll age of 2.9 is light and 3.0 is normal. They also fix which condition wins: minimized
// comes before the pointer, the pointer before scrolling, and without focus neither recent input
// counts.
INSTANTIATE_TEST_SUITE_P(
    Paces, Pace,
    testing::Values(PaceCase{"MinimizedAlwaysLight", true, true, 0.1, 0.1, "light"},
                    PaceCase{"PointerActiveEvenWhileScrolling", false, true, 0.39, 0.1, "pause"},
                    PaceCase{"RecentScroll", false, true, 0.4, 2.9, "light"},
                    PaceCase{"IdleFocused", false, true, 5, 3.0, "normal"},
                    PaceCase{"NotFocusedIgnoresThePointer", false, false, 0.1, 0.1, "normal"}),
    [](const auto& info) { return info.param.name; });

TEST(FocusPump, AtMostEveryQuarterSecondWhileTheScanIsActive) {
    auto app = demo_app();
    std::vector<std::string> paces;
    bool active = true;
    // Stands in for the engine's command and notes the pace of each request, so the length of the
    // list is the number of requests that got through.
    testing_support::answer_engine(app, "focus.pump", [&](engine::Session&, const nlohmann::json& params) -> engine::cmd::Outcome {
        paces.push_back(params.at("pace").get<std::string>());
        return nlohmann::json{{"active", active}};
    });
    shell::Frame frame;
    frame.focused = true;
    const auto at = [&](double time) {
        frame.time = time;
        focus_scan::pump(app.session(), app.panel_state().caches, frame);
    };
    at(10.0);
    at(10.2);  // before the due time
    EXPECT_EQ(paces.size(), 1u);
    // At 10.25 the pointer moved 0.15 seconds ago, which is recent enough for a pause. That moment
    // is also exactly a quarter second after the first request, so the due time itself already
    // counts as due.
    app.panel_state().caches.last_pointer = 10.1;
    at(10.25);
    EXPECT_EQ(paces, (std::vector<std::string>{"normal", "pause"}));
    // Once the scan says it is idle, the due time stays where it was: any later frame asks again.
    active = false;
    // Due again at 10.5. The idle answer does not move the due time on, so 10.51 asks once more
    // and the total becomes four.
    at(10.5);
    at(10.51);
    EXPECT_EQ(paces.size(), 4u);
    frame.minimized = true;
    active = true;
    // The scan is active again, so this fifth request sets the next due time to 11.25.
    at(11.0);
    EXPECT_EQ(paces.back(), "light");
    // An engine error leaves the due time too.
    testing_support::answer_engine(app, "focus.pump", [&](engine::Session&, const nlohmann::json&) -> engine::cmd::Outcome {
        paces.push_back("failed");
        return std::unexpected(engine::EngineError::Failed{"no scan"});
    });
    at(11.3);
    at(11.31);
    // Both calls after 11.25 reach the engine, giving 5 + 2. Had the error moved the due time on
    // by a quarter second, 11.31 would have been held back and the count would be six.
    EXPECT_EQ(paces.size(), 7u);
}

}  // namespace
}  // namespace zorva::ui
