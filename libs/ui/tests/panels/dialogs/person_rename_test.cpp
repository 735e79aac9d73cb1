// Rename Person: the plan over a catalog's face regions, and the dialog drawn by the host over
// the demo library with faces of its own, typed into and confirmed as a user would.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/form_frames.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/panels/dialogs/person_rename.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui {
// Named apart from the helpers of the batch's other tests.
namespace person_rename {

using nlohmann::json;
namespace kinds = state::dialogs;
namespace model = catalog::model;
using panels::dialogs::PersonPlan;
using testing_support::FormFrames;

// An aggregate, so {"Ann"} in a test's list is enough for a person's face, and only the pet has to
// state its kind.
struct Face {
    std::string name;
    meta::RegionKind kind = meta::RegionKind::face();
};

// A photo holding `faces`, in the library, in Recently Deleted or only browsed.
enum class Where { Library, Deleted, Local };
// ASSERT_TRUE needs a function returning void and leaves only this helper when it fails. The
// calling test records the failure and runs on with the photo missing.
void add_photo(catalog::Catalog& c, std::uint64_t id, const std::vector<Face>& faces, Where where = Where::Library) {
    auto photo = model::Photo::create(model::PhotoId{id}, model::Source::file("/people/" + std::to_string(id) + ".jpg"),
                                      std::to_string(id) + ".jpg", "JPG", 600, 400, "2026-01-01T00:00:00");
    // The faces share one rectangle, since these tests look at names and kinds and not at places
    // in the picture.
    for (const Face& f : faces) photo.meta.regions.push_back({{0.1, 0.1, 0.3, 0.3}, f.kind, f.name, std::nullopt});
    photo.local = where == Where::Local;
    ASSERT_TRUE(c.apply(catalog::ops::AddPhoto{photo}));
    // Deleting is a second operation on a photo the catalog already holds, so it has to come after
    // AddPhoto. The local flag is instead part of the photo that is added.
    if (where == Where::Deleted) ASSERT_TRUE(c.apply(catalog::ops::SetDeleted{model::PhotoId{id}, true}));
}

// Photos 1 to 3 hold the three faces that count as Ann: "Ann", "ann" and " Ann ". The "Ann" of
// photo 4 and the "ANN" of photo 5 must stay out, so a plan that counted either would give 4 or
// more where the table says 3.
TEST(PersonRenamePlan, ValidatesTheNameAndCountsTheFacesThatChange) {
    catalog::Catalog c;
    add_photo(c, 1, {{"Ann"}, {"Bob"}});
    // A pet of the name and a blank face name are no one.
    add_photo(c, 2, {{"ann"}, {"Ann", meta::RegionKind::pet()}, {"  "}});
    add_photo(c, 3, {{" Ann "}, {"Bob"}, {"Émile"}});
    add_photo(c, 4, {{"Ann"}, {"Cy"}}, Where::Deleted);
    add_photo(c, 5, {{"ANN"}, {"Di"}}, Where::Local);
    const std::string TOO_LONG = "A name is at most 200 characters, without control characters";
    std::string two_hundred;
    // Each "é" takes two bytes in UTF-8, so this name is 400 bytes long yet within the limit. A
    // limit counted in bytes would refuse it.
    for (int i = 0; i < 200; ++i) two_hundred += "é";
    struct Case {
        const char* name;
        std::string from, to;
        // In order: the number of faces that change, the sentence that stops the rename or
        // nullopt, and whether the new name already belongs to another person.
        PersonPlan plan;
    };
    const Case cases[] = {
        {"empty", "Ann", "", {0, "Type a name", false}},
        {"white space only", "Ann", " \t\u3000", {0, "Type a name", false}},
        {"200 scalar values", "Ann", two_hundred, {3, std::nullopt, false}},
        {"201 scalar values", "Ann", two_hundred + "e", {0, TOO_LONG, false}},
        {"a tab inside", "Ann", "An\tn", {0, TOO_LONG, false}},
        {"delete", "Ann", "An\x7Fn", {0, TOO_LONG, false}},
        {"U+0085 inside", "Ann", "An\u0085n", {0, TOO_LONG, false}},
        {"U+009F inside", "Ann", "An\u009Fn", {0, TOO_LONG, false}},
        {"a new name", "Ann", " Anna ", {3, std::nullopt, false}},
        {"the current name found trimmed and without case", " aNN ", "Anna", {3, std::nullopt, false}},
        {"the same name", "Bob", " Bob ", {0, "That is already their name", false}},
        {"letter case alone: the faces spelt otherwise", "Ann", "ann", {2, std::nullopt, false}},
        {"all spelt otherwise", "Ann", "ANN", {3, std::nullopt, false}},
        {"another person's name", "Ann", "bob", {3, std::nullopt, true}},
        {"another person's name beyond ASCII", "Ann", "ÉMILE", {3, std::nullopt, true}},
        {"beyond ASCII the other way", "émile", "Bob", {1, std::nullopt, true}},
        {"a name only in Recently Deleted", "Ann", "Cy", {3, std::nullopt, false}},
        {"a name only browsed", "Ann", "Di", {3, std::nullopt, false}},
        {"a person only in Recently Deleted", "Cy", "Ann", {0, "No person by that name", true}},
        {"no such person", "Zed", "Anna", {0, "No person by that name", false}},
        {"a pet's name", "Bob", "Ann", {2, std::nullopt, true}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(panels::dialogs::person_rename_plan(c, k.from, k.to), k.plan);
    }
}

// One face and four faces are both asked for because the noun changes with the number.
TEST(PersonRenamePlan, ItsSentencesCountFacesAndQuoteTheName) {
    const auto en = i18n::Locale::English;
    EXPECT_EQ(panels::dialogs::renames_faces_text(en, 1), "Renames 1 face across the library. The files are not changed.");
    EXPECT_EQ(panels::dialogs::renames_faces_text(en, 4), "Renames 4 faces across the library. The files are not changed.");
    EXPECT_EQ(panels::dialogs::already_a_person_text(en, "Bob"),
              "“Bob” is already a person. Combining them makes one person; Undo separates them again.");
}

// The library's faces: "Ann" three times, "ann" once and "Bob" twice.
class RenameFrames : public FormFrames {
public:
    // The faces go straight into the session's catalog, before any dialog opens. The three ids
    // start 100 past the next free one, and first_ is kept so that names() can find these photos
    // again.
    RenameFrames() {
        auto& c = app.session().library.catalog;
        first_ = c.next_photo() + 100;
        add_photo(c, first_, {{"Ann"}, {"Bob"}});
        add_photo(c, first_ + 1, {{"Ann"}, {"ann"}});
        add_photo(c, first_ + 2, {{"Ann"}, {"Bob"}});
    }
    // The result points into the live state and is null once the dialog has closed, so the tests
    // call this again after each step instead of keeping the pointer.
    kinds::RenamePerson* dialog() { return app.state().dialog ? app.state().dialog->as<kinds::RenamePerson>() : nullptr; }
    // The widget registered as `id` in the last frame, of `role`.
    const kit::WidgetInfo* widget(std::string_view id, kit::Role role) const {
        // A registered id yields only a rectangle, while label and enabled state belong to the
        // kit's widget. The two are joined by their top left corner, to within half a unit, and by
        // role, so that a widget of another kind at the same corner is not taken.
        const NamedRect* r = find(id);
        if (!r) return nullptr;
        for (const auto& w : app.kit().widgets())
            if (w.role == role && std::abs(w.rect.min.x - r->x) < 0.5f && std::abs(w.rect.min.y - r->y) < 0.5f) return &w;
        return nullptr;
    }
    // A missing button gives an empty label and false, which differs from a disabled one such as
    // {"OK", false}.
    std::pair<std::string, bool> ok() const {
        const kit::WidgetInfo* w = widget("button:dialogOk", kit::Role::Button);
        return w ? std::pair{w->label, w->enabled} : std::pair{std::string(), false};
    }
    // Goes to whatever has the keyboard, without a click first, so it relies on the dialog giving
    // its name field the focus on opening. The three frames without input let the body catch up
    // with the new text before a test reads it.
    void type(std::string text) {
        frame({shell::Text{std::move(text)}});
        for (int i = 0; i < 3; ++i) frame();
    }
    // The names of the faces of the test's photos, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // Only the test's own three photos are read, so faces elsewhere in the library cannot
        // disturb the comparison. The constructor must have added all three, as the result of
        // find_photo is used unchecked.
        for (std::uint64_t id = first_; id < first_ + 3; ++id)
            for (const auto& r : app.session().library.catalog.find_photo(model::PhotoId{id})->meta.regions)
                out.push_back(r.name.value_or(""));
        // The order is by bytes, capitals before small letters, which is why an expected list puts
        // "Bob" ahead of "bob".
        std::ranges::sort(out);
        return out;
    }
    // Parameters are parsed so that tests compare values, not the order of keys or the spacing of
    // the text sent.
    std::vector<json> renames() const {
        std::vector<json> out;
        for (const auto& [command, params] : sent)
            if (command == "faces.renamePerson") out.push_back(zorva::json::parse_text(params));
        return out;
    }

private:
    std::uint64_t first_ = 0;
};

const std::string MERGE_TEXT = "“Bob” is already a person. Combining them makes one person; Undo separates them again.";

TEST(RenamePersonFrames, TheBodyFollowsThePlanAndAMergeIsAskedFor) {
    RenameFrames f;
    // The first name is the person being renamed, the second the text the field starts with. With
    // both "Ann", the three faces spelt "Ann" stay and the single "ann" is the one that changes,
    // so OK is enabled even before anything is typed.
    f.open(kinds::RenamePerson{"Ann", "Ann"});
    ASSERT_TRUE(f.find("field:personName"));
    // Only the face spelt otherwise changes.
    EXPECT_TRUE(f.shows_text("Renames 1 face across the library. The files are not changed."));
    EXPECT_EQ(f.ok(), (std::pair<std::string, bool>{"OK", true}));
    EXPECT_FALSE(f.find("check:personMerge"));
    // A face named while the dialog is open counts from the next frame.
    add_photo(f.app.session().library.catalog, f.app.session().library.catalog.next_photo() + 500, {{"ANN"}});
    // The catalog was changed behind the dialog's back, with no input to it. The count still goes
    // from 1 to 2, so the plan cannot be one kept from the time of opening.
    f.frame();
    EXPECT_TRUE(f.shows_text("Renames 2 faces across the library. The files are not changed."));

    // The field's text is selected at first: what is typed replaces it.
    f.type(" Bob ");
    EXPECT_TRUE(f.shows_text("Renames 5 faces across the library. The files are not changed."));
    EXPECT_TRUE(f.shows_text(MERGE_TEXT));
    ASSERT_TRUE(f.find("check:personMerge"));
    EXPECT_EQ(f.ok(), (std::pair<std::string, bool>{"Merge", false}));
    // Return has to obey the same condition as the disabled button: no command goes out and the
    // dialog stays open.
    f.press_return();
    EXPECT_TRUE(f.renames().empty()) << "Return asks nothing before the merge is ticked";
    ASSERT_TRUE(f.dialog());

    f.click("check:personMerge");
    EXPECT_TRUE(f.dialog()->combine);
    EXPECT_EQ(f.ok(), (std::pair<std::string, bool>{"Merge", true}));

    // Another name: the tick given to the merge goes.
    f.dialog()->name.clear();
    for (int i = 0; i < 2; ++i) f.frame();
    EXPECT_FALSE(f.dialog()->combine);
    EXPECT_TRUE(f.shows_text("Type a name"));
    EXPECT_FALSE(f.shows_text(MERGE_TEXT));
    EXPECT_EQ(f.ok(), (std::pair<std::string, bool>{"OK", false}));
    // Returning to the very name that was ticked does not bring the tick back.
    f.dialog()->name = "Bob";
    for (int i = 0; i < 2; ++i) f.frame();
    EXPECT_FALSE(f.dialog()->combine) << "it is asked again";
    EXPECT_TRUE(f.renames().empty());
}

TEST(RenamePersonFrames, ConfirmingRenamesOrMergesAndUndoSeparates) {
    struct Case {
        const char* how;
        std::string typed;
        bool merge, by_return;
        std::vector<std::string> after;
    };
    // Four faces of Ann, the one spelt "ann" among them, and the two of Bob, in the order names()
    // sorts them.
    const std::vector<std::string> anna = {"Anna", "Anna", "Anna", "Anna", "Bob", "Bob"};
    // Every face of Ann takes the spelling typed; Bob's keep theirs.
    for (const Case& c : {Case{"rename by OK", " Anna ", false, false, anna},
                          Case{"rename by Return", "Anna", false, true, anna},
                          Case{"merge", "Bob", true, false, std::vector<std::string>(6, "Bob")},
                          Case{"merge by Return", "bob", true, true, {"Bob", "Bob", "bob", "bob", "bob", "bob"}}}) {
        SCOPED_TRACE(c.how);
        // Each case gets a host of its own, so commands sent and faces renamed in one case do not
        // reach the next.
        RenameFrames f;
        const auto before = f.names();
        f.open(kinds::RenamePerson{"Ann", "Ann"});
        f.type(c.typed);
        // The merge has to be ticked first, since OK and Return do nothing for an existing
        // person's name until then.
        if (c.merge) f.click("check:personMerge");
        if (c.by_return)
            f.press_return();
        else
            f.click("button:dialogOk");
        EXPECT_FALSE(f.dialog());
        // The command carries the trimmed name: " Anna " is sent as "Anna". Comparing the whole
        // list also proves that it was sent exactly once, with "merge" present even when false.
        const std::string to(base::trim_white(c.typed));
        EXPECT_EQ(f.renames(), (std::vector<json>{{{"from", "Ann"}, {"to", to}, {"merge", c.merge}}}));
        EXPECT_EQ(f.names(), c.after);
        // A single undo must bring back all the faces. As `before` holds "ann" beside three "Ann",
        // restoring one spelling for the whole person would fail here.
        ASSERT_TRUE(f.app.session().execute("edit.undo", json::object()));
        EXPECT_EQ(f.names(), before) << "Undo gives each face its name back";
    }
}

}  // namespace person_rename
}  // namespace zorva::ui
