// What the read-only and keyword dialogs compute before drawing: the release notes' lines,
// All Metadata's groups under a filter, System Info's clipboard text, and the keyword and
// About sentences in every language.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/ui/panels/dialogs/info.h"
#include "zorva/ui/panels/dialogs/texts.h"

namespace zorva::ui::panels::dialogs {
namespace {

using i18n::Locale;
using nlohmann::json;

// Checks the text functions behind the dialogs with tables of inputs and expected results, without
// an app or a frame. For the release notes, note_line sorts a raw line into a kind and its text,
// or gives nothing, and shown_note turns that into the text to draw; the tests go through both in
// that order. Metadata is checked after filtering and grouping, the clipboard text line by line.
// The sentences are compared exactly in English, while for each language only the values passed in
// and a few fixed parts are looked for.
TEST(ReleaseNotes, EachLineKind) {
    struct Case {
        std::string line;
        // Empty for a line that draws nothing: the title, a blank line or one of white space only.
        // The shown text is not checked then.
        std::optional<NoteLine> want;
        std::string shown;
    };
    // White space at both ends goes, including the carriage return that stays behind when text
    // with Windows line ends is split at newlines. The key of a bullet loses its dash but keeps
    // its backticks; they are removed only in the shown text, which also gets the bullet sign.
    const std::vector<Case> cases{
        {"# What's new in Kelvara Zorva", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"   \r", std::nullopt, ""},
        {"## 2026-12-30\r", NoteLine{NoteKind::Date, "2026-12-30"}, "2026-12-30"},
        {"### Keywords  ", NoteLine{NoteKind::Change, "Keywords"}, "Keywords"},
        {"- Sets on `⌥1`–`⌥9` keys", NoteLine{NoteKind::Bullet, "Sets on `⌥1`–`⌥9` keys"}, "•  Sets on ⌥1–⌥9 keys"},
        {"  and the `dravik` agent.", NoteLine{NoteKind::Continuation, "and the `dravik` agent."}, "and the dravik agent."},
        // Only the marks at the line's start count.
        {"#hashtag", NoteLine{NoteKind::Continuation, "#hashtag"}, "#hashtag"},
        {"-no space", NoteLine{NoteKind::Continuation, "-no space"}, "-no space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto got = note_line(c.line);
        EXPECT_EQ(got, c.want);
        // There is a note to show only when the line gave one, so the optional is tested before it
        // is read.
        if (got) EXPECT_EQ(shown_note(*got), c.shown);
    }
}

TEST(ReleaseNotes, TheCarriedNotesAreDatedNewestFirstAndEachDateHasChanges) {
    std::vector<std::string> dates;
    // Both counts run from the last heading of their kind: a new date sets the first to zero, a
    // new change the second.
    std::size_t changes_since_date = 0, bullets_since_change = 0;
    bool titled = false;
    std::string_view rest = release_notes();
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // The title has to be looked for in the raw line, since note_line gives nothing for it and
        // the loop then moves on. A date line does not match, because its second character is
        // another "#" and not a space.
        if (line.starts_with("# ")) titled = true;
        const auto note = note_line(line);
        if (!note) continue;
        switch (note->kind) {
            case NoteKind::Date:
                // A date is checked when the next one begins, so the first has nothing before it
                // to check.
                if (!dates.empty()) EXPECT_GT(changes_since_date, 0u) << dates.back();
                // Ten characters is the length of a year, month and day with leading zeros and two
                // dashes. In that form, comparing the text also compares the dates, which the next
                // check relies on.
                ASSERT_EQ(note->key.size(), 10u) << note->key;
                // Strictly less, so the same date given twice fails too.
                if (!dates.empty()) EXPECT_LT(note->key, dates.back()) << "newest first";
                dates.push_back(note->key);
                changes_since_date = 0;
                break;
            case NoteKind::Change:
                ASSERT_FALSE(dates.empty()) << note->key << " before any date";
                // A change is checked for bullets when another one follows it under the same date;
                // the first change of a date has none before it.
                if (changes_since_date > 0) EXPECT_GT(bullets_since_change, 0u);
                ++changes_since_date;
                bullets_since_change = 0;
                break;
            case NoteKind::Bullet: ++bullets_since_change; break;
            // A continuation carries on the text of a bullet, so at least one bullet must have
            // come since the last change heading.
            case NoteKind::Continuation: EXPECT_GT(bullets_since_change, 0u) << note->key; break;
        }
    }
    EXPECT_TRUE(titled);
    EXPECT_FALSE(dates.empty());
    // No further date follows the last one, so its changes are checked here, after the loop.
    EXPECT_GT(changes_since_date, 0u);
}

TEST(AllMetadataGroups, FilterAndGrouping) {
    const json metadata = {
        {"exif",
         {{{"group", "Camera"}, {"name", "Make"}, {"value", "NIKON"}},
          {{"group", "Camera"}, {"name", "Model"}, {"value", "Z 6"}},
          {{"group", "Exposure"}, {"name", "ISO"}, {"value", "400"}},
          {{"group", "Camera"}, {"name", "Lens"}, {"value", "Nikkor Z"}},
          {{"name", "Orphan"}, {"value", 7}}}},
        {"xmp", {{{"name", "dc:creator"}, {"value", "Ana Müller"}}, {{"name", "xmp:Rating"}, {"value", "3"}}}},
    };
    using Fields = std::vector<MetadataField>;
    struct Case {
        std::string filter;
        // The groups are a list and not a map: their order counts, and a heading can come up
        // twice.
        std::vector<MetadataGroup> want;
    };
    // Without a filter, only neighbouring rows of one group are joined, so the Lens row after
    // Exposure opens a second Camera group. A row without a group gets an empty heading, and the
    // value 7, which is not a string, becomes empty text.
    const std::vector<Case> cases{
        {"",
         {{"Camera", Fields{{"Make", "NIKON"}, {"Model", "Z 6"}}},
          {"Exposure", Fields{{"ISO", "400"}}},
          {"Camera", Fields{{"Lens", "Nikkor Z"}}},
          {"", Fields{{"Orphan", ""}}},
          {"XMP", Fields{{"dc:creator", "Ana Müller"}, {"xmp:Rating", "3"}}}}},
        // A name or a value, in any letter case; the runs left join up.
        {"  NIK ", {{"Camera", Fields{{"Make", "NIKON"}, {"Lens", "Nikkor Z"}}}}},
        {"nik", {{"Camera", Fields{{"Make", "NIKON"}, {"Lens", "Nikkor Z"}}}}},
        {"MÜLLER", {{"XMP", Fields{{"dc:creator", "Ana Müller"}}}}},
        {"rating", {{"XMP", Fields{{"xmp:Rating", "3"}}}}},
        {"nothing like it", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // Rows are filtered before they are joined. With "nik", Model, ISO and Orphan drop out,
        // Make and Lens become neighbours, and one Camera group holds both. MÜLLER finds Müller,
        // so letter case is ignored beyond plain ASCII as well.
        EXPECT_EQ(metadata_groups(metadata, c.filter), c.want);
    }
    // Metadata that is null, or whose "exif" is not a list, gives no groups and does not throw.
    // The note is not turned into a group either.
    EXPECT_TRUE(metadata_groups(json(nullptr), "").empty());
    EXPECT_TRUE(metadata_groups(json{{"exif", "not a list"}, {"note", "Unreadable"}}, "").empty());
}

TEST(SystemInfoText, OneLinePerPair) {
    EXPECT_EQ(system_info_text({}), "");
    const std::vector<std::pair<std::string, std::string>> rows{{"Version", "0.9.1"}, {"GPU", ""}};
    // A pair with an empty value keeps its line, with the colon and the space after it.
    EXPECT_EQ(system_info_text(rows), "Version: 0.9.1\nGPU: \n");
}

TEST(KeywordDialogTexts, English) {
    const Locale en = Locale::English;
    const std::vector<std::string> one{"Travel|Italy"}, three{"a", "b|c", "d"};
    struct Case {
        std::string got, want;
    };
    // Two of the results are cut to the length of the expected start, as only that part matters.
    // The lengths count bytes on both sides, so the curly quotes, which take several bytes each,
    // do not shift the cut; "Version 0.9.1" is 13 bytes long.
    const std::vector<Case> cases{
        {rename_keyword_text(en, "Travel|Italy", 1),
         "Renames “Travel|Italy” on 1 photo (keywords below it too). Use | for levels, e.g. Travel|Italy. An existing "
         "name merges the two."},
        {rename_keyword_text(en, "x", 0).substr(0, std::string_view("Renames “x” on 0 photos").size()), "Renames “x” on 0 photos"},
        {delete_keyword_text(en, "Travel › Italy"), "Delete the keyword “Travel › Italy”?"},
        {keyword_taken_off_text(en, 1), "It is taken off 1 photo, with the keywords below it. Undo brings it back."},
        {keyword_taken_off_text(en, 12), "It is taken off 12 photos, with the keywords below it. Undo brings it back."},
        {move_merge_text(en, "Italy", std::nullopt), "There is a “Italy” at the top level already. Merge the two?"},
        {move_merge_text(en, "Italy", "Places › Europe"), "“Places › Europe” has a “Italy” already. Merge the two?"},
        {merge_list_text(en, one), "Replace “Travel|Italy” with:"},
        {merge_list_text(en, three), "Replace “a”, “b|c”, “d” with:"},
        {about_version_text(en).substr(0, 13), "Version 0.9.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    // The credits are long, so only the parts that must not go missing are looked for, among them
    // the font list passed in.
    const std::string credits = about_credits_text(en, "Inter / Noto Sans Thai");
    for (const std::string_view part : {"Brennil", "Inter / Noto Sans Thai", "SIL Open Font License", "IPA Font License"})
        EXPECT_NE(credits.find(part), std::string::npos) << part;
    EXPECT_NE(credits.find(LICENCE_ADDRESS), std::string::npos);
}

// A template with a misspelt placeholder throws when it is formatted; each language keeps
// the names and numbers it is given.
TEST(KeywordDialogTexts, EveryLanguageFormatsWhatItIsGiven) {
    const std::vector<std::string> paths{"alpha", "beta"};
    for (const Locale language : Locale::ALL) {
        SCOPED_TRACE(std::string(language.code()));
        // 1 and 7 cover the singular and the plural. The digit must appear in both, so a
        // translation cannot write the singular without its number.
        for (const std::uint64_t n : {1u, 7u}) {
            const std::string digits = std::to_string(n);
            const std::string renamed = rename_keyword_text(language, "Travel|Italy", n);
            EXPECT_NE(renamed.find("Travel|Italy"), std::string::npos);
            EXPECT_NE(renamed.find(digits), std::string::npos);
            EXPECT_NE(keyword_taken_off_text(language, n).find(digits), std::string::npos);
        }
        EXPECT_NE(delete_keyword_text(language, "A › B").find("A › B"), std::string::npos);
        // Without a parent the sentence for the top level is used, with one the sentence that
        // names the parent; both need checking, because each has its own placeholders.
        const std::string top = move_merge_text(language, "Leaf", std::nullopt);
        const std::string under = move_merge_text(language, "Leaf", "Top › Mid");
        EXPECT_NE(top.find("Leaf"), std::string::npos);
        EXPECT_NE(under.find("Leaf"), std::string::npos);
        EXPECT_NE(under.find("Top › Mid"), std::string::npos);
        const std::string list = merge_list_text(language, paths);
        // The quotes and the comma are expected to be the same in each language, so they belong to
        // the list and are not left to the translation.
        EXPECT_NE(list.find("“alpha”, “beta”"), std::string::npos);
        EXPECT_NE(about_version_text(language).find("0.9.1"), std::string::npos);
        const std::string credits = about_credits_text(language, "Inter / X");
        EXPECT_NE(credits.find("Inter / X"), std::string::npos);
        EXPECT_NE(credits.find(LICENCE_ADDRESS), std::string::npos);
    }
}

}  // namespace
}  // namespace zorva::ui::panels::dialogs
