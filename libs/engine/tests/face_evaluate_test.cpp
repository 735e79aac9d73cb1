// Evaluating recognition on the library's own named faces: how the parameters and capture
// times are read, which faces each query is compared with (its own photo and its burst left
// out, names matched without ASCII letter case), the counts of the sweep, rounding, and the
// command on a session whose index holds embeddings with exact cosines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "face_recognize_fixture.h"
#include "zorva/engine/cmd/faces/face_evaluate.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"

namespace face_evaluate_tests {
namespace {

using namespace face_recognize_fixture;
namespace imp = zorva::engine::cmd::face_recognize::imp;
using nlohmann::json;

// A vector of DIM values, zero but where given. Products of such vectors with only one
// shared non-zero place are exact.
std::vector<float> along(std::initializer_list<std::pair<std::size_t, float>> values) {
    std::vector<float> v(DIM, 0.0f);
    for (const auto& [i, x] : values) v[i] = x;
    return v;
}
std::vector<float> axis(std::size_t i) { return along({{i, 1.0f}}); }

zorva::engine::faces_index::Embedding shared(const std::vector<float>& v) {
    auto data = std::make_shared<const std::vector<float>>(v);
    return {std::shared_ptr<const float>(data, data->data()), static_cast<std::uint32_t>(v.size())};
}

std::vector<float> floats(std::initializer_list<float> values) { return values; }

// The default sweep: i × 0.05 in 32-bit arithmetic for i = 4 … 16, so the sixth and tenth are
// a step above the nearest floats to 0.45 and 0.65.
const std::vector<float> DEFAULT_SWEEP = {
    0.2f, 0.25f, 0.3f, 0.35f, 0.4f, std::nextafter(0.45f, 1.0f), 0.5f, 0.55f, 0.6f, std::nextafter(0.65f, 1.0f),
    0.7f, 0.75f, 0.8f};

TEST(FaceEvaluate, Parameters) {
    std::vector<float> seventy;
    for (int i = 0; i < 70; ++i) seventy.push_back(static_cast<float>(i) / 100.0f);
    const std::vector<float> first_64(seventy.begin(), seventy.begin() + 64);
    const struct {
        const char* case_name;
        json params;
        std::uint64_t budget;
        std::uint64_t burst;
        float margin;
        std::vector<float> thresholds;
        bool visible;
    } cases[] = {
        {"none", json::object(), 0, 5, 0.06f, DEFAULT_SWEEP, false},
        {"null", nullptr, 0, 5, 0.06f, DEFAULT_SWEEP, false},
        {"budget", {{"budgetMs", 1500}}, 1500, 5, 0.06f, DEFAULT_SWEEP, false},
        {"budget_capped", {{"budgetMs", 10'000'000}}, 3'600'000, 5, 0.06f, DEFAULT_SWEEP, false},
        {"budget_negative", {{"budgetMs", -5}}, 0, 5, 0.06f, DEFAULT_SWEEP, false},
        {"budget_fraction", {{"budgetMs", 2.5}}, 0, 5, 0.06f, DEFAULT_SWEEP, false},
        {"budget_text", {{"budgetMs", "100"}}, 0, 5, 0.06f, DEFAULT_SWEEP, false},
        {"burst", {{"burstSecs", 4}}, 0, 4, 0.06f, DEFAULT_SWEEP, false},
        {"burst_negative_is_0", {{"burstSecs", -1}}, 0, 0, 0.06f, DEFAULT_SWEEP, false},
        {"burst_written_as_fraction", {{"burstSecs", 2.0}}, 0, 5, 0.06f, DEFAULT_SWEEP, false},
        {"burst_capped_at_a_week", {{"burstSecs", 10'000'000}}, 0, 604'800, 0.06f, DEFAULT_SWEEP, false},
        {"burst_largest_signed", {{"burstSecs", INT64_MAX}}, 0, 604'800, 0.06f, DEFAULT_SWEEP, false},
        {"burst_above_largest_signed", {{"burstSecs", std::uint64_t{1} << 63}}, 0, 5, 0.06f, DEFAULT_SWEEP, false},
        {"burst_text", {{"burstSecs", "3"}}, 0, 5, 0.06f, DEFAULT_SWEEP, false},
        {"margin", {{"margin", 0.1}}, 0, 5, 0.1f, DEFAULT_SWEEP, false},
        {"margin_whole", {{"margin", 0}}, 0, 5, 0.0f, DEFAULT_SWEEP, false},
        {"margin_text", {{"margin", "wide"}}, 0, 5, 0.06f, DEFAULT_SWEEP, false},
        {"margin_beyond_the_float_range", {{"margin", 1e300}}, 0, 5, INFINITY, DEFAULT_SWEEP, false},
        {"thresholds_beyond_the_float_range", {{"thresholds", {-1e300, 0.5}}}, 0, 5, 0.06f,
         floats({-INFINITY, 0.5f}), false},
        {"thresholds_skip_what_is_no_number", {{"thresholds", {0.5, "x", 0.3}}}, 0, 5, 0.06f, floats({0.5f, 0.3f}),
         false},
        {"thresholds_kept_unsorted_with_repeats", {{"thresholds", {0.7, 0.2, 0.7, nullptr}}}, 0, 5, 0.06f,
         floats({0.7f, 0.2f, 0.7f}), false},
        {"thresholds_empty", {{"thresholds", json::array()}}, 0, 5, 0.06f, DEFAULT_SWEEP, false},
        {"thresholds_none_usable", {{"thresholds", {"x"}}}, 0, 5, 0.06f, DEFAULT_SWEEP, false},
        {"thresholds_no_list", {{"thresholds", 0.5}}, 0, 5, 0.06f, DEFAULT_SWEEP, false},
        {"thresholds_first_64", {{"thresholds", seventy}}, 0, 5, 0.06f, first_64, false},
        {"visible", {{"scope", "visible"}}, 0, 5, 0.06f, DEFAULT_SWEEP, true},
        {"visible_exactly", {{"scope", "Visible"}}, 0, 5, 0.06f, DEFAULT_SWEEP, false},
        {"scope_no_text", {{"scope", 1}}, 0, 5, 0.06f, DEFAULT_SWEEP, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        const auto read = imp::evaluate_params(c.params);
        EXPECT_EQ(read.budget_ms, c.budget);
        EXPECT_EQ(read.burst_secs, c.burst);
        EXPECT_EQ(read.margin, c.margin);
        EXPECT_EQ(read.thresholds, c.thresholds);
        EXPECT_EQ(read.visible_only, c.visible);
    }
}

TEST(FaceEvaluate, CaptureSeconds) {
    const std::int64_t BASE = 1'790'587'800;  // 2026-09-28 09:30:00
    const struct {
        const char* case_name;
        const char* text;
        std::optional<std::int64_t> secs;
    } cases[] = {
        {"dashes_t_and_colons", "2026-09-28T09:30:00", BASE},
        {"colons_and_a_space", "2026:09:28 09:30:00", BASE},
        {"any_separators", "2026x09y28z09/30.00", BASE},
        {"what_follows_is_ignored", "2026-09-28T09:30:00.250+02:00", BASE},
        {"epoch", "1970-01-01T00:00:00", 0},
        {"before_the_epoch", "1969-12-31T23:59:59", -1},
        {"leap_day", "2000-02-29T12:00:00", 951'825'600},
        {"a_day_past_the_month_runs_over", "2026-02-31T00:00:00", 1'772'496'000},
        {"hours_not_range_checked", "2026-09-28T25:00:00", 1'790'643'600},
        {"signed_fields", "2026-09-28T09:-1:+0", BASE - 31 * 60},
        {"year_with_a_plus", "+026-09-28T09:30:00", -61'323'316'200},
        {"negative_year", "-001-03-01T00:00:00", -62'193'657'600},
        {"year_0", "0000-01-01T00:00:00", -62'167'219'200},
        {"gregorian_era_start", "1600-03-01T00:00:00", -11'670'912'000},
        {"month_13", "2026-13-01T00:00:00", std::nullopt},
        {"month_0", "2026-00-01T00:00:00", std::nullopt},
        {"day_0", "2026-09-00T00:00:00", std::nullopt},
        {"day_32", "2026-09-32T00:00:00", std::nullopt},
        {"date_only", "2026-09-28", std::nullopt},
        {"one_byte_short", "2026-09-28T09:30:0", std::nullopt},
        {"empty", "", std::nullopt},
        {"a_letter_in_a_field", "2026-09-28T09:3a:00", std::nullopt},
        {"a_sign_alone", "2026-09-28T09:30:+x", std::nullopt},
        {"sign_without_digits", "2026-+-28T09:30:00", std::nullopt},
        {"field_starting_inside_a_character", "2026\u00b709-28T09:30:00", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        EXPECT_EQ(imp::capture_secs(c.text), c.secs);
    }
}

TEST(FaceEvaluate, Rounding) {
    const struct {
        double x;
        double rounded;
    } cases[] = {
        {2.0 / 3.0, 0.667}, {1.0 / 3.0, 0.333}, {0.125, 0.125}, {1.0, 1.0}, {0.0, 0.0},
        // Halves go away from zero, and the half is that of x × 1000 in double: 0.1235 lies
        // below 0.1235 but its product is 123.5.
        {0.0025, 0.003}, {-0.0025, -0.003}, {0.0005, 0.001}, {0.1235, 0.124},
    };
    for (const auto& c : cases) EXPECT_EQ(imp::round3(c.x), c.rounded) << c.x;
}

struct Face {
    std::uint64_t photo;
    std::optional<std::int64_t> capture;
    const char* name;
    std::vector<float> embedding;
};

std::vector<imp::evaluate::Named> named(const std::vector<Face>& faces) {
    std::vector<imp::evaluate::Named> out;
    for (const auto& f : faces) out.push_back({f.capture, f.name, shared(f.embedding), zm::PhotoId{f.photo}});
    return out;
}

TEST(FaceEvaluate, WhoIsComparedWithWhom) {
    const auto ANN = axis(0);
    const auto BO = axis(1);
    const struct {
        const char* case_name;
        std::vector<Face> faces;
        std::uint64_t burst;
        std::uint64_t queries;
        std::uint64_t hits;
        std::uint64_t unmatchable;
    } cases[] = {
        {"nobody", {}, 5, 0, 0, 0},
        {"a_person_named_once_is_unmatchable", {{1, {}, "Ann", ANN}, {2, {}, "Bo", BO}}, 5, 0, 0, 2},
        {"the_same_photo_is_left_out", {{1, {}, "Ann", ANN}, {1, {}, "Ann", ANN}}, 5, 0, 0, 2},
        {"five_seconds_apart_is_one_burst", {{1, 100, "Ann", ANN}, {2, 105, "Ann", ANN}, {3, 0, "Bo", BO}}, 5, 0, 0,
         3},
        {"a_shorter_burst_keeps_them", {{1, 100, "Ann", ANN}, {2, 105, "Ann", ANN}, {3, 0, "Bo", BO}}, 4, 2, 2, 1},
        {"burst_in_either_order", {{1, 105, "Ann", ANN}, {2, 100, "Ann", ANN}}, 4, 2, 2, 0},
        {"burst_0_leaves_only_the_photo_out", {{1, 100, "Ann", ANN}, {2, 100, "Ann", ANN}}, 0, 0, 0, 2},
        {"no_capture_time_is_never_a_burst", {{1, {}, "Ann", ANN}, {2, 100, "Ann", ANN}}, 604'800, 2, 2, 0},
        {"burst_across_the_whole_range", {{1, INT64_MIN, "Ann", ANN}, {2, INT64_MAX, "Ann", ANN}}, 604'800, 2, 2, 0},
        {"ascii_case_is_ignored",
         {{1, {}, "ann", ANN}, {2, {}, "ANN", ANN}, {3, {}, "Bo", BO}, {4, {}, "bo", BO}}, 5, 4, 4, 0},
        {"other_letters_keep_their_case", {{1, {}, "\u00c9va", ANN}, {2, {}, "\u00e9va", ANN}}, 5, 0, 0, 2},
        // Its best match is Ann's face on photo 2, so the query counts but misses.
        {"a_face_like_someone_else",
         {{1, {}, "Ann", ANN}, {2, {}, "Ann", ANN}, {3, {}, "Bo", ANN}, {4, {}, "Bo", BO}}, 5, 4, 2, 0},
    };
    const float thresholds[] = {0.5f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        const auto faces = named(c.faces);
        const auto got = imp::leave_one_out(faces, c.burst, 0.06f, thresholds);
        EXPECT_EQ(got.queries, c.queries);
        EXPECT_EQ(got.top1_hits, c.hits);
        EXPECT_EQ(got.unmatchable, c.unmatchable);
    }
}

// ---- the command ----

// A session whose chosen recogniser is loaded, so that the index is its own and can be given
// embeddings straight away.
struct Evaluating : Faces {
    Evaluating() { EXPECT_TRUE(imp::current_with(session, "faces.evaluate", true)); }

    // A photo with one face region per entry, a face with an embedding put into the index;
    // no capture time unless one is given.
    void add(std::uint64_t id, std::vector<std::pair<std::optional<std::string>, std::optional<std::vector<float>>>> faces,
             std::optional<std::string> captured = std::nullopt) {
        std::vector<zorva::meta::Region> regions;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const double x = static_cast<double>(i) / 4.0;
            regions.push_back(face(x, 0.1, x + 0.2, 0.4, faces[i].first));
            if (faces[i].second)
                session.library.face_files.index.insert_with_view(zm::PhotoId{id}, regions.back().rect,
                                                                  *faces[i].second, regions.back().rect);
        }
        auto p = photo_with(id, std::move(regions));
        p.captured = std::move(captured);
        samples::add(session, std::move(p));
    }

    json run(const json& params) {
        auto out = session.execute("faces.evaluate", params);
        EXPECT_TRUE(out) << out.error().message();
        return out ? *out : json();
    }
};

json entry(float threshold, int suggested, int correct, json precision, json recall) {
    return {{"threshold", threshold},
            {"suggested", suggested},
            {"correct", correct},
            {"precision", std::move(precision)},
            {"recall", std::move(recall)}};
}

TEST(FaceEvaluateCommand, SweepOverExactCosines) {
    Evaluating f;
    // Ann and Bo are recognised; Dee's first face looks like Ann, her second like Bo's second
    // (cosine sqrt(0.75)); Cy is named once. Faces of different axes have cosine 0.
    const float s = std::sqrt(0.75f);
    const auto BO_2 = along({{1, 0.5f}, {2, s}});
    f.add(1, {{"Ann", axis(0)}}, "2026-09-01T10:00:00");
    f.add(2, {{"Ann", axis(0)}}, "2026-09-02T10:00:00");
    f.add(3, {{"Bo", axis(1)}}, std::nullopt);
    f.add(4, {{"Bo", BO_2}, {"Cy", axis(3)}}, "not a date");
    f.add(5, {{"Dee", axis(0)}, {std::nullopt, axis(0)}}, "2026-09-05T10:00:00");
    f.add(6, {{"Dee", axis(2)}, {"Eve", std::nullopt}}, "2026-09-06T10:00:00");

    const json thresholds = {0.3, 0.45, 0.5, 0.6, 1.0, 1.1};
    // Queries: Ann ×2 (1.0 each, right), Bo's first (0.5, right), Bo's second (0.5 ahead of
    // Dee's 0.433 by more than the margin, right), Dee's first (Ann 1.0, wrong), Dee's second
    // (Bo 0.433, wrong).
    EXPECT_EQ(f.run({{"thresholds", thresholds}}),
              (json{{"model", "tiny@unknown"},
                    {"namedFaces", 7},
                    {"queries", 6},
                    {"unmatchable", 1},
                    {"pendingPhotos", 1},
                    {"top1", 0.667},
                    {"margin", 0.06f},
                    {"burstSecs", 5},
                    {"sweep",
                     {entry(0.3f, 6, 4, 0.667, 0.667), entry(0.45f, 5, 4, 0.8, 0.667), entry(0.5f, 5, 4, 0.8, 0.667),
                      entry(0.6f, 3, 2, 0.667, 0.333), entry(1.0f, 3, 2, 0.667, 0.333),
                      entry(1.1f, 0, 0, nullptr, 0.0)}}}));

    // A wider margin drops Bo's second face, whose lead is 0.067.
    const auto wide = f.run({{"thresholds", {0.3}}, {"margin", 0.1}});
    EXPECT_EQ(wide["margin"], 0.1f);
    EXPECT_EQ(wide["sweep"], (json{entry(0.3f, 5, 3, 0.6, 0.5)}));

    // A named face exactly at a default threshold: 0.45 is suggested at the sweep's sixth
    // threshold only when the threshold is the nearest float to 0.45, which it is not.
    Evaluating at;
    at.add(1, {{"Gil", axis(0)}});
    at.add(2, {{"Gil", along({{0, 0.45f}, {1, std::sqrt(1.0f - 0.45f * 0.45f)}})}});
    const auto sweep = at.run(json::object())["sweep"];
    ASSERT_EQ(sweep.size(), 13u);
    EXPECT_EQ(sweep[4]["suggested"], 2);  // 0.4
    EXPECT_EQ(sweep[5]["threshold"], std::nextafter(0.45f, 1.0f));
    EXPECT_EQ(sweep[5]["suggested"], 0);
}

TEST(FaceEvaluateCommand, BurstsFromTheCaptureTexts) {
    Evaluating f;
    // Two shots of Ann five seconds apart, the times written two ways; Bo a day apart.
    f.add(1, {{"Ann", axis(0)}}, "2026:09:28 09:30:00");
    f.add(2, {{"Ann", axis(0)}}, "2026-09-28T09:30:05");
    f.add(3, {{"Bo", axis(1)}}, "2026-09-27T09:30:00");
    f.add(4, {{"Bo", axis(1)}}, "2026-09-28T09:30:00");
    const struct {
        json params;
        int queries;
        int unmatchable;
        int burst;
    } cases[] = {
        {json::object(), 2, 2, 5},
        {{{"burstSecs", 4}}, 4, 0, 4},
        {{{"burstSecs", -1}}, 4, 0, 0},
        {{{"burstSecs", 10'000'000}}, 0, 4, 604'800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.dump());
        const auto out = f.run(c.params);
        EXPECT_EQ(out["queries"], c.queries);
        EXPECT_EQ(out["unmatchable"], c.unmatchable);
        EXPECT_EQ(out["burstSecs"], c.burst);
        EXPECT_EQ(out["top1"], c.queries == 0 ? json(nullptr) : json(1.0));
    }
}

TEST(FaceEvaluateCommand, NothingToMeasure) {
    Evaluating f;
    f.add(1, {{"Ann", axis(0)}});
    f.add(2, {{"Ann", axis(0)}});
    // An empty view.
    f.session.library.view.filter.only = {zm::PhotoId{99}};
    const auto empty = f.run({{"scope", "visible"}});
    EXPECT_EQ(empty["namedFaces"], 0);
    EXPECT_EQ(empty["queries"], 0);
    EXPECT_EQ(empty["top1"], nullptr);
    ASSERT_EQ(empty["sweep"].size(), DEFAULT_SWEEP.size());
    for (std::size_t i = 0; i < DEFAULT_SWEEP.size(); ++i)
        EXPECT_EQ(empty["sweep"][i], entry(DEFAULT_SWEEP[i], 0, 0, nullptr, nullptr)) << i;
    // The whole library; the view does not matter without the scope.
    EXPECT_EQ(f.run(json::object())["queries"], 2);
}

TEST(FaceEvaluateCommand, EmbedsNamedFacesWithinTheBudget) {
    Evaluating f;
    f.add(1, {{"Ann", std::nullopt}, {std::nullopt, std::nullopt}});
    f.add(2, {{"Ann", std::nullopt}});
    f.add(3, {{std::nullopt, axis(0)}});  // has all its embeddings
    f.add(4, {});                          // never searched: not work for this command

    const auto reported = f.run(json::object());
    EXPECT_EQ(reported["pendingPhotos"], 2);
    EXPECT_EQ(reported["namedFaces"], 0);
    EXPECT_EQ(f.session.library.face_files.index.size(), 1u);

    // Only the photos of the view, with the scope.
    f.session.library.view.filter.only = {zm::PhotoId{2}, zm::PhotoId{3}};
    EXPECT_EQ(f.run({{"scope", "visible"}})["pendingPhotos"], 1);

    const auto embedded = f.run({{"budgetMs", 3'600'000}, {"scope", "visible"}});
    EXPECT_EQ(embedded["pendingPhotos"], 0);
    EXPECT_EQ(embedded["namedFaces"], 1);
    EXPECT_EQ(f.run(json::object())["pendingPhotos"], 1);

    const auto all = f.run({{"budgetMs", 3'600'000}});
    EXPECT_EQ(all["pendingPhotos"], 0);
    EXPECT_EQ(all["namedFaces"], 2);
    EXPECT_EQ(all["queries"], 2);
    EXPECT_EQ(f.session.library.face_files.index.size(), 4u);

    // Any budget does the first photo, however long it takes.
    Evaluating g;
    g.add(1, {{"Ann", std::nullopt}});
    g.add(2, {{"Bo", std::nullopt}});
    EXPECT_LE(g.run({{"budgetMs", 1}})["pendingPhotos"], 1);
    EXPECT_TRUE(g.session.library.face_files.index.get(zm::PhotoId{1}, {0.0, 0.1, 0.2, 0.4}));
}

TEST(FaceEvaluateCommand, RefusedWithoutARecogniser) {
    Faces f;
    choose(f.models, std::nullopt);
    const auto refused = f.session.execute("faces.evaluate", json::object());
    ASSERT_FALSE(refused);
    const auto* bad = refused.error().get_if<zorva::engine::EngineError::BadParams>();
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->id, "faces.evaluate");
    EXPECT_EQ(bad->message, imp::NOT_CHOSEN);
}

}  // namespace
}  // namespace face_evaluate_tests
