// Object and Describe selections started from the Masking tab: the missing-model test, the
// commands sent for each operation, the engine's missing-model answer turned into the
// download offer, the description field's life, and the replay after the model's download.

#include <gtest/gtest.h>

#include <algorithm>

#include "panels/masking/masking_fixture.h"
#include "zorva/develop/local_adjustment.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/widgets/text_field.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::masking_ai {
namespace {

using namespace testing_support::masking;
namespace masking = panels::masking;
using state::dialogs::SamModel;

// The request the download offer holds, if it was opened.
std::optional<std::pair<std::string, std::string>> offered(const ZorvaApp& app) {
    // Three states give no request: no dialog, a dialog of another kind, and a SamModel dialog
    // opened without one. So a false result does not prove that no dialog is open; a test that
    // needs that checks state().dialog itself.
    if (!app.state().dialog) return std::nullopt;
    const auto* sam = app.state().dialog->as<SamModel>();
    if (!sam || !sam->request) return std::nullopt;
    return sam->request;
}

// Of the five rows a single one counts as missing: a folder is set, it lacks the model, and no
// remote server is configured. Without a folder nothing is reported missing, which is why the
// tests below that leave model_dir unset get as far as sending a command.
TEST(MaskingModelFacts, TheModelIsMissingOnlyWithAFolderWithoutItAndNoRemoteServer) {
    struct Case {
        const char* name;
        bool remote;
        std::optional<bool> folder_with_model;  // none: no folder
        bool missing;
    };
    for (const Case& c : {Case{"no folder", false, std::nullopt, false}, Case{"folder without model", false, false, true},
                         Case{"folder with model", false, true, false}, Case{"remote, folder without model", true, false, false},
                         Case{"remote, no folder", true, std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        RemoteServer remote(c.remote);
        MaskingPanel p;
        // Declared outside the branch so that the folder object is still alive when model_facts
        // reads its path.
        std::optional<ModelFolder> folder;
        // Tests whether there is a folder, not whether it holds the model. The row with false
        // still enters the branch and creates a folder, and the dereferenced value then says what
        // goes into it.
        if (c.folder_with_model) {
            folder.emplace(*c.folder_with_model);
            p.app.session().segmenter.model_dir = folder->path();
        }
        EXPECT_EQ(masking::model_missing(masking::model_facts(p.app)), c.missing);
    }
}

// One way of starting a selection, with the command it must produce. Two tests share the table,
// the first start through start_object and the replay through begin_ai, so a changed row changes
// what both expect.
struct StartCase {
    const char* name;
    const char* op;
    const char* command;
    json params;
};
// "new" creates a mask and carries no op in its parameters. The other three add a component to the
// mask that is active, so their op travels with the kind.
const std::vector<StartCase> OBJECT_STARTS{
    {"new", "new", "mask.add", {{"kind", "object"}}},
    {"add", "add", "mask.addComponent", {{"op", "add"}, {"kind", "object"}}},
    {"subtract", "subtract", "mask.addComponent", {{"op", "subtract"}, {"kind", "object"}}},
    {"intersect", "intersect", "mask.addComponent", {{"op", "intersect"}, {"kind", "object"}}},
};

TEST(MaskingStartObject, SendsItsCommandThenTakesTheObjectToolWithTheHint) {
    RemoteServer no_remote(false);
    for (const auto& c : OBJECT_STARTS) {
        SCOPED_TRACE(c.name);
        MaskingPanel p;
        // Answers whatever is sent with success, so the test needs no model and sees what follows
        // an accepted command.
        testing_support::answer_commands(p.app, [](std::string_view, const json&) -> std::optional<std::expected<json, CommandError>> {
            return json{{"pending", true}};
        });
        p.frames(1);
        masking::start_object(p.app, p.app.kit(), c.op);
        ASSERT_EQ(p.sent.size(), 1u);
        EXPECT_EQ(p.sent[0].id, c.command);
        EXPECT_EQ(p.sent[0].params, c.params);
        // The tool changes because the command was accepted: in the test below, a start that is
        // refused or turned into an offer leaves the tool empty.
        EXPECT_EQ(p.app.state().tool, "object");
        ASSERT_TRUE(p.app.state().runtime.toast);
        EXPECT_EQ(p.app.state().runtime.toast->text, "Click the object to select it · Alt-click leaves a part out");
        // Both times are on the app's input clock, so the hint's duration of 1.4 is checked
        // without waiting for real time to pass.
        EXPECT_DOUBLE_EQ(p.app.state().runtime.toast->until - p.app.input_time(), 1.4);
    }
}

// The offer can come from two places, the test made before sending and the engine's own answer,
// and both must hold the same request. An error other than the missing model becomes a toast and
// opens no dialog.
TEST(MaskingStartObject, AMissingModelIsOfferedAndOtherFailuresAreToasted) {
    RemoteServer no_remote(false);
    {
        SCOPED_TRACE("a folder without the model: offered before any command");
        MaskingPanel p;
        ModelFolder empty(false);
        p.app.session().segmenter.model_dir = empty.path();
        masking::start_object(p.app, p.app.kit(), "subtract");
        EXPECT_TRUE(p.sent.empty());
        EXPECT_EQ(offered(p.app), (std::pair<std::string, std::string>{"object", "subtract"}));
        EXPECT_EQ(p.app.state().tool, "");
    }
    {
        SCOPED_TRACE("the engine says the model is missing");
        // No folder is set here, so the test made beforehand finds nothing missing and the command
        // goes out. The offer can then come from nowhere but the stubbed answer.
        MaskingPanel p;
        testing_support::answer_commands(p.app, [](std::string_view, const json&) -> std::optional<std::expected<json, CommandError>> {
            return std::unexpected(model_missing_error());
        });
        masking::start_object(p.app, p.app.kit(), "new");
        EXPECT_EQ(p.sent_ids(), std::vector<std::string>{"mask.add"});
        EXPECT_EQ(offered(p.app), (std::pair<std::string, std::string>{"object", "new"}));
        // The missing-model error is used up by the offer; showing it as a toast as well would
        // report the same thing twice.
        EXPECT_FALSE(p.app.state().runtime.toast);
        EXPECT_EQ(p.app.state().tool, "");
    }
    {
        SCOPED_TRACE("any other refusal, here the engine's own");
        // The same start as in the block above but with no stub, so the engine answers and its
        // text reaches the toast unchanged.
        MaskingPanel p;
        masking::start_object(p.app, p.app.kit(), "new");
        EXPECT_FALSE(p.app.state().dialog);
        ASSERT_TRUE(p.app.state().runtime.toast);
        EXPECT_EQ(p.app.state().runtime.toast->text, "no folder is set for the SAM 3 model");
        EXPECT_EQ(p.app.state().tool, "");
    }
    {
        SCOPED_TRACE("a remote server: no offer, the command goes");
        // Shadows the outer setting for this block. The folder lacks the model just as in the
        // first block, so the remote server is the one difference that lets the command through.
        RemoteServer remote(true);
        MaskingPanel p;
        ModelFolder empty(false);
        p.app.session().segmenter.model_dir = empty.path();
        masking::start_object(p.app, p.app.kit(), "add");
        EXPECT_EQ(p.sent_ids(), std::vector<std::string>{"mask.addComponent"});
        EXPECT_FALSE(offered(p.app));
    }
}

// Starting Describe sends nothing; it stores the operation with an empty text in the runtime
// state, from which the tab draws its field. The missing-model test comes first, so a user is not
// asked for a text that could not be used.
TEST(MaskingStartDescribe, OpensTheFieldOrOffersTheModel) {
    RemoteServer no_remote(false);
    MaskingPanel p;
    masking::start_describe(p.app, "intersect");
    EXPECT_TRUE(p.sent.empty()) << "nothing is sent before the text";
    EXPECT_EQ(p.app.state().runtime.mask_describe, (state::PendingDescribe{"intersect", ""}));
    p.app.state().runtime.mask_describe->text = "sky";
    // The second start replaces the operation and also drops the text typed for the first: "sky"
    // does not move from the intersect to the new mask.
    masking::start_describe(p.app, "new");
    EXPECT_EQ(p.app.state().runtime.mask_describe, (state::PendingDescribe{"new", ""})) << "a new start replaces it";

    MaskingPanel missing;
    ModelFolder empty(false);
    missing.app.session().segmenter.model_dir = empty.path();
    masking::start_describe(missing.app, "add");
    EXPECT_FALSE(missing.app.state().runtime.mask_describe);
    // The first half of a held request is the kind, and for Describe that is "prompt", the same
    // word its commands send. begin_ai is given this pair again after the download.
    EXPECT_EQ(offered(missing.app), (std::pair<std::string, std::string>{"prompt", "add"}));
}

// A tab whose photo has one selected mask, so that both places of the field are drawn.
struct DescribePanel : MaskingPanel {
    DescribePanel() {
        give_masks(app, 1, {mask(1, "Sky", {"sky"})});
        app.session().library.active_mask = 1;
        // Giving the photo its mask may leave entries in the log; cleared here, the log holds what
        // the test itself causes.
        sent.clear();
    }
    // Writes the pending state directly instead of calling start_describe, so no model test runs
    // and the field opens whatever the folder setting is. The frames draw it, which the widget
    // lookups depend on.
    void open(const char* op) {
        app.state().runtime.mask_describe = state::PendingDescribe{op, ""};
        frames(2);
    }
};

// The field has two possible places: "new" puts it above the mask list, while the other three
// operations act on the selected mask and put it below that mask's row.
TEST(MaskingDescribeField, ShowsWhereItsOperationBelongsWithItsHint) {
    struct Case {
        const char* op;
        const char* hint;
        bool under_the_mask;
    };
    for (const Case& c : {Case{"new", "Describe what to select", false}, Case{"add", "Describe what to select", true},
                         Case{"subtract", "Describe what to leave out", true},
                         Case{"intersect", "Describe what to keep", true}}) {
        SCOPED_TRACE(c.op);
        DescribePanel p;
        p.open(c.op);
        ASSERT_TRUE(p.has("maskDescribe"));
        EXPECT_TRUE(p.has("button:maskDescribeGo"));
        EXPECT_TRUE(p.shows_label(c.hint));
        const float field_y = p.widget("maskDescribe").rect.min.y, row_y = p.widget("mask:1").rect.min.y;
        // y grows downwards, so a larger value means lower in the tab.
        EXPECT_EQ(field_y > row_y, c.under_the_mask) << "the new-mask section is above the list";
        // has() would also be true if both places drew the field, so the registry entries are
        // counted.
        EXPECT_EQ(std::ranges::count(p.registry, std::string("maskDescribe"), &widgets::RegistryEntry::name), 1) << "drawn once";
        EXPECT_NE(p.listed(kit::Role::TextInput, "e.g. sky · the red car · car, road"), nullptr);
    }
}

// The spaces around " the red car " must reach the command. Enter and the button lead to the same
// sending step; each row uses one of them and one of the two commands.
TEST(MaskingDescribeField, SendsTheTextAsTypedAndClosesOnSuccess) {
    struct Case {
        const char* op;
        bool by_enter;
        const char* command;
        json params;
    };
    for (const Case& c : {Case{"new", true, "mask.add", {{"kind", "prompt"}, {"text", " the red car "}}},
                         Case{"subtract", false, "mask.addComponent", {{"kind", "prompt"}, {"text", " the red car "}, {"op", "subtract"}}}}) {
        SCOPED_TRACE(c.op);
        DescribePanel p;
        testing_support::answer_commands(p.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
            // The prefix matches "mask.add" as well as "mask.addComponent", so one stub serves
            // both rows.
            if (id.starts_with("mask.add")) return json{{"pending", true}};
            return std::nullopt;
        });
        p.open(c.op);
        p.type(" the red car ");
        p.frames(1);
        // Checked before sending, because success clears the pending state and the text with it.
        EXPECT_EQ(p.app.state().runtime.mask_describe->text, " the red car ") << "the text survives the frames";
        if (c.by_enter) {
            p.key(GLFW_KEY_ENTER);
        } else {
            p.click("button:maskDescribeGo");
        }
        ASSERT_EQ(p.sent.size(), 1u);
        EXPECT_EQ(p.sent[0].id, c.command);
        EXPECT_EQ(p.sent[0].params, c.params);
        EXPECT_FALSE(p.app.state().runtime.mask_describe);
        // The state is already empty after sending, but the registry describes the last frame
        // drawn, so one more frame is run before looking for the field.
        p.frames(1);
        EXPECT_FALSE(p.has("maskDescribe"));
    }
}

// In all three blocks the field stays open with the text as typed, so the user can correct it or
// send it again. Clearing happens on success, not on sending.
TEST(MaskingDescribeField, BlankTextIsNotSentAndFailuresKeepTheField) {
    RemoteServer no_remote(false);
    {
        SCOPED_TRACE("blank");
        DescribePanel p;
        p.open("add");
        // Three spaces count as blank and stop the sending, yet they are not trimmed out of the
        // state.
        p.type("   ");
        p.click("button:maskDescribeGo");
        EXPECT_TRUE(p.sent.empty());
        EXPECT_EQ(p.app.state().runtime.mask_describe, (state::PendingDescribe{"add", "   "}));
        EXPECT_TRUE(p.has("maskDescribe"));
    }
    {
        SCOPED_TRACE("the engine's refusal");
        DescribePanel p;
        p.open("add");
        p.type("car");
        p.click("button:maskDescribeGo");
        EXPECT_EQ(p.sent_ids(), std::vector<std::string>{"mask.addComponent"});
        ASSERT_TRUE(p.app.state().runtime.toast);
        EXPECT_EQ(p.app.state().runtime.toast->text, "no folder is set for the SAM 3 model");
        EXPECT_EQ(p.app.state().runtime.mask_describe, (state::PendingDescribe{"add", "car"}));
    }
    {
        SCOPED_TRACE("the model missing");
        DescribePanel p;
        testing_support::answer_commands(p.app, [](std::string_view, const json&) -> std::optional<std::expected<json, CommandError>> {
            return std::unexpected(model_missing_error());
        });
        p.open("new");
        p.type("car");
        p.click("button:maskDescribeGo");
        // The offer holds the kind and the operation but not the text; "car" stays in the pending
        // state behind the dialog.
        EXPECT_EQ(offered(p.app), (std::pair<std::string, std::string>{"prompt", "new"}));
        EXPECT_FALSE(p.app.state().runtime.toast);
        EXPECT_EQ(p.app.state().runtime.mask_describe, (state::PendingDescribe{"new", "car"}));
    }
}

// The field may ask for the keyboard when it opens but not again on later frames. Asking on each
// frame would take the focus from a menu opened over it, and the menu would close.
TEST(MaskingDescribeField, FocusedAsItOpensAndLeavesTheKeyboardToMenusOpenedLater) {
    DescribePanel p;
    p.open("add");
    EXPECT_EQ(p.app.kit().focused(), text_field::field_id("maskDescribe"));
    p.right_click("mask:1");
    // Several frames, because a field that takes the focus back would do so while being redrawn
    // after the menu has opened.
    p.frames(3);
    EXPECT_FALSE(p.menu_entries().empty()) << "the empty field took the keyboard back and closed the menu";
    EXPECT_TRUE(p.has("maskDescribe"));
}

TEST(MaskingDescribeField, EscapeClosesItWhereverTheKeyboardIs) {
    DescribePanel p;
    p.open("add");
    p.type("car");
    // Takes the keyboard away from the field, so Escape has to be handled by the tab and not by
    // the field's own key input. The frame lets the change of focus take effect before the key
    // arrives.
    p.app.kit().request_focus(kit::Id::none());
    p.frames(1);
    p.key(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(p.app.state().runtime.mask_describe);
    EXPECT_FALSE(p.has("maskDescribe"));
    EXPECT_TRUE(p.sent.empty());
}

// begin_ai sends the same commands as start_object but hands the result to its caller: the
// engine's answer comes back as it is, and a refusal comes back as the error text.
TEST(MaskingBeginAi, ReplaysTheHeldStartWithoutTheHint) {
    for (const auto& c : OBJECT_STARTS) {
        SCOPED_TRACE(c.name);
        MaskingPanel p;
        testing_support::answer_commands(p.app, [](std::string_view, const json&) -> std::optional<std::expected<json, CommandError>> {
            return json{{"activeMask", 3}};
        });
        const auto answer = masking::begin_ai(p.app, "object", c.op);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, (json{{"activeMask", 3}}));
        ASSERT_EQ(p.sent.size(), 1u);
        EXPECT_EQ(p.sent[0].params, c.params);
        EXPECT_EQ(p.app.state().tool, "object");
        EXPECT_FALSE(p.app.state().runtime.toast) << "no hint on the replay";
    }
    MaskingPanel refused;
    const auto answer = masking::begin_ai(refused.app, "object", "new");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "no folder is set for the SAM 3 model");
    // As with a first start, a refused replay must not take the tool.
    EXPECT_EQ(refused.app.state().tool, "");

    MaskingPanel describe;
    const auto opened = masking::begin_ai(describe.app, "prompt", "subtract");
    ASSERT_TRUE(opened);
    // A Describe replay has no command to answer yet, so its success is a null value. Callers must
    // not read null as a failure.
    EXPECT_TRUE(opened->is_null());
    EXPECT_TRUE(describe.sent.empty());
    EXPECT_EQ(describe.app.state().runtime.mask_describe, (state::PendingDescribe{"subtract", ""}));
}

// What confirming does is decided by the model's state at that moment. The first two blocks
// confirm the same held request, Object with "add", and differ in the folder: without the model
// the download is sent, with it the request runs.
TEST(MaskingBeginAi, TheModelDialogDownloadsWithoutTheModelAndReplaysWithIt) {
    RemoteServer no_remote(false);
    {
        SCOPED_TRACE("no model: the download");
        MaskingPanel p;
        ModelFolder empty(false);
        p.app.session().segmenter.model_dir = empty.path();
        testing_support::answer_commands(p.app, [](std::string_view, const json&) -> std::optional<std::expected<json, CommandError>> {
            return json{{"started", true}};
        });
        const state::Dialog d(SamModel{std::pair<std::string, std::string>{"object", "add"}, std::nullopt});
        ASSERT_TRUE(panels::dialogs::confirm_dialog(p.app, d));
        // One command and no more: the held Object start must not go out together with the
        // download.
        ASSERT_EQ(p.sent.size(), 1u);
        EXPECT_EQ(p.sent[0].id, "segment.model.download");
        EXPECT_EQ(p.sent[0].params, (json{{"acknowledged", true}}));
    }
    {
        SCOPED_TRACE("the model there: the held Object start runs");
        MaskingPanel p;
        ModelFolder full(true);
        p.app.session().segmenter.model_dir = full.path();
        // "add" needs an active mask to add to, and no stub is installed here, so the engine
        // really edits this one.
        give_masks(p.app, 1, {mask(1, "Mask 1")});
        p.app.session().library.active_mask = 1;
        const state::Dialog d(SamModel{std::pair<std::string, std::string>{"object", "add"}, std::nullopt});
        const auto answer = panels::dialogs::confirm_dialog(p.app, d);
        ASSERT_EQ(p.sent.size(), 1u);
        EXPECT_EQ(p.sent[0].params, (json{{"op", "add"}, {"kind", "object"}}));
        ASSERT_TRUE(answer) << answer.error();
        // An Object selection without clicks yet: the clicks on the photo come next.
        const auto& parts = p.doc_of(1).masks.at(0).components;
        // The fixture's mask brings one component and the replay appends the second, which is why
        // the last one is examined.
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts.back().shape.kind(), "object");
        EXPECT_EQ(p.app.state().tool, "object");
    }
    {
        SCOPED_TRACE("the model there: a held Describe opens its field");
        MaskingPanel p;
        ModelFolder full(true);
        p.app.session().segmenter.model_dir = full.path();
        const state::Dialog d(SamModel{std::pair<std::string, std::string>{"prompt", "new"}, std::nullopt});
        ASSERT_TRUE(panels::dialogs::confirm_dialog(p.app, d));
        // Confirming a held Describe sends neither a download nor a mask command; the text has to
        // be typed first.
        EXPECT_TRUE(p.sent.empty());
        EXPECT_EQ(p.app.state().runtime.mask_describe, (state::PendingDescribe{"new", ""}));
    }
}

// "amount" is not set here, so 100 is what an untouched record reads. An unknown key reads 0,
// which a caller cannot tell from a value that is really 0.
TEST(MaskingLocalGet, ReadsAValueByItsKey) {
    develop::settings::LocalAdjustments a;
    a.exposure = 1.25;
    a.color_hue = 200;
    EXPECT_EQ(panels::masking::local_get(a, "exposure"), 1.25);
    EXPECT_EQ(panels::masking::local_get(a, "color_hue"), 200);
    EXPECT_EQ(panels::masking::local_get(a, "amount"), 100);
    EXPECT_EQ(panels::masking::local_get(a, "vibrance"), 0) << "a key the record lacks";
}

}  // namespace
}  // namespace zorva::ui::masking_ai
