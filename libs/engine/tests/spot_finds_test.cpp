// Dust and blemish finding on drawn photos opened through the real loaders: a 6000 × 4000 sky
// with twelve soft dark discs, and skin-toned faces with reddish dots under a detector that
// answers fixed faces. Where the finds are, the spots and sources stored for them (checked
// with numpy on the photo), how often the photo is loaded, the room for spots and one undo
// step.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "spot_pictures.h"
#include "zorva/json/value_dump.h"

namespace {

using namespace spot_pictures;

struct Disc {
    double x, y, r;  // normalised centre; radius as a fraction of the long side
};

constexpr std::uint32_t SKY_W = 6000, SKY_H = 4000;

class DustFinding : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new develop_pictures::Scratch();
        const auto drawn = ask("dust " + scratch_->path("sky.png") + " " + std::to_string(SKY_W) + " " +
                               std::to_string(SKY_H));
        discs_ = new std::vector<Disc>();
        for (int k = 0; k < 12; ++k) {
            const auto it = drawn.find("disc" + std::to_string(k));
            ASSERT_NE(it, drawn.end()) << k;
            discs_->push_back({it->second[0] / SKY_W, it->second[1] / SKY_H, it->second[2] / SKY_W});
        }
    }
    static void TearDownTestSuite() {
        delete scratch_;
        delete discs_;
    }

    static std::string png() { return scratch_->path("sky.png"); }
    static const std::vector<Disc>& discs() { return *discs_; }

    // The sky as photo 1, its document holding `spots`, active and selected.
    static Session sky_session(std::vector<ds::Spot> spots = {}) {
        auto s = develop_pictures::session_with(png(), SKY_W, SKY_H);
        if (!spots.empty()) {
            auto doc = develop_samples::doc(s, 1);
            doc.spots = std::move(spots);
            const auto stored = s.library.catalog.apply(zorva::catalog::ops::SetDevelop{
                zm::PhotoId{1}, zm::SharedSettings(std::move(doc))});
            EXPECT_TRUE(stored);
        }
        return s;
    }

    // numpy's look at each stored spot's source: {clean, mean inside, mean around, deviation}.
    static std::vector<std::vector<double>> source_checks(const std::vector<ds::Spot>& spots) {
        const auto list = scratch_->path("spots.txt");
        std::ofstream out(list);
        for (const auto& spot : spots)
            out << spot.points[0].x << ' ' << spot.points[0].y << ' ' << spot.source_offset->x << ' '
                << spot.source_offset->y << ' ' << spot.size << '\n';
        out.close();
        const auto answer = ask("sources " + png() + " " + list);
        std::vector<std::vector<double>> rows;
        for (std::size_t i = 0; i < spots.size(); ++i) {
            const auto it = answer.find("source" + std::to_string(i));
            rows.push_back(it == answer.end() ? std::vector<double>{} : it->second);
        }
        return rows;
    }

private:
    static inline develop_pictures::Scratch* scratch_ = nullptr;
    static inline std::vector<Disc>* discs_ = nullptr;
};

TEST_F(DustFinding, EveryDiscIsHealedFromCleanSkyInOneStep) {
    auto s = sky_session();
    const auto loads = count_loads(s);
    const auto reply = ok(s, "spot.findDust", json::object());
    ASSERT_EQ(reply["spots"].size(), 12u) << zorva::json::dump_text(reply);
    EXPECT_EQ(reply["added"], 12);

    // Each find lies within its disc, and each disc has one find.
    std::vector<int> finds_per_disc(12, 0);
    for (const auto& find : reply["spots"]) {
        ASSERT_EQ(find.size(), 3u);
        const double x = find["x"], y = find["y"];
        for (std::size_t k = 0; k < 12; ++k) {
            const Disc& d = discs()[k];
            if (std::hypot((x - d.x) * SKY_W, (y - d.y) * SKY_H) <= d.r * SKY_W) ++finds_per_disc[k];
        }
    }
    EXPECT_EQ(finds_per_disc, std::vector<int>(12, 1));

    // One heal spot for each find, in the reply's order, each with a source.
    const auto& spots = spots_of(s);
    ASSERT_EQ(spots.size(), 12u);
    for (std::size_t i = 0; i < spots.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& find = reply["spots"][i];
        EXPECT_EQ(spots[i].mode, ds::SpotMode::Heal);
        EXPECT_EQ(spots[i].points, (std::vector<Point>{{find["x"].get<double>(), find["y"].get<double>()}}));
        EXPECT_DOUBLE_EQ(spots[i].size, std::clamp(find["size"].get<double>(), 0.001, 0.25));
        EXPECT_DOUBLE_EQ(spots[i].feather, 50);
        EXPECT_DOUBLE_EQ(spots[i].opacity, 100);
        ASSERT_TRUE(spots[i].source_offset);
    }
    // Every source is sky as smooth as the sky around it, clear of every disc.
    const auto checks = source_checks(spots);
    for (std::size_t i = 0; i < checks.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(checks[i].size(), 4u);
        EXPECT_EQ(checks[i][0], 1);
        EXPECT_LT(std::abs(checks[i][1] - checks[i][2]), 1.5);
        EXPECT_LT(checks[i][3], 2.0);
    }

    // All of it one step; the selection untouched.
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(develop_samples::last_label(s), "Find Dust Spots");
    EXPECT_EQ(s.library.active_spot, std::nullopt);
    // The render's load, and one load of the searched source for all twelve spots at most.
    EXPECT_LE(loads->total(), 2) << loads->by_side.size();
    for (const auto& [side, count] : loads->by_side) EXPECT_EQ(count, 1) << side;
    ok(s, "edit.undo", json::object());
    EXPECT_TRUE(spots_of(s).empty());
}

TEST_F(DustFinding, TheRoomForSpots) {
    const struct {
        const char* name;
        std::size_t present;
        json params;
        std::size_t added;
        bool step;
    } rows[] = {
        {"room_for_ten", 990, json::object(), 10, true},
        {"no_room_still_makes_the_step", 1000, json::object(), 0, true},
        {"add_false_stores_nothing", 0, {{"add", false}}, 0, false},
        {"add_false_at_a_thousand", 1000, {{"add", false}}, 0, false},
        {"add_not_a_bool_adds", 0, {{"add", "no"}, {"sensitivity", "high"}}, 12, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto s = sky_session(spot_row(r.present));
        const auto before = develop_samples::doc(s, 1);
        const auto reply = ok(s, "spot.findDust", r.params);
        EXPECT_EQ(reply["spots"].size(), 12u);
        EXPECT_EQ(reply["added"], r.added);
        ASSERT_EQ(spots_of(s).size(), r.present + r.added);
        EXPECT_TRUE(std::equal(before.spots.begin(), before.spots.end(), spots_of(s).begin()));
        EXPECT_EQ(s.library.stacks.undo.size(), r.step ? 1u : 0u);
        if (!r.step) {
            EXPECT_EQ(develop_samples::doc(s, 1), before);
        } else {
            EXPECT_EQ(develop_samples::last_label(s), "Find Dust Spots");
            // The added spots are the first finds, in order.
            for (std::size_t i = 0; i < r.added; ++i)
                EXPECT_EQ(spots_of(s)[r.present + i].points[0].x, reply["spots"][i]["x"].get<double>());
            ok(s, "edit.undo", json::object());
            EXPECT_EQ(develop_samples::doc(s, 1), before);
        }
    }
}

TEST_F(DustFinding, FindsAreInPhotoCoordinatesWhateverTheCrop) {
    auto whole = sky_session();
    const auto uncropped = ok(whole, "spot.findDust", {{"add", false}});
    auto s = sky_session();
    auto doc = develop_samples::doc(s, 1);
    doc.crop.geometry.rect = {0.5, 0.0, 1.0, 0.7};
    ASSERT_TRUE(s.library.catalog.apply(zorva::catalog::ops::SetDevelop{zm::PhotoId{1}, zm::SharedSettings(doc)}));
    // The render the finder looks at is the whole photo: the same finds at the same places.
    EXPECT_EQ(ok(s, "spot.findDust", {{"add", false}}), uncropped);
}

}  // namespace
