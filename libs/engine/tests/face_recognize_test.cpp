// The recogniser in the session and one photo's face work: loading the chosen model and when
// it is compared again, the order photos are worked in, what a job carries, and which results
// reach the index, the searched photos and the photos' face regions.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "face_recognize_fixture.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"
#include "zorva/engine/render/keys.h"
#include "zorva/faces/runtime/runtime.h"

namespace face_recognize_tests {
namespace {

using namespace face_recognize_fixture;
namespace imp = zorva::engine::cmd::face_recognize::imp;
namespace fw = zorva::engine::faces_worker;
namespace fd = zorva::engine::cmd::face_detect;
using zorva::geom::Rect;
using namespace std::chrono_literals;

// The command name handed to current_with, which comes back as the id of a BadParams refusal.
constexpr std::string_view INDEX = "faces.index";

std::vector<zm::PhotoId> ids(std::initializer_list<std::uint64_t> values) {
    std::vector<zm::PhotoId> out;
    for (auto v : values) out.push_back(zm::PhotoId{v});
    return out;
}

// Finds nothing; there only so that photos may be searched.
class NoFaces final : public fd::Detector {
public:
    // An empty list is a search that ran and found nothing, which is not the same as an error. The
    // jobs in these tests are only prepared, so it matters that a detector is set, not what it
    // answers.
    std::expected<std::vector<fd::Face>, zorva::base::ErrorCause> detect(std::span<const std::uint8_t>, std::uint32_t,
                                                                          std::uint32_t,
                                                                          const fd::DetectOptions&) const override {
        return std::vector<fd::Face>{};
    }
};

// Each row breaks one thing in a fresh session and asks for the recogniser. The refusal must be
// BadParams carrying the caller's command name, so that the user sees which command was turned
// down.
TEST(FaceRecogniser, RefusalsInTheCommandsName) {
    struct Row {
        const char* why;
        std::function<void(Faces&)> setup;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"no folder", [](Faces& f) { f.session.face_models_dir.reset(); }, std::string(imp::NO_FOLDER)},
        {"none chosen", [](Faces& f) { choose(f.models, std::nullopt); }, std::string(imp::NOT_CHOSEN)},
        {"not installed", [](Faces& f) { choose(f.models, "other"); }, std::string(imp::NOT_INSTALLED)},
        {"not a network",
         [](Faces& f) {
             install(f.models, tiny_manifest("broken", std::nullopt), "not a network");
             choose(f.models, "broken");
         },
         "the model could not be loaded"},
    };
    for (const auto& row : rows) {
        Faces f;
        row.setup(f);
        const auto got = imp::current_with(f.session, INDEX, true);
        ASSERT_FALSE(got) << row.why;
        const auto* bad = got.error().get_if<zorva::engine::EngineError::BadParams>();
        ASSERT_TRUE(bad) << row.why;
        EXPECT_EQ(bad->id, INDEX) << row.why;
        // Compared by its beginning only, so a message may go on with details after the fixed
        // text.
        EXPECT_TRUE(bad->message.starts_with(row.message)) << row.why << ": " << bad->message;
        // A first load that fails must leave no half-made recogniser behind in the session.
        EXPECT_FALSE(f.session.faces.recogniser) << row.why;
    }
}

// The last argument of current_with decides when the choice on disk is compared. With true it
// happens on the call itself; with false a loaded recogniser is returned unexamined until a full
// second has passed since the last comparison. Time moves only through advance, so 999 ms and 1000
// ms can be told apart exactly.
TEST(FaceRecogniser, KeyedByTheFileAndComparedOnceASecond) {
    Faces f;
    const auto first = imp::current_with(f.session, INDEX, false);
    ASSERT_TRUE(first) << first.error().message();
    // The key is the model's id, an @ and the file's hash from the manifest, or "unknown" without
    // one. The index carries the same key, which ties its embeddings to the model that made them.
    EXPECT_EQ(f.session.faces.recogniser->first, "tiny@unknown");
    EXPECT_EQ(f.session.library.face_files.index.model(), "tiny@unknown");
    EXPECT_EQ(f.session.library.face_files.index.dim(), DIM);

    // Switched off: the foreground still has its recogniser.
    choose(f.models, "tiny", false);
    EXPECT_EQ(*imp::current_with(f.session, INDEX, true), *first);

    // The same id with another file: unnoticed within the second, a new key after it.
    install(f.models, tiny_manifest("tiny", std::string(64, 'a')), Faces::network(2));
    // Photo 4 is not in the library. It is planted in the queue and among the photos in flight
    // only to show that a change of key empties both, since work lined up for the old model no
    // longer counts.
    f.session.library.face_files.pending = ids({4});
    f.session.library.face_files.in_flight = {4};
    f.advance(999ms);
    EXPECT_EQ(*imp::current_with(f.session, INDEX, false), *first);
    f.advance(1ms);
    // Now 1000 ms after the last comparison, so even a call with false sees the new file. The
    // model is still switched off here, and current_with loads it all the same.
    const auto second = imp::current_with(f.session, INDEX, false);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_EQ(f.session.faces.recogniser->first, "tiny@" + std::string(64, 'a'));
    EXPECT_EQ(f.session.library.face_files.index.model(), f.session.faces.recogniser->first);
    EXPECT_TRUE(f.session.library.face_files.pending.empty());
    EXPECT_TRUE(f.session.library.face_files.in_flight.empty());

    // A failed load leaves the loaded one in place.
    choose(f.models, "gone");
    // No time has passed since the last comparison, yet the call fails, because true compares at
    // once and "gone" is not installed.
    EXPECT_FALSE(imp::current_with(f.session, INDEX, true));
    EXPECT_EQ(f.session.faces.recogniser->second, *second);

    // Another library forgets it.
    f.session.faces.library_changed();
    EXPECT_FALSE(f.session.faces.recogniser);
}

// The order is the asked photos, then those with a named face, then those with other faces, and
// last, if wanted, the photos never searched. A photo needing nothing is left out even when it was
// asked for.
TEST(FacePending, PrioritiesAndWhatIsLeftOut) {
    Faces f;
    auto& s = f.session;
    samples::add(s, photo_with(3, {face(0.1, 0.1, 0.3, 0.3, "Ann")}));
    samples::add(s, photo_with(5, {}));  // never searched
    samples::add(s, photo_with(7, {face(0.5, 0.5, 0.7, 0.7)}));
    samples::add(s, photo_with(8, {face(0.2, 0.2, 0.4, 0.4)}));  // embedded already
    samples::add(s, photo_with(9, {face(0.2, 0.2, 0.4, 0.4)}));  // marked as having none
    samples::add(s, photo_with(10, {}));  // searched
    samples::add(s, photo_with(11, {}));  // unreadable
    auto deleted = photo_with(12, {face(0.1, 0.1, 0.2, 0.2)});
    deleted.deleted = true;
    samples::add(s, deleted);
    // Run before the index is filled, because it gives the index its model and dimension.
    ASSERT_TRUE(imp::current_with(s, INDEX, true));
    auto& files = s.library.face_files;
    // Entries are found by photo and box, so this box repeats the numbers of photo 8's face. With
    // another box the face would still count as waiting.
    files.index.insert_with_view(zm::PhotoId{8}, {0.2, 0.2, 0.4, 0.4}, std::vector<float>(DIM, 0.1f), {0, 0, 1, 1});
    files.index.mark_no_embedding(zm::PhotoId{9}, {0.2, 0.2, 0.4, 0.4});
    files.searched.insert(zm::PhotoId{10});
    files.unreadable.insert(11);

    struct Row {
        std::vector<zm::PhotoId> first;
        bool unsearched;
        std::vector<zm::PhotoId> want;
    };
    // Photos 3 and 7 have faces to embed, and 3 goes first because its face is named. Asking for 7
    // turns 3, 7 into 7, 3. Asking for 5 in the last row moves it to the front and does not list
    // it again at the end. Photos 10, 11 and 12 appear in no row: searched, unreadable and
    // deleted.
    const std::vector<Row> rows = {
        {ids({7}), false, ids({7, 3})},
        {{}, false, ids({3, 7})},
        {ids({8, 9}), false, ids({3, 7})},  // asked first but needing nothing
        {{}, true, ids({3, 7, 5})},
        {ids({5}), true, ids({5, 3, 7})},
    };
    for (const auto& row : rows) EXPECT_EQ(imp::pending(s, row.first, row.unsearched), row.want);
}

// A job carries only the faces that still need work, together with the model, photo key and
// generation that ingest later compares with the session. When there is neither a face to embed
// nor a search to run, prepare gives no job.
TEST(FacePrepare, WhatAJobCarries) {
    Faces f;
    auto& s = f.session;
    samples::add(s, photo_with(1, {face(0.1, 0.1, 0.3, 0.3), face(0.5, 0.5, 0.7, 0.7)}));
    samples::add(s, photo_with(2, {}));
    samples::add(s, photo_with(3, {face(0.1, 0.1, 0.3, 0.3)}));
    ASSERT_TRUE(imp::current_with(s, INDEX, true));
    auto& files = s.library.face_files;
    files.index.mark_no_embedding(zm::PhotoId{1}, {0.1, 0.1, 0.3, 0.3});
    files.index.mark_no_embedding(zm::PhotoId{3}, {0.1, 0.1, 0.3, 0.3});

    auto job = imp::prepare(s, zm::PhotoId{1}, true);
    ASSERT_TRUE(job);
    // The first of the two faces was marked as having no embedding, so only the second is left to
    // do.
    EXPECT_EQ(job->known, std::vector<Rect>({{0.5, 0.5, 0.7, 0.7}}));
    EXPECT_EQ(job->model, "tiny@unknown");
    // The number is not the photo's id, which is 1 here; the key describes where the picture comes
    // from.
    EXPECT_EQ(job->photo_key, "demo:3");
    EXPECT_EQ(job->generation, s.faces.generation);
    EXPECT_FALSE(job->search);  // it has face regions
    EXPECT_FALSE(job->preview);  // a demo photo

    // Nothing to embed: a search only with a detector.
    EXPECT_FALSE(imp::prepare(s, zm::PhotoId{2}, false));
    // Its only face is marked as having no embedding, and having a face region also rules out a
    // search. The next line asks for an id that is not in the library, which gives no job either.
    EXPECT_FALSE(imp::prepare(s, zm::PhotoId{3}, true));
    EXPECT_FALSE(imp::prepare(s, zm::PhotoId{99}, true));
    s.faces.detector = std::make_shared<NoFaces>();
    job = imp::prepare(s, zm::PhotoId{2}, true);
    // The same photo that gave no job above gives one now that searching is allowed and a detector
    // is set, with no known faces in it.
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->search);
    EXPECT_TRUE(job->known.empty());
    EXPECT_TRUE(job->detector);
    files.searched.insert(zm::PhotoId{2});
    EXPECT_FALSE(imp::prepare(s, zm::PhotoId{2}, true));
}

// The content hash wins when there is one; otherwise a file is known by its path and size. A file
// replaced by one of another size therefore gets a new key even without a hash, and results made
// from the old file can be told apart.
TEST(FacePrepare, PhotoKeys) {
    auto p = photo_with(1, {});
    EXPECT_EQ(zorva::engine::render_keys::source_text(p), "demo:3");
    p.source = zm::Source::file("/photos/a.cr3");
    p.file_size = 1234;
    EXPECT_EQ(zorva::engine::render_keys::source_text(p), "file:/photos/a.cr3:1234");
    p.content_hash = std::string(32, 'f');
    EXPECT_EQ(zorva::engine::render_keys::source_text(p), std::string(32, 'f'));
}

// Builds a result that ingest accepts, by copying the model, generation and photo key the session
// has now. Call it after current_with, which sets the index's model, and only for a photo in the
// library, since the lookup is dereferenced. For a search, an empty found means that no face was
// there, while nullopt means that the search could not run.
fw::Done result_for(const zorva::engine::Session& s, std::uint64_t photo, std::vector<fw::FaceResult> faces,
                    bool search = false, std::optional<std::vector<Rect>> found = std::nullopt) {
    fw::Done done;
    done.model = s.library.face_files.index.model();
    done.photo_key = zorva::engine::render_keys::source_text(*s.library.catalog.find_photo(zm::PhotoId{photo}));
    done.generation = s.faces.generation;
    done.photo = zm::PhotoId{photo};
    done.search = search;
    done.faces = std::move(faces);
    done.found = std::move(found);
    return done;
}

// BOX matches the face given to photo 1 in the ingest tests. VIEW is a wider area around it that
// the index keeps beside the embedding, and it differs from BOX so that a mix-up would show.
const Rect BOX{0.1, 0.1, 0.3, 0.3};
const Rect VIEW{0.0, 0.0, 0.4, 0.4};

TEST(FaceIngest, StaleResultsAreDropped) {
    struct Row {
        const char* why;
        std::function<void(fw::Done&, zorva::engine::Session&)> change;
    };
    // Each row spoils one of the things ingest compares. The first changes the session rather than
    // the result, as happens when another library is opened while a job is out.
    const std::vector<Row> rows = {
        {"another library", [](fw::Done&, zorva::engine::Session& s) { ++s.faces.generation; }},
        {"another recogniser", [](fw::Done& d, zorva::engine::Session&) { d.model = "tiny@" + std::string(64, 'b'); }},
        {"a replaced file", [](fw::Done& d, zorva::engine::Session&) { d.photo_key = std::string(32, 'e'); }},
        {"a photo gone", [](fw::Done& d, zorva::engine::Session&) { d.photo = zm::PhotoId{77}; }},
    };
    for (const auto& row : rows) {
        Faces f;
        auto& s = f.session;
        samples::add(s, photo_with(1, {face(0.1, 0.1, 0.3, 0.3)}));
        ASSERT_TRUE(imp::current_with(s, INDEX, true));
        // Carries both a usable embedding and a completed search, so accepting it by mistake would
        // show in the index and in the searched photos.
        auto done = result_for(s, 1, {{BOX, std::vector<float>(DIM, 0.5f), VIEW}}, true, std::vector<Rect>{});
        row.change(done, s);
        // Set after the change, so that it holds the id the result now names, 77 in the last row.
        // A dropped result must still take its photo out of flight, or that photo would go on
        // counting as being worked on.
        s.library.face_files.in_flight = {done.photo.value};
        EXPECT_EQ(imp::ingest(s, done), imp::Ingested{}) << row.why;
        EXPECT_TRUE(s.library.face_files.in_flight.empty()) << row.why;
        EXPECT_EQ(s.library.face_files.index.size(), 0u) << row.why;
        EXPECT_EQ(s.library.face_files.searched.size(), 0u) << row.why;
    }
}

TEST(FaceIngest, EmbeddingsSearchesAndFoundFaces) {
    Faces f;
    auto& s = f.session;
    samples::add(s, photo_with(1, {face(0.1, 0.1, 0.3, 0.3)}));
    samples::add(s, photo_with(2, {}));
    samples::add(s, photo_with(3, {}));
    samples::add(s, photo_with(4, {}));
    ASSERT_TRUE(imp::current_with(s, INDEX, true));
    auto& files = s.library.face_files;
    const auto steps = s.library.stacks.undo.size();

    // A usable embedding and two unusable ones.
    const Rect other{0.5, 0.5, 0.7, 0.7};
    const Rect third{0.7, 0.1, 0.9, 0.3};
    // Of three faces one is kept: the second embedding is one value short of DIM and the third is
    // missing. That gives one embedded and two failed.
    EXPECT_EQ(imp::ingest(s, result_for(s, 1,
                                        {{BOX, std::vector<float>(DIM, 0.5f), VIEW},
                                         {other, std::vector<float>(DIM - 1, 0.5f), VIEW},
                                         {third, std::nullopt, VIEW}})),
              (imp::Ingested{1, 2}));
    EXPECT_TRUE(files.index.get(zm::PhotoId{1}, BOX));
    EXPECT_EQ(files.index.view(zm::PhotoId{1}, BOX), VIEW);
    // A failed face is settled too. If needs stayed true, the photo would be queued again on each
    // pass and fail again.
    EXPECT_FALSE(files.index.needs(zm::PhotoId{1}, other));
    EXPECT_FALSE(files.index.needs(zm::PhotoId{1}, third));

    // A search that could not run, one that found nothing, one that found a face.
    EXPECT_EQ(imp::ingest(s, result_for(s, 2, {}, true, std::nullopt)), imp::Ingested{});
    // Photo 2 is kept apart from the searched ones, because nothing is known about its faces. The
    // pending list leaves out both kinds.
    EXPECT_TRUE(files.unreadable.contains(2));
    EXPECT_FALSE(files.searched.contains(zm::PhotoId{2}));
    EXPECT_EQ(imp::ingest(s, result_for(s, 3, {}, true, std::vector<Rect>{})), imp::Ingested{});
    EXPECT_TRUE(files.searched.contains(zm::PhotoId{3}));
    EXPECT_TRUE(s.library.catalog.find_photo(zm::PhotoId{3})->meta.regions.empty());
    // Cleared first, so that finding it set again below can only come from taking in the found
    // face.
    s.skip_sidecar = false;
    // The found box comes twice, once in faces with its embedding for the index and once in found,
    // which becomes a region on the photo.
    EXPECT_EQ(imp::ingest(s, result_for(s, 4, {{other, std::vector<float>(DIM, 0.25f), VIEW}}, true,
                                        std::vector<Rect>{other})),
              (imp::Ingested{1, 0}));
    const auto& regions = s.library.catalog.find_photo(zm::PhotoId{4})->meta.regions;
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].rect, other);
    EXPECT_EQ(regions[0].description, "Detected by YuNet 2023mar");
    EXPECT_FALSE(regions[0].name);
    EXPECT_TRUE(s.skip_sidecar);
    EXPECT_EQ(s.library.stacks.undo.size(), steps);  // no undo step

    // Found on a photo that meanwhile got a face: no region, the embedding still kept.
    imp::add_found(s, zm::PhotoId{4}, std::vector<Rect>{third});
    // The new box does not even touch the region already there. Having any region is enough for
    // add_found to add nothing, so faces set by hand are not mixed with detected ones.
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{4})->meta.regions.size(), 1u);
}

}  // namespace
}  // namespace face_recognize_tests

namespace face_index_command_tests {
namespace {

using namespace face_recognize_fixture;
namespace imp = zorva::engine::cmd::face_recognize::imp;
using nlohmann::json;

TEST(FaceIndexCommand, BudgetsAndFirstIds) {
    struct Row {
        json params;
        std::uint64_t want;
    };
    // Whole numbers from 0 up are taken, with a ceiling of 600000 ms, or ten minutes. A missing,
    // negative, fractional or text value falls back to the default of 200.
    const std::vector<Row> rows = {
        {json::object(), 200}, {{{"budgetMs", 0}}, 0},       {{{"budgetMs", 1}}, 1},
        {{{"budgetMs", 1000000}}, 600000}, {{{"budgetMs", -5}}, 200}, {{{"budgetMs", 2.5}}, 200},
        {{{"budgetMs", "9"}}, 200},
    };
    for (const auto& row : rows) EXPECT_EQ(imp::budget_ms(row.params, 200), row.want) << row.params.dump();
    // Entries that are not whole numbers from 0 up are skipped one by one, and the rest keep their
    // order. A value that is not a list gives no ids at all.
    EXPECT_EQ(imp::first_ids({{"ids", {42, "x", -1, 2.5, 7}}}), (std::vector<zm::PhotoId>{zm::PhotoId{42}, zm::PhotoId{7}}));
    EXPECT_TRUE(imp::first_ids({{"ids", 42}}).empty());
}

TEST(FaceIndexCommand, EmbedsWithinTheBudgetAndReportsWhatIsLeft) {
    Faces f;
    auto& s = f.session;
    samples::add(s, photo_with(1, {face(0.1, 0.1, 0.3, 0.4)}));
    samples::add(s, photo_with(2, {face(0.1, 0.1, 0.3, 0.4), face(0.6, 0.1, 0.8, 0.4)}));
    samples::add(s, photo_with(3, {}));  // never searched: not listed

    // A budget of 0 does no photo and only reports. Two are pending, photos 1 and 2.
    const auto report = imp::index(s, {{"budgetMs", 0}});
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ((*report)["model"], "tiny@unknown");
    EXPECT_EQ((*report)["photosDone"], 0);
    EXPECT_EQ((*report)["pendingPhotos"], 2);
    EXPECT_EQ((*report)["embedded"], 0);

    // The first photo whatever the budget; the asked one first.
    const auto one = imp::index(s, {{"budgetMs", 1}, {"ids", {2}}});
    ASSERT_TRUE(one);
    // At least one, since a quick machine may finish both photos within the millisecond.
    EXPECT_GE((*one)["photosDone"].get<int>(), 1);
    // Without the request photo 1 would have come first, so finding photo 2's second face shows
    // both that the order was followed and that a photo is finished once begun.
    EXPECT_TRUE(s.library.face_files.index.get(zm::PhotoId{2}, {0.6, 0.1, 0.8, 0.4}));

    const auto rest = imp::index(s, json::object());
    ASSERT_TRUE(rest);
    EXPECT_EQ((*rest)["pendingPhotos"], 0);
    // One face from photo 1 and two from photo 2, counted over all the calls and not just this
    // one.
    EXPECT_EQ((*rest)["indexedFaces"], 3);
    EXPECT_EQ((*rest)["failed"], 0);
    EXPECT_EQ((*imp::index(s, json::object()))["photosDone"], 0);

    // The clock has not moved and a recogniser is loaded, yet the next call is refused, so the
    // command compares the choice each time it runs.
    choose(f.models, std::nullopt);
    const auto refused = imp::index(s, json::object());
    ASSERT_FALSE(refused);
    const auto* bad = refused.error().get_if<zorva::engine::EngineError::BadParams>();
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->message, imp::NOT_CHOSEN);
}

}  // namespace
}  // namespace face_index_command_tests
