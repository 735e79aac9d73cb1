// What the people views share: sizes from the thumbnail size, columns, the rows in sight, the
// count badge, and names cut to a width at whole characters in the UI's fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures/people_frames.h"
#include "zorva/base/unicode.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/panels/people/people.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::panels::people {
namespace {

TEST(PeopleSizes, CardsAndTilesFollowTheThumbnailSize) {
    struct Case {
        float thumb;
        float card, tile;
    };
    // Between thumbnail sizes 90 and 480 both sizes grow in a straight line, and outside they stay
    // at the ends. 285 lies halfway, so the card is halfway between 84 and 260, at 172. NaN and
    // infinity do not go to an end: both give the sizes at 0.4 of the way, 84 + 0.4 × 176 = 154.4.
    const Case cases[] = {
        {0, 84, 56},
        {90, 84, 56},
        {285, 172, 118},
        {480, 260, 180},
        {2000, 260, 180},
        {std::numeric_limits<float>::quiet_NaN(), 154.4f, 105.6f},
        {std::numeric_limits<float>::infinity(), 154.4f, 105.6f},
    };
    for (const auto& c : cases) {
        const Sizes s = sizes(c.thumb);
        EXPECT_NEAR(s.card, c.card, 1e-3) << c.thumb;
        EXPECT_NEAR(s.tile, c.tile, 1e-3) << c.thumb;
    }
}

TEST(PeopleGrid, ColumnsAndTheRowsInSight) {
    struct Columns {
        float available, margins, pitch;
        std::size_t n;
    };
    // The margins come off first, then whole pitches are counted, with at least one column: (1000
    // − 26) / 98 is 9.9, giving 9, and 222 gives exactly 2. At 123 only 97 is left, less than one
    // pitch, and the result is still 1.
    const Columns columns_cases[] = {
        {1000, 26, 98, 9}, {124, 26, 98, 1}, {123, 26, 98, 1}, {10, 26, 98, 1}, {0, 26, 98, 1}, {222, 26, 98, 2},
    };
    for (const auto& c : columns_cases) EXPECT_EQ(columns(c.available, c.margins, c.pitch), c.n) << c.available;

    struct Visible {
        const char* name;
        float top, bottom, offset, pitch;
        std::size_t rows;
        Rows in_sight;
    };
    // The range is half open and takes in rows that are partly in sight. With the grid starting at
    // 20, a view from 0 to 300 ends at 2.8 rows, so rows 0 to 2 are in it, written {0, 3}. Both
    // ends are held to the number of rows.
    const Visible rows_cases[] = {
        {"top_of_the_page", 0, 300, 20, 100, 50, {0, 3}},
        {"scrolled", 1020, 1320, 20, 100, 50, {10, 13}},
        {"last_rows", 4900, 5200, 20, 100, 50, {48, 50}},
        {"past_the_end", 9000, 9300, 20, 100, 50, {50, 50}},
        {"above_the_grid", -500, 10, 20, 100, 50, {0, 0}},
        {"no_rows", 0, 300, 20, 100, 0, {0, 0}},
    };
    for (const auto& c : rows_cases) EXPECT_EQ(visible_rows(c.top, c.bottom, c.offset, c.pitch, c.rows), c.in_sight) << c.name;
}

TEST(PeopleBadge, CountsUpTo999) {
    EXPECT_EQ(badge(1), "1");
    EXPECT_EQ(badge(999), "999");
    EXPECT_EQ(badge(1000), "999+");
}

TEST(PeopleFit, NamesAreCutAtWholeCharactersWithAnEllipsis) {
    // The application's fonts, as the views lay out with them.
    testing_support::PeopleFrames f;
    const kit::TextLayout font{.size = 13, .family = theme::SEMIBOLD_FAMILY};
    const auto width = [&](std::string_view text) { return kit::Galley::layout(text, font).size().x; };
    const std::string name = "Maximiliane Aurelia von Hohenstein";
    EXPECT_EQ(fit(name, font, width(name)), name) << "a name that fits is kept, without …";

    for (const float room : {60.0f, 100.0f, 150.0f}) {
        const std::string cut = fit(name, font, room);
        ASSERT_TRUE(cut.ends_with("…")) << room;
        EXPECT_LE(width(cut), room);
        const std::string kept = cut.substr(0, cut.size() - std::string("…").size());
        ASSERT_TRUE(name.starts_with(kept)) << cut;
        // One more character would no longer fit. Counting a byte as a character is right here
        // because the name is plain ASCII.
        EXPECT_GT(width(name.substr(0, kept.size() + 1) + "…"), room) << "as long as it can be: " << cut;
    }
    // A combining accent stays with its letter: "é" written as e and U+0301.
    const std::string accented = "Rene\u0301e Dupont-Marchand";
    // Each room is narrower than the whole name, so every pass has to cut; steps of 3 move the cut
    // across the accented letter.
    for (float room = 20; room < width(accented); room += 3) {
        const std::string cut = fit(accented, font, room);
        const auto clusters = base::grapheme_clusters(cut);
        ASSERT_FALSE(clusters.empty());
        EXPECT_NE(clusters.back(), "\u0301") << room;
        const std::string kept = cut.substr(0, cut.size() - std::string("…").size());
        // Looks at the part cut away: if that began with the accent, the letter would have been
        // kept without it.
        EXPECT_FALSE(accented.substr(kept.size()).starts_with("\u0301")) << "the accent left behind at " << room << ": " << cut;
    }
    const std::string wide = "W";
    EXPECT_EQ(fit(wide, font, width("W") - 1), "…") << "one character that does not fit with … gives … alone";
    // The ellipsis is returned even where it is itself wider than the room, so the result is not
    // empty and a caller cannot rely on it fitting.
    EXPECT_EQ(fit("Wolfgang", font, 1), "…");
}

TEST(PeopleRename, OpensTheDialogForThatNameInPlaceOfAnother) {
    testing_support::PeopleFrames f;
    // Another dialog is open beforehand, to show that it is replaced and does not block the new
    // one.
    f.app.state().dialog = state::Dialog(state::dialogs::RenameKeyword{});
    open_rename(f.app.state(), "Ann Lee");
    ASSERT_TRUE(f.app.state().dialog);
    const auto* rename = f.app.state().dialog->as<state::dialogs::RenamePerson>();
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->person, "Ann Lee");
    // The editable name starts out as the current one, while `person` keeps whom the renaming is
    // about.
    EXPECT_EQ(rename->name, "Ann Lee");
    EXPECT_FALSE(rename->combine);
}

}  // namespace
}  // namespace zorva::ui::panels::people
