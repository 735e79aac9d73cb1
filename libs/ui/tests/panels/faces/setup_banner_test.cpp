// The face set-up banner drawn alone over model lists the test answers, its button's step,
// and the detector download offered after face detection failed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/alone_frames.h"
#include "fixtures/demo_app.h"
#include "fixtures/engine_answers.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::setup_banner_tests {
namespace {

using nlohmann::json;
using testing_support::Alone;
namespace faces = panels::faces;
// Inside a test body `Setup` names the test fixture's misspelling guard.
using State = faces::Setup;

json model(const char* id, const char* role, bool installed) { return {{"id", id}, {"role", role}, {"installed", installed}}; }

// The folder, runtime and chosen embedder are fixed at values that make recognition available, so
// the two arguments alone decide between Off, NeedsModel and Ready.
json listing(bool enabled, json models) {
    return {{"dir", "/m"}, {"runtime", true}, {"embedder", "arc"}, {"enabled", enabled}, {"models", std::move(models)}};
}

// Draws the banner in its own frame and keeps what it returned and which commands ran. The
// callbacks hold `this`, so an object must not be copied or moved once built.
struct Banner {
    ZorvaApp app = testing_support::demo_app();
    Alone alone{700, 200};
    json list;
    std::vector<std::string> sent;
    State state = State::Ready;

    explicit Banner(json given) : list(std::move(given)) {
        testing_support::record_commands(app, [this](std::string_view id, const json&) { sent.emplace_back(id); });
        // Commands other than the list succeed with an empty object, so that a click on the button
        // is not met by a refusal.
        testing_support::answer_commands(app, [this](std::string_view id, const json&) -> testing_support::CommandAnswer {
            if (id == "faces.models.list") return list;
            return json::object();
        });
        // The first frame comes after both callbacks are in place, because drawing the banner
        // already reads the model list.
        frame();
    }
    void frame(std::vector<shell::Event> events = {}) {
        alone.frame(app, [&](kit::Ui& ui) { state = faces::setup_banner(app, app.panel_state().faces, ui); }, std::move(events));
    }
    // Matches a widget's whole label, so a changed word in the banner's text fails the test.
    bool shows(std::string_view text) const {
        return std::ranges::any_of(app.kit().widgets(), [&](const kit::WidgetInfo& w) { return w.label == text; });
    }
};

// Off and NeedsModel show a line of text and a button; Ready and Unavailable show neither, so the
// banner takes no part when there is nothing for the user to do.
TEST(FaceSetupBanner, TheNextStepForEachState) {
    const std::string off = "Face recognition is off. Turn it on to get name suggestions and see look-alike faces together.";
    const std::string needs = "Face recognition needs a model to suggest names: a one-time download, in Settings.";
    struct Case {
        const char* what;
        json list;
        State state;
        std::optional<std::string> text, button;
        std::string step;
    };
    const Case cases[] = {
        {"off", listing(false, json::array({model("arc", "embedder", true)})), State::Off, off, "Turn on", "faces.enable"},
        {"no model", listing(false, json::array({model("arc", "embedder", false)})), State::NeedsModel, needs,
         "Set up face recognition", "app.settings"},
        {"ready", listing(true, json::array({model("arc", "embedder", true)})), State::Ready, std::nullopt, std::nullopt, ""},
        {"no folder", json{{"dir", nullptr}}, State::Unavailable, std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Banner b(c.list);
        EXPECT_EQ(b.state, c.state);
        const auto* button = b.alone.find("faces:setup");
        // A mismatch ends the test here, because the lines below use the pointer and the expected
        // texts, which exist only together.
        ASSERT_EQ(button != nullptr, c.button.has_value());
        if (!button) continue;
        EXPECT_TRUE(b.shows(*c.text));
        EXPECT_TRUE(b.shows(*c.button));
        const auto* line = b.app.kit().widget(*c.text);
        ASSERT_NE(line, nullptr);
        EXPECT_FLOAT_EQ(line->rect.center().y, button->rect.center().y) << "the text stands level with its button";
        // Drawing has already recorded the reading of the list; clearing leaves only what the
        // click's frame sends.
        b.sent.clear();
        // The click is aimed at where the button stood in the frame before, and its events are
        // built before the new frame starts.
        b.frame(Alone::click_on(*button));
        // Looks for the step among the commands and does not demand that it be the only one, since
        // the same frame may also read the list.
        EXPECT_NE(std::ranges::find(b.sent, c.step), b.sent.end()) << c.step;
    }
}

// The choice follows the order of the list and needs both the detector role and a missing
// installation. In the first row arc is passed over as an embedder and yunet as installed, so
// scrfd is offered ahead of retina.
TEST(FaceSetupBanner, TheFirstDetectorNotInstalledIsOffered) {
    struct Case {
        const char* what;
        std::optional<json> list;  // none: the list fails
        std::optional<std::string> offered;
    };
    const Case cases[] = {
        {"two detectors", json{{"models", json::array({model("arc", "embedder", false), model("yunet", "detector", true),
                                                       model("scrfd", "detector", false), model("retina", "detector", false)})}},
         "scrfd"},
        {"every detector installed", json{{"models", json::array({model("yunet", "detector", true)})}}, std::nullopt},
        {"no detector listed", json{{"models", json::array({model("arc", "embedder", false)})}}, std::nullopt},
        {"a failing list", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZorvaApp app = testing_support::demo_app();
        // This answers the engine's own command, so the failing row can return an engine error in
        // place of a list.
        testing_support::answer_engine(app, "faces.models.list", [&](engine::Session&, const json&) -> engine::cmd::Outcome {
            if (!c.list) return std::unexpected(engine::EngineError(engine::EngineError::Failed{"no list"}));
            return *c.list;
        });
        faces::offer_detector(app);
        const auto* dialog = app.state().dialog ? app.state().dialog->as<state::dialogs::FaceModel>() : nullptr;
        // With nothing to offer, or no list to choose from, no detector dialog may open.
        ASSERT_EQ(dialog != nullptr, c.offered.has_value());
        if (dialog) {
            // The dialog must carry the id of the model to download, not just be open.
            EXPECT_EQ(dialog->model.get()["download"], *c.offered);
            EXPECT_FALSE(dialog->terms_accepted) << "nothing is fetched until the user accepts";
        }
    }
}

}  // namespace
}  // namespace zorva::ui::setup_banner_tests
