// The notice of an import that a crash cut short: which import, how many of its photos are in
// the library, and what the opening did with the rest.

#include "tasks/import_common.h"
#include "zorva/engine/import/record/recovery.h"

namespace zorva::ui::import {

namespace {

// WORDS fills these members by position, and they all have the same type, so the compiler would
// not notice two swapped texts. Add or move a member and its text together.
struct Words {
    std::string_view copy_stopped, move_stopped;
    std::string_view none_in, one_in, some_in;
    std::string_view one_finished, some_finished;
    std::string_view one_taken_back, some_taken_back;
    std::string_view copy_rest, move_rest;
    std::string_view one_kept, some_kept;
    std::string_view one_source, more_sources;
};

// translated
constexpr Words WORDS = {
    "Importing photos from {} was interrupted when Kelvara Zorva stopped.",
    "Moving photos in from {} was interrupted when Kelvara Zorva stopped.",
    " None of its photos had reached the library.",
    " 1 photo from it is in the library.",
    " {} photos from it are in the library.",
    " The original of 1 of them was still at the source: it was removed, as the move asked.",
    " The originals of {} of them were still at the source: they were removed, as the move asked.",
    " 1 unfinished copy that had not reached the library was removed.",
    " {} unfinished copies that had not reached the library were removed.",
    " The other files were not imported and are as they were at the source: import again to bring them in (photos already in the library are skipped).",
    " The other photos were not moved and are still at the source: import again to move them (photos already in the library are skipped).",
    " 1 file was left as it was, as it could not be told apart from the import's own: the log names it.",
    " {} files were left as they were, as they could not be told apart from the import's own: the log names them.",
    "\u201c{}\u201d",
    "\u201c{}\u201d and {} more",
};

// The one form or the other, with the count.
std::string counted(std::uint64_t n, std::string_view one, std::string_view some) {
    // The singular texts spell out their 1 and have no placeholder, so they are only translated;
    // the others take the count. Zero would read "0 photos", which is why callers handle it
    // beforehand.
    return n == 1 ? std::string(i18n::tr(one)) : said(some, n);
}

}  // namespace

// Joins whole sentences, each after the first starting with its own space, so any optional one can
// be left out without disturbing the rest. Three sources A, B and C read “A” and 2 more; an import
// without a recorded source shows “?”.
std::string interrupted_notice(const engine::import::Interrupted& import) {
    const std::string source = import.sources.empty()     ? said(WORDS.one_source, "?")
                               : import.sources.size() == 1 ? said(WORDS.one_source, import.sources.front())
                                                            : said(WORDS.more_sources, import.sources.front(),
                                                                   import.sources.size() - 1);
    std::string text = said(import.move ? WORDS.move_stopped : WORDS.copy_stopped, source);
    // No photos has a sentence of its own here, while the zero counts below leave theirs out.
    text += import.photos == 0 ? std::string(i18n::tr(WORDS.none_in))
                               : counted(import.photos, WORDS.one_in, WORDS.some_in);
    if (import.finished != 0) text += counted(import.finished, WORDS.one_finished, WORDS.some_finished);
    if (import.taken_back != 0) text += counted(import.taken_back, WORDS.one_taken_back, WORDS.some_taken_back);
    // Added whatever the counts are, since it tells the user how to bring in the remaining files;
    // the wording depends on whether these were being copied or moved.
    text += i18n::tr(import.move ? WORDS.move_rest : WORDS.copy_rest);
    if (import.kept != 0) text += counted(import.kept, WORDS.one_kept, WORDS.some_kept);
    return text;
}

}  // namespace zorva::ui::import
