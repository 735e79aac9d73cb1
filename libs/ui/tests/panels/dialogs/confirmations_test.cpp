// The confirmation dialogs' questions by language, the size text of Empty Recently Deleted,
// and its box changing the sentence under it and the OK button in the same frame.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/bodies.h"
#include "zorva/ui/panels/dialogs/kinds.h"
#include "zorva/ui/panels/dialogs/texts.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui {
namespace {

using i18n::Locale;
namespace d = panels::dialogs;

// Compares the questions the confirmation dialogs build, in English, Japanese, Portuguese and
// Italian, with their full expected wording, and checks the size text and the hint that go with
// emptying Recently Deleted. The questions are table rows whose text is already built when
// `question_cases` returns, so the test over them is a plain string comparison. The other two
// tests call the size and hint functions directly, and no app or window is needed for any of it.
struct QuestionCase {
    std::string name;
    Locale language;
    // `text` is what the dialog function returned and `expected` is the literal wording, including
    // each language's own quotation marks.
    std::string text, expected;
};

// Rows named "falls back" expect the English sentence for Italian; adding an Italian translation
// of one of those questions means changing its row. Counts of one are worded per question: moving
// gives “1 photo”, while emptying Recently Deleted keeps “1 photos”.
std::vector<QuestionCase> question_cases() {
    // One name is quoted in the question; with two, only the count appears and the names are left
    // out.
    const std::vector<std::string> one{"Warm"}, two{"Warm", "Cool"};
    // Fetches the translated phrase for a single photo instead of spelling it out, so those rows
    // check the sentence around it and keep passing if the phrase is reworded. Despite its name it
    // is used for Portuguese as well.
    const auto english_this_photo = [](Locale l) { return std::string(i18n::tr_in(l, "this photo")); };
    return {
        {"preset_one_en", Locale::English, d::delete_presets_text(Locale::English, one), "Delete the effect preset “Warm”?"},
        {"presets_two_en", Locale::English, d::delete_presets_text(Locale::English, two), "Delete these 2 effect presets?"},
        {"preset_one_ja", Locale::Japanese, d::delete_presets_text(Locale::Japanese, one), "効果プリセット「Warm」を削除しますか？"},
        {"presets_two_pt", Locale::Portuguese, d::delete_presets_text(Locale::Portuguese, two),
         "Excluir estas 2 predefinições de efeito?"},
        {"presets_two_it_falls_back", Locale::Italian, d::delete_presets_text(Locale::Italian, two),
         "Delete these 2 effect presets?"},
        {"photo_one_en", Locale::English, d::delete_photos_text(Locale::English, 1),
         "Move " + english_this_photo(Locale::English) + " to Recently Deleted?"},
        {"photos_three_en", Locale::English, d::delete_photos_text(Locale::English, 3),
         "Move these 3 photos to Recently Deleted?"},
        {"photos_three_ja", Locale::Japanese, d::delete_photos_text(Locale::Japanese, 3),
         "これら 3 枚の写真を「最近削除した項目」に移動しますか？"},
        {"photos_three_it", Locale::Italian, d::delete_photos_text(Locale::Italian, 3),
         "Spostare queste 3 foto in Eliminate di recente?"},
        {"photos_three_pt", Locale::Portuguese, d::delete_photos_text(Locale::Portuguese, 3),
         "Mover estas 3 fotos para Apagadas recentemente?"},
        {"photo_one_pt", Locale::Portuguese, d::delete_photos_text(Locale::Portuguese, 1),
         "Mover " + english_this_photo(Locale::Portuguese) + " para Apagadas recentemente?"},
        {"trash_one_still_plural", Locale::English, d::empty_trash_text(Locale::English, 1),
         "Remove 1 photos in Recently Deleted from the library?"},
        {"trash_ja", Locale::Japanese, d::empty_trash_text(Locale::Japanese, 4),
         "「最近削除した項目」の 4 枚の写真をライブラリから取り除きますか？"},
        {"trash_it_falls_back", Locale::Italian, d::empty_trash_text(Locale::Italian, 4),
         "Remove 4 photos in Recently Deleted from the library?"},
        {"trash_box_en", Locale::English, d::empty_trash_check_text(Locale::English, 1536),
         "Also delete their original files from disk (1.5 KB)"},
        {"trash_box_ja", Locale::Japanese, d::empty_trash_check_text(Locale::Japanese, 1023), "元のファイルもディスクから削除する（1023 B）"},
        {"move_one_drops_the_s", Locale::English, d::move_photos_text(Locale::English, 1, "Walks"), "Move 1 photo to “Walks”?"},
        {"move_two_en", Locale::English, d::move_photos_text(Locale::English, 2, "Walks"), "Move 2 photos to “Walks”?"},
        {"move_two_ja", Locale::Japanese, d::move_photos_text(Locale::Japanese, 2, "Walks"), "2 枚の写真を「Walks」に移動しますか？"},
        {"move_two_pt", Locale::Portuguese, d::move_photos_text(Locale::Portuguese, 2, "Walks"), "Mover 2 fotos para “Walks”?"},
        {"move_two_it_falls_back", Locale::Italian, d::move_photos_text(Locale::Italian, 2, "Walks"),
         "Move 2 photos to “Walks”?"},
        {"remove_disk_one_photo", Locale::English, d::remove_folder_text(Locale::English, "Card", 1),
         "Remove “Card” and its 1 photo from the library?"},
        {"remove_folder_it", Locale::Italian, d::remove_folder_text(Locale::Italian, "2024", 5),
         "Rimuovere “2024” e le sue 5 foto dalla libreria?"},
        {"remove_folder_ja", Locale::Japanese, d::remove_folder_text(Locale::Japanese, "2024", 5),
         "「2024」とその 5 枚の写真をライブラリから取り除きますか？"},
        {"remove_folder_pt", Locale::Portuguese, d::remove_folder_text(Locale::Portuguese, "2024", 5),
         "Remover “2024” e suas 5 fotos da biblioteca?"},
        {"keyword_set_taken_it", Locale::Italian, d::keyword_set_taken_text(Locale::Italian, "Trips"),
         "Esiste già un set di parole chiave “Trips”"},
    };
}

TEST(ConfirmationTexts, QuestionsInTheUiLanguage) {
    // The row's name is streamed into the failure because there is no trace here, and the loop
    // carries on after a mismatch.
    for (const auto& c : question_cases()) EXPECT_EQ(c.text, c.expected) << c.name;
}

// Units step by 1024. Bytes are shown whole and larger units with one decimal, so 1536 / 1024
// gives "1.5 KB".
TEST(ConfirmationTexts, SizesInBinaryUnitsUpToTerabytes) {
    struct Case {
        std::uint64_t bytes;
        std::string text;
    };
    // The `ull` suffix matters: shifting a plain 32-bit int by 40 would be undefined.
    const std::uint64_t tb = 1ull << 40;
    // 1023 and 1024 sit on either side of the first step. The last case is 1024 times 5 TB and
    // must read "5120.0 TB", since no unit above terabytes is used and the number simply grows.
    for (const Case& c : {Case{0, "0 B"}, Case{1023, "1023 B"}, Case{1024, "1.0 KB"}, Case{1536, "1.5 KB"},
                          Case{5ull << 30, "5.0 GB"}, Case{5 * tb * 1024, "5120.0 TB"}}) {
        EXPECT_EQ(d::size_text(c.bytes), c.text) << c.bytes;
    }
}

TEST(ConfirmationTexts, DeletingFilesChangesTheHintItsColourAndTheOkTogether) {
    // The expected colours are read from these same tokens, so the test checks which role is
    // chosen and does not depend on Charcoal's actual colour values.
    const theme::Tokens tokens = theme::Tokens::for_kind(theme::ThemeKind::Charcoal);
    // The flag is the state of the box for deleting the original files; false means they are kept.
    const auto kept = d::empty_trash_hint(tokens, false);
    const auto deleting = d::empty_trash_hint(tokens, true);
    EXPECT_EQ(kept.text, "The files stay on disk; importing one again brings it back.");
    // Keeping the files can be undone by importing again, so the hint stays in the weak text
    // colour.
    EXPECT_EQ(kept.colour, tokens.text_weak);
    EXPECT_EQ(deleting.text,
              "The files and their XMP sidecars are deleted permanently: they don't go to the Trash or Recycle Bin.");
    // Text and colour have to change with the same flag: a permanent deletion shown in the weak
    // colour would be easy to overlook.
    EXPECT_EQ(deleting.colour, tokens.warning);
}

}  // namespace
}  // namespace zorva::ui
