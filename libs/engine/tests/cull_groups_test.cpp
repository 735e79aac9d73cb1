// The order, look-alike groups and best shots of assisted culling, on measured shots made
// by hand: times, sharpness and signatures chosen to sit on either side of each rule.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "zorva/engine/cmd/library/cull.h"

namespace cull_groups {
namespace {

namespace cull = zorva::engine::cmd::cull;
using zorva::catalog::model::PhotoId;

// A signature at angle `turn` (radians) from the first of two orthogonal unit signatures,
// towards the second: its similarity with look(0) is cos(turn).
cull::Signature look(double turn) {
    cull::Signature s{};
    const float a = static_cast<float>(std::cos(turn) / std::sqrt(2.0));
    const float b = static_cast<float>(std::sin(turn) / std::sqrt(2.0));
    s[0] = a;
    s[1] = -a;
    s[2] = b;
    s[3] = -b;
    return s;
}

const cull::Signature SCENE = look(0);
const cull::Signature OTHER_SCENE = look(std::acos(0.0));  // similarity 0
const cull::Signature CLOSE = look(std::acos(0.95));       // 0.95 with SCENE
const cull::Signature NOT_CLOSE = look(std::acos(0.90));   // 0.90 with SCENE

struct In {
    std::uint64_t id;
    std::optional<std::int64_t> time;
    float sharpness;
    cull::Signature signature = SCENE;
};

struct Case {
    std::string name;
    std::vector<In> shots;
    std::vector<std::uint64_t> order;                 // ids after sorting
    std::vector<std::optional<std::uint32_t>> group;  // in that order
    std::vector<std::uint64_t> best;                  // ids marked best
    std::uint32_t groups;
};

constexpr std::optional<std::uint32_t> NONE = std::nullopt;

const std::vector<Case> CASES = {
    {"a run of shots each within 10 s of the previous is one group",
     {{1, 0, 40}, {2, 8, 60}, {3, 16, 50}},
     {1, 2, 3}, {1, 1, 1}, {2}, 1},
    {"a fourth shot 11 s after the third joins no group",
     {{1, 0, 40}, {2, 8, 60}, {3, 16, 50}, {4, 27, 90}},
     {1, 2, 3, 4}, {1, 1, 1, NONE}, {2}, 1},
    {"exactly 10 s apart still groups",
     {{1, 100, 10}, {2, 110, 20}},
     {1, 2}, {1, 1}, {2}, 1},
    {"the shot after an ungrouped one starts a new group with the next",
     {{1, 0, 40}, {2, 8, 60}, {3, 16, 50}, {4, 27, 90}, {5, 30, 80}},
     {1, 2, 3, 4, 5}, {1, 1, 1, 2, 2}, {2, 4}, 2},
    {"sorted by time, equal times by id, shots without a time last and never grouped",
     {{5, std::nullopt, 99}, {3, 20, 10}, {2, 20, 30}, {4, std::nullopt, 98}, {1, 5, 20}},
     {1, 2, 3, 4, 5}, {NONE, 1, 1, NONE, NONE}, {2}, 1},
    {"equal sharpness: the earlier shot is best",
     {{1, 0, 55}, {2, 3, 55}, {3, 6, 55}},
     {1, 2, 3}, {1, 1, 1}, {1}, 1},
    {"a shot of zero sharpness is still its group's best",
     {{1, 0, 0}, {2, 3, 0}},
     {1, 2}, {1, 1}, {1}, 1},
    {"another scene in between splits the run",
     {{1, 0, 10}, {2, 3, 20, OTHER_SCENE}, {3, 6, 30}},
     {1, 2, 3}, {NONE, NONE, NONE}, {}, 0},
    {"0.95 alike groups, 0.90 does not",
     {{1, 0, 10}, {2, 3, 20, CLOSE}, {3, 20, 10}, {4, 23, 20, NOT_CLOSE}},
     {1, 2, 3, 4}, {1, 1, NONE, NONE}, {2}, 1},
    {"each neighbour is compared with the one before it only",
     // 3 is 0.95 from 2 and about 0.81 from 1: the run still holds all three.
     {{1, 0, 10}, {2, 3, 20, CLOSE}, {3, 6, 30, look(2 * std::acos(0.95))}},
     {1, 2, 3}, {1, 1, 1}, {3}, 1},
    {"a single shot is in no group",
     {{7, 0, 10}},
     {7}, {NONE}, {}, 0},
};

TEST(CullGroups, OrderGroupsAndBest) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        std::vector<cull::Shot> shots;
        for (const In& in : c.shots) shots.push_back({PhotoId{in.id}, in.time, in.sharpness, 0.0f, in.signature});
        cull::sort_shots(shots);
        std::vector<std::uint64_t> order, best;
        for (const auto& shot : shots) order.push_back(shot.id.value);
        EXPECT_EQ(order, c.order);
        const cull::Grouping g = cull::group_shots(shots);
        EXPECT_EQ(g.group, c.group);
        for (std::size_t i = 0; i < shots.size(); ++i)
            if (g.best[i]) best.push_back(shots[i].id.value);
        EXPECT_EQ(best, c.best);
        EXPECT_EQ(g.groups, c.groups);
    }
    const cull::Grouping empty = cull::group_shots({});
    EXPECT_EQ(empty.groups, 0u);
    EXPECT_TRUE(empty.group.empty());
}

}  // namespace
}  // namespace cull_groups
