// What the system reported, put in the user's words before it reaches the screen: the
// "(os error N)" form, an exit status and an errno become why it failed; a command's failure
// says what did not work, on what, why and what to do; a text without them stays as it is.

#include "zorva/ui/texts/system_errors.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::texts {
namespace {

// The first table drives in_words alone. A description and the "(os error N)" after it go
// together, so "Operation not permitted (os error 1)" becomes one phrase and the paths before it
// are kept. Without a number, a description is replaced only after a colon; standing alone, "No
// such file or directory" comes back unchanged.
TEST(SystemErrors, TextsTellTheSystemsErrorInWords) {
    // The expected strings are English and in_words takes no language argument, so the language is
    // fixed first and the result can't depend on a test that ran earlier.
    i18n::set_language(i18n::Locale::English);
    const struct {
        const char* name;
        std::string text, shown;
    } cases[] = {
        {"permission", "rename /p/IMG_1.jpg: /p/Beach.jpg: Operation not permitted (os error 1)",
         "rename /p/IMG_1.jpg: /p/Beach.jpg: permission was refused"},
        {"alone", "No space left on device (os error 28)", "the disk is full"},
        {"two", "copy a: Read-only file system (os error 30); undo b: No such file or directory (os error 2)",
         "copy a: its disk is read-only; undo b: it isn't there any more"},
        {"unknown_number", "lock: Wild (os error 99999)", "lock: the system refused it"},
        {"exit_status", "reveal failed: exit status: 3", "reveal failed: the program it needs stopped with an error"},
        {"errno", "open failed, errno 13", "open failed, permission was refused"},
        {"description", "invalid parameters for `develop.auto`: /p/IMG_1.jpg: No such file or directory",
         "/p/IMG_1.jpg: it isn't there any more"},
        {"description_then_more", "/p: Permission denied; 2 left", "/p: permission was refused; 2 left"},
        {"description_not_after_a_colon", "No such file or directory", "No such file or directory"},
        {"plain", "no photo selected", "no photo selected"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        // The "two" case shows that each error is worded where it stands: 30 turns into the
        // read-only phrase, 2 into the missing-file phrase, and "; undo b: " between them
        // survives. Number 99999 has no words of its own and gets the general "the system refused
        // it".
        EXPECT_EQ(in_words(c.text), c.shown) << c.name;
        // The output must not be taken for a system message again. That covers the rows that pass
        // through unchanged, so a bare "No such file or directory" doesn't count as a system call
        // either.
        EXPECT_FALSE(reads_as_system_call(in_words(c.text))) << c.name;
    }
    // A known description after a colon is enough, no number needed. The next line has similar
    // words in a different phrase, which must not match.
    EXPECT_TRUE(holds_system_error("a: No space left on device"));
    EXPECT_FALSE(holds_system_error("a: no space on the card"));
    // With no number in the text, the errno is found from the description itself.
    EXPECT_EQ(system_error_number("a: No space left on device"), ENOSPC);
    // When a text holds several errors the last one wins: 2 comes first, 13 is returned.
    EXPECT_EQ(system_error_number("a: x (os error 2); b: y (os error 13)"), 13);
    // An exit status is a program's own code and not an errno, so there is no number here,
    // although in_words does put such a text in words.
    EXPECT_EQ(system_error_number("exit status: 3"), std::nullopt);
}

// failure_for_user takes the command's label, an optional subject and the raw message. A system
// error in the message leads to the full sentence with a remedy; otherwise the message itself is
// kept, with the subject put in front where it isn't named yet.
TEST(SystemErrors, ACommandsFailureSaysWhatOnWhatWhyAndWhatToDo) {
    i18n::set_language(i18n::Locale::English);
    // The label's trailing "…" is dropped, and the path in the raw message gives way to the
    // subject in quotes. Error 1 selects both the reason and the advice about permissions.
    EXPECT_EQ(failure_for_user("Rename Photos…", "IMG_1.jpg", "rename /p/IMG_1.jpg: Operation not permitted (os error 1)"),
              "Rename Photos didn't work for “IMG_1.jpg”: permission was refused. Check the permissions of the file and "
              "of its folder, then try again.");
    // Without a subject the "for “…”" part is left out entirely, so no empty quotes appear.
    EXPECT_EQ(failure_for_user("Export", std::nullopt, "write /out/a.jpg: No space left on device (os error 28)"),
              "Export didn't work: the disk is full. Free some space on the disk, then try again.");
    // An exit status carries no errno to choose a specific remedy by, so the advice is the general
    // one that points to the log.
    EXPECT_EQ(failure_for_user("Show in File Manager", "2024", "xdg-open ended with exit status: 4"),
              "Show in File Manager didn't work for “2024”: the program it needs stopped with an error. Try again; the "
              "log holds the details (Help → Open Log Folder).");
    EXPECT_EQ(failure_for_user("Rename Photos", "IMG_1.jpg", "IMG_1.jpg already exists"), "IMG_1.jpg already exists")
        << "a message in words that names its photo stays as it is";
    // The message doesn't contain "IMG_1.jpg", so the subject is prefixed; in the case above it
    // does, and a prefix would name the photo twice.
    EXPECT_EQ(failure_for_user("Auto", "IMG_1.jpg", "the photo's file is missing"), "“IMG_1.jpg”: the photo's file is missing");
    EXPECT_EQ(failure_for_user("Undo", std::nullopt, "nothing to undo"), "nothing to undo");
}

// What the window shows of a refused request: the command channel's lead goes, a system
// description in parentheses is put in words (a missing file's dropped), the rest stays.
TEST(SystemErrors, ARefusedRequestShowsWithoutTheChannelsLeadAndTheSystemsAside) {
    i18n::set_language(i18n::Locale::English);
    // The aside sits in the middle of the sentence. Removing it must take the space before the
    // parenthesis too, so that "downloaded (…): download" closes up to "downloaded: download".
    const std::string place_names =
        "invalid parameters for `metadata.reverseGeocode`: the place names aren't downloaded (No such file or "
        "directory): download the place names first (Photo \u25b8 Download Place Names)";
    const std::string place_names_shown =
        "the place names aren't downloaded: download the place names first (Photo \u25b8 Download Place Names)";
    const struct {
        const char* name;
        std::string text, shown;
    } cases[] = {
        {"place_names", place_names, place_names_shown},
        {"lead_only", "invalid parameters for `mask.add`: a photo can have at most 100 masks; delete one first",
         "a photo can have at most 100 masks; delete one first"},
        {"quoted_lead", "The import index was not written: invalid parameters for `library.importLightroom`: index too big",
         "The import index was not written: index too big"},
        {"two_leads", "invalid parameters for `a.b`: x; invalid parameters for `c.d`: y", "x; y"},
        {"not_an_id", "invalid parameters for `a b`: x", "invalid parameters for `a b`: x"},
        {"aside_denied", "could not remove the original (Permission denied): it stays where it was",
         "could not remove the original (permission was refused): it stays where it was"},
        {"aside_missing", "the original is missing: /p/IMG_1.jpg (No such file or directory)",
         "the original is missing: /p/IMG_1.jpg"},
        {"description_after_the_lead", "invalid parameters for `library.importLightroom`: No such file or directory",
         "it isn't there any more"},
        {"lead_then_os_error", "invalid parameters for `library.importLightroom`: /p/index.json: Permission denied (os error 13)",
         "/p/index.json: permission was refused"},
        {"plain_aside", "choose a folder (Photo \u25b8 Move)", "choose a folder (Photo \u25b8 Move)"},
    };
    // The lead is removed wherever it occurs, even twice, but only around a dotted id: `a.b` goes
    // and `a b` stays. It goes without hiding what follows: a description right after the lead's
    // colon is still worded, unlike the same description standing alone in the first table.
    for (const auto& c : cases) EXPECT_EQ(in_words(c.text), c.shown) << c.name;

    // A command's failure keeps the engine's words and what they say to do.
    EXPECT_EQ(failure_for_user("Fill Location from GPS", std::nullopt, place_names), place_names_shown);
    // Once the lead is gone no system error is left, so the rule for plain messages applies and
    // the photo's name is put in front.
    EXPECT_EQ(failure_for_user("Paste Edit Settings", "IMG_1.jpg", "invalid parameters for `develop.paste`: no such photo 9"),
              "“IMG_1.jpg”: no such photo 9");
    // A description in parentheses is only an aside: it is worded in place and doesn't turn the
    // message into a "didn't work" sentence. The name is already there, so no prefix is added.
    EXPECT_EQ(failure_for_user("Move", "IMG_1.jpg", "invalid parameters for `photo.move`: IMG_1.jpg (Permission denied)"),
              "IMG_1.jpg (permission was refused)");
    // After a colon the description is the failure itself, so both forms give the full sentence.
    // With or without a path the result is the same, because the subject comes from the argument.
    for (const char* message : {"invalid parameters for `library.importLightroom`: /p/a.lrcat: No such file or directory",
                                "invalid parameters for `library.importLightroom`: No such file or directory"})
        EXPECT_EQ(failure_for_user("Import Lightroom Catalog", "a.lrcat", message),
                  "Import Lightroom Catalog didn't work for “a.lrcat”: it isn't there any more. Check that it wasn't "
                  "moved, renamed or deleted, and that its disk is connected.")
            << message;
}

TEST(SystemErrors, EveryNumberHasWordsAndSomethingToDo) {
    i18n::set_language(i18n::Locale::English);
    // The list ends with 0 and -1, which stand for no particular error; they must still give a
    // reason and a remedy and never an empty sentence.
    for (const int err : {EACCES, EPERM, EROFS, ENOSPC, EDQUOT, ENOENT, ENOTDIR, EEXIST, ENOTEMPTY, EXDEV, EBUSY, EIO,
                          ENAMETOOLONG, EMFILE, ENOMEM, EINVAL, ENODEV, EOPNOTSUPP, EAGAIN, 0, -1}) {
        const SystemWords words = system_words(err);
        EXPECT_FALSE(words.why.empty()) << err;
        EXPECT_TRUE(words.remedy.ends_with(".") || words.remedy.ends_with(").")) << err << ": " << words.remedy;
    }
    // Both numbers mean refused permission to the user and share one reason, while a full disk and
    // a read-only one call for different action and must stay distinct.
    EXPECT_EQ(system_words(EACCES).why, system_words(EPERM).why);
    EXPECT_NE(system_words(ENOSPC).why, system_words(EROFS).why);
    // A missing number gives the same general reason as the unknown number 99999 in the first
    // test.
    EXPECT_EQ(system_words(std::nullopt).why, "the system refused it");
}

}  // namespace
}  // namespace zorva::ui::texts
