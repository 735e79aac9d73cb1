// The keyword and read-only dialogs drawn by the host over the demo library: what each body
// shows, its field and buttons used as a user would, and what OK sends with what was typed.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/dialog_settle.h"
#include "fixtures/form_frames.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/keywords/edits.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/panels/dialogs/info.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui {
// Named apart from the helpers of the batch's other frame tests.
namespace info_keyword_frames {

using nlohmann::json;
namespace kinds = state::dialogs;
using testing_support::FormFrames;

// Each test opens a dialog through FormFrames, reads back the labels and controls that were drawn,
// types and clicks, and then compares the recorded commands. Those are stored as text; sent_of
// picks the ones with a given id, in the order they were sent, and parses them, so that key order
// plays no part in a comparison. Clicks aim at the rectangle a control had when last drawn, so a
// test lets the dialog settle first where its size may have changed. Looped tests build a new
// FormFrames for each case, which keeps commands and library changes of one case out of the next.
std::vector<json> sent_of(const FormFrames& f, std::string_view id) {
    std::vector<json> out;
    for (const auto& [command, params] : f.sent)
        if (command == id) out.push_back(zorva::json::parse_text(params));
    return out;
}

// Types into the field that holds the keyboard, without Return.
void type(FormFrames& f, std::string text) {
    // The text goes to whichever field has the keyboard; nothing is clicked or cleared first. The
    // idle frames let the dialog redraw with the new text before a test looks at it.
    f.frame({shell::Text{std::move(text)}});
    for (int i = 0; i < 3; ++i) f.frame();
}

// A window that changed height moves to stay centred: its controls are in place again once
// its size holds.
void settle(FormFrames& f) {
    // The window fits its content a frame or two late: two equal frames right after a change
    // can come before the move.
    for (int i = 0; i < 4; ++i) f.frame();
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller still goes on to
    // its next step.
    if (!testing_support::settle_dialog(f.app, [&] { f.frame(); })) ADD_FAILURE() << "the dialog kept moving";
}

// A press and a release in frames of their own, as a hand makes them.
void click_apart(FormFrames& f, std::string_view name) {
    const NamedRect* r = f.find(name);
    // In a helper, ASSERT_TRUE leaves only the helper: the test is marked as failed, yet its next
    // line still runs.
    ASSERT_TRUE(r) << name;
    // The centre is copied out before any frame is drawn, since drawing can change the registry
    // that r points into.
    const float x = r->x + r->width / 2, y = r->y + r->height / 2;
    f.frame({kit::testing::move(x, y)});
    f.frame({kit::testing::press(x, y)});
    f.frame({kit::testing::release(x, y)});
    // One more frame, so that what the release caused is drawn before the caller checks it.
    f.frame();
}

// A keyword of the demo library and the photos that carry it or a keyword below it.
std::pair<std::string, std::uint64_t> some_keyword(const FormFrames& f) {
    // Takes the first keyword of the first photo that has one and is not deleted. The keyword
    // stays empty when there is none, so callers can assert on it.
    const auto& catalog = f.app.session().library.catalog;
    std::string keyword;
    for (const auto& [id, photo] : catalog.photos())
        if (photo && !photo->deleted && !photo->meta.keywords.empty()) {
            keyword = photo->meta.keywords.front();
            break;
        }
    std::uint64_t n = 0;
    for (const auto& [id, photo] : catalog.photos()) {
        // This has to count as the rename dialog does, since the tests put the number into the
        // sentence they expect: deleted and local photos are left out.
        if (!photo || photo->deleted || photo->local) continue;
        // The bar is part of the prefix: for Travel, the keyword Travel|Italy counts but
        // Travelling does not. The break counts a photo once even when it carries both Travel and
        // Travel|Italy.
        for (const auto& k : photo->meta.keywords)
            if (k == keyword || k.starts_with(keyword + "|")) {
                ++n;
                break;
            }
    }
    return {keyword, n};
}

TEST(KeywordDialogFrames, RenameSendsTheTypedNameAsTyped) {
    struct Case {
        const char* how;
        bool by_return;
    };
    // Both ways of confirming have to send the same command and close the dialog.
    for (const Case c : {Case{"OK", false}, Case{"Return", true}}) {
        SCOPED_TRACE(c.how);
        FormFrames f;
        const auto [keyword, photos] = some_keyword(f);
        ASSERT_FALSE(keyword.empty()) << "the demo library has keywords";
        f.open(kinds::RenameKeyword{keyword, keyword});
        ASSERT_TRUE(f.find("field:keywordName"));
        // The sentence is compared whole, so the plural ending is built here too: "on 1 photo",
        // but "on 0 photos" and "on 2 photos".
        EXPECT_TRUE(f.shows_text(fmt::format("Renames “{}” on {} photo{} (keywords below it too). Use | for levels, e.g. "
                                             "Travel|Italy. An existing name merges the two.",
                                             keyword, photos, photos == 1 ? "" : "s")));
        // The field holds the keyboard from the start, its text selected: what is typed
        // replaces it.
        type(f, " Peaks ");
        if (c.by_return)
            f.press_return();
        else
            f.click("button:dialogOk");
        EXPECT_FALSE(f.app.state().dialog);
        // The spaces around Peaks are part of the expected value, so a dialog that trimmed the
        // name would fail here. In "from" stays the old keyword, untouched by the typing.
        EXPECT_EQ(sent_of(f, "keyword.rename"), (std::vector<json>{{{"from", keyword}, {"to", " Peaks "}}}));
    }
}

TEST(KeywordDialogFrames, ANewKeywordGoesInsideOnlyAKnownParentAndOnlyWhenTicked) {
    struct Case {
        const char* how;
        std::optional<std::string> parent;
        bool untick;
        // A null parent means that the keyword is created at the top level.
        json sent_parent;
    };
    for (const Case& c : {Case{"no parent known", std::nullopt, false, nullptr},
                          Case{"inside the parent", std::string("Travel|Italy"), false, "Travel|Italy"},
                          Case{"put-inside unticked", std::string("Travel|Italy"), true, nullptr}}) {
        SCOPED_TRACE(c.how);
        FormFrames f;
        // The last value is the state of the put-inside box: it starts ticked when a parent is
        // known.
        f.open(kinds::KeywordTag{"Rome", " a, ,b ", std::nullopt, c.parent, c.parent.has_value()});
        // Without a parent there is nothing to put the keyword inside, so the box is not drawn at
        // all.
        EXPECT_EQ(f.find("check:keywordInside") != nullptr, c.parent.has_value());
        // The label shows the path with "›" between its levels, while the command below carries it
        // with the bar.
        if (c.parent) EXPECT_TRUE(f.shows_text("Put inside “Travel › Italy”"));
        // The box starts ticked, so one click unticks it. The parent is still known to the dialog
        // but must then be sent as null.
        if (c.untick) click_apart(f, "check:keywordInside");
        settle(f);
        f.click("button:dialogOk");
        EXPECT_FALSE(f.app.state().dialog);
        const auto sent = sent_of(f, "keyword.create");
        // ASSERT and not EXPECT, because the next lines read the first element.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["parent"], c.sent_parent);
        // The text " a, ,b " splits into " a", " " and "b "; trimming empties the middle one,
        // which leaves a and b. The parentheses keep the comma inside the braces from splitting
        // the macro's arguments.
        EXPECT_EQ(sent[0]["synonyms"], (json{"a", "b"})) << "split at commas, trimmed, empty parts dropped";
    }
}

TEST(KeywordDialogFrames, RenameCountsAgainWhenTheLibraryChanges) {
    FormFrames f;
    const auto [keyword, photos] = some_keyword(f);
    f.open(kinds::RenameKeyword{keyword, keyword});
    // The text stops before the plural ending, so it fits one photo as well as many.
    const std::string before = fmt::format("Renames “{}” on {} photo", keyword, photos);
    // Reads the widgets afresh on each call, so the answer is about the frame drawn last.
    const auto shown_starting = [&](const std::string& start) {
        for (const auto& w : f.app.kit().widgets())
            if (w.label.starts_with(start)) return true;
        return false;
    };
    EXPECT_TRUE(shown_starting(before));
    // The library is changed directly, without a command and without telling the dialog. The new
    // number can therefore only come from the dialog counting again as it draws.
    auto ops = catalog::keywords::delete_keyword_ops(f.app.session().library.catalog, keyword);
    ASSERT_TRUE(ops);
    // The operations are moved into apply and must not be used afterwards.
    ASSERT_TRUE(f.app.session().library.catalog.apply(std::move(*ops)));
    f.frame();
    // Keywords below the deleted one go with it, so the count falls to 0, which takes the plural.
    EXPECT_TRUE(shown_starting(fmt::format("Renames “{}” on 0 photos", keyword)));
}

TEST(KeywordDialogFrames, DeleteSaysHowManyPhotosLoseIt) {
    struct Case {
        std::uint64_t photos;
        std::string note;
    };
    const std::vector<Case> cases{
        {0, "No photo has it; the keywords below it go too."},
        {1, "It is taken off 1 photo, with the keywords below it. Undo brings it back."},
        {4, "It is taken off 4 photos, with the keywords below it. Undo brings it back."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photos);
        FormFrames f;
        // The number is handed to the dialog with the keyword, so these cases do not depend on
        // what the demo library holds.
        f.open(kinds::DeleteKeyword{"Travel|Italy", c.photos});
        EXPECT_TRUE(f.shows_text("Delete the keyword “Travel › Italy”?"));
        EXPECT_TRUE(f.shows_text(c.note));
        f.click("button:dialogOk");
        EXPECT_FALSE(f.app.state().dialog);
        // The question shows the path with "›", but the command gets the keyword with its bar.
        EXPECT_EQ(sent_of(f, "keyword.delete"), (std::vector<json>{{{"keyword", "Travel|Italy"}}}));
    }
}

TEST(KeywordDialogFrames, MoveMergeAsksWhereTheTwoMeet) {
    struct Case {
        // Empty when the keyword is moved to the top level, which also changes the wording of the
        // question.
        std::optional<std::string> parent;
        std::string question;
    };
    const std::vector<Case> cases{
        {std::nullopt, "There is a “Italy” at the top level already. Merge the two?"},
        {"Places|Europe", "“Places › Europe” has a “Italy” already. Merge the two?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        FormFrames f;
        f.open(kinds::MergeKeyword{"Travel|Italy", c.parent});
        EXPECT_TRUE(f.shows_text(c.question));
        EXPECT_TRUE(f.shows_text("Their photos and the keywords below them come together under one keyword."));
        f.click("button:dialogOk");
        // The parent is sent in both cases, as null for the top level, and merge is true because
        // the user has just agreed to it. Both arms of the conditional are wrapped in json since
        // they need one common type.
        EXPECT_EQ(sent_of(f, "keyword.move"),
                  (std::vector<json>{{{"keyword", "Travel|Italy"},
                                      {"parent", c.parent ? json(*c.parent) : json(nullptr)},
                                      {"merge", true}}}));
    }
}

TEST(KeywordDialogFrames, MergeListTakesATypedOrSuggestedTarget) {
    FormFrames f;
    const auto [keyword, photos] = some_keyword(f);
    f.open(kinds::MergeKeywords{{keyword, "Nowhere|Else"}, ""});
    // This dialog lists the paths with their bars, unlike the questions about deleting and moving.
    EXPECT_TRUE(f.shows_text(fmt::format("Replace “{}”, “Nowhere|Else” with:", keyword)));
    ASSERT_TRUE(f.find("field:keywordInto"));
    type(f, "Zz");
    ASSERT_TRUE(f.app.state().dialog);
    EXPECT_EQ(f.app.state().dialog->as<kinds::MergeKeywords>()->target, "Zz");
    // With nothing typed the library suggests keywords; one click fills the field.
    f.app.state().dialog->as<kinds::MergeKeywords>()->target.clear();
    // The suggestions come back once the target is empty, and the window may change height with
    // them, so the buttons are looked up only after it has settled.
    settle(f);
    const NamedRect* first = f.find("button:keywordSuggestion-0");
    ASSERT_TRUE(first) << "the demo library's keywords are offered";
    // The registry gives a button's name and place but the test needs its label. The kit's widgets
    // have labels, so the match is made by the top left corner, to within half a pixel.
    std::string offered;
    for (const auto& w : f.app.kit().widgets())
        if (w.role == kit::Role::Button && std::abs(w.rect.min.x - first->x) < 0.5f && std::abs(w.rect.min.y - first->y) < 0.5f)
            offered = w.label;
    ASSERT_FALSE(offered.empty());
    // The buttons are numbered from 0, so number 12 would be the thirteenth.
    EXPECT_FALSE(f.find("button:keywordSuggestion-12")) << "twelve at most";
    click_apart(f, "button:keywordSuggestion-0");
    EXPECT_EQ(f.app.state().dialog->as<kinds::MergeKeywords>()->target, offered);
    settle(f);
    // Copied before OK is clicked, because the target goes away with the dialog.
    const std::string into = f.app.state().dialog->as<kinds::MergeKeywords>()->target;
    f.click("button:dialogOk");
    EXPECT_FALSE(f.app.state().dialog);
    EXPECT_EQ(sent_of(f, "keyword.merge"), (std::vector<json>{{{"from", {keyword, "Nowhere|Else"}}, {"into", into}}}));
}

TEST(InfoDialogFrames, AboutKeepsItsChosenTab) {
    FormFrames f;
    // The chosen tab is kept in the kit's temporary store under this id. Dropping it makes the
    // dialog open on its first tab, which the next checks expect.
    f.app.kit().remove_temp(kit::Id::of("about_tab"));
    f.open(kinds::About{});
    EXPECT_TRUE(f.shows_text("Kelvara Zorva"));
    ASSERT_TRUE(f.find("button:aboutWebsite"));
    const NamedRect* window = f.find("dialog:window");
    ASSERT_TRUE(window);
    EXPECT_GE(window->width, panels::dialogs::ABOUT_MIN_WIDTH);
    for (const std::string_view tab : {"aboutTab-about", "aboutTab-contributors", "aboutTab-models"})
        EXPECT_TRUE(f.find("button:" + std::string(tab))) << tab;

    f.click("button:aboutTab-models");
    // A choice that lasted only for the frame of the click would be lost again during these
    // frames.
    for (int i = 0; i < 3; ++i) f.frame();
    EXPECT_FALSE(f.find("button:aboutWebsite")) << "the Models tab stays chosen from frame to frame";
    EXPECT_FALSE(f.shows_text("Kelvara Zorva"));
    f.click("button:aboutTab-about");
    EXPECT_TRUE(f.find("button:aboutWebsite"));
    // Close goes by the same control name as Cancel in the other dialogs.
    f.click("button:dialogCancel");
    EXPECT_FALSE(f.app.state().dialog) << "Close";
    EXPECT_TRUE(f.sent.empty());
}

TEST(InfoDialogFrames, WhatsNewDrawsTheNotesWithoutTheirMarks) {
    FormFrames f;
    f.open(kinds::WhatsNew{});
    // The expected texts are taken from the notes themselves, so the notes can be edited freely as
    // long as some bullet keeps a backtick.
    std::vector<panels::dialogs::NoteLine> bullets;
    std::string_view rest = panels::dialogs::release_notes();
    std::string first_date;
    while (!rest.empty()) {
        // On the last line find gives npos: substr then takes all that is left, and rest becomes
        // empty, which ends the loop.
        const std::size_t end = rest.find('\n');
        const auto note = panels::dialogs::note_line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Only the first date is kept, as it stands at the top of the notes.
        if (note && note->kind == panels::dialogs::NoteKind::Date && first_date.empty()) first_date = note->key;
        if (note && note->kind == panels::dialogs::NoteKind::Bullet && note->key.find('`') != std::string::npos)
            bullets.push_back(*note);
    }
    EXPECT_TRUE(f.shows_text(first_date));
    EXPECT_FALSE(f.shows_text("What's new in Kelvara Zorva")) << "the window's title says it";
    ASSERT_FALSE(bullets.empty()) << "the notes name commands and keys in backticks";
    // The text is looked for as shown_note gives it, with the bullet sign and without backticks.
    EXPECT_TRUE(f.shows_text(panels::dialogs::shown_note(bullets.front())));
    const NamedRect* window = f.find("dialog:window");
    ASSERT_TRUE(window);
    EXPECT_LT(window->height, 2400) << "the notes scroll inside the window";
}

TEST(InfoDialogFrames, SystemInfoCopiesItsPairs) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> rows;
        std::string copied;
    };
    const std::vector<Case> cases{
        {{{"Version", "0.9.1"}, {"Renderer", "CPU"}}, "Version: 0.9.1\nRenderer: CPU\n"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copied);
        FormFrames f;
        // Something is put on the clipboard first: in the case without rows, an empty clipboard
        // then shows that the button really copied, and not that nothing happened.
        f.app.kit().copy_text("before");
        f.open(kinds::SystemInfo{c.rows});
        for (const auto& [label, value] : c.rows) {
            EXPECT_TRUE(f.shows_text(label));
            EXPECT_TRUE(f.shows_text(value));
        }
        f.click("button:systemInfoCopy");
        EXPECT_EQ(f.app.kit().copied_text(), c.copied);
        EXPECT_TRUE(f.app.state().dialog) << "copying leaves the dialog open";
    }
}

TEST(InfoDialogFrames, AllMetadataFiltersAsTyped) {
    // Rows under "exif" name their group, while those under "xmp" have none and are shown under
    // the heading XMP.
    const json metadata = {
        {"exif",
         {{{"group", "Camera"}, {"name", "Make"}, {"value", "NIKON"}},
          {{"group", "Exposure"}, {"name", "ExposureTime"}, {"value", "1/250"}}}},
        {"xmp", {{{"name", "dc:creator"}, {"value", "Ana"}}}},
    };
    FormFrames f;
    f.open(kinds::AllMetadata{"DSC_0001.NEF", "", metadata});
    for (const std::string_view text : {"DSC_0001.NEF", "Camera", "Exposure", "XMP", "Make", "NIKON", "1/250", "dc:creator"})
        EXPECT_TRUE(f.shows_text(text)) << text;
    settle(f);
    // Clicking the search field gives it the keyboard, which the typing below needs.
    click_apart(f, "field:metadataSearch");
    // EXPO finds ExposureTime whatever the letter case. No row under Camera or XMP matches, so
    // their headings go as well as their rows.
    type(f, "EXPO");
    EXPECT_EQ(f.app.state().dialog->as<kinds::AllMetadata>()->filter, "EXPO");
    EXPECT_TRUE(f.shows_text("ExposureTime"));
    EXPECT_FALSE(f.shows_text("NIKON"));
    EXPECT_FALSE(f.shows_text("XMP"));
    // Nothing matches whether this is added to the filter, as EXPOzzz, or replaces it.
    type(f, "zzz");
    EXPECT_TRUE(f.shows_text("No metadata found"));

    // Both lists are empty here too, but a note that comes with the metadata is shown in place of
    // the general message.
    f.open(kinds::AllMetadata{"gone.jpg", "", json{{"exif", json::array()}, {"xmp", json::array()}, {"note", "The file is missing"}}});
    EXPECT_TRUE(f.shows_text("The file is missing"));
    EXPECT_FALSE(f.shows_text("No metadata found"));
}

}  // namespace info_keyword_frames
}  // namespace zorva::ui
