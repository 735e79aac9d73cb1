// "faces.suggest", "faces.unnamed" and "faces.person" run through the session, with the tiny
// recogniser chosen and embeddings written straight into its index: where the thresholds come
// from, what the budgets embed first, when recognition counts as running, the limits, and
// which of the three reach the command journal.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "face_recognize_fixture.h"
#include "zorva/engine/cmd/faces/face_recognize.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"

namespace face_commands_tests {
namespace {

using namespace face_recognize_fixture;
namespace fr = zorva::engine::cmd::face_recognize;
namespace imp = zorva::engine::cmd::face_recognize::imp;
using nlohmann::json;
using zorva::engine::Session;
using zorva::geom::Rect;
using namespace std::chrono_literals;

// Unit vectors of the recogniser's dimension: the first axis, and one at cosine c from it in the
// plane of the first two axes, so that its dot product with the axis is c to the bit.
std::vector<float> axis() {
    std::vector<float> v(DIM, 0.0f);
    v[0] = 1.0f;
    return v;
}
std::vector<float> at_cosine(float c) {
    // The second component makes the length one: for c = 0.6 it is sqrt(1 - 0.36) = 0.8. c has to
    // lie within -1 and 1, or the root is not a number.
    auto v = axis();
    v[0] = c;
    v[1] = std::sqrt(1.0f - c * c);
    return v;
}

// One face of a photo to set up. Without a name it counts as unnamed; its place in the vector
// given to add_shot is also its region index on the photo.
struct Face {
    std::optional<std::string> name;
    std::optional<std::vector<float>> embedding;  // none: not embedded
};

// Boxes in whole ten-thousandths, as the index keys them; the view box the index keeps for a
// face is its box grown, so that a "view" read from the index is told from the box.
Rect box_of(std::size_t i) {
    // Face 0 spans 0.05 to 0.13 and face 1 spans 0.15 to 0.23, so no two boxes of a photo touch.
    // The sum is done in whole numbers before the division, which keeps rounding out of the
    // coordinates. From i = 9 on the right edge would pass 1.
    const double x = static_cast<double>(5 + 10 * i) / 100.0;
    return {x, 0.1, static_cast<double>(13 + 10 * i) / 100.0, 0.3};
}
Rect view_of(std::size_t i) {
    // Wider than box_of by 0.02 at the left and right and by 0.05 at the top and bottom: for face
    // 0 it spans 0.03 to 0.15.
    return {static_cast<double>(3 + 10 * i) / 100.0, 0.05, static_cast<double>(15 + 10 * i) / 100.0, 0.35};
}

// Loads the chosen recogniser, which gives the index its key and dimension: embeddings are
// written after it.
void load(Faces& f) {
    // A failed ASSERT returns from this helper alone; the calling test goes on with the failure
    // recorded.
    const auto loaded = imp::current_with(f.session, "faces.index", true);
    ASSERT_TRUE(loaded) << loaded.error().message();
}

// Adds a photo with one region per face, then writes the embeddings of those that have one. The
// order of `faces` is kept, so tests can name a face by its index.
void add_shot(Session& s, std::uint64_t id, const std::vector<Face>& faces) {
    std::vector<zorva::meta::Region> regions;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const Rect b = box_of(i);
        regions.push_back(face(b.x0, b.y0, b.x1, b.y1, faces[i].name));
    }
    samples::add(s, photo_with(id, std::move(regions)));
    // The index entry is made with the same box_of(i) as the region, which is what ties an
    // embedding to its face. Faces skipped here are the ones the commands see as still to be
    // embedded.
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (faces[i].embedding)
            s.library.face_files.index.insert_with_view(zm::PhotoId{id}, box_of(i), *faces[i].embedding, view_of(i));
}

// The recogniser "tiny" described again, with its own least score of a match.
void with_match_cosine(Faces& f, std::optional<float> match) {
    // The identifier stays "tiny", so the choice of recogniser need not change. The tests call
    // this before load, so that the recogniser is read with the new score; std::nullopt leaves the
    // manifest without one and brings the default into play.
    auto m = tiny_manifest("tiny", std::nullopt);
    m.thresholds.match_cosine = match;
    install(f.models, m, Faces::network(1));
}

json run(Session& s, std::string_view id, const json& params) {
    auto got = s.execute(id, params);
    // An ASSERT cannot stand in a function that returns a value, so a failure is recorded here and
    // null is returned. The error is read only when the check fails, as gtest evaluates the
    // streamed text just then.
    EXPECT_TRUE(got) << id << ": " << got.error().message();
    return got ? *got : json();
}

// The invalid-parameters error of the command, as "{command}: {message}".
std::string refusal(Session& s, std::string_view id, const json& params) {
    // Each outcome becomes text, so one EXPECT_EQ tells a refusal from a success or from an error
    // of another kind, and its failure output shows which it was.
    const auto got = s.execute(id, params);
    if (got) return "succeeded: " + got->dump();
    const auto* bad = got.error().get_if<zorva::engine::EngineError::BadParams>();
    if (!bad) return "another error: " + got.error().message();
    return bad->id + ": " + bad->message;
}

// JSON holds the float widened to double, so expected scores must start as floats: 0.45f widened
// is not equal to the double 0.45.
json scored(const char* name, float score) { return {{"name", name}, {"score", score}}; }

TEST(FaceSuggestCommand, ThresholdAndMarginFromTheRecogniserOrTheRequest) {
    // The closest float under the default. Together with the case exactly at 0.45f it pins the
    // threshold as inclusive: equal suggests, one step less does not.
    const float BELOW = std::nextafter(fr::DEFAULT_THRESHOLD, 0.0f);
    // The threshold is taken from the request, else from the recogniser, else from the default. A
    // requested value of the wrong type counts as absent, so "high" falls back to the recogniser's
    // 0.7 and not to 0.45, and a score of 0.65 then gives no suggestion. The margin has no value
    // of the recogniser's own in these cases: Ann at 0.62 leads Bo at 0.58 by 0.04, too little for
    // 0.06 but enough for a requested 0.03.
    const struct {
        const char* case_name;
        std::optional<float> match;  // the recogniser's own
        json params;
        std::vector<Face> named;  // on photo 2
        // A requested number is reported as the float it was narrowed to, so the JSON 0.6 comes
        // back as 0.6f.
        float threshold;          // the one reported
        float margin;
        json suggestion;
    } cases[] = {
        {"default_at_the_threshold", std::nullopt, json::object(), {{"Ann", at_cosine(0.45f)}}, 0.45f, 0.06f,
         {{"name", "Ann"}, {"score", 0.45f}, {"runnerUp", nullptr}}},
        {"default_just_below", std::nullopt, json::object(), {{"Ann", at_cosine(BELOW)}}, 0.45f, 0.06f, nullptr},
        {"the_recogniser_s_own_threshold", 0.7f, json::object(), {{"Ann", at_cosine(0.65f)}}, 0.7f, 0.06f, nullptr},
        {"the_recogniser_s_own_threshold_reached", 0.7f, json::object(), {{"Ann", at_cosine(0.72f)}}, 0.7f, 0.06f,
         {{"name", "Ann"}, {"score", 0.72f}, {"runnerUp", nullptr}}},
        {"a_requested_threshold_wins", 0.7f, {{"threshold", 0.6}}, {{"Ann", at_cosine(0.65f)}}, 0.6f, 0.06f,
         {{"name", "Ann"}, {"score", 0.65f}, {"runnerUp", nullptr}}},
        {"a_threshold_that_is_no_number", 0.7f, {{"threshold", "high"}}, {{"Ann", at_cosine(0.65f)}}, 0.7f, 0.06f,
         nullptr},
        {"a_lead_of_0.04_is_below_the_default_margin", std::nullopt, json::object(),
         {{"Ann", at_cosine(0.62f)}, {"Bo", at_cosine(0.58f)}}, 0.45f, 0.06f, nullptr},
        {"a_smaller_margin_requested", std::nullopt, {{"margin", 0.03}},
         {{"Ann", at_cosine(0.62f)}, {"Bo", at_cosine(0.58f)}}, 0.45f, 0.03f,
         {{"name", "Ann"}, {"score", 0.62f}, {"runnerUp", scored("Bo", 0.58f)}}},
        {"a_margin_that_is_no_number", std::nullopt, {{"margin", nullptr}},
         {{"Ann", at_cosine(0.62f)}, {"Bo", at_cosine(0.58f)}}, 0.45f, 0.06f, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        Faces f;
        with_match_cosine(f, c.match);
        load(f);
        // The asked face lies on the axis itself, so its score against each named face is just the
        // cosine that face was built with.
        add_shot(f.session, 1, {{std::nullopt, axis()}});
        add_shot(f.session, 2, c.named);
        auto params = c.params;
        params["ids"] = {1};
        const auto out = run(f.session, "faces.suggest", params);
        EXPECT_EQ(out["threshold"], c.threshold);
        EXPECT_EQ(out["margin"], c.margin);
        // Each named face in the table has an embedding, so all of them count; the unnamed face on
        // photo 1 does not.
        EXPECT_EQ(out["galleryFaces"], c.named.size());
        EXPECT_EQ(out["photos"][0]["faces"][0]["suggestion"], c.suggestion);
    }
}

// One session serves all the cases. Photo 1 has a named and an unnamed face, both embedded; photo
// 2 a named face and photo 3 an unnamed one, neither embedded; photo 4 has no faces.
TEST(FaceSuggestCommand, TheAskedPhotosInTheirOrder) {
    Faces f;
    load(f);
    auto& s = f.session;
    add_shot(s, 1, {{"Ann", at_cosine(0.9f)}, {std::nullopt, axis()}});
    add_shot(s, 2, {{"Ann", std::nullopt}});
    add_shot(s, 3, {{std::nullopt, std::nullopt}});
    add_shot(s, 4, {});
    const float score = 0.9f;
    // The answer for photo 1 starts at index 1, because face 0 already has a name and is left out.
    // That named face still serves as the gallery for the other face of its own photo.
    const json first = {{"index", 1},
                        {"suggestion", {{"name", "Ann"}, {"score", score}, {"runnerUp", nullptr}}},
                        {"candidates", {scored("Ann", score)}}};
    // Used by the case that gives neither `ids` nor `id`. Photo 2 answers with an empty list of
    // faces, since its only face is named.
    s.library.view.selection = {zm::PhotoId{2}};
    const struct {
        const char* case_name;
        json params;
        json photos;
        json pending;
    } cases[] = {
        {"ids_as_asked_the_unknown_left_out",
         {{"ids", {3, 99, 2, 1}}},
         {{{"id", 3}, {"faces", {{{"index", 0}, {"pending", true}}}}},
          {{"id", 2}, {"faces", json::array()}},
          {{"id", 1}, {"faces", {first}}}},
         {2, 3}},
        {"one_id", {{"id", 1}}, {{{"id", 1}, {"faces", {first}}}}, {2, 3}},
        {"the_selection", json::object(), {{{"id", 2}, {"faces", json::array()}}}, {2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        auto params = c.params;
        // With a budget of zero nothing is embedded, so each case finds the index as the setup
        // left it. Otherwise the first call could embed photos 2 and 3 and change what the later
        // cases see.
        params["budgetMs"] = 0;
        const auto out = run(s, "faces.suggest", params);
        EXPECT_EQ(out["model"], "tiny@unknown");
        // Ann on photo 2 has no embedding and so is not counted.
        EXPECT_EQ(out["galleryFaces"], 1);
        EXPECT_EQ(out["photos"], c.photos);
        // Pending covers photos beyond those asked for, and named faces too: photo 2 is listed
        // although its face needs no suggestion, and photo 4 never is, having no face.
        EXPECT_EQ(out["pendingPhotos"], c.pending);
    }
    // An entry of the wrong type refuses the whole call, whereas the well-formed but unknown id 99
    // above is just left out. A negative whole number is refused with the same words.
    EXPECT_EQ(refusal(s, "faces.suggest", {{"ids", {1, "x"}}}),
              "faces.suggest: `ids` must be photo ids (whole numbers)");
    EXPECT_EQ(refusal(s, "faces.suggest", {{"id", -1}}), "faces.suggest: `id` must be photo ids (whole numbers)");
}

// A session whose clock stands `step` further on for every face in the index: each photo
// embedded moves time on, so a budget decides how many are embedded.
struct Stepped {
    Faces f;
    std::chrono::steady_clock::duration step;

    // The whole session is replaced to give it this clock, so the models folder has to be set
    // again afterwards, on the new one.
    explicit Stepped(std::chrono::steady_clock::duration by) : step(by) {
        f.session = Session().with_instant_clock([this] {
            // Read afresh at each call: with a step of 700 ms and two faces in the index the clock
            // stands 1400 ms on.
            return *f.now + step * static_cast<long>(f.session.library.face_files.index.size());
        });
        f.session.face_models_dir = f.models;
    }
    // The clock captures `this`, so a copy's session would go on reading the time from the object
    // it was copied from.
    Stepped(const Stepped&) = delete;
    Stepped& operator=(const Stepped&) = delete;
};

// The budget is looked at between photos, and a photo once begun is finished. With 700 ms a photo
// and the default 1500, the clock reads 700, 1400, then 2100, so three are embedded: the asked
// photo 3, then 1 and 2. The cap shows in the same way: one photo of 700 s already exceeds 600 s,
// while an uncapped million milliseconds would have let a second one in.
TEST(FaceSuggestCommand, BudgetsEmbedTheAskedFirst) {
    const struct {
        const char* case_name;
        json budget;  // absent when null
        std::chrono::milliseconds step;
        json pending;  // after the call
    } cases[] = {
        {"zero_only_reports", 0, 1000ms, {3, 1, 2, 4}},
        {"one_does_the_first_whatever_it_takes", 1, 1000ms, {1, 2, 4}},
        {"the_default_is_1500", nullptr, 700ms, {4}},
        {"a_million_counts_as_600000", 1000000, 700s, {1, 2, 4}},
        {"600000", 600000, 500s, {2, 4}},
        {"negative_is_the_default", -5, 700ms, {4}},
        {"a_fraction_is_the_default", 2.5, 700ms, {4}},
        {"text_is_the_default", "9", 700ms, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        Stepped t(c.step);
        auto& s = t.f.session;
        // One face per photo, so the size of the index equals the number of photos embedded.
        for (std::uint64_t id = 1; id <= 4; ++id) add_shot(s, id, {{std::nullopt, std::nullopt}});
        json params = {{"ids", {3}}};
        if (!c.budget.is_null()) params["budgetMs"] = c.budget;
        const auto out = run(s, "faces.suggest", params);
        EXPECT_EQ(out["pendingPhotos"], c.pending);
        // The asked photo's face is answered once it is embedded.
        const auto& answer = out["photos"][0]["faces"][0];
        // Photo 3 goes first, so its face stays pending only when nothing at all was embedded,
        // that is when all four photos are still listed.
        EXPECT_EQ(answer.contains("pending"), c.pending.size() == 4) << answer.dump();
        EXPECT_EQ(s.library.face_files.index.size(), 4 - c.pending.size());
    }
}

TEST(FaceSuggestCommand, RefusalsLookAtTheChoiceEveryTime) {
    Faces f;
    auto& s = f.session;
    add_shot(s, 1, {{std::nullopt, std::nullopt}});
    // This call succeeds, so the refusals that follow come from the changed choice and not from a
    // recogniser that could never be loaded.
    run(s, "faces.suggest", {{"ids", {1}}});
    // No second passes, yet the changed choice is seen at once.
    choose(f.models, "gone");
    EXPECT_EQ(refusal(s, "faces.suggest", {{"ids", {1}}}), "faces.suggest: " + std::string(imp::NOT_INSTALLED));
    choose(f.models, std::nullopt);
    EXPECT_EQ(refusal(s, "faces.suggest", {{"ids", {1}}}), "faces.suggest: " + std::string(imp::NOT_CHOSEN));
    // The session's own folder is dropped here, not a setting inside it; this has its own message,
    // distinct from that of no choice made.
    s.face_models_dir.reset();
    EXPECT_EQ(refusal(s, "faces.suggest", {{"ids", {1}}}), "faces.suggest: " + std::string(imp::NO_FOLDER));
}

using Change = std::function<void(Faces&)>;

// Runs the command once the change is made and the second passed for which the switch and the
// choice of recogniser are trusted without reading the settings.
json changed_then_run(Faces& f, const Change& change, std::string_view id, const json& params) {
    change(f);
    // Exactly one second is enough; TheSwitchIsReadAgainAfterASecond checks that 999 ms is not.
    f.advance(1s);
    return run(f.session, id, params);
}

std::vector<std::uint64_t> photos_listed(const json& out) {
    std::vector<std::uint64_t> ids;
    for (const auto& face : out["faces"]) ids.push_back(face["photo"]);
    return ids;
}

std::vector<json> suggestions_listed(const json& out) {
    std::vector<json> names;
    // A face without a suggestion keeps its place as null, so the result lines up entry by entry
    // with photos_listed.
    for (const auto& face : out["faces"])
        names.push_back(face["suggestion"].is_null() ? json(nullptr) : face["suggestion"]["name"]);
    return names;
}

// Order and names follow different rules. The order runs from each face to its nearest, whatever
// the threshold, so raising that to 0.95 costs photo 3 (0.9) its name but not its place. When
// recognition is not running, the embeddings already in the index are left unused: photos come by
// id, without names.
TEST(FaceUnnamedCommand, LookAlikesOnlyWhileRecognitionRuns) {
    const Change none = [](Faces&) {};
    const struct {
        const char* case_name;
        // A change to the recogniser's own threshold has to be in place when it is loaded, while
        // switching off has to come after the embeddings are written. Hence two hooks.
        Change before_load;
        Change after;
        bool embedded;
        std::vector<std::uint64_t> order;
        std::vector<json> names;
        bool ordered;
        // Tells whether recognition runs, not whether it had anything to work with: with no face
        // embedded `ready` is true and `ordered` false.
        bool ready;
    } cases[] = {
        {"running", none, none, true, {1, 3, 2, 4}, {"Ann", "Ann", nullptr, nullptr}, true, true},
        {"the_recogniser_s_threshold", [](Faces& f) { with_match_cosine(f, 0.95f); }, none, true, {1, 3, 2, 4},
         {"Ann", nullptr, nullptr, nullptr}, true, true},
        {"running_none_embedded", none, none, false, {1, 2, 3, 4}, {nullptr, nullptr, nullptr, nullptr}, false, true},
        {"switched_off", none, [](Faces& f) { choose(f.models, "tiny", false); }, true, {1, 2, 3, 4},
         {nullptr, nullptr, nullptr, nullptr}, false, false},
        {"no_model_chosen", none, [](Faces& f) { choose(f.models, std::nullopt); }, true, {1, 2, 3, 4},
         {nullptr, nullptr, nullptr, nullptr}, false, false},
        {"no_models_folder", none, [](Faces& f) { f.session.face_models_dir.reset(); }, true, {1, 2, 3, 4},
         {nullptr, nullptr, nullptr, nullptr}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        Faces f;
        c.before_load(f);
        load(f);
        auto& s = f.session;
        const auto maybe = [&](std::vector<float> e) { return c.embedded ? std::optional(std::move(e)) : std::nullopt; };
        // From photo 1 the nearest is 3 (0.9), then 2; photo 4 has no embedding.
        add_shot(s, 1, {{std::nullopt, maybe(axis())}});
        add_shot(s, 2, {{std::nullopt, maybe(at_cosine(0.2f))}});
        add_shot(s, 3, {{std::nullopt, maybe(at_cosine(0.9f))}});
        add_shot(s, 4, {{std::nullopt, std::nullopt}});
        // Ann is embedded in every case, so missing names are never due to an empty gallery. Her
        // face is named and so stays out of the total of 4.
        add_shot(s, 9, {{"Ann", axis()}});
        const auto out = changed_then_run(f, c.after, "faces.unnamed", json::object());
        EXPECT_EQ(out["total"], 4);
        EXPECT_EQ(photos_listed(out), c.order);
        EXPECT_EQ(suggestions_listed(out), c.names);
        EXPECT_EQ(out["ordered"], c.ordered);
        EXPECT_EQ(out["ready"], c.ready);
    }
}

TEST(FaceUnnamedCommand, EntriesAndLimit) {
    Faces f;
    load(f);
    auto& s = f.session;
    add_shot(s, 1, {{std::nullopt, std::nullopt}, {std::nullopt, at_cosine(0.5f)}});
    add_shot(s, 2, {{"Ann", axis()}});
    add_shot(s, 3, {{std::nullopt, std::nullopt}});
    // Listed first although its index is 1, because embedded faces come ahead of the others. Its
    // suggestion has only a name and a score, without the runner-up that "faces.suggest" gives.
    const json embedded = {{"photo", 1},
                           {"index", 1},
                           {"rect", fr::rect_json(box_of(1))},
                           {"view", fr::rect_json(view_of(1))},
                           {"suggestion", scored("Ann", 0.5f)}};
    // Without an index entry there is no grown view, so the box itself is given as the view.
    const json bare = {{"photo", 1},
                       {"index", 0},
                       {"rect", fr::rect_json(box_of(0))},
                       {"view", fr::rect_json(box_of(0))},
                       {"suggestion", nullptr}};
    const auto all = run(s, "faces.unnamed", json::object());
    EXPECT_EQ(all["total"], 3);
    // Stops the test here if entries are missing, as the lines below reach into the list by
    // position.
    ASSERT_EQ(all["faces"].size(), 3u);
    EXPECT_EQ(all["faces"][0], embedded);
    EXPECT_EQ(all["faces"][1], bare);
    // Zero is raised to one entry, and a negative limit counts as none given. The total stays 3
    // however short the list is.
    for (const auto& [limit, listed] : {std::pair{json(0), 1u}, {json(2), 2u}, {json(-5), 3u}}) {
        SCOPED_TRACE(limit.dump());
        const auto out = run(s, "faces.unnamed", {{"limit", limit}});
        EXPECT_EQ(out["total"], 3);
        EXPECT_EQ(out["faces"].size(), listed);
        EXPECT_EQ(out["faces"][0], embedded);
    }
}

TEST(FaceUnnamedCommand, TheSwitchIsReadAgainAfterASecond) {
    Faces f;
    load(f);
    add_shot(f.session, 1, {{std::nullopt, axis()}});
    EXPECT_EQ(run(f.session, "faces.unnamed", json::object())["ready"], true);
    choose(f.models, "tiny", false);
    // The answer read before the switch was turned off still holds at 999 ms. The call made now
    // does not prolong it: one millisecond more and the settings are read again.
    f.advance(999ms);
    EXPECT_EQ(run(f.session, "faces.unnamed", json::object())["ready"], true);
    f.advance(1ms);
    EXPECT_EQ(run(f.session, "faces.unnamed", json::object())["ready"], false);
    choose(f.models, "tiny", true);
    f.advance(1s);
    // Turning the switch on again brings the order back without another load, and a single
    // embedded face is enough for the list to count as ordered.
    EXPECT_EQ(run(f.session, "faces.unnamed", json::object())["ordered"], true);
}

// The entry expected under `more`. The view is the index's, since only an embedded face can be
// proposed.
json proposal(std::uint64_t photo, std::size_t index, float score) {
    return {{"photo", photo},
            {"index", index},
            {"rect", fr::rect_json(box_of(index))},
            {"view", fr::rect_json(view_of(index))},
            {"score", score}};
}

TEST(FacePersonCommand, MissingName) {
    Faces f;
    // A name of the wrong type or of nothing but blanks is treated like one left out.
    for (const json& params : {json::object(), json{{"name", nullptr}}, json{{"name", 5}}, json{{"name", " \t "}}}) {
        SCOPED_TRACE(params.dump());
        EXPECT_EQ(refusal(f.session, "faces.person", params), "faces.person: missing `name`");
    }
}

// Names are compared without regard to case or outer blanks, so " ANN " finds "Ann" on photo 1 and
// "ann" on photo 2, a total of 2. Confirmed faces are listed in any state of recognition;
// proposals need it running and at least one embedded face of that name.
TEST(FacePersonCommand, ProposalsWhileRecognitionRuns) {
    const Change none = [](Faces&) {};
    // The cut-off for proposals is derived from the recogniser's match score and lies lower: with
    // a match score of 0.5, a face at 0.4f is still proposed and the next float below is not.
    const float at = fr::person_threshold(std::nullopt);
    const float below = std::nextafter(at, 0.0f);
    const struct {
        const char* case_name;
        Change before_load;
        Change after;
        json params;
        std::vector<Face> faces;  // on photo 1; photo 2 names Ann once more, unembedded
        std::size_t total;
        json more;
        // False as well when nobody has the name, even with recognition running; the pending count
        // is then 0 too.
        bool ready;
        std::size_t pending;
    } cases[] = {
        {"the_default_threshold_on_both_sides", none, none, {{"name", " ANN "}},
         {{"Ann", axis()}, {std::nullopt, at_cosine(at)}, {std::nullopt, at_cosine(below)}}, 2,
         {proposal(1, 1, at)}, true, 3},
        {"the_recogniser_s_threshold_on_both_sides", [](Faces& f) { with_match_cosine(f, 0.5f); }, none,
         {{"name", "ann"}},
         {{"Ann", axis()}, {std::nullopt, at_cosine(0.4f)}, {std::nullopt, at_cosine(std::nextafter(0.4f, 0.0f))},
          {std::nullopt, at_cosine(0.9f)}},
         2, {proposal(1, 3, 0.9f), proposal(1, 1, 0.4f)}, true, 3},
        {"none_asked_for", none, none, {{"name", "ann"}, {"more", 0}}, {{"Ann", axis()}, {std::nullopt, axis()}}, 2,
         json::array(), true, 3},
        {"none_of_hers_embedded", none, none, {{"name", "ann"}}, {{"Ann", std::nullopt}, {std::nullopt, axis()}}, 2,
         json::array(), true, 3},
        {"nobody_of_that_name", none, none, {{"name", "Zed"}}, {{"Ann", axis()}, {std::nullopt, axis()}}, 0,
         json::array(), false, 0},
        {"switched_off", none, [](Faces& f) { choose(f.models, "tiny", false); }, {{"name", "ann"}},
         {{"Ann", axis()}, {std::nullopt, axis()}}, 2, json::array(), false, 0},
        {"no_model_chosen", none, [](Faces& f) { choose(f.models, std::nullopt); }, {{"name", "ann"}},
         {{"Ann", axis()}, {std::nullopt, axis()}}, 2, json::array(), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        Faces f;
        c.before_load(f);
        load(f);
        auto& s = f.session;
        add_shot(s, 1, c.faces);
        add_shot(s, 2, {{"ann", std::nullopt}});
        // Background work still to come: two photos queued, one handed out.
        s.library.face_files.pending = {zm::PhotoId{5}, zm::PhotoId{6}};
        // None of the photos 5, 6 and 7 is in the catalog, so the expected 3 can only come from
        // these two lists: two queued plus one in flight.
        s.library.face_files.in_flight = {7};
        const auto out = changed_then_run(f, c.after, "faces.person", c.params);
        EXPECT_EQ(out["total"], c.total);
        EXPECT_EQ(out["confirmed"].size(), c.total);
        // Best score first: face 3 at 0.9 comes before face 1 at 0.4. Asking for 0 gives an empty
        // list here, unlike the limit of "faces.unnamed".
        EXPECT_EQ(out["more"], c.more);
        EXPECT_EQ(out["ready"], c.ready);
        EXPECT_EQ(out["pendingPhotos"], c.pending);
    }
}

TEST(FacePersonCommand, HowManyProposals) {
    Faces f;
    load(f);
    auto& s = f.session;
    add_shot(s, 1, {{"Ann", axis()}});
    // Makes 1001 matching faces, one more than the 1000 that a request for 5000 is cut to.
    for (std::uint64_t id = 2; id <= 1002; ++id) add_shot(s, id, {{std::nullopt, axis()}});
    const struct {
        json more;
        std::size_t listed;
    } cases[] = {{nullptr, 120}, {5000, 1000}, {"5", 120}, {7, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.more.dump());
        json params = {{"name", "Ann"}};
        if (!c.more.is_null()) params["more"] = c.more;
        const auto out = run(s, "faces.person", params);
        ASSERT_EQ(out["more"].size(), c.listed);
        // Equal scores: by photo.
        EXPECT_EQ(out["more"][0]["photo"], 2);
        // Photo 2 is the first listed, so entry n is photo 1 + n: the last of 120 is photo 121.
        EXPECT_EQ(out["more"][c.listed - 1]["photo"], 1 + c.listed);
    }
}

TEST(FaceCommandsJournal, OnlySuggestionsAreRecorded) {
    Faces f;
    load(f);
    auto& s = f.session;
    add_shot(s, 1, {{"Ann", axis()}, {std::nullopt, axis()}});
    run(s, "faces.unnamed", json::object());
    run(s, "faces.person", {{"name", "Ann"}});
    run(s, "faces.suggest", {{"ids", {1}}});
    std::vector<std::string> recorded;
    for (const auto& entry : s.command_journal()) recorded.push_back(entry.command);
    // The whole journal is compared, which also shows that load, though given a command's name,
    // leaves no entry.
    EXPECT_EQ(recorded, std::vector<std::string>{"faces.suggest"});
}

}  // namespace
}  // namespace face_commands_tests
