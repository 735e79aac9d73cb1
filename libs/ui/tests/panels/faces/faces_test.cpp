// Face recognition's set-up state and its next step, the name hints read from the engine's
// answer and kept per photo, and the names the face name field offers. Commands the engine
// has no handler for yet are answered by a stand-in.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "fixtures/people_frames.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::panels::faces {
namespace {

using nlohmann::json;
using Answer = std::optional<std::expected<json, CommandError>>;
// Inside a test body `Setup` names the test fixture's misspelling guard.
using State = Setup;

// The braces become a JSON object, not an array, because each inner pair starts with a string.
json model(const char* id, const char* role, bool installed) {
    return {{"id", id}, {"role", role}, {"installed", installed}};
}

// The rows also fix which answer wins. A missing folder or runtime gives Unavailable even with the
// chosen model installed and recognition enabled, and a missing model gives NeedsModel even when
// enabled is true. The enabled flag only decides between Ready and Off once both hurdles are
// passed.
TEST(FaceSetup, TheModelListTellsHowFarRecognitionIsSetUp) {
    // Shared by most rows, so that a row differs from the ready one just in the field its name
    // points at.
    const json arcface_installed = json::array({model("yunet", "detector", true), model("arcface", "embedder", true)});
    struct Case {
        const char* name;
        json list;
        State state;
    };
    // Values that are absent or of the wrong type must fall back to a state and not throw: a
    // runtime of "yes" does not count as true, an absent enabled counts as off, and a models value
    // that is a string counts as holding no model. When the chosen id is listed twice, one
    // installed entry is enough: false then true gives Off, not NeedsModel.
    const Case cases[] = {
        {"failed_read", nullptr, Setup::Unavailable},
        {"no_dir", {{"runtime", true}, {"embedder", "arcface"}, {"models", arcface_installed}, {"enabled", true}}, Setup::Unavailable},
        {"dir_null", {{"dir", nullptr}, {"runtime", true}, {"embedder", "arcface"}, {"models", arcface_installed}, {"enabled", true}},
         Setup::Unavailable},
        {"runtime_false", {{"dir", "/m"}, {"runtime", false}, {"embedder", "arcface"}, {"models", arcface_installed}, {"enabled", true}},
         Setup::Unavailable},
        {"runtime_not_a_bool", {{"dir", "/m"}, {"runtime", "yes"}, {"embedder", "arcface"}, {"models", arcface_installed}},
         Setup::Unavailable},
        {"ready", {{"dir", "/m"}, {"runtime", true}, {"embedder", "arcface"}, {"models", arcface_installed}, {"enabled", true}},
         Setup::Ready},
        {"off", {{"dir", "/m"}, {"runtime", true}, {"embedder", "arcface"}, {"models", arcface_installed}, {"enabled", false}},
         Setup::Off},
        {"enabled_missing", {{"dir", "/m"}, {"runtime", true}, {"embedder", "arcface"}, {"models", arcface_installed}}, Setup::Off},
        {"installed_but_not_chosen",
         {{"dir", "/m"}, {"runtime", true}, {"embedder", "facenet"}, {"models", arcface_installed}, {"enabled", true}},
         Setup::NeedsModel},
        {"chosen_twice_second_installed",
         {{"dir", "/m"},
          {"runtime", true},
          {"embedder", "arcface"},
          {"models", json::array({model("arcface", "embedder", false), model("arcface", "embedder", true)})}},
         Setup::Off},
        {"chosen_not_installed",
         {{"dir", "/m"}, {"runtime", true}, {"embedder", "arcface"}, {"models", json::array({model("arcface", "embedder", false)})}},
         Setup::NeedsModel},
        {"no_embedder", {{"dir", "/m"}, {"runtime", true}, {"models", arcface_installed}, {"enabled", true}}, Setup::NeedsModel},
        {"models_not_a_list", {{"dir", "/m"}, {"runtime", true}, {"embedder", "arcface"}, {"models", "arcface"}}, Setup::NeedsModel},
    };
    for (const auto& c : cases) EXPECT_EQ(setup_of(c.list), c.state) << c.name;
}

// The application with the face commands answered by `answer` and every command recorded.
struct FacesApp {
    ZorvaApp app = testing_support::demo_app();
    // Each command's id and parameters in the order they were run. The list is not cleared between
    // frames, so tests compare running totals.
    std::vector<std::pair<std::string, json>> sent;
    // The toolkit's clock in seconds. It moves only through `at`, so the tests do not depend on
    // real time.
    double time = 0;

    explicit FacesApp(std::function<Answer(std::string_view, const json&)> answer) {
        // The recorder keeps `this`, so the object has to stay where it was built; a copy or a
        // move would leave the recorder writing to the old one. The id is copied into a string
        // because a view need not outlive the call.
        testing_support::record_commands(app, [this](std::string_view id, const json& params) { sent.emplace_back(std::string(id), params); });
        testing_support::answer_commands(app, std::move(answer));
    }
    // A frame of the toolkit at `seconds` later, with `work` in it.
    void at(double seconds, const std::function<void()>& work) {
        // Steps add up: at(1), at(1.0) and at(0.6) draw frames at 1, 2 and 2.6 seconds.
        time += seconds;
        app.kit().begin_frame({}, time);
        work();
        app.kit().end_frame();
    }
    std::size_t count(std::string_view id) const {
        return static_cast<std::size_t>(std::count_if(sent.begin(), sent.end(), [&](const auto& s) { return s.first == id; }));
    }
};

// The chosen model is installed but recognition is disabled, so reading this list gives Off. A
// result of Ready therefore cannot have come from it, which the scan check below relies on.
const json OFF_LIST = {{"dir", "/m"}, {"runtime", true}, {"embedder", "arcface"},
                       {"models", json::array({model("arcface", "embedder", true)})}, {"enabled", false}};

TEST(FaceSetup, TheListIsReadOnceEachSecondAndAHalfOrWhenItsGenerationMoves) {
    FacesApp f([](std::string_view id, const json&) -> Answer {
        if (id == "faces.models.list") return OFF_LIST;
        return std::nullopt;
    });
    // The first frame, at 1 second, finds nothing kept and reads the list.
    f.at(1, [&] { EXPECT_EQ(setup(f.app, f.app.panel_state().faces, f.app.kit()), Setup::Off); });
    // At 2 seconds the reading is one second old and is used again, so the count stays at one.
    f.at(1.0, [&] { EXPECT_EQ(setup(f.app, f.app.panel_state().faces, f.app.kit()), Setup::Off); });
    EXPECT_EQ(f.count("faces.models.list"), 1u);
    // The clock is at 2.6. The frame at 2 must not have renewed the reading's age: it would then
    // be 0.6 seconds old and no second reading would follow.
    f.at(0.6, [&] { (void)setup(f.app, f.app.panel_state().faces, f.app.kit()); });
    EXPECT_EQ(f.count("faces.models.list"), 2u) << "1.6 seconds after the first reading";
    // A changed generation makes the kept list stale at once, though it is only 0.01 seconds old
    // in the next frame.
    ++f.app.panel_state().faces.generation;
    f.at(0.01, [&] { (void)setup(f.app, f.app.panel_state().faces, f.app.kit()); });
    EXPECT_EQ(f.count("faces.models.list"), 3u);
    // While the scan runs the list is not needed.
    f.app.panel_state().faces.reading.active = true;
    // Moved again so that a reading would be due. Without this the unchanged count below would
    // show nothing, as the list would still be fresh.
    ++f.app.panel_state().faces.generation;
    // Ready comes from the active scan alone, since the list still says disabled.
    f.at(0.01, [&] { EXPECT_EQ(setup(f.app, f.app.panel_state().faces, f.app.kit()), Setup::Ready); });
    EXPECT_EQ(f.count("faces.models.list"), 3u);
}

TEST(FaceSetup, TheNextStepTurnsRecognitionOnOrOpensTheFacesSettings) {
    struct Case {
        const char* name;
        State state;
        // What faces.enable answers: an object when it succeeds, or the error of a refusal. The
        // rows that never send the command leave it a plain object.
        std::expected<json, CommandError> enable;
        // The exact ids expected, in order; an empty list means that the step must do nothing.
        std::vector<std::string> sent;
        // Whether the success message is expected. A refusal shows a toast as well, and that one
        // is checked apart from this flag.
        bool toast;
    };
    const Case cases[] = {
        {"off_turned_on", Setup::Off, json::object(), {"faces.enable"}, true},
        {"off_refused", Setup::Off, std::unexpected(CommandError{"choose a recognition model first (Settings ▸ Faces ▸ Use)", base::ErrorKind::Invalid, command_error::Origin::Engine}),
         {"faces.enable"}, false},
        {"needs_a_model", Setup::NeedsModel, json::object(), {"app.settings"}, false},
        {"ready", Setup::Ready, json::object(), {}, false},
        {"unavailable", Setup::Unavailable, json::object(), {}, false},
    };
    for (const auto& c : cases) {
        FacesApp f([&](std::string_view id, const json&) -> Answer {
            if (id == "faces.enable") return c.enable;
            return std::nullopt;
        });
        // The state is passed in directly, so no model list is read and only the step's own
        // commands are recorded.
        f.at(1, [&] { take_step(f.app, f.app.panel_state().faces, f.app.kit(), c.state); });
        std::vector<std::string> ids;
        for (const auto& s : f.sent) ids.push_back(s.first);
        // Comparing whole lists also catches a command too many, not just a missing one.
        EXPECT_EQ(ids, c.sent) << c.name;
        if (!f.sent.empty() && f.sent[0].first == "faces.enable") EXPECT_EQ(f.sent[0].second, json({{"enabled", true}})) << c.name;
        if (!f.sent.empty() && f.sent[0].first == "app.settings") EXPECT_EQ(f.sent[0].second, json({{"tab", "faces"}})) << c.name;
        const bool refused = !c.enable;
        // A toast appears after success and after refusal, but the steps that open the settings or
        // do nothing stay silent.
        EXPECT_EQ(f.app.state().runtime.toast.has_value(), c.toast || refused) << c.name;
        if (refused) EXPECT_EQ(f.app.state().runtime.toast->text, c.enable.error().message) << "the refusal shows";
        // Success moves the generation from 0 to 1, which makes `setup` read the list again and
        // see the new state. After a refusal nothing has changed, so it stays at 0.
        EXPECT_EQ(f.app.panel_state().faces.generation, c.toast ? 1u : 0u) << c.name;
        if (c.toast) {
            EXPECT_EQ(f.app.state().runtime.toast->text, "Face recognition is on") << c.name;
            EXPECT_EQ(f.app.state().runtime.status, "Face recognition is on") << c.name;
            // The toast's end is measured from the input time, 1.4 seconds on.
            EXPECT_NEAR(f.app.state().runtime.toast->until - f.app.input_time(), 1.4, 1e-9) << c.name;
        }
    }
}

TEST(FaceHints, ReadFromTheEngineAnswerEntryByEntry) {
    // Wraps a list of faces as the answer for a single photo, so the rows spell out just the part
    // they vary.
    const auto answer = [](json faces) { return json{{"photos", json::array({{{"id", 1}, {"faces", std::move(faces)}}})}}; };
    struct Case {
        const char* name;
        json answer;
        Hints hints;
    };
    // A bad part costs only itself. In the malformed row the indexes -1, 1.5 and "3" drop their
    // entries, while entry 4 survives: its suggestion goes because the name is a number, and of
    // its four candidates only Fa has both a text name and a numeric score. An integer score is
    // accepted, so 1 becomes 1.0f, and fields such as runnerUp are ignored.
    const Case cases[] = {
        {"empty", json::object(), {}},
        {"no_photos", {{"photos", json::array()}}, {}},
        {"suggestion_and_candidates",
         answer(json::array({{{"index", 2},
                              {"suggestion", {{"name", "Ann"}, {"score", 0.9}, {"runnerUp", 0.4}}},
                              {"candidates", json::array({{{"name", "Ann"}, {"score", 0.9}}, {{"name", "Bo"}, {"score", 1}}})}}})),
         {{2, Hint{{{"Ann", 0.9f}, {"Bo", 1.0f}}, Candidate{"Ann", 0.9f}}}}},
        {"null_suggestion_keeps_candidates",
         answer(json::array({{{"index", 0}, {"suggestion", nullptr}, {"candidates", json::array({{{"name", "Cy"}, {"score", 0.5}}})}}})),
         {{0, Hint{{{"Cy", 0.5f}}, std::nullopt}}}},
        {"malformed_skipped",
         answer(json::array({{{"index", -1}, {"candidates", json::array()}},
                             {{"index", 1.5}},
                             {{"index", "3"}},
                             {{"index", 4},
                              {"suggestion", {{"name", 7}, {"score", 0.5}}},
                              {"candidates", json::array({{{"name", "Di"}}, {{"score", 0.2}}, {{"name", "Ed"}, {"score", "high"}},
                                                          {{"name", "Fa"}, {"score", 0.25}}})}}})),
         {{4, Hint{{{"Fa", 0.25f}}, std::nullopt}}}},
        {"later_replaces_earlier",
         answer(json::array({{{"index", 1}, {"suggestion", {{"name", "A"}, {"score", 1}}}},
                             {{"index", 1}, {"suggestion", {{"name", "B"}, {"score", 1}}}}})),
         {{1, Hint{{}, Candidate{"B", 1}}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_hints(c.answer), c.hints) << c.name;
}

TEST(FaceHints, NoneWhileTheScanIsInactiveAndKeptForOnePhotoStampAndIndexedCount) {
    ZorvaApp app = testing_support::demo_app();
    // Whichever photo the demo catalogue holds first; the test needs only an id that exists.
    const auto photo = app.session().library.catalog.photos().begin()->first;
    EXPECT_FALSE(hints_for(app, app.panel_state().faces, photo));
    EXPECT_FALSE(app.panel_state().faces.hints) << "nothing asked";

    app.panel_state().faces.reading.active = true;
    app.panel_state().faces.reading.indexed_faces = 12;
    // Held by shared pointer, so the checks below can compare identity and not just equal
    // contents.
    const auto kept = std::make_shared<const Hints>(Hints{{0, Hint{{}, Candidate{"Ann", 0.9f}}}});
    // The entry is put in by hand with the current stamp and the count 12 set above. All three
    // keys match, so the lookup has to hand back this very pointer.
    app.panel_state().faces.hints = HintsCache{photo, app.session().library.catalog.stamp(), 12, kept};
    EXPECT_EQ(hints_for(app, app.panel_state().faces, photo), kept) << "the same answer again, not asked";
    // More faces indexed: asked again; the engine has no answer yet, so none, and the old entry stays.
    app.panel_state().faces.reading.indexed_faces = 13;
    // The count 13 no longer matches the entry's 12, so the old hints must not be served even
    // though they are still held.
    EXPECT_FALSE(hints_for(app, app.panel_state().faces, photo));
    ASSERT_TRUE(app.panel_state().faces.hints);
    EXPECT_EQ(app.panel_state().faces.hints->hints, kept);
}

TEST(FaceHints, AskedOncePerPhotoAndAgainAfterANamingOrMoreIndexedFaces) {
    // Two photos with one face each, addressed below as ids 2 and 3.
    testing_support::PeopleFrames f({{testing_support::face_at(0.1)}, {testing_support::face_at(0.1)}});
    bool fail = false;
    // The handler reads `fail` by reference, so the test can switch it to refusing halfway
    // through. Its answer echoes the first id asked for, which makes it fit either photo.
    f.answer("faces.suggest", [&](const json& params) -> engine::cmd::Outcome {
        EXPECT_EQ(params["budgetMs"], 0) << "no recognition work on the UI thread";
        if (fail) return std::unexpected(engine::EngineError::failed("busy", base::ErrorKind::Invalid));
        return json{{"photos", json::array({{{"id", params["ids"][0]}, {"faces", json::array({{{"index", 0}, {"candidates", json::array()}}})}}})}};
    });
    const catalog::model::PhotoId two{2}, three{3};
    f.app.panel_state().faces.reading.active = true;
    f.app.panel_state().faces.reading.indexed_faces = 3;
    const auto first = hints_for(f.app, f.app.panel_state().faces, two);
    ASSERT_TRUE(first);
    // The same pointer and a count still at one show that the second call was served from the kept
    // entry.
    EXPECT_EQ(hints_for(f.app, f.app.panel_state().faces, two), first);
    EXPECT_EQ(f.asked["faces.suggest"], 1);
    EXPECT_TRUE(f.sent_as("faces.suggest").empty()) << "asked of the engine directly";
    (void)hints_for(f.app, f.app.panel_state().faces, three);
    EXPECT_EQ(f.asked["faces.suggest"], 2) << "another photo";
    (void)hints_for(f.app, f.app.panel_state().faces, three);
    // The naming touches photo 2 while the kept entry is for photo 3. It still goes stale, because
    // the entry is tied to the whole catalogue's stamp and not to its own photo.
    f.app.run_typed("faces.setName", json{{"id", 2}, {"index", 0}, {"name", "Ann"}}).value();
    (void)hints_for(f.app, f.app.panel_state().faces, three);
    // The total also covers the repeated call just before the naming: had that one asked again,
    // this would be 4.
    EXPECT_EQ(f.asked["faces.suggest"], 3) << "after a naming";
    f.app.panel_state().faces.reading.indexed_faces = 4;
    const auto kept = hints_for(f.app, f.app.panel_state().faces, three);
    EXPECT_EQ(f.asked["faces.suggest"], 4) << "after more faces were indexed";
    // A failed query: no hints, the entry kept, and asked again next time.
    f.app.panel_state().faces.reading.indexed_faces = 5;
    fail = true;
    EXPECT_FALSE(hints_for(f.app, f.app.panel_state().faces, three));
    // The failure must not overwrite the entry, which still holds the hints read at a count of 4.
    EXPECT_EQ(f.app.panel_state().faces.hints->hints, kept);
    EXPECT_FALSE(hints_for(f.app, f.app.panel_state().faces, three));
    // Both failing calls reached the engine, 4 + 2 = 6, so a failure is not remembered as an empty
    // answer.
    EXPECT_EQ(f.asked["faces.suggest"], 6);
}

TEST(FaceNamePicks, CandidatesFirstThenKnownNamesStartingWithTheTypedText) {
    // Chosen for the label's rounding and limits: 0.875 is exact in a float and shows as 88%, and
    // the negative score shows as 0%.
    const std::vector<Candidate> three = {{"Carla", 0.875f}, {"Ben", -0.2f}, {"Anna", 0.5f}};
    // "Anna" and "anna" differ only in case and must be offered as one person, under the spelling
    // listed first.
    const std::vector<std::string> people = {"Anna", "Andreas", "anna", "Dan"};
    const auto labels = [](const std::vector<Pick>& picks) {
        std::vector<std::string> out;
        for (const auto& p : picks) out.push_back(p.label);
        return out;
    };
    struct Case {
        const char* name;
        std::vector<Candidate> candidates;
        std::vector<std::string> names;
        std::string typed;
        std::vector<std::string> labels;
    };
    // The typed text filters the known names but not the candidates: "an" keeps Carla, Ben and
    // Eve. It is trimmed and matched without regard to case, so " AN " finds Andreas, and Anna is
    // left out there as she is already a candidate. With nothing typed no known names are added.
    // At most three candidates are taken and seven picks in all, so three candidates leave room
    // for four names, and Alwin and Aly drop out.
    const Case cases[] = {
        {"nothing_typed", three, people, "", {"Carla   88%", "Ben   0%", "Anna   50%"}},
        {"typed_an", {{"Carla", 0.875f}, {"Ben", 0.1f}, {"Eve", 0.3f}}, people, "an",
         {"Carla   88%", "Ben   10%", "Eve   30%", "Anna", "Andreas"}},
        {"a_candidate_is_not_listed_twice", three, people, " AN ", {"Carla   88%", "Ben   0%", "Anna   50%", "Andreas"}},
        {"only_three_candidates", {{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}}, {}, "", {"A   100%", "B   100%", "C   100%"}},
        {"at_most_seven",
         three,
         {"Al", "Alf", "Alma", "Alvar", "Alwin", "Aly"},
         "al",
         {"Carla   88%", "Ben   0%", "Anna   50%", "Al", "Alf", "Alma", "Alvar"}},
    };
    for (const auto& c : cases) EXPECT_EQ(labels(picks(c.candidates, c.names, c.typed)), c.labels) << c.name;
    EXPECT_EQ(picks(three, people, "")[0].name, "Carla") << "a pick names the person, not its label";
}

}  // namespace
}  // namespace zorva::ui::panels::faces
