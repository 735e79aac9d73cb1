// The red-eye commands on photos in memory: the records redeye.add stores, the catchlight of a
// pet eye step by step, deleting, and where each command refuses.

#include <gtest/gtest.h>

#include <string>

#include "spot_samples.h"

namespace {

using namespace spot_samples;

// Runs the red-eye commands on sessions that already hold chosen corrections and compares the
// stored records, the replies, the undo labels and the size of the undo stack. Tables of
// parameters cover adding and refusing, with a fresh session for a row, whereas the catchlight
// steps share one session and build on each other. The commands address an eye by its position in
// the photo's list, so several tests also check that the neighbouring eyes stay as they were.
TEST(RedEyeAdd, StoresTheRecordItsParametersDescribe) {
    const struct {
        const char* name;
        json params;
        ds::RedEye want;
        const char* label;
    } rows[] = {
        {"only_the_center", {{"center", {0.4, 0.3}}}, eye_at(0.4, 0.3), "Red Eye"},
        {"a_pet_eye", {{"center", {0.4, 0.3}}, {"pet", true}}, eye_at(0.4, 0.3, true), "Pet Eye"},
        {"pet_not_a_bool", {{"center", {0.4, 0.3}}, {"pet", 1}}, eye_at(0.4, 0.3), "Red Eye"},
        {"further_center_elements_ignored", {{"center", {0.4, 0.3, "x"}}}, eye_at(0.4, 0.3), "Red Eye"},
        {"radii_clamped_low",
         {{"center", {0.4, 0.3}}, {"rx", 0}, {"ry", -1}},
         [] {
             auto e = eye_at(0.4, 0.3);
             // Zero and a negative radius both end at the lower limit, 0.0001, so a stored eye
             // keeps some extent.
             e.rx = e.ry = 0.0001;
             return e;
         }(),
         "Red Eye"},
        {"radii_clamped_high",
         {{"center", {0.4, 0.3}}, {"rx", 2}, {"ry", 0.6}},
         [] {
             auto e = eye_at(0.4, 0.3);
             // The upper limit for a radius is 0.5: 2 and 0.6 both come down to it, each radius
             // being clamped on its own.
             e.rx = e.ry = 0.5;
             return e;
         }(),
         "Red Eye"},
        {"percentages_clamped",
         {{"center", {0.4, 0.3}}, {"darken", 130}, {"pupilSize", -5}},
         [] {
             auto e = eye_at(0.4, 0.3);
             // Out-of-range percentages are moved to the nearest end instead of refused: 130
             // becomes 100 and -5 becomes 0.
             e.darken = 100;
             e.pupil_size = 0;
             return e;
         }(),
         "Red Eye"},
        {"given_values",
         {{"center", {0.4, 0.3}}, {"rx", 0.03}, {"ry", 0.025}, {"pupilSize", 70}, {"darken", 20}},
         [] {
             auto e = eye_at(0.4, 0.3);
             e.rx = 0.03;
             e.ry = 0.025;
             e.pupil_size = 70;
             e.darken = 20;
             return e;
         }(),
         "Red Eye"},
        {"numbers_of_the_wrong_type_take_defaults",
         {{"center", {0.4, 0.3}}, {"rx", "0.3"}, {"darken", nullptr}},
         eye_at(0.4, 0.3),
         "Red Eye"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // One eye is already there, so the new one must be appended: the reply is index 1, and the
        // record at index 0 has to come through unchanged.
        auto s = session_holding({}, {eye_at(0.1, 0.1)});
        EXPECT_EQ(ok(s, "redeye.add", r.params), (json{{"index", 1}}));
        ASSERT_EQ(eyes_of(s).size(), 2u);
        EXPECT_EQ(eyes_of(s)[1], r.want);
        EXPECT_EQ(eyes_of(s)[0], eye_at(0.1, 0.1));
        EXPECT_EQ(develop_samples::last_label(s), r.label);
        EXPECT_EQ(s.library.stacks.undo.size(), 1u);
    }
}

TEST(RedEyeCommands, Refusals) {
    // Exactly as many eyes as a photo may hold, spread from x = 0.2 to 0.695 so that the centers
    // differ and lie inside the picture. The next add is the first to be refused.
    const auto hundred = [] {
        std::vector<ds::RedEye> eyes;
        for (int i = 0; i < 100; ++i) eyes.push_back(eye_at(0.005 * i + 0.2, 0.5));
        return eyes;
    }();
    // Each row has one thing wrong with it. For the index the limits are tight: with two eyes,
    // index 2 is already past the end, and a whole number from 0 is required.
    const struct {
        const char* name;
        std::vector<ds::RedEye> eyes;
        const char* id;
        json params;
        std::string error;
    } rows[] = {
        {"no_center", {}, "redeye.add", json::object(), "missing center"},
        {"center_of_one_number", {}, "redeye.add", {{"center", {0.4}}}, "missing center"},
        {"center_with_a_text", {}, "redeye.add", {{"center", {0.4, "0.3"}}}, "missing center"},
        {"the_hundred_and_first", hundred, "redeye.add", {{"center", {0.5, 0.5}}},
         "a photo can have at most 100 red-eye corrections; delete one first"},
        {"the_hundred_and_first_pet", hundred, "redeye.add", {{"center", {0.5, 0.5}}, {"pet", true}},
         "a photo can have at most 100 red-eye corrections; delete one first"},
        {"catchlight_on_a_human_eye", {eye_at(0.3, 0.3)}, "redeye.catchlight", {{"index", 0}},
         "catchlights are for pet eyes"},
        {"catchlight_past_the_end", {eye_at(0.3, 0.3, true)}, "redeye.catchlight", {{"index", 1}}, "no such eye"},
        {"catchlight_without_index", {eye_at(0.3, 0.3, true)}, "redeye.catchlight", json::object(),
         "missing number `index`"},
        {"delete_at_the_count", {eye_at(0.3, 0.3), eye_at(0.6, 0.3)}, "redeye.delete", {{"index", 2}}, "no such eye"},
        {"delete_without_index", {eye_at(0.3, 0.3)}, "redeye.delete", json::object(), "missing number `index`"},
        {"delete_negative", {eye_at(0.3, 0.3)}, "redeye.delete", {{"index", -1}},
         "`index` must be a whole number from 0, not -1"},
        {"delete_fraction", {eye_at(0.3, 0.3)}, "redeye.delete", {{"index", 1.5}},
         "`index` must be a whole number from 0, not 1.5"},
        // The shared reader takes a value that is no number for a missing one.
        {"delete_text", {eye_at(0.3, 0.3)}, "redeye.delete", {{"index", "0"}}, "missing number `index`"},
        {"catchlight_text", {eye_at(0.3, 0.3, true)}, "redeye.catchlight", {{"index", "0"}},
         "missing number `index`"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto s = session_holding({}, r.eyes);
        // Taken before the call so that a refusal can be shown to leave the develop settings as
        // they were, along with an empty undo stack.
        const auto before = develop_samples::doc(s, 1);
        EXPECT_EQ(fails(s, r.id, r.params), invalid(r.id, r.error));
        EXPECT_EQ(develop_samples::doc(s, 1), before);
        EXPECT_TRUE(s.library.stacks.undo.empty());
    }
    // Without an active photo the handlers say so (the table's enabled test stops it first).
    auto s = session_holding({}, {eye_at(0.3, 0.3, true)});
    s.library.view.active.reset();
    // The parameters would be valid if a photo were active, and the eye at index 0 is a pet eye as
    // catchlights require, so the missing photo is the only reason left to refuse.
    for (const auto& [id, params] : std::vector<std::pair<const char*, json>>{
             {"redeye.add", {{"center", {0.5, 0.5}}}}, {"redeye.catchlight", {{"index", 0}}}, {"redeye.delete", {{"index", 0}}}})
        EXPECT_EQ(develop_samples::handler_error(s, id, params), invalid(id, "no active photo")) << id;
}

TEST(RedEyeCatchlight, TheSequenceOnAPetEye) {
    // The pet eye is at index 1, behind a human one, so a command that ignored its index would hit
    // the wrong record.
    auto s = session_holding({}, {eye_at(0.2, 0.2), eye_at(0.3, 0.3, true)});
    // The order of the steps matters, since each starts from the catchlight the one before left.
    // The third can only keep {1, -0.2} because the second stored it, and the fifth shows that
    // removing forgets the offset: it returns to {-0.35, -0.35}.
    const struct {
        const char* name;
        json params;
        std::optional<Point> after;
    } steps[] = {
        {"only_the_index_puts_it_at_the_start", {{"index", 1}}, Point{-0.35, -0.35}},
        {"an_offset_is_clamped", {{"index", 1}, {"offset", {3, -0.2}}}, Point{1, -0.2}},
        {"again_without_offset_keeps_it", {{"index", 1}, {"on", true}}, Point{1, -0.2}},
        {"on_false_removes_it", {{"index", 1}, {"on", false}}, std::nullopt},
        {"on_true_brings_it_back_at_the_start", {{"index", 1}, {"on", true}}, Point{-0.35, -0.35}},
        {"on_not_a_bool_counts_as_true", {{"index", 1.0}, {"on", 0}, {"offset", {-2, 0.5, 1}}}, Point{-1, 0.5}},
    };
    // Counts the undo steps expected so far. Each command adds exactly one, even the third, which
    // leaves the catchlight at the same place.
    std::size_t step = 0;
    for (const auto& r : steps) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ok(s, "redeye.catchlight", r.params), json(nullptr));
        EXPECT_EQ(eyes_of(s)[1].catchlight, r.after);
        EXPECT_EQ(eyes_of(s)[0], eye_at(0.2, 0.2));
        EXPECT_EQ(develop_samples::last_label(s), "Catchlight");
        EXPECT_EQ(s.library.stacks.undo.size(), ++step);
    }
}

TEST(RedEyeDelete, RemovesTheRecord) {
    auto s = session_holding({}, {eye_at(0.2, 0.2), eye_at(0.3, 0.3, true), eye_at(0.4, 0.4)});
    // The index may arrive as a floating-point number so long as it is whole: 1.0 is accepted
    // here, while 1.5 is refused in the table above.
    EXPECT_EQ(ok(s, "redeye.delete", {{"index", 1.0}}), json(nullptr));
    EXPECT_EQ(eyes_of(s), (std::vector<ds::RedEye>{eye_at(0.2, 0.2), eye_at(0.4, 0.4)}));
    EXPECT_EQ(develop_samples::last_label(s), "Delete Red Eye");
    // After a delete the hundredth correction may come again.
    std::vector<ds::RedEye> hundred;
    for (int i = 0; i < 100; ++i) hundred.push_back(eye_at(0.005 * i + 0.2, 0.5));
    auto full = session_holding({}, hundred);
    ok(full, "redeye.delete", {{"index", 0}});
    // Deleting index 0 moves the other 99 eyes down to 0 through 98, so the added one lands at 99
    // and the photo is back at its limit of 100.
    EXPECT_EQ(ok(full, "redeye.add", {{"center", {0.5, 0.5}}}), (json{{"index", 99}}));
    EXPECT_EQ(eyes_of(full).size(), 100u);
}

}  // namespace
