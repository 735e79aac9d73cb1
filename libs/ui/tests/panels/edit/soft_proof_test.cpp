// The soft-proofing block: every control sends one parameter set of "view.softProof", the ICC
// profile picker's three outcomes through the real command, and the proof copy's name.

#include <filesystem>

#include "panels/edit/edit_fixture.h"
#include "zorva/ui/panels/notices/toast.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::edit_soft_proof {
namespace {

using namespace testing_support::edit_panel;
using testing_support::Sent;

// Ghostscript's CMYK profile, installed by scripts/install-deps.
const std::string CMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
// A photo in place of a profile, for the case where the user picks a file of the wrong kind.
const std::string NOT_ICC = std::string(ZORVA_SOURCE_DIR) + "/tests/data/exif-samples/jpg/Canon_40D.jpg";

// Covers three situations: a path is a file the user picked, no path is a cancelled picker that
// returns an empty list, and `with_picker` false leaves the callback unset, as where no picker
// exists.
Services picking(std::optional<std::string> path, bool with_picker = true) {
    Services s;
    if (with_picker) s.pick_icc_profile = [path] { return path ? PathList{*path} : PathList{}; };
    return s;
}

// The Edit panel reduced to the soft-proofing block. Two callbacks capture `this`, so an instance
// has to stay where it was built for as long as it is used.
struct Proof : EditPanel {
    explicit Proof(Services services = picking(std::nullopt)) : EditPanel(session_of({Kind::Jpeg}), std::move(services)) {
        app.state().soft_proof = true;
        // The engine makes the copy; a failure is the test's.
        testing_support::answer_commands(app, [this](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
            // Returning nothing lets the engine answer as usual. The flag is read when the command
            // arrives, so a test can set it after construction.
            if (id != "photo.virtualCopy" || !copy_fails) return std::nullopt;
            return std::unexpected(CommandError{"the library is read-only"});
        });
        draw_with([this](kit::Ui& ui) { panels::edit::soft_proofing(app, ui, photo); });
        // The block is drawn before any test acts, and the record is then emptied, so tests start
        // from no sent commands.
        frames(2);
        sent.clear();
    }
    // Searches the widgets by the text they show, which is how the drop-down's entries and its
    // current choice are told apart from registered names. Widgets of unknown role are passed
    // over.
    const kit::WidgetInfo* labelled(std::string_view label) const {
        for (const auto& w : app.kit().widgets())
            if (w.label == label && w.role != kit::Role::Unknown) return &w;
        return nullptr;
    }
    void choose(std::string_view entry) {
        click("dropdown:proof-space");
        frames(1);
        const kit::WidgetInfo* w = labelled(entry);
        // Throws instead of using an ASSERT, which would only return from this helper and let the
        // test go on as if the entry had been chosen.
        if (!w) throw std::runtime_error("no entry " + std::string(entry));
        // The centre is copied out before the next frame is drawn, as the pointer refers to the
        // kit's widgets of the last one.
        const kit::Pos2 c = w->rect.center();
        // The pointer reaches the entry one frame before the press, and the press and release then
        // arrive together as one click.
        frame({shell::PointerMoved{c.x, c.y}});
        frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
               shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
        frames(2);
    }
    std::vector<Sent> proofs() const {
        std::vector<Sent> out;
        for (const auto& s : sent)
            if (s.id == "view.softProof") out.push_back(s);
        return out;
    }
    bool copy_fails = false;
};

TEST(SoftProofing, EachControlSendsOneParameterSet) {
    ASSERT_TRUE(std::filesystem::exists(CMYK)) << CMYK << " is missing (scripts/install-deps: libgs10-common)";
    struct Case {
        const char* name;
        // The intent and paper controls are drawn only with a profile loaded, so their cases need
        // one before they can click.
        bool profile;  // loaded first
        std::function<void(Proof&)> act;
        json want;
    };
    // A warning square sends both flags, restating the one it leaves alone. Choosing a named space
    // sends the space alone even with a profile loaded; dropping the profile is up to the command.
    const Case cases[] = {
        {"red square", false, [](Proof& p) { p.click("button:proofDestWarning"); },
         {{"destWarning", true}, {"displayWarning", false}}},
        {"blue square", false, [](Proof& p) { p.click("button:proofDisplayWarning"); },
         {{"destWarning", false}, {"displayWarning", true}}},
        {"a named space", false, [](Proof& p) { p.choose("Display P3"); }, {{"space", "displayP3"}}},
        {"relative intent", true, [](Proof& p) { p.click("button:proofIntent-relative"); }, {{"intent", "relative"}}},
        {"perceptual intent", true, [](Proof& p) { p.click("button:proofIntent-perceptual"); },
         {{"intent", "perceptual"}}},
        {"paper and ink", true, [](Proof& p) { p.click("button:proofPaperInk"); }, {{"paperInk", true}}},
        {"a named space unloads the profile", true, [](Proof& p) { p.choose("Display P3"); }, {{"space", "displayP3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Proof p(picking(CMYK));
        if (c.profile) {
            ASSERT_TRUE(p.app.run_typed("view.softProof", {{"profile", CMYK}}));
            // Draws the controls that the loaded profile brings in, and the clearing after it
            // leaves only what the action sends.
            p.frames(2);
            p.sent.clear();
        }
        c.act(p);
        EXPECT_EQ(p.proofs(), (std::vector<Sent>{{"view.softProof", c.want}}));
    }
    // Both squares on: the red one turns off only its own.
    Proof p;
    // Set directly in the state, so no command is sent on the way to the starting point.
    p.app.state().proof.dest_warning = p.app.state().proof.display_warning = true;
    p.frames(1);
    p.click("button:proofDestWarning");
    EXPECT_EQ(p.proofs(), (std::vector<Sent>{{"view.softProof", {{"destWarning", false}, {"displayWarning", true}}}}));
}

TEST(SoftProofing, TheIntentRowFollowsTheLoadedProfile) {
    Proof p(picking(CMYK));
    EXPECT_FALSE(p.has("button:proofIntent-perceptual"));
    EXPECT_FALSE(p.has("button:proofPaperInk"));
    p.choose("Other…");
    EXPECT_EQ(p.proofs(), (std::vector<Sent>{{"view.softProof", {{"profile", CMYK}}}}));
    // Stops here when the load failed, showing the status text, since the profile is dereferenced
    // below.
    ASSERT_TRUE(p.app.state().runtime.proof_profile) << p.app.state().runtime.status;
    EXPECT_TRUE(p.has("button:proofIntent-perceptual"));
    EXPECT_TRUE(p.has("button:proofPaperInk"));
    EXPECT_TRUE(p.labelled(p.app.state().runtime.proof_profile->name)) << "the drop-down shows the profile's name";
    p.choose("Display P3");
    // The named space has to unload the profile itself, not just hide its controls.
    EXPECT_FALSE(p.app.state().runtime.proof_profile);
    EXPECT_FALSE(p.has("button:proofIntent-perceptual")) << "gone with the profile";
    EXPECT_TRUE(p.labelled("Display P3"));
}

TEST(SoftProofing, OtherWithEachPicker) {
    {
        Proof cancel(picking(std::nullopt));
        cancel.choose("Other…");
        // Looks at every recorded command, not only the proof ones, so a cancelled picker may send
        // nothing at all.
        EXPECT_TRUE(cancel.sent.empty()) << "a cancelled picker changes nothing";
    }
    {
        Proof no_picker(picking(std::nullopt, false));
        no_picker.click("dropdown:proof-space");
        no_picker.frames(1);
        // Shows that the list is really open. Otherwise the missing "Other…" entry below would
        // prove nothing.
        EXPECT_TRUE(no_picker.labelled("Rec. 2020"));
        EXPECT_FALSE(no_picker.labelled("Other…")) << "without the picker only the named spaces";
    }
    Proof bad(picking(NOT_ICC));
    bad.choose("Other…");
    // The command is still sent once for the wrong kind of file. It is the command that refuses
    // it, so the profile stays unset and the toast begins with the command's name.
    ASSERT_EQ(bad.proofs().size(), 1u);
    EXPECT_FALSE(bad.app.state().runtime.proof_profile);
    const auto& toast = bad.app.state().runtime.toast;
    ASSERT_TRUE(toast);
    EXPECT_TRUE(toast->text.starts_with("view.softProof: ")) << toast->text;
    // The tolerance leaves room for the time that passes in the frames drawn after the choice.
    EXPECT_NEAR(toast->until - bad.app.input_time(), panels::toast::SHORT_SECONDS, 0.2);
}

TEST(SoftProofing, ProofCopyIsNamedAfterTheTarget) {
    {
        Proof p;
        const auto before = p.app.session().library.catalog.photos().size();
        p.click("button:createProofCopy");
        // With no profile loaded the name carries the proof space, here sRGB.
        EXPECT_EQ(p.sent, (std::vector<Sent>{{"photo.virtualCopy", {{"ids", json::array({1})}, {"name", "Proof Copy (sRGB)"}}}}));
        ASSERT_TRUE(p.app.state().runtime.toast);
        EXPECT_EQ(p.app.state().runtime.toast->text, "Proof copy created");
        // The library holds the copy of the photo, under the proof's name.
        ASSERT_EQ(p.app.session().library.catalog.photos().size(), before + 1);
        std::size_t copies = 0;
        for (const auto& [id, photo] : p.app.session().library.catalog.photos())
            if (photo->copy_of == p.photo) {
                EXPECT_EQ(photo->copy_name, "Proof Copy (sRGB)");
                ++copies;
            }
        // The name is checked only inside the loop, so this count catches the case where no copy
        // was found.
        EXPECT_EQ(copies, 1u);
    }
    {
        Proof p(picking(CMYK));
        ASSERT_TRUE(p.app.run_typed("view.softProof", {{"profile", CMYK}}));
        p.frames(1);
        p.sent.clear();
        p.click("button:createProofCopy");
        ASSERT_EQ(p.sent.size(), 1u);
        // With a profile loaded, its own name takes the place of the space.
        EXPECT_EQ(p.sent[0].params.at("name"), "Proof Copy (" + p.app.state().runtime.proof_profile->name + ")");
    }
    Proof failing;
    failing.copy_fails = true;
    failing.click("button:createProofCopy");
    ASSERT_TRUE(failing.app.state().runtime.toast) << "a failed copy shows its failure";
    // The wording of the failure is left open; it only must not claim success.
    EXPECT_NE(failing.app.state().runtime.toast->text, "Proof copy created");
}

}  // namespace
}  // namespace zorva::ui::edit_soft_proof
