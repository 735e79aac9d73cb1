// The Import Photos dialog's template tags: a tag clicked into the field at its cursor (also
// after a character beyond U+FFFF), the switch's state per field, the field's least width,
// the help fitting its width, the unknown-tag warning and where the first selected photo would go.

#include "zorva/ui/tasks/import_tags.h"

#include <gtest/gtest.h>

#include "fixtures/alone_frames.h"
#include "fixtures/demo_app.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/import/import.h"
#include "zorva/naming/tokens.h"
#include "zorva/engine/session.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/text_edit.h"
#include "zorva/ui/tasks/import.h"

namespace zorva::ui {
namespace {

using testing_support::Alone;

// Draws the rename field with its switches and help the way a dialog would and keeps their state
// between frames, so a test can click a widget by name and then look at the text, the switches or
// the width.
struct TagFrames {
    ZorvaApp app = testing_support::demo_app();
    Alone alone{900, 600};
    std::string text;
    kit::Id field = kit::Id::of("field:importRename");
    bool rename_open = false, folders_open = false;
    float width = 0;

    void frame(std::vector<shell::Event> events = {}, float available = 900) {
        alone.frame(
            app,
            [&](kit::Ui& ui) {
                // The window stays 900 points wide; only this child area is narrowed, which lets a
                // test try a small width without another window.
                ui.child_at(kit::Rect{{0, 0}, {available, 600}}, kit::Direction::TopDown, [&](kit::Ui& narrow) {
                    width = import::tag_field_width(narrow);
                    narrow.horizontal([&](kit::Ui& row) {
                        rename_open = import::tag_toggle(row, "importRename");
                        folders_open = import::tag_toggle(row, "importFolders");
                    });
                    (void)kit::text_edit(narrow, field, text, {.width = width});
                    if (rename_open) import::tag_help(narrow, "importRename", field, text);
                });
            },
            std::move(events));
    }
    // The widget is looked up as the last frame drew it, so a frame must have run before. One
    // frame takes the click and a second draws its effect. Both use the default width of 900,
    // whatever width the test drew before.
    void click(std::string_view name) {
        const auto* w = alone.find(name);
        ASSERT_NE(w, nullptr) << name;
        const auto events = Alone::click_on(*w);
        frame(events);
        frame();
    }
};

TEST(ImportTags, TheSwitchKeepsItsStateByFieldAndItsTagsGoInAtTheCursor) {
    TagFrames f;
    f.frame();
    EXPECT_FALSE(f.rename_open);
    f.click("button:importRenameTags");
    EXPECT_TRUE(f.rename_open);
    EXPECT_FALSE(f.folders_open) << "each field has its own switch";
    // The buttons are numbered from 0, so this is the fourteenth.
    ASSERT_NE(f.alone.find("button:importRenameTag-13"), nullptr) << "every tag has its button";

    // A field never focused: the tag goes at the end, the cursor after it, the field focused.
    f.click("button:importRenameTag-0");
    EXPECT_EQ(f.text, "{name}");
    EXPECT_EQ(f.app.kit().focused(), f.field);
    const auto after = kit::text_edit_selection(f.field);
    ASSERT_TRUE(after);
    // The tag "{name}" has six characters, and the cursor stands behind the last of them.
    EXPECT_EQ(after->cursor, 6);
    EXPECT_TRUE(after->empty()) << after->start << " to " << after->end << ": typing would replace the tag";
}

TEST(ImportTags, InsertingReplacesTheSelectionCountedInCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<kit::TextSelection> selection;
        std::string want;
        int cursor;
    };
    // The inserted tag has 7 characters, so the cursor ends 7 past the start of the replaced part:
    // 4 + 7 = 11 at the end of "IMG_", 1 + 7 = 8 inside "ab". The selection 4, 0, 0 runs backwards
    // and covers all four characters. Position 9 in "ab" is brought back to 2, giving 9. The emoji
    // counts as one character although it takes four bytes in UTF-8, so 2 + 7 is 9 there too.
    const std::vector<Case> cases{
        {"no_state_goes_at_the_end", "IMG_", std::nullopt, "IMG_{seq:3}", 11},
        {"cursor_at_the_end", "IMG_", kit::TextSelection{4, 4, 4}, "IMG_{seq:3}", 11},
        {"selection_replaced", "IMG_", kit::TextSelection{4, 0, 0}, "{seq:3}", 7},
        {"cursor_in_the_middle", "ab", kit::TextSelection{1, 1, 1}, "a{seq:3}b", 8},
        {"past_the_end_is_the_end", "ab", kit::TextSelection{9, 9, 9}, "ab{seq:3}", 9},
        {"after_a_character_beyond_the_plane", "\U0001F4F7_", kit::TextSelection{2, 2, 2}, "\U0001F4F7_{seq:3}", 9},
        {"replacing_it", "\U0001F4F7x", kit::TextSelection{0, 1, 1}, "{seq:3}x", 7},
    };
    for (const auto& c : cases) {
        TagFrames f;
        f.text = c.text;
        f.frame();
        // The length handed over is counted in code points like the selection; the byte length
        // would be too large for the texts with the emoji.
        if (c.selection)
            kit::set_text_edit_selection(f.field, *c.selection, static_cast<int>(base::code_points(c.text).size()));
        import::insert_at_cursor(f.app.kit(), f.field, f.text, "{seq:3}");
        EXPECT_EQ(f.text, c.want) << c.name;
        const auto now = kit::text_edit_selection(f.field);
        ASSERT_TRUE(now) << c.name;
        EXPECT_EQ(now->cursor, c.cursor) << c.name;
        EXPECT_EQ(f.app.kit().focused(), f.field) << c.name;
    }
}

TEST(ImportTags, TheFieldIsNeverNarrowerThanEightyPoints) {
    TagFrames f;
    f.frame({}, 900);
    EXPECT_GT(f.width, 700);
    // With 60 points available the field is wider than its space: the lower limit of 80 wins over
    // fitting in.
    f.frame({}, 60);
    EXPECT_EQ(f.width, 80);
}

// The help lies within the width it is given (a 380-point dialog's body, the Import dialog's
// column) with every example whole on its tag's line.
TEST(ImportTags, TheHelpFitsItsWidth) {
    const std::vector<std::string> tags{"{name}", "{num}", "{seq:3}", "{date}", "{date:%Y%m%d_%H%M%S}", "{ext}"};
    for (const float available : {350.0f, 900.0f}) {
        SCOPED_TRACE(available);
        TagFrames f;
        f.frame({}, available);
        f.click("button:importRenameTags");
        // The click has just drawn its frames at 900 points, so the help must be laid out again at
        // the width under test before anything is measured.
        for (int i = 0; i < 3; ++i) f.frame({}, available);
        // Finds a widget by its exact label; a tag's button is labelled with the tag and its
        // example with the text from token_example.
        const auto drawn = [&](std::string_view label) -> const kit::WidgetInfo* {
            for (const auto& w : f.app.kit().widgets())
                if (w.label == label) return &w;
            return nullptr;
        };
        for (const auto& w : f.app.kit().widgets())
            EXPECT_LE(w.rect.max.x, available + 0.5f) << w.label;
        for (const auto& tag : tags) {
            const auto* button = drawn(tag);
            // The expected text comes from the naming code itself, so the test holds whatever the
            // examples say.
            const auto* example = drawn(naming::token_example(tag));
            ASSERT_TRUE(button && example) << tag;
            EXPECT_LE(example->rect.max.x, available + 0.5f) << tag;
            // Whole, on one line: not broken into a column a character wide.
            const kit::Vec2 whole = kit::Galley::layout(example->label, {}).size();
            EXPECT_GE(example->rect.width(), whole.x - 0.5f) << tag;
            EXPECT_LE(example->rect.height(), whole.y + 0.5f) << tag;
            EXPECT_NEAR(example->rect.min.y, button->rect.min.y, 4) << tag;
        }
    }
}

TEST(ImportTags, UnknownTagsInTheSingularAndThePlural) {
    TagFrames f;
    // A tag with an argument, such as {seq:3}, is known just as the bare {seq} is in the next
    // template, where only the misspelt tag is named.
    EXPECT_FALSE(import::unknown_tags_warning(f.app.kit(), "{date}_{seq:3}"));
    const auto one = import::unknown_tags_warning(f.app.kit(), "{camra}_{seq}");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->text, "Unknown tag {camra} stays as typed (see Tags)");
    const auto two = import::unknown_tags_warning(f.app.kit(), "{camra}{lense}");
    ASSERT_TRUE(two);
    // The tags are listed in the order they are typed, with a space between them even where the
    // template has none.
    EXPECT_EQ(two->text, "Unknown tags {camra} {lense} stay as typed (see Tags)");
}

TEST(ImportTags, TheExampleDestination) {
    engine::import::ImportCandidate a, b;
    a.path = "/card/IMG_0001.JPG";
    a.name = "IMG_0001.JPG";
    a.format = "JPEG";
    a.captured = "2024-05-17T10:00:00";
    // The second photo differs from the first only in path and name, so the file name in the
    // result shows which of the two was chosen.
    b = a;
    b.path = "/card/IMG_0002.JPG";
    b.name = "IMG_0002.JPG";
    struct Case {
        const char* name;
        std::function<void(import::ImportDialog&)> set;
        std::optional<std::string> want;
    };
    // The capture date 2024-05-17 gives the folders 2024/2024-05-17 by day and 2024/2024-05 by
    // month. Spaces around the destination and the rename template are dropped and the trailing
    // slash is not doubled. "trip_{seq:3}" becomes "trip_001" and keeps the photo's own extension.
    // A custom template of blanks gives no destination at all.
    const std::vector<Case> cases{
        {"kept_name_by_day_under_originals", [](auto&) {}, "Originals/2024/2024-05-17/IMG_0001.JPG"},
        {"first_ticked_one", [](auto& d) { d.set_checked(0, false); }, "Originals/2024/2024-05-17/IMG_0002.JPG"},
        {"none_ticked", [](auto& d) { d.check_none(); }, std::nullopt},
        {"destination_month_and_rename",
         [](auto& d) {
             d.destination = " /photos/ ";
             d.organize = "month";
             d.rename = " trip_{seq:3} ";
         },
         "/photos/2024/2024-05/trip_001.JPG"},
        {"flat", [](auto& d) { d.organize = "flat"; }, "Originals/IMG_0001.JPG"},
        {"custom_folder", [](auto& d) {
             d.organize = "custom";
             d.folder_template = "Trips";
         },
         "Originals/Trips/IMG_0001.JPG"},
        {"bad_custom_template", [](auto& d) {
             d.organize = "custom";
             d.folder_template = " ";
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        auto app = testing_support::demo_app();  // in memory: no library folder
        // Each case gets a new dialog, so a case changes the defaults and not what the case before
        // it left.
        auto d = import::ImportDialog::create({a, b});
        c.set(d);
        EXPECT_EQ(import::example_destination(app, d), c.want) << c.name;
    }
}

}  // namespace
}  // namespace zorva::ui
