// Suggestions and the unnamed faces from embeddings written straight into the face index: unit
// vectors whose cosine with the query is exactly the score wanted; the threshold and margin
// rules, people grouped without letter case, which faces are asked and compared, and the
// look-alike chain with its ties and its cap.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "zorva/engine/cmd/faces/face_recognize.h"
#include "zorva/engine/session.h"
#include "zorva/faces/matching/matching.h"
#include "zorva/meta/region.h"

namespace face_people_tests {
namespace {

namespace fr = zorva::engine::cmd::face_recognize;
namespace zm = zorva::catalog::model;
using nlohmann::json;
using zorva::engine::Session;
using zorva::meta::Region;
using zorva::meta::RegionKind;

// The query faces look along the first axis; a face at cosine c lies in the plane of the
// first two, so that its dot product with the query is c to the bit.
std::vector<float> at_cosine(float c) { return {c, std::sqrt(1.0f - c * c), 0.0f}; }
const std::vector<float> QUERY = {1.0f, 0.0f, 0.0f};

// One region to put on a photo. Its place in Shot::faces becomes its region index, which the tests
// expect back as "index".
struct Face {
    // None means a region without a name, the kind that gets suggestions and proposals.
    std::optional<std::string> name;
    std::optional<std::vector<float>> embedding;  // none: not embedded
    // A pet region keeps its place in the numbering, yet the tests expect it in no result, with or
    // without a name or embedding.
    RegionKind kind = RegionKind::face();
};

// One photo for session_with. The flags matter because the tests expect a deleted or local photo's
// faces to be neither compared, listed nor proposed.
struct Shot {
    std::uint64_t id;
    std::vector<Face> faces;
    bool deleted = false;
    bool local = false;
};

// The i-th box, so that faces on one photo don't share a place: i = 0 starts at 0.05 and i = 1 at
// 0.15. The region and its index entry both get their box from here, which is what ties an
// embedding to its region.
zorva::geom::Rect box_of(std::size_t i) {
    // Whole ten-thousandths, as the index keeps boxes.
    const double x = static_cast<double>(5 + 10 * i) / 100.0;
    return {x, 0.1, static_cast<double>(13 + 10 * i) / 100.0, 0.3};
}

// Builds the library and the face index side by side from the same shots. Photos are added in the
// order given, so a test can list them out of id order to check sorting. Each embedding should
// have dim values; only tests with longer vectors pass dim.
Session session_with(const std::vector<Shot>& shots, std::uint32_t dim = 3) {
    Session s;
    auto& index = s.library.face_files.index;
    // The reset comes before the first insert, as it sets up the index for vectors of this length.
    index.reset("test-embedder@unknown", dim, std::nullopt);
    for (const auto& shot : shots) {
        auto p = samples::photo(shot.id);
        p.deleted = shot.deleted;
        p.local = shot.local;
        for (std::size_t i = 0; i < shot.faces.size(); ++i) {
            const auto& f = shot.faces[i];
            // Every face gets a region, embedded or not, so region indexes equal positions in
            // shot.faces.
            p.meta.regions.push_back({box_of(i), f.kind, f.name, std::nullopt});
            // The face box is passed as the view box too, so the tests can expect "rect" and
            // "view" to be equal. A face without an embedding leaves no entry in the index.
            if (f.embedding) index.insert_with_view(zm::PhotoId{shot.id}, box_of(i), *f.embedding, box_of(i));
        }
        samples::add(s, std::move(p));
    }
    return s;
}

// The score stays a float until it enters the JSON. Expected and actual values are then widened
// the same way and can be compared exactly, whereas a double 0.45 would differ from 0.45f.
json candidate(const char* name, float score) { return {{"name", name}, {"score", score}}; }

// Asks about photo 1 alone and returns the answer for its first listed face. Photo 1 must
// therefore have an unnamed face, since indexing a const JSON value does not create what is
// absent.
json one_face(const Session& s, float threshold = fr::DEFAULT_THRESHOLD, float margin = fr::DEFAULT_MARGIN) {
    const zm::PhotoId asked[] = {zm::PhotoId{1}};
    const auto out = fr::suggestions(s, asked, threshold, margin);
    return out["photos"][0]["faces"][0];
}

TEST(FaceSuggest, ThresholdAndMargin) {
    // The nearest float under the threshold. Together with the case exactly at the threshold it
    // pins the comparison as "at least", not "more than".
    const float BELOW = std::nextafter(fr::DEFAULT_THRESHOLD, 0.0f);
    // A person's score is the mean of their two best faces, or the one score if there is a single
    // face: 0.9, 0.7 and 0.1 give 0.8. The best person must reach the threshold and lead the next
    // by the margin: 0.62 against 0.58 fails, 0.70 against 0.58 passes.
    const struct {
        const char* case_name;
        std::vector<Face> named;  // on photo 2
        float threshold;
        // Null when the best person misses the threshold or the margin; a null runnerUp inside it
        // means nobody else was there to compare with.
        json suggestion;
        // Filled even when there is no suggestion: the best three people, equal scores by name, so
        // Cy precedes Dee at 0.3 and Bo at 0.2 drops out.
        json candidates;
    } cases[] = {
        {"nobody_named", {}, fr::DEFAULT_THRESHOLD, nullptr, json::array()},
        {"one_person_at_the_threshold_has_no_runner_up",
         {{"Ann", at_cosine(0.45f)}},
         fr::DEFAULT_THRESHOLD,
         {{"name", "Ann"}, {"score", 0.45f}, {"runnerUp", nullptr}},
         {candidate("Ann", 0.45f)}},
        {"one_person_just_below", {{"Ann", at_cosine(BELOW)}}, fr::DEFAULT_THRESHOLD, nullptr,
         {candidate("Ann", BELOW)}},
        {"a_lead_of_0.04_is_too_little",
         {{"Ann", at_cosine(0.62f)}, {"Bo", at_cosine(0.58f)}},
         fr::DEFAULT_THRESHOLD,
         nullptr,
         {candidate("Ann", 0.62f), candidate("Bo", 0.58f)}},
        {"a_clear_lead",
         {{"Ann", at_cosine(0.70f)}, {"Bo", at_cosine(0.58f)}},
         fr::DEFAULT_THRESHOLD,
         {{"name", "Ann"}, {"score", 0.70f}, {"runnerUp", candidate("Bo", 0.58f)}},
         {candidate("Ann", 0.70f), candidate("Bo", 0.58f)}},
        {"a_clear_lead_below_a_raised_threshold",
         {{"Ann", at_cosine(0.70f)}, {"Bo", at_cosine(0.58f)}},
         0.75f,
         nullptr,
         {candidate("Ann", 0.70f), candidate("Bo", 0.58f)}},
        {"names_differing_in_case_are_one_person_spelt_as_first_seen",
         {{"ann", at_cosine(0.9f)}, {"Bo", at_cosine(0.5f)}, {"ANN", at_cosine(0.7f)}, {"Ann", at_cosine(0.1f)}},
         fr::DEFAULT_THRESHOLD,
         {{"name", "ann"}, {"score", (0.9f + 0.7f) / 2.0f}, {"runnerUp", candidate("Bo", 0.5f)}},
         {candidate("ann", (0.9f + 0.7f) / 2.0f), candidate("Bo", 0.5f)}},
        {"three_candidates_at_most_ties_by_name",
         {{"Dee", at_cosine(0.3f)}, {"Cy", at_cosine(0.3f)}, {"Bo", at_cosine(0.2f)}, {"Ann", at_cosine(0.8f)}},
         fr::DEFAULT_THRESHOLD,
         {{"name", "Ann"}, {"score", 0.8f}, {"runnerUp", candidate("Cy", 0.3f)}},
         {candidate("Ann", 0.8f), candidate("Cy", 0.3f), candidate("Dee", 0.3f)}},
        {"named_faces_without_an_embedding_are_left_out",
         {{"Ann", std::nullopt}, {"Bo", at_cosine(0.5f)}},
         fr::DEFAULT_THRESHOLD,
         {{"name", "Bo"}, {"score", 0.5f}, {"runnerUp", nullptr}},
         {candidate("Bo", 0.5f)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        // Photo 1 holds the one face asked about, and it equals QUERY, so the score of each named
        // face on photo 2 is the number given to at_cosine.
        const Session s = session_with({{1, {{std::nullopt, QUERY}}}, {2, c.named}});
        const auto face = one_face(s, c.threshold);
        // The whole object is compared, so an extra key such as "pending" would fail the case as
        // well.
        EXPECT_EQ(face, (json{{"index", 0}, {"suggestion", c.suggestion}, {"candidates", c.candidates}}));
    }
}

TEST(FaceSuggest, WhichFacesAreAskedAndCompared) {
    // Bo and Cy would win at 0.99 if the deleted photo 3 or the local photo 4 were compared. Photo
    // 1 holds one face of each sort: named, unnamed, not embedded and pet.
    const Session s = session_with({
        {1, {{"Ann", at_cosine(0.9f)}, {std::nullopt, QUERY}, {std::nullopt, std::nullopt}, {std::nullopt, QUERY, RegionKind::pet()}}},
        {2, {{"Ann", at_cosine(0.8f)}}},
        {3, {{"Bo", at_cosine(0.99f)}}, true},
        {4, {{"Cy", at_cosine(0.99f)}}, false, true},
        {5, {{"Ann", at_cosine(0.1f)}}},
    });
    // The order is deliberately not by id. The answer keeps it and drops 9, which is not in the
    // library.
    const zm::PhotoId asked[] = {zm::PhotoId{5}, zm::PhotoId{9}, zm::PhotoId{1}};
    const auto out = fr::suggestions(s, asked, fr::DEFAULT_THRESHOLD, fr::DEFAULT_MARGIN);
    // The three embedded faces of Ann on photos 1, 2 and 5; a face on the asked photo itself
    // counts too.
    EXPECT_EQ(out["galleryFaces"], 3);
    // Ann's two best, 0.85; her 0.1 on photo 5 does not pull the mean down.
    const float score = (0.9f + 0.8f) / 2.0f;
    // Photo 5 has no unnamed face but still appears, with an empty list. On photo 1 the unnamed
    // faces keep region indexes 1 and 2, and the one without an embedding is marked pending
    // instead of scored.
    const json expected = {
        {{"id", 5}, {"faces", json::array()}},
        {{"id", 1},
         {"faces",
          {{{"index", 1},
            {"suggestion", {{"name", "Ann"}, {"score", score}, {"runnerUp", nullptr}}},
            {"candidates", {candidate("Ann", score)}}},
           {{"index", 2}, {"pending", true}}}}},
    };
    EXPECT_EQ(out["photos"], expected);
}

TEST(FaceSuggest, NumbersGivenOrDefault) {
    const struct {
        const char* case_name;
        // The numbers used are exact in both double and float, so the conversion cannot blur the
        // comparison.
        json value;
        float read;
    } cases[] = {
        {"number", 0.5, 0.5f},
        {"whole_number", 1, 1.0f},
        {"negative", -0.25, -0.25f},
        {"text", "high", 0.45f},
        {"null", nullptr, 0.45f},
        {"list", json::array({0.5}), 0.45f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        // Any JSON number is taken as it is, negative ones included, with no clamping. Another
        // type gives the default.
        EXPECT_EQ(fr::finite_param({{"threshold", c.value}}, "threshold", 0.45f), c.read);
    }
    // An absent key gives the default as well.
    EXPECT_EQ(fr::finite_param(json::object(), "threshold", 0.45f), 0.45f);
}

TEST(FaceUnnamed, Limit) {
    // Whole numbers are clamped to 1 to 3000. Anything else, including a negative number, a
    // fraction or digits in a string, gives 600 instead of being rounded or clamped.
    const struct {
        json limit;
        std::size_t read;
    } cases[] = {{0, 1}, {7, 7}, {3000, 3000}, {10000, 3000}, {"5", 600}, {1.5, 600}, {-5, 600}, {nullptr, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit.dump());
        EXPECT_EQ(fr::unnamed_limit({{"limit", c.limit}}), c.read);
    }
    EXPECT_EQ(fr::unnamed_limit(json::object()), 600u);
}

TEST(FaceUnnamed, TheLibrarysFacesWithoutAName) {
    // Embeddings make no difference to this list. Photo 3 is added first, yet photo 1 is expected
    // first, and the faces of pets and of deleted or local photos are left out.
    const Session s = session_with({
        {3, {{std::nullopt, std::nullopt}, {"", std::nullopt}, {std::nullopt, std::nullopt, RegionKind::pet()}}},
        {1, {{"Ann", std::nullopt}, {std::nullopt, QUERY}}},
        {2, {{std::nullopt, std::nullopt}}, true},
        {4, {{std::nullopt, std::nullopt}}, false, true},
    });
    // Index 1 on photo 1 is the region's position; Ann holds index 0.
    EXPECT_EQ(fr::unnamed_faces(s), (std::vector<fr::UnnamedFace>{{zm::PhotoId{1}, 1, box_of(1)},
                                                                   {zm::PhotoId{3}, 0, box_of(0)}}));
}

// One unnamed face a photo, photos 1, 2, ... in the order given.
Session one_face_each(const std::vector<std::optional<std::vector<float>>>& embeddings, std::vector<Shot> more = {},
                      std::uint32_t dim = 3) {
    std::vector<Shot> shots;
    // Face i lands on photo i + 1, which lets the tests write expected orders as photo ids.
    for (std::size_t i = 0; i < embeddings.size(); ++i) shots.push_back({i + 1, {{std::nullopt, embeddings[i]}}});
    // Extra shots need ids beyond the number of embeddings, or they would clash with the photos
    // made above.
    for (auto& shot : more) shots.push_back(std::move(shot));
    return session_with(shots, dim);
}

// Photo ids are enough to tell the faces apart, because the tests that use this put one unnamed
// face on a photo.
std::vector<std::uint64_t> photos_of(const std::vector<fr::UnnamedFace>& faces) {
    std::vector<std::uint64_t> out;
    for (const auto& f : faces) out.push_back(f.photo.value);
    return out;
}

TEST(FaceUnnamed, LookAlikeChain) {
    // About 0.866, the third value that gives {0.5, 0, half} length 1.
    const float half = std::sqrt(0.75f);
    // At right angles to QUERY and to every at_cosine vector, so its cosine with them is 0.
    const std::vector<float> e3 = {0, 0, 1};
    // The chain starts at the first embedded face and moves each time to the closest one left. In
    // nearest_each_time, photo 3 is at 0.9 from 1, photo 4 is then at about 0.61 from 3, and photo
    // 2 is at 0 from both.
    const struct {
        const char* case_name;
        std::vector<std::optional<std::vector<float>>> embeddings;
        std::vector<std::uint64_t> order;
        // True as soon as one face is embedded, even if there is nothing to chain it to; false
        // when the list stays as it was.
        bool ordered;
    } cases[] = {
        // From 1, photos 3 and 4 are both at 0.5: 3 comes first, then 4 (0.25 from 3), then 2.
        {"ties_go_to_the_earlier", {QUERY, e3, at_cosine(0.5f), std::vector<float>{0.5f, 0, half}}, {1, 3, 4, 2}, true},
        {"nearest_each_time", {QUERY, e3, at_cosine(0.9f), at_cosine(0.2f)}, {1, 3, 4, 2}, true},
        {"the_unembedded_go_last_in_order", {std::nullopt, e3, std::nullopt, QUERY, at_cosine(0.1f)}, {2, 4, 5, 1, 3},
         true},
        {"one_embedded_face_comes_first", {std::nullopt, std::nullopt, QUERY}, {3, 1, 2}, true},
        {"none_embedded", {std::nullopt, std::nullopt}, {1, 2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        const Session s = one_face_each(c.embeddings);
        auto faces = fr::unnamed_faces(s);
        // Rearranges faces in place, so the order is read from the same vector afterwards.
        const auto arranged = fr::arrange_unnamed(s, faces, 600, fr::DEFAULT_THRESHOLD);
        EXPECT_EQ(photos_of(faces), c.order);
        EXPECT_EQ(arranged.ordered, c.ordered);
        // No one is named in these sessions, so there is nobody to suggest.
        EXPECT_TRUE(arranged.suggestions.empty());
    }
}

// The chain as its rule reads, with the matcher's own cosine for every pair: photo ids.
std::vector<std::uint64_t> chain_pair_by_pair(const std::vector<std::vector<float>>& faces) {
    // Photo 1 starts the chain, so the list must not be empty and its first face must be embedded.
    std::vector<std::uint64_t> chain{1};
    std::vector<bool> chained(faces.size(), false);
    chained[0] = true;
    std::size_t current = 0;
    while (chain.size() < faces.size()) {
        std::optional<std::size_t> best;
        float best_score = 0;
        for (std::size_t k = 0; k < faces.size(); ++k) {
            if (chained[k]) continue;
            // A pair without a cosine counts as -1, so any better score is preferred but the face
            // can still be chained.
            const float score = zorva::faces::matching::cosine(faces[current], faces[k]).value_or(-1.0f);
            // The first open face is taken whatever its score, so the starting 0 never shuts out
            // negative cosines. The strict comparison leaves a tie with the lower index.
            if (!best || score > best_score) best = k, best_score = score;
        }
        // Always set here: the loop runs only while some face is still unchained.
        current = *best;
        chained[current] = true;
        // Index to photo id, matching the numbering in one_face_each.
        chain.push_back(current + 1);
    }
    return chain;
}

TEST(FaceUnnamed, ChainAsComparedPairByPair) {
    // A fixed seed gives the same faces on each run. It must not be zero, because the shifts and
    // xors below would then yield zero for ever.
    std::uint32_t x = 12345;
    // All generated cases draw from this one sequence, overflowing first, then ties_everywhere,
    // then random. An added or removed draw changes the data of the cases after it.
    const auto next = [&] {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        return x;
    };
    const auto faces = [&](std::size_t n, std::size_t dim, auto value) {
        std::vector<std::vector<float>> out(n, std::vector<float>(dim));
        for (auto& face : out)
            for (auto& v : face) v = value();
        return out;
    };
    // Values from 0.5 to 1.5, all positive, so products with the huge face below add up instead of
    // cancelling.
    auto overflowing = faces(40, 19, [&] { return static_cast<float>(next() % 1001) / 1000.0f + 0.5f; });
    overflowing[7].assign(19, 3e38f);  // every sum with it overflows
    // One NaN makes every sum with photo 10 NaN, so the chain must also place a face that has no
    // usable score.
    overflowing[9][3] = std::nanf("");
    const struct {
        const char* case_name;
        std::vector<std::vector<float>> faces;
    } cases[] = {
        // Summed in index order (1 + 1e8) - 1e8 is 0 (from the other end it is 1), so photo 3
        // (0.5) follows photo 1, not photo 2.
        {"the_sum_runs_in_index_order", {{1.0f, 1e8f, -1e8f}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.0f}}},
        // Values of 0, 0.5 and 1: many pairs alike to the bit, so ties decide the order.
        {"ties_everywhere", faces(45, 19, [&] { return static_cast<float>(next() % 3) / 2.0f; })},
        {"random", faces(70, 19, [&] { return static_cast<float>(next() % 20001) / 10000.0f - 1.0f; })},
        {"not_finite", overflowing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        std::vector<std::optional<std::vector<float>>> embeddings(c.faces.begin(), c.faces.end());
        // The index takes its dimension from the case: 3 for the handwritten one, 19 for the
        // generated ones.
        const Session s = one_face_each(embeddings, {}, static_cast<std::uint32_t>(c.faces[0].size()));
        auto listed = fr::unnamed_faces(s);
        // A limit of 0 asks for no suggestions, as only the resulting order is of interest.
        fr::arrange_unnamed(s, listed, 0, fr::DEFAULT_THRESHOLD);
        EXPECT_EQ(photos_of(listed), chain_pair_by_pair(c.faces));
    }
}

TEST(FaceUnnamed, SuggestionsForTheFirstOfTheChainOnly) {
    // Photo 9 names Ann; the chain runs 1, 3, 2.
    const Session s =
        one_face_each({QUERY, at_cosine(0.5f), at_cosine(0.9f)}, {{9, {{"Ann", at_cosine(0.95f)}, {"Bo", std::nullopt}}}});
    // The dot product of at_cosine(c) with Ann's at_cosine(0.95): c = 0.9 gives about 0.991 and c
    // = 0.5 about 0.745, both over the threshold.
    const auto cosine_to_ann = [](float c) {
        return c * 0.95f + std::sqrt(1 - c * c) * std::sqrt(1 - 0.95f * 0.95f);
    };
    const std::pair<std::uint64_t, float> chain[] = {{1, 0.95f}, {3, cosine_to_ann(0.9f)}, {2, cosine_to_ann(0.5f)}};
    // Below, between and above the chain's length of 3. The limit cuts the suggestions, not the
    // chain, so the order must be the same for each.
    for (const std::size_t limit : {1u, 2u, 600u}) {
        SCOPED_TRACE(limit);
        auto faces = fr::unnamed_faces(s);
        const auto arranged = fr::arrange_unnamed(s, faces, limit, fr::DEFAULT_THRESHOLD);
        EXPECT_EQ(photos_of(faces), (std::vector<std::uint64_t>{1, 3, 2}));
        ASSERT_EQ(arranged.suggestions.size(), std::min<std::size_t>(limit, 3));
        for (std::size_t k = 0; k < arranged.suggestions.size(); ++k) {
            // The key is photo id and region index. at() throws for an absent key, so suggestions
            // for the wrong faces fail the test.
            const auto& got = arranged.suggestions.at({chain[k].first, 0});
            EXPECT_EQ(got.name, "Ann");
            // The expected score is worked out by a different formula, so the last bits may
            // differ.
            EXPECT_NEAR(got.score, chain[k].second, 1e-6);
        }
    }
}

TEST(FaceUnnamed, AtMost1500AreChained) {
    // Every face lies at the same cosine from every other, so that the chain keeps list order;
    // the last embedded ones follow the chain and the unembedded one comes last.
    std::vector<std::optional<std::vector<float>>> embeddings(fr::MOST_ARRANGED + 2, QUERY);
    // Position 5 becomes photo 6 and moves the later faces up by one photo id.
    embeddings.insert(embeddings.begin() + 5, std::nullopt);
    // Ann equals every embedded face, so a suggestion is absent only where none was sought. Her id
    // is far above those of the unnamed photos.
    const Session s = one_face_each(embeddings, {{99999, {{"Ann", QUERY}}}});
    auto faces = fr::unnamed_faces(s);
    // The limit exceeds the number of faces, so the cap on the chain is what bounds the
    // suggestions.
    const auto arranged = fr::arrange_unnamed(s, faces, 3000, fr::DEFAULT_THRESHOLD);
    ASSERT_EQ(faces.size(), fr::MOST_ARRANGED + 3);
    std::vector<std::uint64_t> order;
    for (std::uint64_t p = 1; p <= fr::MOST_ARRANGED + 3; ++p)
        if (p != 6) order.push_back(p);
    order.push_back(6);
    EXPECT_EQ(photos_of(faces), order);
    // Two embedded faces lie beyond the cap and get no suggestion, although the limit would allow
    // it.
    EXPECT_EQ(arranged.suggestions.size(), fr::MOST_ARRANGED);
    // With a cap of 1500 this is photo 1502, the first face past the chain; the next check takes
    // photo 1501, the last one in it.
    EXPECT_FALSE(arranged.suggestions.contains({order[fr::MOST_ARRANGED], 0}));
    EXPECT_TRUE(arranged.suggestions.contains({order[fr::MOST_ARRANGED - 1], 0}));
}

TEST(FacePerson, NumbersRead) {
    // The threshold for a person's faces is four fifths of the one given: 0.5 becomes 0.4, and the
    // default 0.45 becomes the float just under 0.36.
    EXPECT_EQ(fr::person_threshold(std::nullopt), 0.35999998f);
    EXPECT_EQ(fr::person_threshold(0.5f), 0.4f);
    // Zero is accepted here, unlike for the unnamed limit, and means no proposals. Larger numbers
    // stop at 1000, and what is not a whole number from 0 up gives 120.
    const struct {
        json more;
        std::size_t read;
    } cases[] = {{0, 0}, {5, 5}, {1000, 1000}, {5000, 1000}, {"5", 120}, {2.5, 120}, {-5, 120}, {nullptr, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.more.dump());
        EXPECT_EQ(fr::person_more({{"more", c.more}}), c.read);
    }
    EXPECT_EQ(fr::person_more(json::object()), 120u);
}

// Built with the engine's own rect_json, so the expected boxes have the same form and rounding as
// the results.
json rect_at(std::size_t i) { return fr::rect_json(box_of(i)); }

TEST(FacePerson, Confirmed) {
    const Session s = session_with({
        {2, {{" ann ", std::nullopt}, {"Bo", std::nullopt}, {"ANN", std::nullopt}}},
        {1, {{std::nullopt, std::nullopt}, {"Ann", std::nullopt}, {"Ann", std::nullopt, RegionKind::pet()}}},
        {3, {{"ann", std::nullopt}}, true},
        {4, {{"ann", std::nullopt}}, false, true},
    });
    // None of these faces is embedded, so the index has no view box for them and the face's own
    // box is expected as the view.
    const auto face = [](std::uint64_t photo, std::size_t index) {
        return json{{"photo", photo}, {"index", index}, {"rect", rect_at(index)}, {"view", rect_at(index)}};
    };
    // Names match without regard to case or outer spaces. The spelling returned is that of the
    // first match by photo id, "Ann" on photo 1, though photo 2 was added earlier.
    EXPECT_EQ(fr::confirmed_faces(s, "  aNN "),
              (json{{"name", "Ann"}, {"total", 3}, {"confirmed", {face(1, 1), face(2, 0), face(2, 2)}}}));
    // With no match, the name asked for comes back trimmed and in its own case.
    EXPECT_EQ(fr::confirmed_faces(s, " Nobody  "), (json{{"name", "Nobody"}, {"total", 0}, {"confirmed", json::array()}}));
}

TEST(FacePerson, At5000ConfirmedListed) {
    Session s;
    auto p = samples::photo(1);
    // All regions share one box and one name, so only the index tells them apart.
    p.meta.regions.assign(6000, Region{box_of(0), RegionKind::face(), "Ann", std::nullopt});
    samples::add(s, std::move(p));
    const auto out = fr::confirmed_faces(s, "ann");
    // The total counts every match, not only the listed ones.
    EXPECT_EQ(out["total"], 6000);
    ASSERT_EQ(out["confirmed"].size(), 5000u);
    // The list keeps the first 5000 in order, so it ends at index 4999.
    EXPECT_EQ(out["confirmed"].back()["index"], 4999);
}

json proposal(std::uint64_t photo, std::size_t index, float score) {
    return {{"photo", photo}, {"index", index}, {"rect", rect_at(index)}, {"view", rect_at(index)}, {"score", score}};
}

TEST(FacePerson, SimilarFaces) {
    const float at = fr::person_threshold(std::nullopt);
    // One float lower, to show that a face exactly at the threshold is proposed and the next value
    // down is not.
    const float below = std::nextafter(at, 0.0f);
    // An unnamed face scores the mean of its two best cosines with the person's embedded faces.
    // Against {1,0,0} and {0,1,0}, QUERY gets (1 + 0) / 2 = 0.5; with a second {1,0,0} it gets (1
    // + 1) / 2 = 1.
    const struct {
        const char* case_name;
        std::vector<Shot> shots;
        // The cut comes after sorting, so a limit of 1 keeps the 0.9 face although the 0.5 one has
        // the lower index.
        std::size_t more;
        json proposals;
    } cases[] = {
        {"one_embedded_face_the_threshold_on_both_sides",
         {{1, {{"Ann", QUERY}, {std::nullopt, at_cosine(at)}, {std::nullopt, at_cosine(below)}}}},
         120,
         {proposal(1, 1, at)}},
        {"best_first_then_photo_then_index",
         {{2, {{std::nullopt, at_cosine(0.5f)}, {std::nullopt, at_cosine(0.9f)}}},
          {1, {{std::nullopt, at_cosine(0.5f)}, {"ann", QUERY}, {std::nullopt, at_cosine(0.5f)}}}},
         120,
         {proposal(2, 1, 0.9f), proposal(1, 0, 0.5f), proposal(1, 2, 0.5f), proposal(2, 0, 0.5f)}},
        {"cut_to_more",
         {{1, {{"Ann", QUERY}, {std::nullopt, at_cosine(0.5f)}, {std::nullopt, at_cosine(0.9f)}}}},
         1,
         {proposal(1, 2, 0.9f)}},
        {"none_asked", {{1, {{"Ann", QUERY}, {std::nullopt, QUERY}}}}, 0, json::array()},
        // Close to one of her faces but far from the other: the mean of the two decides.
        {"two_embedded_faces_take_the_mean",
         {{1, {{"Ann", QUERY}, {"ANN", std::vector<float>{0, 1, 0}}, {std::nullopt, QUERY}}}},
         120,
         {proposal(1, 2, 0.5f)}},
        {"three_take_the_two_best",
         {{1, {{"Ann", QUERY}, {"Ann", std::vector<float>{0, 1, 0}}, {"Ann", QUERY}, {std::nullopt, QUERY}}}},
         120,
         {proposal(1, 3, 1.0f)}},
        {"no_embedded_face_of_hers",
         {{1, {{"Ann", std::nullopt}, {std::nullopt, QUERY}}}}, 120, json::array()},
        {"other_people_and_other_libraries_faces_count_for_nothing",
         {{1, {{"Ann", QUERY}, {"Bo", QUERY}}}, {2, {{std::nullopt, QUERY}}, true}, {3, {{std::nullopt, QUERY}}, false, true},
          {4, {{"Ann", std::vector<float>{0, 1, 0}}}, true}},
         120,
         json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        const Session s = session_with(c.shots);
        // The lower-case name also checks that "Ann" and "ANN" are gathered as one person.
        EXPECT_EQ(fr::similar_faces(s, "ann", c.more, at), c.proposals);
    }
}

}  // namespace
}  // namespace face_people_tests
