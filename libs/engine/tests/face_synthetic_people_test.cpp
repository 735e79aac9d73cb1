// The made-up library's people: with one face of each person named, the others are suggested
// under the right names; with every face named after its person, the leave-one-out evaluation
// ranks the right person first every time and suggests only right names at 0.45.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "synthetic_faces.h"

namespace face_synthetic_people_tests {
namespace {

using namespace synthetic_faces;
using nlohmann::json;

// The person of the shot's face under a region of the photo, or none.
std::optional<std::size_t> person_under(const Shot& shot, const zorva::meta::Region& region) {
    for (const Face& face : shot.faces)
        if (fd::overlap(region.rect, face.box) > 0.9) return face.person;
    return std::nullopt;
}

TEST(FaceSyntheticPeople, OneFaceOfEachPersonNamedGetsTheOthersSuggestedUnderIt) {
    Library f;  // the first photo of each person named, the rest not
    auto& s = f.session;
    f.run_dry();
    json asked = json::array();
    for (std::size_t i = 0; i < f.shots.size(); ++i)
        if (f.shots[i].take != 0) asked.push_back(Library::id_of(i).value);
    const auto suggested = s.execute("faces.suggest", {{"ids", asked}, {"budgetMs", 0}});
    ASSERT_TRUE(suggested) << suggested.error().message();
    EXPECT_EQ((*suggested)["galleryFaces"], PEOPLE.size());
    EXPECT_EQ((*suggested)["pendingPhotos"], json::array());
    ASSERT_EQ((*suggested)["photos"].size(), asked.size());
    std::size_t faces = 0;
    for (const auto& photo : (*suggested)["photos"]) {
        const std::size_t shot = photo["id"].get<std::uint64_t>() - 1;
        const auto& regions = s.library.catalog.find_photo(Library::id_of(shot))->meta.regions;
        ASSERT_EQ(photo["faces"].size(), f.shots[shot].faces.size()) << photo.dump();
        for (const auto& face : photo["faces"]) {
            ++faces;
            const auto person = person_under(f.shots[shot], regions.at(face["index"].get<std::size_t>()));
            ASSERT_TRUE(person) << face.dump();
            ASSERT_TRUE(face["suggestion"].is_object()) << f.shots[shot].file << ": " << face.dump();
            EXPECT_EQ(face["suggestion"]["name"], PEOPLE[*person]) << f.shots[shot].file << ": " << face.dump();
        }
    }
    EXPECT_EQ(faces, f.faces() - PEOPLE.size());
}

std::vector<zorva::meta::Region> everyone_named(const Shot& shot) {
    std::vector<zorva::meta::Region> regions;
    for (const Face& face : shot.faces) regions.push_back(face_region(face, std::string(PEOPLE[face.person])));
    return regions;
}

TEST(FaceSyntheticPeople, EvaluationWithEveryoneNamedRanksTheRightPersonFirst) {
    Library f(everyone_named);
    // Nothing embedded yet: the command embeds the named faces itself within its budget.
    const auto evaluated = f.session.execute("faces.evaluate", {{"budgetMs", 600000}, {"thresholds", {0.45}}});
    ASSERT_TRUE(evaluated) << evaluated.error().message();
    const auto& e = *evaluated;
    EXPECT_EQ(e["namedFaces"], f.faces());
    EXPECT_EQ(e["queries"], f.faces());
    EXPECT_EQ(e["unmatchable"], 0);
    EXPECT_EQ(e["pendingPhotos"], 0);
    EXPECT_EQ(e["top1"], 1.0);
    ASSERT_EQ(e["sweep"].size(), 1u);
    EXPECT_EQ(e["sweep"][0]["suggested"], f.faces());
    EXPECT_EQ(e["sweep"][0]["correct"], f.faces());
    EXPECT_EQ(e["sweep"][0]["precision"], 1.0);
}

}  // namespace
}  // namespace face_synthetic_people_tests
