// "library.findSimilar" and "photo.analyze": their parameters and refusals, the view filter,
// the signature cache, which photos are analysed, the flags they set and their one undo step.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "cull_pictures.h"
#include "zorva/engine/cmd/library/cull.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/render/photo_sources.h"

using zorva::engine::UndoSteps;

namespace cull_commands {
namespace {

using namespace cull_pictures;
using nlohmann::json;
using zm::Flag;
using zm::PhotoId;
namespace fs = std::filesystem;
namespace cull = zorva::engine::cmd::cull;

// A success reads as "ok", so a command that was expected to be refused shows up as a plain text
// mismatch, and error() is called only on a failure.
std::string message_of(const zorva::engine::cmd::Outcome& r) { return r ? "ok" : r.error().message(); }

std::string similar_error(const std::string& message) {
    return "invalid parameters for `library.findSimilar`: " + message;
}

// The pictures of one camera JPEG by kind.
std::map<std::string, Picture> of_source(std::size_t source) {
    // Keyed by kind, so a source must have one picture of each: a second of the same kind would
    // replace the first. A source without pictures gives an empty map, and the at() calls in Shoot
    // then throw.
    std::map<std::string, Picture> out;
    for (const Picture& p : pictures())
        if (p.source == source) out[p.kind] = p;
    return out;
}

// Two shoots: photos 1–3 one scene (original, re-encoded, blurred), 4–5 another (original,
// blurred), 6 a file that is not there. `adjust` may change each record before it is added.
struct Shoot {
    // Declared before the session, so the folder exists before anything is added and is removed
    // only after the session is destroyed.
    zorva_test::TempDir dir;
    Session s = Session().with_fs();
    explicit Shoot(const std::function<void(zm::Photo&)>& adjust = {}) {
        const auto a = of_source(0), b = of_source(3);
        // Only the path differs from the real original, so what sets photo 6 apart is that its
        // file can't be loaded.
        Picture gone = a.at("original");
        gone.path = (dir / "gone.jpg").string();
        // The gaps matter to the grouping tests: 3 s between the shots of the first scene, 4 s in
        // the second, and most of an hour between the scenes. The shots are listed in capture
        // order, so ids and capture times rise together.
        const std::vector<std::pair<Picture, std::string>> shots = {
            {a.at("original"), "2026-05-01T10:00:00"}, {a.at("quality60"), "2026-05-01T10:00:03"},
            {a.at("blur"), "2026-05-01T10:00:06"},     {b.at("original"), "2026-05-01T11:00:00"},
            {b.at("blur"), "2026-05-01T11:00:04"},     {gone, "2026-05-01T12:00:00"},
        };
        // The id is the index plus one: index 0 becomes photo 1, and the missing file at index 5
        // becomes photo 6. The tests name photos by these numbers.
        for (std::size_t i = 0; i < shots.size(); ++i) {
            auto photo = photo_of(i + 1, shots[i].first, shots[i].second);
            if (adjust) adjust(photo);
            samples::add(s, std::move(photo));
        }
    }
    void flag(std::uint64_t id, Flag f) {
        // Applied straight to the catalog, not through a command, so it adds no undo step.
        // RejectAndPickFlags relies on that when it expects exactly one step after the analysis.
        ASSERT_TRUE(s.library.catalog.apply(samples::zo::SetFlag{PhotoId{id}, f}));
    }
    // The id must be in the catalog, as the result of the lookup is dereferenced unchecked.
    Flag flag_of(std::uint64_t id) const { return s.library.catalog.find_photo(PhotoId{id})->flag; }
};

std::vector<std::uint64_t> ids_of(const json& answer) {
    std::vector<std::uint64_t> out;
    for (const auto& p : answer.at("photos")) out.push_back(p.at("id").get<std::uint64_t>());
    return out;
}

// Keeps the order of the filter, so a comparison with ids_of() checks the order as well as the
// members.
std::vector<std::uint64_t> only_of(const Session& s) {
    std::vector<std::uint64_t> out;
    for (const auto id : s.library.view.filter.only) out.push_back(id.value);
    return out;
}

TEST(FindSimilar, Refusals) {
    Shoot shoot;
    Session& s = shoot.s;
    EXPECT_EQ(message_of(s.execute("library.findSimilar", json::object())), similar_error("no photo"));
    // An active photo that the catalog doesn't know counts as no active photo. The same number
    // given as "id" is refused with another message, as the first row below shows.
    s.library.view.active = PhotoId{99};  // not in the catalog
    EXPECT_EQ(message_of(s.execute("library.findSimilar", json::object())), similar_error("no photo"));
    s.library.view.active.reset();

    struct Row {
        json params;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {{{"id", 99}}, similar_error("can't read the photo")},
        {{{"id", 6}}, similar_error("can't read the photo")},  // its file is not there
        // Not a photo number: the active photo is used, and there is none.
        {{{"id", -1}}, similar_error("no photo")},
        {{{"id", "1"}}, similar_error("no photo")},
        {{{"id", 1.5}}, similar_error("no photo")},
        {{{"id", nullptr}}, similar_error("no photo")},
    };
    for (const Row& row : rows) EXPECT_EQ(message_of(s.execute("library.findSimilar", row.params)), row.expected) << row.params;
    // None of the refused searches may leave something to undo.
    EXPECT_TRUE(s.library.stacks.undo.empty());
}

TEST(FindSimilar, ReferenceFirstThenLookAlikesSkippingUnreadable) {
    Shoot shoot;
    Session& s = shoot.s;
    // With no "id" in the parameters, the active photo is the reference. Photo 2 is the re-encoded
    // copy, so the original, photo 1, has to turn up as its look-alike.
    s.library.view.active = PhotoId{2};
    const auto r = s.execute("library.findSimilar", json::object());
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ(ids_of(*r).front(), 2u);
    EXPECT_EQ((*r)["photos"][0]["similarity"], 1.0);
    const auto ids = ids_of(*r);
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), 1u) != ids.end());
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), 6u) == ids.end());  // unreadable: left out silently
    // Filtering is the default, and the view gets the very list that was answered, in the same
    // order and with the reference included.
    EXPECT_EQ(only_of(s), ids);
    // Most similar first, each rounded to three decimals.
    double before = 2;
    // The starting value 2 lies above any similarity, so the first photo passes the comparison and
    // each later one is held against its predecessor.
    for (const auto& p : (*r)["photos"]) {
        const double v = p["similarity"];
        EXPECT_LE(v, before);
        before = v;
        // A value of three decimals has no exact binary form, so its product with 1000 may miss
        // the whole number by a last bit; EXPECT_DOUBLE_EQ allows for that.
        EXPECT_DOUBLE_EQ(v * 1000, std::round(v * 1000)) << v;
        EXPECT_GE(v, 0.8);
    }
    // Restricting the view is not an edit: it gives no undo step and queues nothing.
    EXPECT_TRUE(s.library.stacks.undo.empty());
    EXPECT_TRUE(s.library.queued.empty());

    // An "id" wins over the active photo.
    const auto other = s.execute("library.findSimilar", {{"id", 4}, {"filter", false}});
    ASSERT_TRUE(other) << message_of(other);
    EXPECT_EQ(ids_of(*other).front(), 4u);
}

TEST(FindSimilar, ThresholdAndFilter) {
    Shoot shoot;
    Session& s = shoot.s;
    // A cosine similarity can't fall below -1, so this threshold turns nobody away. Five of the
    // six photos remain because photo 6 can't be read.
    const json everything = s.execute("library.findSimilar", {{"id", 1}, {"similarity", -1}, {"filter", false}}).value();
    EXPECT_EQ(ids_of(everything).size(), 5u);  // every readable photo, whatever it shows
    EXPECT_TRUE(only_of(s).empty());

    s.library.view.filter.only = {PhotoId{4}, PhotoId{5}};
    // No similarity reaches 2, so even the reference at 1.0 is left out. That is a success with an
    // empty list, not a refusal.
    const json strict = s.execute("library.findSimilar", {{"id", 1}, {"similarity", 2}, {"filter", false}}).value();
    EXPECT_EQ(strict, json({{"photos", json::array()}}));
    EXPECT_EQ(only_of(s), (std::vector<std::uint64_t>{4, 5}));  // left alone
    const json none = s.execute("library.findSimilar", {{"id", 1}, {"similarity", 2}}).value();
    EXPECT_EQ(none, strict);
    EXPECT_TRUE(only_of(s).empty());  // nothing matched: the restriction is lifted
    // All six, photo 6 included: a missing file keeps a photo out of the answers but not out of
    // the view.
    EXPECT_EQ(s.visible().size(), 6u);

    // "filter" other than false filters; "similarity" other than a number is 0.8.
    const json by_default = s.execute("library.findSimilar", {{"id", 1}, {"filter", false}}).value();
    // The string "0.1" is not parsed and the array is not unpacked: each of these must give the
    // same answer as no threshold at all. The filter value "no" is a string, not the JSON false,
    // so the view is still restricted.
    for (const json& odd : {json("0.1"), json(nullptr), json::array({0.1})}) {
        const json r = s.execute("library.findSimilar", {{"id", 1}, {"similarity", odd}, {"filter", "no"}}).value();
        EXPECT_EQ(r, by_default) << odd;
        EXPECT_EQ(only_of(s), ids_of(r));
    }
    // A fractional threshold counts as given: fewer photos, each at least as similar.
    const json fractional = s.execute("library.findSimilar", {{"id", 1}, {"similarity", 0.999}}).value();
    EXPECT_LT(ids_of(fractional).size(), ids_of(by_default).size());
    for (const auto& p : fractional["photos"]) EXPECT_GE(p["similarity"].get<double>(), 0.999);
}

TEST(FindSimilar, DeletedAndLocalPhotosAreNoCandidates) {
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local ? "local" : "deleted");
        Shoot shoot([&](zm::Photo& p) {
            // The conditional yields the member itself, not a copy, so the assignment sets
            // whichever of the two flags this round is about.
            if (p.id == PhotoId{1}) (local ? p.local : p.deleted) = true;
        });
        // Photo 1 still serves as the reference, since value() would throw on a refusal, yet it is
        // missing from its own answer. Its copy, photo 2, is found as usual.
        const json r = shoot.s.execute("library.findSimilar", {{"id", 1}}).value();
        const auto ids = ids_of(r);
        EXPECT_TRUE(std::find(ids.begin(), ids.end(), 1u) == ids.end());
        EXPECT_TRUE(std::find(ids.begin(), ids.end(), 2u) != ids.end());
    }
}

TEST(FindSimilar, SignatureCacheKeys) {
    const auto file = zm::Photo::create(PhotoId{1}, zm::Source::file("/p/a b.jpg"), "a b.jpg", "JPG", 10, 10,
                                        "2026-01-01T00:00:00");
    struct Row {
        std::string name;
        zm::Photo photo;
        std::string key;
    };
    auto sized = file;
    sized.file_size = 12345;
    // Built from the record that already has a size, so the row shows that the hash wins over path
    // and size rather than merely standing in for them.
    auto hashed = sized;
    hashed.content_hash = "0123456789abcdef0123456789abcdef";
    auto demo = file;
    demo.source = zm::Source::demo(7);
    auto edited = samples::edited_photo(1, 2.5);
    edited.file_size = 9;
    // Without a content hash, the key is the kind of source followed by what identifies it: path
    // and size for a file, the number for a demo scene. A size not yet measured counts as 0. As
    // edits don't enter the key, a signature stays usable after the photo is developed.
    const std::vector<Row> rows = {
        {"a file not measured", file, "file:/p/a b.jpg:0"},
        {"a file", sized, "file:/p/a b.jpg:12345"},
        {"the content hash first", hashed, "0123456789abcdef0123456789abcdef"},
        {"a demo scene", demo, "demo:7"},
        {"develop settings play no part", edited, "file:/p/1.jpg:9"},
    };
    for (const Row& row : rows) EXPECT_EQ(cull::signature_key(row.photo), row.key) << row.name;
}

TEST(FindSimilar, CachedSignaturesOutliveTheirFilesAndEdits) {
    zorva_test::TempDir spare;
    const fs::path copy = spare / "copy.jpg";
    // Photo 2 gets its own copy of the file, so the test can delete it without harming the
    // pictures that other tests share.
    Shoot shoot([&](zm::Photo& p) {
        if (p.id != PhotoId{2}) return;
        fs::copy_file(p.source.as_file()->path, copy);
        p.source = zm::Source::file(copy.string());
    });
    Session& s = shoot.s;
    const json first = s.execute("library.findSimilar", {{"id", 1}, {"filter", false}}).value();
    EXPECT_EQ(s.similarity.size(), 5u);  // the five readable photos
    EXPECT_TRUE(s.similarity.contains(cull::signature_key(*s.library.catalog.find_photo(PhotoId{2}))));

    // The file gone and nothing of it in memory: the search reads the cache.
    fs::remove(copy);
    // Removing the file is not enough: a picture still held in memory could supply the signature,
    // and the test would say nothing about the cache.
    s.library.sources.clear_sources();
    auto brighter = *s.library.catalog.find_photo(PhotoId{2})->develop;
    brighter.light.exposure = 2.0;
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(PhotoId{2}, brighter, "Exposure"));
    // The whole answer is compared, so photo 2 must keep its place and its similarity in spite of
    // the new exposure.
    EXPECT_EQ(s.execute("library.findSimilar", {{"id", 1}, {"filter", false}}).value(), first);
    // Confirms the premise: photo 2 can't be loaded even as a thumbnail, so its signature can only
    // have come from the cache.
    EXPECT_FALSE(zorva::engine::PhotoSources{s}.source_now(PhotoId{2}, zorva::engine::Level::Thumbnail));
}

TEST(Analyze, WhichPhotos) {
    struct Row {
        std::string name;
        std::vector<std::uint64_t> selected;
        json params;
        std::vector<std::uint64_t> analysed;  // in result order
    };
    // Without `ids`, it takes two selected photos to replace the view. With `ids` null, a single
    // selected photo is enough. Results come in capture order, not in the order asked for: a
    // selection of 5 and 2 gives 2, 5.
    const std::vector<Row> rows = {
        {"nothing selected: the view", {}, json::object(), {1, 2, 3, 4, 5}},
        {"one selected: still the view", {4}, json::object(), {1, 2, 3, 4, 5}},
        {"two selected: those", {5, 2}, json::object(), {2, 5}},
        {"ids given: those, whatever the selection", {4}, {{"ids", {3, 1}}}, {1, 3}},
        {"an empty ids list with one selected: the selection", {4}, {{"ids", json::array()}}, {}},
        {"ids null: the targets' fallbacks", {4}, {{"ids", nullptr}}, {4}},
        {"\"id\" alone does not narrow the view", {}, {{"id", 2}}, {1, 2, 3, 4, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Shoot shoot;
        Session& s = shoot.s;
        shoot.s.library.view.selection.clear();
        for (auto id : row.selected) s.library.view.selection.push_back(PhotoId{id});
        // Photo 6 (its file is missing) is out of view.
        s.library.view.filter.only = {PhotoId{1}, PhotoId{2}, PhotoId{3}, PhotoId{4}, PhotoId{5}};
        const auto r = s.execute("photo.analyze", row.params);
        ASSERT_TRUE(r) << message_of(r);
        EXPECT_EQ(ids_of(*r), row.analysed);
        EXPECT_EQ((*r)["failed"], json::array());
    }
    Shoot shoot;
    // A wrong type is refused here, whereas library.findSimilar ignores an "id" of the wrong type
    // and turns to the active photo.
    EXPECT_EQ(message_of(shoot.s.execute("photo.analyze", {{"ids", "1"}})),
              "invalid parameters for `photo.analyze`: `ids` must be photo ids (whole numbers)");
    EXPECT_TRUE(shoot.s.library.stacks.undo.empty());
}

TEST(Analyze, UnloadablePhotosAreListedApart) {
    Shoot shoot;
    Session& s = shoot.s;
    // One loadable photo is enough for success; the other two are reported instead of stopping the
    // run.
    const auto r = s.execute("photo.analyze", {{"ids", {6, 99, 4}}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ(ids_of(*r), std::vector<std::uint64_t>{4});
    ASSERT_EQ((*r)["failed"].size(), 2u);
    // Each failure is a pair of id and reason. For the missing file the wording is left open and
    // only has to be a text that isn't empty.
    EXPECT_EQ((*r)["failed"][0][0], 6);
    EXPECT_TRUE((*r)["failed"][0][1].is_string());
    EXPECT_NE((*r)["failed"][0][1], "");
    EXPECT_EQ((*r)["failed"][1], json({99, "no such photo"}));
    EXPECT_FALSE(s.library.catalog.find_photo(PhotoId{6})->analysis);
    EXPECT_TRUE(s.library.catalog.find_photo(PhotoId{4})->analysis);

    // Nothing to analyse: nothing committed.
    for (const json& params : {json({{"ids", {6, 99}}}), json({{"ids", json::array()}})}) {
        // A new shoot for each round, so the undo steps and the queue start empty and whatever is
        // found there comes from this call.
        Shoot again;
        const json none = again.s.execute("photo.analyze", params).value();
        EXPECT_EQ(none["photos"], json::array());
        EXPECT_EQ(none["groups"], 0);
        EXPECT_TRUE(again.s.library.stacks.undo.empty());
        EXPECT_TRUE(again.s.library.queued.empty());
    }
}

TEST(Analyze, ResultsGroupsAndStoredAnalyses) {
    Shoot shoot;
    Session& s = shoot.s;
    // Asked for in reverse, so that the ascending answer proves the sorting.
    const json r = s.execute("photo.analyze", {{"ids", {5, 4, 3, 2, 1}}}).value();
    EXPECT_EQ(ids_of(r), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));  // by capture time
    // Photos 1 to 3 are 3 s apart and look alike; photo 4 comes 3594 s after photo 3 and starts
    // the second group with photo 5.
    EXPECT_EQ(r["groups"], 2);
    EXPECT_EQ(r["rejected"], 0);
    EXPECT_EQ(r["picked"], 0);
    std::map<std::uint64_t, json> by;
    for (const auto& p : r["photos"]) by[p["id"]] = p;
    EXPECT_EQ(by[1]["group"], 1);
    EXPECT_EQ(by[2]["group"], 1);
    EXPECT_EQ(by[3]["group"], 1);
    EXPECT_EQ(by[4]["group"], 2);
    EXPECT_EQ(by[5]["group"], 2);
    EXPECT_EQ(by[3]["best"], false);
    EXPECT_EQ(by[5]["best"], false);
    EXPECT_EQ(by[4]["best"], true);
    // Re-encoding may raise or lower the measured sharpness, so the test doesn't say which of the
    // two wins. As photo 3 is not best, two different values mean exactly one best in the group.
    EXPECT_NE(by[1]["best"], by[2]["best"]);  // one best per group
    for (const auto& [id, p] : by) {
        const double sharpness = p["sharpness"];
        EXPECT_DOUBLE_EQ(sharpness * 10, std::round(sharpness * 10)) << sharpness;
        EXPECT_GE(sharpness, 0);
        EXPECT_LE(sharpness, 100);
        const auto& stored = *s.library.catalog.find_photo(PhotoId{id})->analysis;
        // The answer is rounded to one decimal and the stored value is not, so they may differ by
        // half a step: 62.34 is answered as 62.3.
        EXPECT_NEAR(stored.sharpness.get(), sharpness, 0.05);
        EXPECT_EQ(stored.clipped.get(), static_cast<float>(p["clipped"].get<double>())) << "clipped is not rounded";
        EXPECT_EQ(stored.best, p["best"].get<bool>());
        EXPECT_EQ(json(stored.group.value()), p["group"]);
    }
    EXPECT_TRUE(s.similarity.empty()) << "the analysis neither reads nor fills the signature cache";

    // Again: the stored analyses are replaced, one more undo step.
    const json again = s.execute("photo.analyze", {{"ids", {1, 2}}}).value();
    EXPECT_EQ(again["groups"], 1);
    EXPECT_EQ(s.library.stacks.undo.size(), 2u);
    // Photo 4 was not part of the second run and keeps the analysis of the first.
    EXPECT_TRUE(s.library.catalog.find_photo(PhotoId{4})->analysis);
}

TEST(Analyze, RejectAndPickFlags) {
    struct Row {
        std::string name;
        std::map<std::uint64_t, Flag> before;
        json params;
        std::map<std::uint64_t, std::optional<Flag>> after;  // photos 1 to 5; none: either
        int rejected, picked;
    };
    const Flag N = Flag::None, P = Flag::Pick, R = Flag::Reject;
    // The counts cover changes, not states. With `rejectBelow` 50, photos 3 and 5 both end up
    // rejected, but 5 already was, so the count is 1. The limit 101 lies above the highest
    // sharpness, 100, so all five are rejected and no best is left to pick. Where a best is
    // flagged beforehand, photos 1 and 2 both get a flag, because either may be the best of their
    // group.
    const std::vector<Row> rows = {
        {"no flags asked", {}, json::object(), {{1, N}, {2, N}, {3, N}, {4, N}, {5, N}}, 0, 0},
        {"blurred copies rejected, a picked one too, a rejected one not counted",
         {{3, P}, {5, R}},
         {{"rejectBelow", 50}},
         {{1, N}, {2, N}, {3, R}, {4, N}, {5, R}},
         1,
         0},
        {"the best of each group picked",
         {},
         {{"pickBest", true}},
         {{1, std::nullopt}, {2, std::nullopt}, {3, N}, {4, P}, {5, N}},
         0,
         2},
        {"a best already picked or rejected is left and not counted",
         {{4, P}, {1, R}, {2, R}},
         {{"pickBest", true}},
         {{1, R}, {2, R}, {3, N}, {4, P}, {5, N}},
         0,
         0},
        {"rejected in the same run: never picked",
         {},
         {{"rejectBelow", 101}, {"pickBest", true}},
         {{1, R}, {2, R}, {3, R}, {4, R}, {5, R}},
         5,
         0},
        {"only the JSON true picks; only a number rejects",
         {},
         {{"rejectBelow", "50"}, {"pickBest", 1}},
         {{1, N}, {2, N}, {3, N}, {4, N}, {5, N}},
         0,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Shoot shoot;
        for (const auto& [id, flag] : row.before) shoot.flag(id, flag);
        // Copied after the flags are set, so undo has to bring back these flags and not a catalog
        // without any.
        const zorva::catalog::Catalog before = shoot.s.library.catalog;
        json params = row.params;
        // Naming the five readable photos keeps photo 6 out of the run.
        params["ids"] = {1, 2, 3, 4, 5};
        const auto r = shoot.s.execute("photo.analyze", params);
        ASSERT_TRUE(r) << message_of(r);
        EXPECT_EQ((*r)["rejected"], row.rejected);
        EXPECT_EQ((*r)["picked"], row.picked);
        for (const auto& [id, flag] : row.after)
            if (flag) EXPECT_EQ(shoot.flag_of(id), *flag) << "photo " << id;
        if (row.name == "the best of each group picked") {
            // The sharper of 1 and 2 is its group's best; exactly one of them is picked.
            EXPECT_NE(shoot.flag_of(1), shoot.flag_of(2));
        }
        // One undo step gives back every analysis and flag.
        ASSERT_EQ(shoot.s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(shoot.s.library.stacks.undo.back().label, "Assisted Culling");
        ASSERT_TRUE(UndoSteps{shoot.s}.undo());
        EXPECT_TRUE(shoot.s.library.catalog == before);
    }
}

}  // namespace
}  // namespace cull_commands
