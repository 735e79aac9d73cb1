// The made-up library's people: with every face named after its person, the leave-one-out
// evaluation ranks the right person first every time and suggests only right names at 0.45.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "synthetic_faces.h"

namespace face_synthetic_people_tests {
namespace {

using namespace synthetic_faces;
using nlohmann::json;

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
