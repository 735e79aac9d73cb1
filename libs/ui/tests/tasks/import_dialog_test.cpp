// The Import Photos dialog's record: ticks against errors, duplicates, Recently Deleted marks
// and the file-type filter; the organise value and keyword list it hands on; the heading of
// its source in English and in a language with texts of its own.

#include "zorva/ui/tasks/import_dialog.h"

#include <gtest/gtest.h>

#include "zorva/engine/import/import.h"
#include "zorva/ui/tasks/import.h"

namespace zorva::ui::import {
namespace {

// The duplicate argument holds a reason text such as "content" or "path", and nullopt means the
// file is new. As the error flag comes last, an unreadable file that is no duplicate has to pass
// `{}` for the reason, as row 3 of mixed() does.
ImportCandidate candidate(std::string path, std::string format, std::optional<std::string> duplicate = std::nullopt,
                          bool error = false) {
    ImportCandidate c;
    c.path = std::move(path);
    c.format = std::move(format);
    c.duplicate = std::move(duplicate);
    if (error) c.error = "unreadable";
    return c;
}

// 0 new JPG, 1 new ARW, 2 duplicate JPG (in Recently Deleted), 3 unreadable JPG, 4 duplicate ARW
// (not deleted), 5 new JPG.
ImportDialog mixed() {
    // The tests address these rows by position, so adding or moving one shifts each expected tick
    // list. There are four JPEG and two ARW rows, and each type has a row that starts unticked,
    // which is what the file-type tests build on.
    auto d = ImportDialog::create({candidate("/a/0.jpg", "JPEG"), candidate("/a/1.arw", "ARW"),
                                   candidate("/a/2.jpg", "JPEG", "content"), candidate("/a/3.jpg", "JPEG", {}, true),
                                   candidate("/a/4.arw", "ARW", "path"), candidate("/a/5.jpg", "JPEG")});
    return d;
}

using Ticks = std::vector<bool>;

TEST(ImportDialogTicks, NewTicksOnlyPlainFilesThenTheRecentlyDeletedDuplicates) {
    auto d = mixed();
    // Both duplicates start unticked although the choice is already "restore": until marks are
    // set, nothing says that either of them is in Recently Deleted.
    EXPECT_EQ(d.checked(), (Ticks{true, true, false, false, false, true}));
    EXPECT_EQ(d.on_deleted, "restore");
    EXPECT_TRUE(d.trashed().empty());
    // Rows 2 and 3 are marked. Row 2 gains its tick, row 3 stays unticked because it has an error,
    // and duplicate 4 stays out because it has no mark.
    d.set_trashed({false, false, true, true, false, false});
    EXPECT_EQ(d.checked(), (Ticks{true, true, true, false, false, true})) << "an unreadable file never";
    EXPECT_EQ(d.selected_paths(), (std::vector<std::string>{"/a/0.jpg", "/a/1.arw", "/a/2.jpg", "/a/5.jpg"}));
    EXPECT_EQ(d.selected_count(), 4u);

    auto empty_choice = mixed();
    // The choice is emptied before the marks arrive, so the mark on row 2 finds no choice to act
    // on and its tick stays off.
    empty_choice.on_deleted.clear();
    empty_choice.set_trashed({false, false, true});
    EXPECT_EQ(empty_choice.checked(), (Ticks{true, true, false, false, false, true})) << "a short list marks the rest not";
    EXPECT_EQ(ImportDialog{}.on_deleted, "") << "the empty dialog has no choice";
}

TEST(ImportDialogTicks, TheRecentlyDeletedChoiceChangesTicksOnlyWhenItsEmptinessDoes) {
    struct Case {
        const char* name;
        std::vector<std::string> choices;
        Ticks after;
    };
    const Ticks all_marked{true, true, true, false, false, true};
    const Ticks none_marked{true, true, false, false, false, true};
    // In "empty_and_back" the empty choice takes the tick from row 2 and "fresh" gives it back.
    // From "restore" to "fresh" both are non-empty, so the tick stays where it was.
    const std::vector<Case> cases{
        {"restore_to_fresh", {"fresh"}, all_marked},
        {"to_empty", {""}, none_marked},
        {"empty_and_back", {"", "fresh"}, all_marked},
        {"empty_twice", {"", ""}, none_marked},
    };
    for (const auto& c : cases) {
        auto d = mixed();
        d.set_trashed({false, false, true, false, false, false});
        d.set_checked(0, false);  // by hand: not a marked one, so no choice touches it
        for (const auto& choice : c.choices) d.set_on_deleted(choice);
        // The expected ticks are copied because the table is const. Row 0 is then cleared in the
        // copy, since the hand-made untick has to outlast each choice in the list.
        auto want = c.after;
        want[0] = false;
        EXPECT_EQ(d.checked(), want) << c.name;
    }
}

TEST(ImportDialogTicks, FileTypeTicksSetExactlyTheTickableOnes) {
    struct Case {
        const char* name;
        std::string on_deleted;
        std::string type;
        std::vector<bool> wanted;  // applied in order
        Ticks after;
    };
    // With "restore" the ticks start as rows 0, 1 and 2, and with the empty choice as rows 0 and
    // 1. Unticking JPG leaves just row 1; ticking it again brings back 0, 2 and 5 but not the
    // unreadable 3. With the empty choice row 2 stays off as well.
    const std::vector<Case> cases{
        {"untick_jpg", "restore", "JPG", {false}, {false, true, false, false, false, false}},
        {"untick_then_tick_restores_hand_unticked", "restore", "JPG", {false, true}, {true, true, true, false, false, true}},
        {"tick_with_empty_choice_leaves_deleted", "", "JPG", {false, true}, {true, true, false, false, false, true}},
        {"tick_arw_keeps_its_duplicate_unticked", "restore", "ARW", {true}, {true, true, true, false, false, false}},
        {"unknown_type_changes_nothing", "restore", "PNG", {false}, {true, true, true, false, false, false}},
    };
    for (const auto& c : cases) {
        auto d = mixed();
        d.set_trashed({false, false, true, false, false, false});
        // Set after the marks, so the empty choice has to take back a tick that row 2 has just
        // been given.
        d.set_on_deleted(c.on_deleted);
        d.set_checked(5, false);  // a JPG unticked by hand
        for (const bool w : c.wanted) d.check_type(c.type, w);
        EXPECT_EQ(d.checked(), c.after) << c.name;
    }
}

TEST(ImportDialogTicks, FileTypesAndCheckButtons) {
    auto d = mixed();
    // The counts take in rows that can't be ticked: JPG is rows 0, 2, 3 and 5, ARW is rows 1 and
    // 4. ARW comes first although a JPG heads the list, so the order is not that of first
    // appearance.
    EXPECT_EQ(d.file_types(), (std::vector<std::pair<std::string, std::size_t>>{{"ARW", 2}, {"JPG", 4}}));
    // The type reads as ticked although its duplicate, row 4, is not: a row that can't be ticked
    // doesn't hold its type back.
    EXPECT_TRUE(d.type_checked("ARW"));
    d.check_type("ARW", false);
    EXPECT_FALSE(d.type_checked("ARW"));
    EXPECT_FALSE(d.type_checked("PNG"));

    d.set_trashed({false, false, true, false, false, false});
    d.check_none();
    // The parentheses matter: they make six false values, where braces would be read as a list of
    // the two values given.
    EXPECT_EQ(d.checked(), Ticks(6, false));
    d.check_all();
    EXPECT_EQ(d.checked(), (Ticks{true, true, true, false, false, true}));
    // The empty choice makes row 2 untickable again, so the check_all that follows gives three
    // ticks where the one before gave four.
    d.set_on_deleted("");
    d.check_all();
    EXPECT_EQ(d.checked(), (Ticks{true, true, false, false, false, true}));
}

TEST(ImportDialogOptions, OrganizeValue) {
    struct Case {
        const char* name;
        std::string organize, folder_template;
        // An empty optional is a success that sends nothing, which is different from a failure.
        // The last case therefore needs its own error flag, and its empty `sent` is not compared.
        std::optional<std::string> sent;  // none: no value
        bool error = false;
    };
    const std::vector<Case> cases{
        {"empty_is_the_default", "", "ignored", std::nullopt},
        {"rule_words_as_they_are", "month", "", "month"},
        {"plain_name_gets_a_slash", "custom", "  Trips  ", "Trips/"},
        {"braces_unchanged", "custom", " {date:%Y}/x ", "{date:%Y}/x"},
        {"slash_unchanged", "custom", "a/b", "a/b"},
        {"empty_template_fails", "custom", "   ", std::nullopt, true},
    };
    for (const auto& c : cases) {
        ImportDialog d;
        d.organize = c.organize;
        d.folder_template = c.folder_template;
        const auto value = d.organize_param();
        if (c.error) {
            ASSERT_FALSE(value) << c.name;
            EXPECT_FALSE(value.error().empty()) << c.name;
            // Leaves before the value is read, because a failed result has none to dereference.
            continue;
        }
        ASSERT_TRUE(value) << c.name << ": " << value.error();
        EXPECT_EQ(*value, c.sent) << c.name;
    }
}

TEST(ImportDialogOptions, KeywordList) {
    // Blank pieces between commas are dropped, repeated words are kept, and the trimming covers
    // the no-break space U+00A0 and the ideographic space U+3000 as well as plain blanks.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {" , ,, ", {}},
        {"beach, beach ,sun", {"beach", "beach", "sun"}},
        {"\u00a0Paris\u3000,  Lyon", {"Paris", "Lyon"}},
        {"", {}},
    };
    for (const auto& [text, want] : cases) {
        ImportDialog d;
        d.keywords = text;
        EXPECT_EQ(d.keyword_list(), want) << text;
    }
}

TEST(ImportDialogOptions, EqualityLooksAtEveryFieldAndTheCandidates) {
    const auto a = mixed();
    auto b = a;
    EXPECT_EQ(a, b);
    b.top_only = true;
    EXPECT_NE(a, b);
    auto c = a;
    // `auto` makes a copy here, so changing its first entry leaves the list that `a` holds as it
    // was.
    auto list = c.candidates();
    list[0].format = "PNG";
    c.set_candidates(std::move(list));
    EXPECT_NE(a, c) << "lists that no longer share are compared entry by entry";
    auto d = a;
    // The entries are the same as those of `a`, so handing them in anew must not make the dialogs
    // differ.
    d.set_candidates(a.candidates());
    EXPECT_EQ(a, d);
}

TEST(SourceSummaryText, TheFourFormsInEnglishAndAnotherLanguage) {
    struct Case {
        SourceSummary summary;
        std::string english, german;
    };
    // A form without a German text falls back as a whole, so no heading mixes languages. The
    // folder ending is empty for one folder and "n" for four: "1 Ordner", "4 Ordnern". The
    // subfolder flag of Several has no effect when there are no folders, as in {3, 0, true}.
    const std::vector<Case> cases{
        {{SourceSummary::Folder{"DCIM", false}}, "Folder \u201cDCIM\u201d", "Ordner \u201eDCIM\u201c"},
        {{SourceSummary::Folder{"DCIM", true}}, "Folder \u201cDCIM\u201d (and its subfolders)",
         "Folder \u201cDCIM\u201d (and its subfolders)"},
        {{SourceSummary::File{"a.jpg"}}, "a.jpg", "a.jpg"},
        {{SourceSummary::Several{0, 0, false}}, "0 files", "0 Dateien"},
        {{SourceSummary::Several{3, 0, true}}, "3 files", "3 Dateien"},
        {{SourceSummary::Several{0, 3, false}}, "3 folders", "3 folders"},
        {{SourceSummary::Several{0, 3, true}}, "3 folders (and their subfolders)", "3 folders (and their subfolders)"},
        {{SourceSummary::Several{2, 1, false}}, "2 files and 1 folder", "2 Dateien und 1 Ordner"},
        {{SourceSummary::Several{2, 4, false}}, "2 files and 4 folders", "2 Dateien und 4 Ordnern"},
    };
    // Only some of the forms have German texts: the others show in English.
    const i18n::ScopedCatalog german(i18n::Locale::German,
                                     {{"Folder \u201c{}\u201d", "Ordner \u201e{}\u201c"},
                                      {"{} files", "{} Dateien"},
                                      {"{} files and {} folder{}", "{} Dateien und {} Ordner{}"},
                                      {"folder plural ending|s", "n"}});
    for (const auto& c : cases) {
        // English is asked for while the German catalog is in place, which shows that the catalog
        // touches its own language alone.
        EXPECT_EQ(c.summary.display(i18n::Locale::English), c.english);
        EXPECT_EQ(c.summary.display(i18n::Locale::German), c.german);
    }
}

TEST(SourceSummaryText, ABrokenTranslationShowsTheEnglishForm) {
    // The translation has two placeholders but the form supplies one number, so it can't be filled
    // in and the English text is expected instead.
    const i18n::ScopedCatalog german(i18n::Locale::German, {{"{} files", "{} Dateien {}"}});
    EXPECT_EQ((SourceSummary{SourceSummary::Several{5, 0, false}}.display(i18n::Locale::German)), "5 files");
}

}  // namespace
}  // namespace zorva::ui::import
