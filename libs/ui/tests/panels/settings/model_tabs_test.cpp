// The Settings window's Faces and AI Denoise tabs drawn alone over model lists the test
// answers: what each reading shows, the switches' commands, the device lines, and the
// lists read again only when old or when the generation moved. Then the AI Denoise tab over
// the engine's own answers, with the committed tiny network installed through the engine
// (ZORVA_TEST_SCREENSHOT_DIR keeps those frames).

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/alone_frames.h"
#include "fixtures/demo_app.h"
#include "zorva/ui/panels/denoise/settings_tab.h"
#include "zorva/ui/panels/faces/settings_tab.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"
#include "panels/settings/tabs_fixture.h"
#include "save_for_a_look.h"
#include "shared_tools.h"
#include "zorva/engine/session.h"
#include "zorva/ui/paint/imgui_frame.h"
#include "zorva/ui/paint/softpaint.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::Alone;
namespace faces = panels::faces;
namespace denoise = panels::denoise;
namespace fs = std::filesystem;

// The tab `tab` of the settings window over an application whose model list commands answer
// `list` (none: the engine answers, which has no such commands yet).
struct Tab {
    // Both callbacks capture `this`, so a Tab must stay where it was built: copying or moving it
    // would leave them writing to the old object.
    explicit Tab(std::string name, std::optional<json> given = std::nullopt) : tab(std::move(name)), list(std::move(given)) {
        testing_support::record_commands(app, [this](std::string_view id, const json& params) { sent.emplace_back(std::string(id), params); });
        testing_support::answer_commands(app, [this](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
            // Without a given list the test is false and the call falls through to the final
            // nullopt, which leaves the command to the engine.
            if ((id == "faces.models.list" || id == "denoise.models.list") && list) return *list;
            if (id == "faces.enable") {
                // The switch's command is answered here in either case, so a test decides by
                // `refuse` alone whether it succeeds.
                if (refuse) return std::unexpected(CommandError(std::string(*refuse)));
                return json::object();
            }
            return std::nullopt;
        });
        // These frames make the tab read its list once, and that read stays in `sent`. Tests that
        // count commands therefore clear `sent` first.
        frame();
        frame();
    }
    void frame(std::vector<shell::Event> events = {}) {
        alone.frame(app, [&](kit::Ui& ui) { panels::settings::body(app, ui, tab); }, std::move(events));
    }
    // Compares the whole label, so a text passed here has to match a widget's label exactly; a
    // part of a longer line does not count.
    bool shows(std::string_view text) const {
        return std::ranges::any_of(app.kit().widgets(), [&](const kit::WidgetInfo& w) { return w.label == text; });
    }
    // The result points into the kit's widget list, so read it before drawing another frame. It is
    // null when no widget carries the label.
    const kit::WidgetInfo* labelled(std::string_view text) const {
        for (const auto& w : app.kit().widgets())
            if (w.label == text) return &w;
        return nullptr;
    }
    // The first frame delivers the click and the second draws what it changed. A missing widget
    // ends only this helper, since ASSERT returns from the function it stands in; the calling test
    // goes on with its failure recorded.
    void click(std::string_view name) {
        const auto* w = alone.find(name);
        ASSERT_NE(w, nullptr) << name;
        frame(Alone::click_on(*w));
        frame();
    }
    // Counts what was recorded since `sent` was last cleared, for any command id, not just the
    // list reads.
    std::size_t reads(std::string_view id) const {
        return static_cast<std::size_t>(std::ranges::count_if(sent, [&](const auto& s) { return s.first == id; }));
    }

    Alone alone{700, 1400};
    ZorvaApp app = testing_support::demo_app();
    std::string tab;
    std::optional<json> list;
    // While set, faces.enable fails with this text; while empty it succeeds with an empty object.
    std::optional<std::string> refuse;
    std::vector<std::pair<std::string, json>> sent;
};

constexpr const char* FACES_NO_FOLDER =
    "This build has nowhere to keep face models, so the model list is not available. (The desktop app has.)";
constexpr const char* DENOISE_NO_FOLDER =
    "This build has nowhere to keep denoise models, so AI Denoise is not available. (The desktop app has.)";

// The base reading has a runtime and names "arc" as the embedder but lists no models, so
// recognition is not usable until a test adds an installed "arc".
json faces_list(json changes = json::object()) {
    json list = {{"dir", "/models/faces"},
                 {"enabled", false},
                 {"runtime", true},
                 {"embedder", "arc"},
                 {"models", json::array()},
                 {"gpu", {{"cpuOnly", false}, {"detection", nullptr}, {"recognition", nullptr}}},
                 {"catalog", {{"errors", json::array()}}}};
    // update() replaces whole top-level keys and does not merge nested objects. A test that passes
    // "gpu" with only "detection" thus drops "cpuOnly" and "recognition" as well.
    list.update(changes);
    return list;
}

TEST(SettingsModelTabs, WithoutTheEnginesListEachTabSaysItIsNotAvailable) {
    Tab f("faces");
    EXPECT_TRUE(f.shows("Face recognition"));
    EXPECT_TRUE(f.shows(FACES_NO_FOLDER));
    EXPECT_EQ(f.alone.find("check:settings.facesEnabled"), nullptr) << "nothing below the hint";
    EXPECT_FALSE(f.shows("Processor"));

    Tab d("denoise");
    EXPECT_TRUE(d.shows("AI Denoise"));
    EXPECT_TRUE(d.shows(DENOISE_NO_FOLDER));
    EXPECT_FALSE(d.shows("Models"));
}

// The switch can be ticked when the chosen embedder is in the list and installed, and also when
// recognition is already on, so that it can be turned off with its model gone.
TEST(SettingsModelTabs, WhatTheFacesReadingShows) {
    const json arc_installed = json::array({{{"id", "arc"}, {"role", "embedder"}, {"installed", true}}});
    const json arc_missing = json::array({{{"id", "arc"}, {"role", "embedder"}, {"installed", false}}});
    struct Case {
        const char* what;
        json changes;
        // Also picks the expected hover text: a disabled box gives its reason, an enabled one
        // gives none.
        bool switch_enabled;
        std::vector<std::string> shown, hidden;
    };
    // The first two cases separate the causes: without a runtime the line about the build replaces
    // the "Choose a model" line, and with a runtime but no installed embedder it is the other way
    // round. The last case has an installed detector only, which changes the detection line but
    // leaves the switch disabled.
    const std::vector<Case> cases{
        {"no runtime", {{"runtime", false}},
         false,
         {"This build cannot run recognition models: they can be added and chosen, not used.",
          "Detect Faces (Photo menu) needs it: a small one-time download."},
         {"Choose a model below (Use) to start."}},
        {"the chosen model is not installed", {{"models", arc_missing}},
         false,
         {"Choose a model below (Use) to start."},
         {"This build cannot run recognition models: they can be added and chosen, not used."}},
        {"on with no usable model can still be turned off", {{"models", arc_missing}, {"enabled", true}},
         true,
         {"Choose a model below (Use) to start."},
         {}},
        {"usable", {{"models", arc_installed}},
         true,
         {"Suggests who is in a photo from the faces you have named. Everything stays on your computer."},
         {"Choose a model below (Use) to start."}},
        {"an installed detector needs no download",
         {{"models", json::array({{{"id", "yunet"}, {"role", "detector"}, {"installed", true}, {"name", "YuNet"},
                                   {"sizeBytes", 232'589}}})}},
         false,
         {"Faces are found by YuNet (233 KB, included)."},
         {"Detect Faces (Photo menu) needs it: a small one-time download."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tab f("faces", faces_list(c.changes));
        // Looked at before the hover frames below, because the pointer belongs to the frame just
        // drawn.
        const kit::WidgetInfo* box = f.labelled("Recognise faces (experimental)");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->enabled, c.switch_enabled);
        f.frame(Alone::hover_on(*f.alone.find("check:settings.facesEnabled")));
        // Holds the pointer still for about two thirds of a second at 60 frames a second, so that
        // a delayed hover text has time to appear.
        for (int i = 0; i < 40; ++i) f.frame();
        // Hover texts are kept apart from widget labels. In the "no runtime" case the reason is
        // therefore expected here while `hidden` says no label shows it.
        EXPECT_EQ(f.app.kit().hover_texts(), c.switch_enabled ? std::vector<std::string>{}
                                                              : std::vector<std::string>{"Choose a model below (Use) to start."})
            << "a box that cannot be ticked says why";
        for (const auto& text : c.shown) EXPECT_TRUE(f.shows(text)) << text;
        for (const auto& text : c.hidden) EXPECT_FALSE(f.shows(text)) << text;
    }
}

TEST(SettingsModelTabs, TheSwitchSendsItsCommandAndAFailureIsAToast) {
    const json usable = faces_list({{"models", json::array({{{"id", "arc"}, {"role", "embedder"}, {"installed", true}}})}});
    Tab f("faces", usable);
    const std::uint64_t before = f.app.panel_state().faces.generation;
    // Drops the reads made while the tab was built, so the counts below belong to the click alone.
    f.sent.clear();
    f.click("check:settings.facesEnabled");
    ASSERT_EQ(f.reads("faces.enable"), 1u);
    // The list says enabled is false, so the click asks for true. The ASSERT above guarantees a
    // match, without which the iterator would be end() and must not be dereferenced.
    EXPECT_EQ(std::ranges::find(f.sent, "faces.enable", &std::pair<std::string, json>::first)->second, json({{"enabled", true}}));
    EXPECT_EQ(f.app.panel_state().faces.generation, before + 1) << "the list is read again";
    // The moved generation makes the tab read the list within the two frames that click() draws,
    // without waiting for the old reading to age.
    EXPECT_EQ(f.reads("faces.models.list"), 1u);

    // The test's list still has the model installed, so the box can be clicked again; only the
    // answer to the command differs now.
    f.refuse = "the face models are busy";
    f.sent.clear();
    f.click("check:settings.facesEnabled");
    ASSERT_EQ(f.reads("faces.enable"), 1u);
    EXPECT_EQ(f.app.panel_state().faces.generation, before + 1) << "a refusal leaves the list as it was";
    ASSERT_TRUE(f.app.state().runtime.toast);
    EXPECT_EQ(f.app.state().runtime.toast->text, "the face models are busy");
}

TEST(SettingsModelTabs, DeviceLinesNameWhereEachStageRuns) {
    // A null stage reads "Not loaded yet". A stage that has a "why" but no "device" reads "CPU",
    // and its reason appears only on hover, with the leading spaces removed, a capital first
    // letter and a full stop.
    Tab f("faces",
          faces_list({{"gpu",
                       {{"cpuOnly", false},
                        {"detection", nullptr},
                        {"recognition", {{"checking", false}, {"why", "  the software adapter is slower"}}}}}}));
    EXPECT_TRUE(f.shows("Not loaded yet"));
    EXPECT_TRUE(f.shows("CPU"));
    // Detection comes second on purpose of the check: the pointer moves there from a line that has
    // a text, so that text must be gone. An empty reason stands for no hover text.
    for (const auto& [stage, reason] : {std::pair{"faces:device:recognition", "The software adapter is slower."},
                                        std::pair{"faces:device:detection", ""}}) {
        const auto* line = f.alone.find(stage);
        ASSERT_NE(line, nullptr) << stage;
        f.frame(Alone::hover_on(*line));
        for (int i = 0; i < 40; ++i) f.frame();
        EXPECT_EQ(f.app.kit().hover_texts(), *reason ? std::vector<std::string>{reason} : std::vector<std::string>{})
            << stage << ": only a stage on the CPU for a reason tells it, as a sentence";
    }

    // This "gpu" object replaces the default one, so "cpuOnly" is absent, and the recognition
    // stage has no "checking" key: the lines have to cope with both.
    Tab checking("faces", faces_list({{"gpu", {{"detection", {{"checking", true}}}, {"recognition", {{"device", "Radeon 780M"}}}}}}));
    EXPECT_TRUE(checking.shows("Checking the GPU…"));
    EXPECT_TRUE(checking.shows("Radeon 780M"));
}

TEST(SettingsModelTabs, OnlyTheFirstThreeCatalogErrorsShow) {
    // Four errors are one more than the limit, so the last one shows where the cut falls.
    Tab f("faces", faces_list({{"catalog", {{"errors", json::array({"one", "two", "three", "four"})}}}}));
    for (const char* e : {"one", "two", "three"}) EXPECT_TRUE(f.shows(std::string("catalog.json: ") + e)) << e;
    EXPECT_FALSE(f.shows("catalog.json: four"));
}

// The hint to press Use needs a runtime and at least one installed model, none of them selected.
// The hint to install your own depends on the list being empty, not on what is installed.
TEST(SettingsModelTabs, WhatTheDenoiseReadingShows) {
    struct Case {
        const char* what;
        json list;
        std::vector<std::string> shown, hidden;
    };
    const std::string off = "AI Denoise is off: press Use on a model.";
    const std::string own = "Install your own ONNX model with denoise-model.json beside it. This build offers no model downloads.";
    const std::string no_runtime = "This build cannot run denoise models.";
    // In "none installed" the model is listed without an "installed" key, which counts as not
    // installed; the list is not empty, so neither hint shows. A null "dir" gives the same message
    // as having no list command.
    const std::vector<Case> cases{
        {"no runtime, no models", {{"dir", "/m"}, {"runtime", false}, {"models", json::array()}}, {no_runtime, own, "Models"}, {off}},
        {"installed, none in use",
         {{"dir", "/m"}, {"runtime", true}, {"models", json::array({{{"id", "a"}, {"installed", true}}})}},
         {off},
         {no_runtime, own}},
        {"one in use", {{"dir", "/m"}, {"runtime", true}, {"models", json::array({{{"id", "a"}, {"installed", true}, {"selected", true}}})}},
         {},
         {off}},
        {"none installed", {{"dir", "/m"}, {"runtime", true}, {"models", json::array({{{"id", "a"}}})}}, {}, {off, own}},
        {"a null folder", {{"dir", nullptr}, {"runtime", true}}, {DENOISE_NO_FOLDER}, {"Models"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tab d("denoise", c.list);
        for (const auto& text : c.shown) EXPECT_TRUE(d.shows(text)) << text;
        for (const auto& text : c.hidden) EXPECT_FALSE(d.shows(text)) << text;
    }
}

// Frames run at about 60 a second here, so 100 of them pass the 1.5 second limit once but stay
// short of 3 seconds: one more read, not two.
TEST(SettingsModelTabs, TheListIsReadAgainWhenOldOrWhenItsGenerationMoved) {
    Tab f("faces", faces_list());
    f.sent.clear();
    f.frame();
    EXPECT_EQ(f.reads("faces.models.list"), 0u) << "kept for 1.5 seconds";
    ++f.app.panel_state().faces.generation;
    f.frame();
    EXPECT_EQ(f.reads("faces.models.list"), 1u) << "at once after the generation moved";
    for (int i = 0; i < 100; ++i) f.frame();
    EXPECT_EQ(f.reads("faces.models.list"), 2u) << "about 1.7 seconds of frames later";
}

// The model and its denoise-model.json are read from the source tree, so these tests need the tree
// in place when they run.
const fs::path TINY = fs::path(ZORVA_SOURCE_DIR) / "libs" / "engine" / "tests" / "data" / "denoise";

// The alone window's last frame painted by the software painter.
softpaint::ImageRgba painted() {
    ImGuiIO& io = ImGui::GetIO();
    // Has to be the same id that the test gives ImGui's font atlas before drawing, because the
    // draw commands carry that id and are matched to the texture by it.
    const ImTextureID font = ImTextureID(std::uintptr_t{1});
    softpaint::TextureStore store;
    softpaint::TexturesDelta delta;
    // The font atlas is the only texture put in the store.
    delta.set.push_back({imgui_frame::texture_id(font, font),
                         {imgui_frame::font_atlas(io), {softpaint::Filter::linear, softpaint::Filter::linear}, std::nullopt}});
    store.apply(std::move(delta));
    // ImGui's draw data is valid from the end of a frame until the next one begins, so call this
    // straight after the last frame drawn.
    return softpaint::paint(imgui_frame::primitives_of(*ImGui::GetDrawData(), font), store,
                            static_cast<std::uint32_t>(io.DisplaySize.x), static_cast<std::uint32_t>(io.DisplaySize.y),
                            softpaint::Color32{12, 12, 12, 255}, 1);
}

// Does for a bare application what Tab::shows does, again by whole label.
bool drawn(const ZorvaApp& app, std::string_view text) {
    return std::ranges::any_of(app.kit().widgets(), [&](const kit::WidgetInfo& w) { return w.label == text; });
}

TEST(DenoiseTabOverTheEngine, TheInstalledModelIsListedNotUnavailable) {
    const std::string off = "AI Denoise is off: press Use on a model.";
    const std::string none = "Install your own ONNX model with denoise-model.json beside it. This build offers no model downloads.";
    const std::string unavailable =
        "This build has nowhere to keep denoise models, so AI Denoise is not available. (The desktop app has.)";
    struct Case {
        const char* what;
        // Null leaves "activate" out of the install command, and the model is then expected to be
        // in use; false installs it without choosing it.
        json activate;
        bool in_use;
    };
    for (const Case& c : {Case{"installed and chosen", nullptr, true}, Case{"installed, left off", false, false}}) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that the second starts with no model installed.
        zorva_test::TempDir dir;
        const fs::path pick = dir / "pick", models = dir / "models";
        fs::create_directories(pick);
        fs::copy_file(TINY / "tiny.onnx", pick / "tiny.onnx");
        fs::copy_file(TINY / "denoise-model.json", pick / "denoise-model.json");

        engine::Session session;
        // Set before the session moves into the application, so the install below already finds
        // its folder.
        session.denoise.models_dir = models;
        ZorvaApp app(std::move(session), Services{});
        json install{{"path", (pick / "tiny.onnx").string()}, {"acknowledged", true}};
        if (!c.activate.is_null()) install["activate"] = c.activate;
        const auto installed = app.session().execute("denoise.models.install", install);
        ASSERT_TRUE(installed) << installed.error().message();
        const auto listed = app.session().execute("denoise.models.list", json::object());
        ASSERT_TRUE(listed) << listed.error().message();
        // The size is asserted first because the next line indexes the first element.
        ASSERT_EQ((*listed)["models"].size(), 1u);
        ASSERT_EQ((*listed)["models"][0]["id"], "tiny-e2e");

        // `app` is moved from here on; the checks below go through tab.app, which holds the
        // session with the installed model.
        SettingsTabs tab("denoise", std::move(app), false);
        // Done before settle() draws, so that the frames painted later refer to the font by the id
        // that painted() expects.
        ImGui::GetIO().Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
        tab.settle();
        EXPECT_TRUE(drawn(tab.app, "AI Denoise"));
        EXPECT_TRUE(drawn(tab.app, "Models"));
        EXPECT_FALSE(drawn(tab.app, unavailable));
        // Holds only where the engine can run denoise models, so this test needs a build with that
        // runtime.
        EXPECT_FALSE(drawn(tab.app, "This build cannot run denoise models."));
        EXPECT_FALSE(drawn(tab.app, none)) << "the model is listed";
        EXPECT_EQ(drawn(tab.app, off), !c.in_use);
        // The case is part of the name, so the two pictures do not overwrite each other.
        zorva_test::save_for_a_look(painted(), std::string("denoise-tab-") + (c.in_use ? "chosen" : "off"));
    }
}

TEST(FaceTexts, SizesAndSentences) {
    // Sizes are decimal: whole KB with at least 1 KB shown, one decimal from 1'000'000 bytes, and
    // whole MB at 10'500'000. 9'999'999 still has its decimal and reads "10.0 MB". A negative
    // number, a fraction or a string gives an empty text.
    const std::pair<json, std::string> sizes[] = {
        {0, "1 KB"},           {499, "1 KB"},          {1'500, "2 KB"},        {999'999, "1000 KB"},
        {1'000'000, "1.0 MB"}, {1'250'000, "1.2 MB"}, {1'350'000, "1.4 MB"}, {1'260'000, "1.3 MB"},
        {9'999'999, "10.0 MB"}, {10'500'000, "11 MB"}, {-1, ""},             {1.5, ""},
        {"12", ""},
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(faces::mb(bytes), text) << bytes;
    // Outer spaces go, the first letter becomes a capital, and a full stop is added unless the
    // text already ends in ".", "!" or "?". An empty text stays empty and gets no lone full stop.
    const std::pair<const char*, const char*> sentences[] = {
        {"  no gpu ", "No gpu."}, {"done!", "Done!"}, {"why?", "Why?"}, {"Ends.", "Ends."}, {"", ""}};
    for (const auto& [text, want] : sentences) EXPECT_EQ(faces::sentence(text), want) << text;
}

}  // namespace
}  // namespace zorva::ui
