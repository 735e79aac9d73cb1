// The asynchronous pickers over a scripted platform: background picks asked once per
// command and answered in a later frame, the immediate choosers standing in, and the dialog
// kinds with their follow-ups and UI commands.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "zorva/base/log_capture.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/control/control.h"
#include "zorva/ui/pick/file_dialogs.h"
#include "zorva/ui/pick/pick.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing::HasSubstr;

// What the scripted platform was asked, and the answering ends the test holds.
struct Script {
    // Entry i belongs with the sender at pick_answers[i], since the fake picker pushes both in the
    // same call. A refused pick adds to neither list.
    std::vector<PickRequest> requests;
    // Holding a sender keeps its dialog open. Destroying it unsent, by clear() or pop_back(), is
    // how the tests end a dialog without an answer.
    std::vector<PathSender> pick_answers;
    // Pairs by index with kind_answers. An ask the dialog layer drops never reaches the platform,
    // so it takes up no index here.
    std::vector<FileDialogKind> kinds;
    std::vector<PathSender> kind_answers;
    std::optional<std::string> pick_fails;  // the background picker refuses with this
    std::vector<std::string> calls;          // immediate choosers, by name
    std::vector<std::string> save_names;     // the names the save choosers were given
    // Read when a chooser is called, not when it is installed, so a test may set it after the app
    // is built. Empty means cancelled: the list choosers return an empty list and the single-path
    // ones nullopt.
    PathList chosen;                         // what every immediate chooser answers
};

// Installs the two asynchronous entry points and no immediate chooser. The script is shared
// because the lambdas move into the app with the services, while the test keeps its own pointer to
// answer through and look into.
Services background(const std::shared_ptr<Script>& script) {
    Services s;
    s.pick = [script](PickRequest request) -> std::expected<PathReceiver, std::string> {
        // The refusal comes before anything is recorded, so a failed start leaves requests and
        // pick_answers untouched.
        if (script->pick_fails) return std::unexpected(*script->pick_fails);
        script->requests.push_back(std::move(request));
        // The sender stays in the script and the receiver goes to the caller, so nothing arrives
        // until the test sends and the app polls.
        auto [sender, receiver] = path_channel();
        script->pick_answers.push_back(std::move(sender));
        return std::move(receiver);
    };
    // The channel runs the other way round from pick: here the caller made it and hands over the
    // sending end, so there is nothing to return and no way to refuse.
    s.show_file_dialog = [script](FileDialogKind kind, PathSender answer) {
        script->kinds.push_back(std::move(kind));
        script->kind_answers.push_back(std::move(answer));
    };
    return s;
}

// Leaves pick and show_file_dialog as they were, so it can be laid over background() to test
// falling back, or over empty services to test an app with no asynchronous dialogs.
void add_immediate(Services& s, const std::shared_ptr<Script>& script) {
    // Makes a chooser that returns the whole chosen list. The name is captured by value because
    // the inner lambda outlives the parameter.
    const auto paths = [script](std::string name) {
        return [script, name] {
            script->calls.push_back(name);
            return script->chosen;
        };
    };
    // Makes a chooser that returns one path and notes the suggested name. The name comes as a
    // view, so it is copied into save_names to outlast the call.
    const auto save = [script](std::string name) {
        return [script, name](std::string_view suggested) -> std::optional<std::string> {
            script->calls.push_back(name);
            script->save_names.emplace_back(suggested);
            // front() on an empty list is undefined, so the cancelled case has to be answered
            // first.
            if (script->chosen.empty()) return std::nullopt;
            return script->chosen.front();
        };
    };
    s.pick_photos = paths("photos");
    s.pick_preset_files = paths("presets");
    s.pick_tracklog = paths("tracklog");
    s.pick_curve_presets = paths("curves");
    // Written out because it fits neither helper: it gives one optional path but takes no
    // suggested name.
    s.pick_library_folder = [script]() -> std::optional<std::string> {
        script->calls.push_back("folder");
        if (script->chosen.empty()) return std::nullopt;
        return script->chosen.front();
    };
    s.save_preset_file = save("savePresets");
    s.save_curve_presets = save("saveCurves");
}

// The demo content is loaded before the session moves into the app. The services are moved in too,
// so tests reach them afterwards through app.services().
ZorvaApp app_with(Services services) {
    engine::Session session;
    engine::demo::load(session);
    return ZorvaApp(std::move(session), std::move(services));
}

struct Ran {
    std::string id;
    json params;
};

// Records every command the typed runner is given.
std::shared_ptr<std::vector<Ran>> record_runs(ZorvaApp& app) {
    auto ran = std::make_shared<std::vector<Ran>>();
    // The id is a view and is copied into a string, since the record is read long after the call.
    // The lambda shares ownership of the vector, so both the app and the test can hold it.
    testing_support::record_commands(app, [ran](std::string_view id, const json& params) { ran->push_back({std::string(id), params}); });
    return ran;
}

// Fixes the request to one file and the parameter key to "path", so that a test varies just the
// command, its parameters and the fallback. The default fallback is empty, which makes ask()
// report nothing when there is no background picker.
pick::AskOutcome ask(ZorvaApp& app, std::string_view command, const json& params = json::object(),
                     const pick::Fallback& fallback = {}) {
    return pick::ask(app, command, params, "path", PickRequest::file("Choose", "PNG", {"png"}), fallback);
}

// ---- asking a pick ----

TEST(PickAsk, AskingTwiceForOneCommandShowsOneDialog) {
    // The second ask has other parameters and still opens no dialog, so a waiting pick is
    // recognised by its command id alone. Both calls report asked, so a caller cannot tell from
    // the outcome that its ask was merged.
    auto script = std::make_shared<Script>();
    auto app = app_with(background(script));
    EXPECT_EQ(ask(app, "test.first").kind, pick::AskOutcome::Kind::asked);
    EXPECT_EQ(ask(app, "test.first", json{{"other", 1}}).kind, pick::AskOutcome::Kind::asked);
    // Asserted, not expected, because the next lines index into the list.
    ASSERT_EQ(script->requests.size(), 1u);
    EXPECT_EQ(script->requests[0].title, "Choose");
    EXPECT_EQ(script->requests[0].kind, PickRequest::Kind::file);
    // Another command asks on its own; inspection lists both in asking order.
    EXPECT_EQ(ask(app, "test.second").kind, pick::AskOutcome::Kind::asked);
    EXPECT_EQ(script->requests.size(), 2u);
    EXPECT_EQ(control::inspect(app)["fileDialogs"], zorva::json::parse_text(R"(["test.first", "test.second"])"));
}

TEST(PickAsk, AnAnsweredPickRunsItsCommandWithThePathsAndKeepsTheOtherParameters) {
    auto script = std::make_shared<Script>();
    auto app = app_with(background(script));
    // A command not built yet: the engine's stand-in sees what it is given and refuses it.
    auto ran = std::make_shared<std::vector<Ran>>();
    // Refusing after recording lets one test check both the parameters that reach the engine and
    // the way its error is shown.
    testing_support::answer_engine(app, "test.answered", [ran](engine::Session&, const json& params) -> engine::cmd::Outcome {
        ran->push_back({"test.answered", params});
        return std::unexpected(engine::EngineError::Failed{"the picture could not be read"});
    });
    // "path" starts with an old value to show that the answer replaces it, while "keep" must come
    // through unchanged.
    ask(app, "test.answered", json{{"keep", "me"}, {"path", "old"}});
    ask(app, "test.waiting");
    // Both senders are held and silent, so this poll must leave both picks waiting rather than
    // treat silence as a cancel.
    pick::poll(app, app.kit());
    EXPECT_TRUE(ran->empty()) << "nothing answered yet";
    ASSERT_EQ(app.app_tasks().picks.size(), 2u);

    // Two paths answer a request for a single file, so the command gets the first,
    // /pictures/a.png, as plain text and not as an array.
    script->pick_answers[0].send({"/pictures/a.png", "/pictures/b.png"});
    pick::poll(app, app.kit());
    ASSERT_EQ(ran->size(), 1u);
    EXPECT_EQ((*ran)[0].id, "test.answered");
    EXPECT_EQ((*ran)[0].params, zorva::json::parse_text(R"({"keep": "me", "path": "/pictures/a.png"})"));
    // The engine's error is the toast, for six seconds.
    ASSERT_TRUE(app.state().runtime.toast);
    EXPECT_EQ(app.state().runtime.toast->text, "the picture could not be read");
    EXPECT_DOUBLE_EQ(app.state().runtime.toast->until, app.input_time() + 6.0);
    // Polling removes the answered pick alone; the other one stays until its own answer comes.
    ASSERT_EQ(app.app_tasks().picks.size(), 1u);
    EXPECT_EQ(app.app_tasks().picks[0].command, "test.waiting");
    // The command that was answered may ask again.
    EXPECT_EQ(ask(app, "test.answered").kind, pick::AskOutcome::Kind::asked);
    // Three requests: the first ask, test.waiting, and this repeat, which is let through because
    // the earlier pick has left the list.
    EXPECT_EQ(script->requests.size(), 3u);
}

TEST(PickAsk, ACancelledPickRunsNothingAndShowsNothing) {
    auto script = std::make_shared<Script>();
    auto app = app_with(background(script));
    auto ran = record_runs(app);
    pick::ask(app, "test.save", json::object(), "path", PickRequest::save("Save", "a.pdf", "PDF", {"pdf"}), {});
    // An empty list is a cancel. The poll must stop there, since building the parameters from it
    // would run the command with an empty path.
    script->pick_answers[0].send({});
    pick::poll(app, app.kit());
    EXPECT_TRUE(ran->empty());
    EXPECT_FALSE(app.state().runtime.toast);
    EXPECT_TRUE(app.app_tasks().picks.empty());
}

TEST(PickAsk, APickerThatEndsWithoutAnAnswerIsDroppedWithAWarning) {
    auto script = std::make_shared<Script>();
    auto app = app_with(background(script));
    auto ran = record_runs(app);
    ask(app, "test.lost");
    // Opened after the ask, so that the count below covers the lines logged by the poll.
    base::log::Capture log;
    // A closed channel must be told apart from one that is merely silent. Otherwise this pick
    // would stay in the list for good and block later asks for its command.
    script->pick_answers.clear();  // the picker's thread ends unanswered
    pick::poll(app, app.kit());
    EXPECT_TRUE(ran->empty());
    EXPECT_TRUE(app.app_tasks().picks.empty());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("WARN"));
    EXPECT_THAT(lines[0], HasSubstr("test.lost: the file dialog ended without an answer"));
}

TEST(PickAsk, WithoutABackgroundPickerTheFallbackAnswersAtOnce) {
    auto script = std::make_shared<Script>();
    Services s;
    add_immediate(s, script);
    auto app = app_with(std::move(s));
    script->chosen = {"/one", "/two"};
    // fallback_of wraps choosers of different shapes, whether a list, one optional path or a save
    // with a name, so that ask() can call them alike and get a list back.
    auto answered = ask(app, "test.now", json::object(), pick::fallback_of(app.services().pick_photos));
    EXPECT_EQ(answered.kind, pick::AskOutcome::Kind::answered);
    EXPECT_EQ(answered.paths, (PathList{"/one", "/two"}));
    // An immediate answer goes straight to the caller in the outcome, so no pick is left for a
    // later poll.
    EXPECT_TRUE(app.app_tasks().picks.empty());
    // A folder chooser's one path is a one-element list; a save chooser gets its name.
    auto folder = ask(app, "test.folder", json::object(), pick::fallback_of(app.services().pick_library_folder));
    EXPECT_EQ(folder.paths, PathList{"/one"});
    // The second argument is the suggested file name, which the save chooser receives when it is
    // called.
    auto saved = ask(app, "test.saved", json::object(), pick::fallback_of(app.services().save_preset_file, "a.bnpreset"));
    EXPECT_EQ(saved.paths, PathList{"/one"});
    EXPECT_EQ(script->save_names, std::vector<std::string>{"a.bnpreset"});

    // From here on, three ways to get nothing: the chooser is cancelled, no fallback is given, or
    // the fallback wraps a chooser that was never set.
    script->chosen.clear();
    EXPECT_EQ(ask(app, "test.cancelled", json::object(), pick::fallback_of(app.services().pick_photos)).kind,
              pick::AskOutcome::Kind::nothing);
    EXPECT_EQ(ask(app, "test.none").kind, pick::AskOutcome::Kind::nothing);
    // The temporary Services lasts until the end of this full expression, so it is still there
    // while ask() runs.
    EXPECT_EQ(ask(app, "test.absent", json::object(), pick::fallback_of(Services{}.pick_library_folder)).kind,
              pick::AskOutcome::Kind::nothing);
}

TEST(PickAsk, ABackgroundPickerThatFailsFallsBackWithAWarning) {
    auto script = std::make_shared<Script>();
    auto s = background(script);
    add_immediate(s, script);
    // Makes the background picker refuse while the immediate choosers still work. The text must
    // turn up inside the warning, in brackets.
    script->pick_fails = "could not start the file dialog: Resource temporarily unavailable";
    script->chosen = {"/here.png"};
    auto app = app_with(std::move(s));
    base::log::Capture log;
    auto answered = ask(app, "view.test", json::object(), pick::fallback_of(app.services().pick_photos));
    EXPECT_EQ(answered.kind, pick::AskOutcome::Kind::answered);
    EXPECT_EQ(answered.paths, PathList{"/here.png"});
    // The refused start must leave no waiting pick behind, as no answer could ever arrive for it.
    EXPECT_TRUE(app.app_tasks().picks.empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0],
                HasSubstr("view.test: no background file dialog (could not start the file dialog: Resource temporarily "
                          "unavailable); asking on the UI thread"));
}

// params and expected are JSON texts, parsed in the test body. name becomes part of the test's
// name, so it has to be unique and made of letters, digits and underscores.
struct AnswerCase {
    std::string name;
    std::string params;
    PickRequest::Kind kind;
    PathList paths;
    std::string expected;
};

class WithAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(WithAnswer, PutsTheAnswerUnderItsKey) {
    const auto& c = GetParam();
    // Both sides are compared as parsed values, so spacing and key order in the texts make no
    // difference.
    EXPECT_EQ(pick::with_answer(zorva::json::parse_text(c.params), "path", c.kind, c.paths), zorva::json::parse_text(c.expected));
}

// The request kind decides the shape, not the number of paths. files gives an array even for one
// path or none, while the other kinds give the first path as text, or "" when there is none.
// Parameters that are not an object, such as [1, 2] or null, are replaced by a new object holding
// just the key.
INSTANTIATE_TEST_SUITE_P(
    Pick, WithAnswer,
    testing::Values(
        AnswerCase{"folder_keeps_other_keys", R"({"a": 1, "b": [2]})", PickRequest::Kind::folder, {"/f"},
                   R"({"a": 1, "b": [2], "path": "/f"})"},
        AnswerCase{"files_one_path_is_an_array", "{}", PickRequest::Kind::files, {"/x"}, R"({"path": ["/x"]})"},
        AnswerCase{"files_every_path", "{}", PickRequest::Kind::files, {"/x", "/y"}, R"({"path": ["/x", "/y"]})"},
        AnswerCase{"files_none", "{}", PickRequest::Kind::files, {}, R"({"path": []})"},
        AnswerCase{"file_first_path", "{}", PickRequest::Kind::file, {"/x", "/y"}, R"({"path": "/x"})"},
        AnswerCase{"save_first_path", "{}", PickRequest::Kind::save, {"/s.pdf"}, R"({"path": "/s.pdf"})"},
        AnswerCase{"empty_answer_is_an_empty_text", "{}", PickRequest::Kind::folder, {}, R"({"path": ""})"},
        AnswerCase{"existing_value_replaced", R"({"path": 5})", PickRequest::Kind::file, {"/n"}, R"({"path": "/n"})"},
        AnswerCase{"not_an_object", "[1, 2]", PickRequest::Kind::file, {"/n"}, R"({"path": "/n"})"},
        AnswerCase{"null", "null", PickRequest::Kind::files, {"/n"}, R"({"path": ["/n"]})"}),
    [](const auto& info) { return info.param.name; });

// ---- dialog kinds ----

FileDialogKind kind_of(FileDialogKind::Kind kind, std::string name = {}) { return {kind, std::move(name)}; }

// Unlike pick::ask, which allows one waiting pick for each command, this layer allows one waiting
// dialog in total, whatever its kind.
TEST(FileDialogs, OneDialogAtATimeAndItsAnswerReachesTheFollowUp) {
    auto script = std::make_shared<Script>();
    auto app = app_with(background(script));
    std::vector<PathList> got;
    // The same follow-up serves all the asks here, so the size of got counts how often it was
    // called.
    const auto follow = [&got](ZorvaApp&, kit::Context&, const PathList& paths) { got.push_back(paths); };
    file_dialogs::choose(app, kind_of(FileDialogKind::Kind::folder), follow);
    file_dialogs::choose(app, kind_of(FileDialogKind::Kind::photos), follow);
    ASSERT_EQ(script->kinds.size(), 1u) << "the second ask is dropped while one waits";
    EXPECT_EQ(script->kinds[0].kind, FileDialogKind::Kind::folder);
    // With no answer sent yet, the poll has to keep the dialog and leave the follow-up alone.
    file_dialogs::poll(app, app.kit());
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(app.app_tasks().file_dialogs.size(), 1u);

    script->kind_answers[0].send({"/chosen"});
    file_dialogs::poll(app, app.kit());
    EXPECT_EQ(got, std::vector<PathList>{{"/chosen"}});
    EXPECT_TRUE(app.app_tasks().file_dialogs.empty());

    // Cancelled, or a runner that ends without an answer: the follow-up is not called.
    file_dialogs::choose(app, kind_of(FileDialogKind::Kind::folder), follow);
    // Index 1 although it is the third call to choose(): the dropped photos ask never reached the
    // platform.
    script->kind_answers[1].send({});
    file_dialogs::poll(app, app.kit());
    file_dialogs::choose(app, kind_of(FileDialogKind::Kind::folder), follow);
    // Destroys the third dialog's sender unsent. got must still hold the single answer from the
    // first dialog.
    script->kind_answers.pop_back();
    file_dialogs::poll(app, app.kit());
    EXPECT_EQ(got.size(), 1u);
    EXPECT_TRUE(app.app_tasks().file_dialogs.empty());
}

TEST(FileDialogs, WithoutARunnerTheImmediateChooserAnswersOnTheNextPoll) {
    auto script = std::make_shared<Script>();
    Services s;
    add_immediate(s, script);
    auto app = app_with(std::move(s));
    script->chosen = {"/a.gpx", "/b.gpx"};
    std::vector<PathList> got;
    file_dialogs::choose(app, kind_of(FileDialogKind::Kind::track_log),
                         [&got](ZorvaApp&, kit::Context&, const PathList& paths) { got.push_back(paths); });
    // The chooser runs inside choose() itself, but its answer is held back, so a follow-up is
    // called from poll() with or without a runner.
    EXPECT_EQ(script->calls, std::vector<std::string>{"tracklog"});
    EXPECT_TRUE(got.empty());
    file_dialogs::poll(app, app.kit());
    // Two paths were chosen, but a track log dialog takes one, so the follow-up sees /a.gpx alone.
    EXPECT_EQ(got, std::vector<PathList>{{"/a.gpx"}});
}

// The command run after the pick fails with a kind of its own: the engine refuses the export.
void failing_slideshow(ZorvaApp& app) {
    testing_support::answer_commands(app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        // nullopt lets a command go its usual way. The tests run app.slideshowExport, and its
        // failure comes from the slideshow.export answered here.
        if (id != "slideshow.export") return std::nullopt;
        return std::unexpected(CommandError("the slideshow could not start", base::ErrorKind::Unsupported));
    });
}

TEST(FileDialogs, PickThenRunWithARunnerAnswersOpenAndShowsOneDialog) {
    auto script = std::make_shared<Script>();
    auto app = app_with(background(script));
    failing_slideshow(app);
    // With a runner the command has not run when this returns, so the result can only say that a
    // dialog is open. An error from the command shows up later, as a toast.
    const auto first = file_dialogs::pick_then_run(app, kind_of(FileDialogKind::Kind::folder),
                                                   "app.slideshowExport", json::object(), "path", false);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, zorva::json::parse_text(R"({"dialog": "open"})"));
    // The answer is the same as the first although this ask is dropped, so the caller is not told.
    // The unchanged language at the end is what shows that the second command did not run.
    const auto busy = file_dialogs::pick_then_run(app, kind_of(FileDialogKind::Kind::photos), "app.language.german",
                                                  json::object(), "paths", true);
    ASSERT_TRUE(busy);
    EXPECT_EQ(*busy, zorva::json::parse_text(R"({"dialog": "open"})"));
    EXPECT_EQ(script->kinds.size(), 1u);
    // The waiting command's error is a short toast.
    script->kind_answers[0].send({"/f"});
    file_dialogs::poll(app, app.kit());
    ASSERT_TRUE(app.state().runtime.toast);
    EXPECT_EQ(app.state().runtime.toast->text, "the slideshow could not start");
    // 1.4 seconds, against the 6 seconds given to an engine error after pick::ask.
    EXPECT_DOUBLE_EQ(app.state().runtime.toast->until, app.input_time() + 1.4);
    EXPECT_EQ(app.state().language, i18n::default_language()) << "the dropped command never ran";
}

TEST(FileDialogs, PickThenRunWithoutARunnerRunsAtOnceOrAnswersNull) {
    auto script = std::make_shared<Script>();
    Services s;
    add_immediate(s, script);
    auto app = app_with(std::move(s));
    failing_slideshow(app);
    // chosen is still empty, so this counts as a cancel: a successful result holding null, with
    // the command not run.
    auto cancelled = file_dialogs::pick_then_run(app, kind_of(FileDialogKind::Kind::folder), "app.language.german",
                                                 json::object(), "path", false);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(*cancelled, json(nullptr));
    EXPECT_EQ(app.state().language, i18n::default_language());

    script->chosen = {"/f"};
    auto ran = file_dialogs::pick_then_run(app, kind_of(FileDialogKind::Kind::folder), "app.language.german",
                                           json::object(), "path", false);
    ASSERT_TRUE(ran);
    // Without a runner the result is the command's own, here the new language code, instead of the
    // note that a dialog is open.
    EXPECT_EQ(*ran, json("de"));
    auto failed = file_dialogs::pick_then_run(app, kind_of(FileDialogKind::Kind::folder),
                                              "app.slideshowExport", json::object(), "path", false);
    // The error goes back to the caller directly, because the command has already run by the time
    // this returns.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "the slideshow could not start");
    // The command's own kind, not flattened to a refusal of the request.
    EXPECT_EQ(base::kind_name(failed.error().kind), base::kind_name(base::ErrorKind::Unsupported));
    // The language set by the command is shared by the whole process, so it is put back for the
    // tests that follow.
    i18n::set_language(i18n::Locale::English);
}

TEST(FileDialogs, AFollowUpTheDispatcherDeclinesNeverReachesTheEngine) {
    auto script = std::make_shared<Script>();
    Services s;
    add_immediate(s, script);
    auto app = app_with(std::move(s));
    script->chosen = {"/f"};
    // Journal size and selection are noted before the call, because the result alone proves
    // little: a declined follow-up answers null, just as a cancelled pick does.
    const auto journal = app.session().command_journal().size();
    const auto selection = app.session().library.view.selection;
    auto done = file_dialogs::pick_then_run(app, kind_of(FileDialogKind::Kind::photos), "library.selectAll",
                                            json::object(), "paths", true);
    ASSERT_TRUE(done);
    EXPECT_EQ(*done, json(nullptr));
    EXPECT_EQ(app.session().command_journal().size(), journal);
    EXPECT_EQ(app.session().library.view.selection, selection);
}

// The test offers the same three paths for each kind, so answer shows how many of them that kind
// keeps.
struct NowCase {
    std::string name;
    FileDialogKind kind;
    std::string chooser;  // the immediate chooser asked
    PathList answer;      // what the kind keeps of {"/1", "/2", "/3"}
};

class PickNow : public testing::TestWithParam<NowCase> {};

TEST_P(PickNow, EachKindAsksItsChooserAndKeepsWhatItTakes) {
    const auto& c = GetParam();
    auto script = std::make_shared<Script>();
    Services s;
    add_immediate(s, script);
    auto app = app_with(std::move(s));
    script->chosen = {"/1", "/2", "/3"};
    EXPECT_EQ(file_dialogs::pick_now(app, c.kind), c.answer);
    EXPECT_EQ(script->calls, std::vector<std::string>{c.chooser});
    // The save choosers are the ones given a name, and it must be the file_name carried by the
    // kind.
    if (c.chooser.starts_with("save")) EXPECT_EQ(script->save_names, std::vector<std::string>{c.kind.file_name});
    // Without the chooser the answer is empty.
    auto bare = app_with(Services{});
    // An unset chooser must give an empty list, the same as a cancel, instead of being called.
    EXPECT_EQ(file_dialogs::pick_now(bare, c.kind), PathList{});
}

using FK = FileDialogKind::Kind;
// Several kinds share a chooser. photo asks the photos chooser and cuts the answer to its first
// path, and folders can give one path at most because the folder chooser returns just one.
INSTANTIATE_TEST_SUITE_P(
    FileDialogs, PickNow,
    testing::Values(NowCase{"photos", {FK::photos}, "photos", {"/1", "/2", "/3"}},
                    NowCase{"photo_keeps_the_first", {FK::photo}, "photos", {"/1"}},
                    NowCase{"folder", {FK::folder}, "folder", {"/1"}},
                    NowCase{"folders", {FK::folders}, "folder", {"/1"}},
                    NowCase{"import_presets", {FK::import_presets}, "presets", {"/1", "/2", "/3"}},
                    NowCase{"track_log_keeps_the_first", {FK::track_log}, "tracklog", {"/1"}},
                    NowCase{"import_curve_presets", {FK::import_curve_presets}, "curves", {"/1", "/2", "/3"}},
                    NowCase{"export_presets", {FK::export_presets, "Mine.bnpreset"}, "savePresets", {"/1"}},
                    NowCase{"export_curve_presets", {FK::export_curve_presets, "c.bncurve"}, "saveCurves", {"/1"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zorva::ui
