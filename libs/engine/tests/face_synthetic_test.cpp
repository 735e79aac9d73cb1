// Face recognition over a made-up library of real PNG files: "faces.pump" frame after frame
// renders each photo, finds its faces with the blob detector, embeds them with the tiny
// recogniser and keeps what it found in the catalog, its journal and the face index, but not
// in sidecars; and the embeddings it leaves tell the people apart.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "synthetic_faces.h"
#include "wait_until.h"
#include "zorva/catalog/journal/files.h"
#include "zorva/catalog/journal/record.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"
#include "zorva/engine/faces/worker.h"
#include "zorva/faces/matching/matching.h"

namespace face_synthetic_tests {
namespace {

using namespace synthetic_faces;
using nlohmann::json;
using namespace std::chrono_literals;
namespace zo = zorva::catalog::ops;
namespace journal = zorva::catalog::journal;
namespace imp = zorva::engine::cmd::face_recognize::imp;

// The region of the photo over a face of the shot, or none.
const zorva::meta::Region* region_over(const zm::Photo& photo, const Face& face) {
    for (const auto& r : photo.meta.regions)
        if (fd::overlap(r.rect, face.box) > 0.9) return &r;
    return nullptr;
}

// The operations of the library's journal, batches opened up, in order.
std::vector<zo::Op> journaled(const fs::path& library) {
    std::ifstream in(library / journal::LOG_FILE);
    EXPECT_TRUE(in) << library;
    std::vector<zo::Op> ops;
    std::function<void(const zo::Op&)> keep = [&](const zo::Op& op) {
        if (const auto* batch = std::get_if<zo::Batch>(&op.value))
            for (const auto& member : batch->ops) keep(member);
        else
            ops.push_back(op);
    };
    std::string line;
    while (std::getline(in, line)) {
        const auto decoded = journal::decode_line(line);
        const auto* record = std::get_if<journal::Record>(&decoded);
        EXPECT_TRUE(record) << line.substr(0, 80);
        if (record) keep(record->op);
    }
    return ops;
}

TEST(FaceSyntheticLibrary, AWholeScanFindsEmbedsAndKeepsEveryFace) {
    Library f;
    auto& s = f.session;
    ASSERT_EQ(f.shots.size(), PEOPLE.size() * 3 + 1);
    s.library.prefs.auto_xmp = true;
    const auto steps = s.library.stacks.undo.size();
    std::set<std::uint64_t> to_search;
    for (std::size_t i = 0; i < f.shots.size(); ++i)
        if (s.library.catalog.find_photo(Library::id_of(i))->meta.regions.empty()) to_search.insert(Library::id_of(i).value);

    const auto last = f.run_dry();
    EXPECT_EQ(last["indexedFaces"], f.faces());
    EXPECT_EQ(last["searchedPhotos"], to_search.size());
    auto& files = s.library.face_files;
    std::vector<std::pair<std::size_t, std::vector<float>>> people;  // (person, embedding) of every face
    for (std::size_t i = 0; i < f.shots.size(); ++i) {
        const Shot& shot = f.shots[i];
        const auto id = Library::id_of(i);
        const auto& photo = *s.library.catalog.find_photo(id);
        const bool searched = to_search.contains(id.value);
        EXPECT_EQ(files.searched.contains(id), searched) << shot.file;
        ASSERT_EQ(photo.meta.regions.size(), shot.faces.size()) << shot.file;
        for (const Face& face : shot.faces) {
            const auto* region = region_over(photo, face);
            ASSERT_TRUE(region) << shot.file;
            if (searched) {
                EXPECT_EQ(region->description, "Detected by YuNet 2023mar") << shot.file;
                EXPECT_FALSE(region->name) << shot.file;
                EXPECT_NEAR(region->rect.x0, face.box.x0, 0.5 / shot.width) << shot.file;
                EXPECT_NEAR(region->rect.y1, face.box.y1, 0.5 / shot.height) << shot.file;
            }
            const auto embedding = files.index.get(id, region->rect);
            ASSERT_TRUE(embedding) << shot.file;
            people.emplace_back(face.person, std::vector<float>(embedding->values().begin(), embedding->values().end()));
        }
    }
    EXPECT_EQ(s.library.stacks.undo.size(), steps);
    for (const auto& entry : fs::directory_iterator(f.photos)) EXPECT_NE(entry.path().extension().string(), ".xmp") << entry.path();

    // Faces named, unnamed and found, through the template or the box: each one's nearest
    // other face is of the same person.
    for (std::size_t a = 0; a < people.size(); ++a) {
        std::size_t nearest = a;
        float best = -2;
        for (std::size_t b = 0; b < people.size(); ++b) {
            const auto c = zorva::faces::matching::cosine(people[a].second, people[b].second);
            ASSERT_TRUE(c);
            if (b != a && *c > best) best = *c, nearest = b;
        }
        EXPECT_EQ(people[nearest].first, people[a].first) << a << ": cosine " << best;
    }

    // Later frames change nothing, and an ordinary edit does write its sidecar: the scan's
    // changes stayed out of them on purpose.
    EXPECT_EQ(f.pump({{"pace", "full"}})["pendingPhotos"], 0);
    const auto rated = Library::id_of(2);
    s.library.view.selection = {rated};
    s.library.view.active = rated;
    ASSERT_TRUE(s.execute("photo.rate", {{"rating", 3}}));
    EXPECT_TRUE(fs::exists(f.photos / fs::path(f.shots[2].file).replace_extension(".xmp")));

    // Each searched photo's faces went into the journal once, as one change of its metadata.
    std::map<std::uint64_t, std::vector<zorva::meta::Region>> kept;
    for (const auto id : to_search) kept[id] = s.library.catalog.find_photo(zm::PhotoId{id})->meta.regions;
    s = zorva::engine::Session();
    std::map<std::uint64_t, int> changes;
    for (const auto& op : journaled(f.folder))
        if (const auto* set = std::get_if<zo::SetMeta>(&op.value)) {
            ++changes[set->id.value];
            EXPECT_EQ(set->meta->regions, kept[set->id.value]) << set->id.value;
        }
    std::map<std::uint64_t, int> once;
    for (const auto id : to_search) once[id] = 1;
    EXPECT_EQ(changes, once);
}

std::vector<zorva::meta::Region> no_regions(const Shot&) { return {}; }

// The person whose faces lie nearest to this embedding, by the mean of the two best cosines.
std::string nearest_person(const zorva::engine::Session& s, const Library& f, std::span<const float> embedding,
                           zm::PhotoId leave_out) {
    std::vector<zorva::engine::faces_index::Embedding> kept;  // holds what the gallery borrows
    std::vector<zorva::faces::matching::Reference> gallery;
    for (std::size_t i = 0; i < f.shots.size(); ++i) {
        const auto id = Library::id_of(i);
        if (id == leave_out) continue;
        for (const Face& face : f.shots[i].faces)
            if (const auto* region = region_over(*s.library.catalog.find_photo(id), face))
                if (auto got = s.library.face_files.index.get(id, region->rect)) {
                    kept.push_back(std::move(*got));
                    gallery.push_back({PEOPLE[face.person], kept.back().values()});
                }
    }
    const auto ranked = zorva::faces::matching::rank(embedding, gallery);
    return ranked.empty() ? std::string() : ranked[0].name;
}

TEST(FaceSyntheticLibrary, APhotoWhoseFileIsReplacedMidScanIsSearchedInItsNewPicture) {
    Library f(no_regions);
    auto& s = f.session;
    ASSERT_EQ(f.pump({{"pace", "light"}})["inFlight"], 3);
    const zm::PhotoId replaced = Library::id_of(1);
    ASSERT_TRUE(s.library.face_files.in_flight.contains(replaced.value));
    // The three jobs done on the old pictures, taken from the pool as a frame would take them.
    std::vector<zorva::engine::faces_worker::Done> done;
    ASSERT_TRUE(zorva_test::wait_until(
        [&] {
            while (auto got = s.faces.worker->take()) done.push_back(std::move(*got));
            return done.size() == 3;
        },
        30s, 5ms));
    // Person 0's second photo becomes person 5's first picture before they are taken in.
    const Shot& now = f.shots[5 * 3];
    ASSERT_EQ(now.faces[0].person, 5u);
    const fs::path file = f.photos / f.shots[1].file;
    fs::copy_file(f.photos / now.file, file, fs::copy_options::overwrite_existing);
    ASSERT_NE(fs::file_size(file), s.library.catalog.find_photo(replaced)->file_size);
    ASSERT_TRUE(s.apply_system(zo::SetContent{replaced, now.width, now.height, fs::file_size(file), std::nullopt, {}, ""}));
    for (const auto& result : done) imp::ingest(s, result);

    EXPECT_EQ(f.run_dry()["indexedFaces"], f.faces());
    const auto& regions = s.library.catalog.find_photo(replaced)->meta.regions;
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_GT(fd::overlap(regions[0].rect, now.faces[0].box), 0.9);
    const auto embedding = s.library.face_files.index.get(replaced, regions[0].rect);
    ASSERT_TRUE(embedding);
    EXPECT_EQ(nearest_person(s, f, embedding->values(), replaced), PEOPLE[5]);
}

}  // namespace
}  // namespace face_synthetic_tests
