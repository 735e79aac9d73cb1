// Where the keyword field's completion list opens and which rows it shows, its width, and when
// an offer's parent path has room beside its name.

#include "zorva/ui/panels/keyword_offers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zorva::ui::keywording {
namespace {

using kit::Rect;

// A field 24 points high with `above` points of room over it and `below` under it.
struct Room {
    float above, below;
    // The screen ends exactly where the room does, so `above` and `below` are the distances from
    // the field to the screen's edges.
    Rect screen() const { return {{0, 0}, {400, above + 24 + below}}; }
    Rect anchor() const { return {{10, above}, {210, above + 24}}; }
};

// Room for exactly `rows` rows on one side, with the separator's room when `separator`.
float room_for(std::size_t rows, bool separator) { return 2 + (separator ? 17.0f : 10.0f) + 24.0f * static_cast<float>(rows) + 5; }

TEST(KeywordOffers, PlacementAndScrolling) {
    struct Case {
        const char* what;
        Room room;
        std::size_t offers;
        bool create;
        // Counted from 1 over the existing offers: 6 is the sixth offer, which has index 5.
        std::optional<std::size_t> highlighted;
        OffersPlace want;
    };
    // Four rows with the separator need 2 + 17 + 96 + 5 = 120 points, three need 96 and nine 240.
    // The 5 spare points are less than a row, so they can't let another one in.
    const float sep4 = room_for(4, true), sep9 = room_for(9, true), sep3 = room_for(3, true);
    // The expected place is: opens above, rows in all, existing offers among them, index of the
    // first one shown. The create row takes one of the rows, so four rows show three offers.
    // Scrolling goes just far enough to bring the highlighted offer in as the last: the 6th with
    // four rows starts at 6 − 4 = 2, the 7th with three at 7 − 3 = 4. With no room at all one row
    // remains.
    const std::vector<Case> cases = {
        {"more room above opens above", {sep9, sep4}, 8, true, std::nullopt, {true, 9, 8, 0}},
        {"less room above stays below", {sep3, sep4}, 8, true, std::nullopt, {false, 4, 3, 0}},
        {"everything fits below", {sep9, room_for(9, true)}, 8, true, std::nullopt, {false, 9, 8, 0}},
        {"fewer offers than rows", {0, room_for(20, false)}, 2, false, std::nullopt, {false, 2, 2, 0}},
        {"no room: the create row alone", {0, 0}, 8, true, std::nullopt, {false, 1, 0, 0}},
        {"no room: the first offer", {0, 0}, 8, false, std::nullopt, {false, 1, 1, 0}},
        {"no room: the highlighted offer", {0, 0}, 8, false, 6, {false, 1, 1, 5}},
        {"the 6th of 8 with 4 rows shows 3 to 6", {0, room_for(4, false)}, 8, false, 6, {false, 4, 4, 2}},
        {"the 2nd of 8 with 4 rows shows 1 to 4", {0, room_for(4, false)}, 8, false, 2, {false, 4, 4, 0}},
        {"the last of 8 with 4 rows shows the last page", {0, room_for(4, false)}, 8, false, 8, {false, 4, 4, 4}},
        {"the create row keeps its place while scrolled", {0, room_for(4, true)}, 8, true, 7, {false, 4, 3, 4}},
        {"only a create row", {0, room_for(4, false)}, 0, true, std::nullopt, {false, 1, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(place_offers(c.room.screen(), c.room.anchor(), c.offers, c.create, c.highlighted), c.want) << c.what;
}

TEST(KeywordOffers, TheListBesideTheField) {
    EXPECT_EQ(offers_width(50), 60) << "never narrower than 60 points";
    // The list is 10 points narrower than the width given, until the floor of 60 takes over.
    EXPECT_EQ(offers_width(200), 190);
    const Rect field{{10, 300}, {210, 324}};
    // The place's three rows are two offers and the create row. The list starts 2 points under the
    // field, at 324 + 2 = 326.
    const Rect below = offers_rect(field, {false, 3, 2, 0}, true);
    EXPECT_EQ(below.min, (kit::Pos2{10, 326}));
    EXPECT_EQ(below.height(), 2 * 24 + 7 + 24 + 10) << "two offers, the separator and the create row";
    const Rect above = offers_rect(field, {true, 2, 2, 0}, false);
    // Opened above, the list's lower edge is fixed 2 points over the field, at 300 − 2, and its
    // height grows upward.
    EXPECT_EQ(above.max.y, 298);
    EXPECT_EQ(above.height(), 2 * 24 + 10);
}

// Ten points a character.
float ten_per_character(std::string_view text) {
    float n = 0;
    // Continuation bytes are skipped, so the three-byte ellipsis measures 10 points like a letter.
    for (const char ch : text)
        if ((static_cast<unsigned char>(ch) & 0xc0) != 0x80) n += 10;
    return n;
}

TEST(KeywordOffers, AParentNeedsThirtyPointsBesideTheName) {
    struct Case {
        const char* what;
        // With a left edge of 0 and a label of 30, the fixed parts take 8 + 8 + 30 + 10 = 56
        // points, which leaves right − 56 for the parent. At 86 that is 30, three characters,
        // hence "…es"; at 300 it is 244, and "Places" needs 60.
        float right, label;
        std::optional<std::string> want;
    };
    // Room is (right − 8) − (0 + 8 + label + 10).
    const std::vector<Case> cases = {
        {"29 points leave it out", 56 + 29, 30, std::nullopt},
        {"30 points fit a shortened parent", 56 + 30, 30, "…es"},
        {"room for the whole parent", 300, 30, "Places"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(offer_parent_text("Places", 0, c.right, c.label, ten_per_character), c.want) << c.what;
}

}  // namespace
}  // namespace zorva::ui::keywording
