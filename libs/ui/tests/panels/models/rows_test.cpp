// The model rows inside the Faces and AI Denoise settings tabs, over model and download lists
// the test answers: what each state shows and offers, what each button sends (through the
// command runner) and changes (the generation, the watch list), and the tabs' own controls
// around the rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "fixtures/engine_answers.h"
#include "panels/settings/tabs_fixture.h"
#include "zorva/engine/session.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::model_rows_tests {
namespace {

using nlohmann::json;
using testing_support::Sent;
namespace kinds = state::dialogs;

// A tab over answered lists: the model list through the command runner, the downloads (and
// inspect) through the engine; any other command the runner sees is answered from `answers`.
struct ModelTab {
    // Read anew at each list command, because the handlers reach it through `this`. Its contents
    // are what both the faces and the denoise list commands answer.
    json list;
    // An empty array means no download record at all. Tests assign it after construction and then
    // settle, since the constructor has already drawn the tab without records.
    json downloads = json::array();
    // Keyed by the full command id. A value holding a `CommandError` makes that command be
    // refused, and an id without an entry is answered with an empty object.
    std::map<std::string, std::expected<json, CommandError>> answers;
    std::optional<json> inspected;  // none: the inspect fails
    std::vector<std::string> links;
    // Declared last on purpose: the handlers inside it capture `this` and read the members above,
    // so it must be built after them and destroyed before them.
    testing_support::SettingsTabs tabs;

    // The handlers keep the address of this object, so it has to stay where it was built; a copied
    // or moved tab would leave them reading the old one.
    ModelTab(std::string tab, json given) : list(std::move(given)), tabs(std::move(tab), testing_support::demo_app(), false) {
        testing_support::answer_commands(tabs.app, [this](std::string_view id, const json&) -> testing_support::CommandAnswer {
            // The list ids are matched before `answers` is looked at, so an entry there for a list
            // command has no effect. Change `list` instead.
            if (id == "faces.models.list" || id == "denoise.models.list") return list;
            if (const auto it = answers.find(std::string(id)); it != answers.end()) return it->second;
            return json::object();
        });
        // Both tabs get the same answer from the one `downloads` field, because a test opens a
        // single tab. It is read at the time of the call, so later assignments are seen.
        for (const char* id : {"faces.models.downloads", "denoise.models.downloads"})
            testing_support::answer_engine(tabs.app, id, [this](engine::Session&, const json&) -> engine::cmd::Outcome {
                return json{{"running", false}, {"downloads", downloads}};
            });
        // Decided at each call, so one test can have the inspect fail on a first click and succeed
        // on the next by filling `inspected` in between.
        testing_support::answer_engine(tabs.app, "denoise.models.inspect", [this](engine::Session&, const json&) -> engine::cmd::Outcome {
            if (inspected) return *inspected;
            return std::unexpected(engine::EngineError(engine::EngineError::BadParams{"denoise.models.inspect", "no denoise-model.json beside it"}));
        });
        testing_support::answer_engine(tabs.app, "denoise.status", [](engine::Session&, const json&) -> engine::cmd::Outcome {
            return json{{"enabled", false}};
        });
        // Keeps the address in `links` and opens no browser, so a click on a page button can be
        // checked by what was asked for.
        tabs.app.services().open_link = [this](std::string_view url) -> Outcome {
            links.emplace_back(url);
            return {};
        };
        // The first drawing has to wait until the handlers above are in place, as it reads the
        // lists through them. Whatever a test changes afterwards needs another settle to appear.
        tabs.settle();
    }
    bool shows(std::string_view text) const { return tabs.label(text) != nullptr; }
    // Gives the names in the registry's own order, so a caller comparing against a fixed list has
    // to sort them first.
    std::vector<std::string> registered(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& e : tabs.alone.registry)
            if (e.name.starts_with(prefix)) out.push_back(e.name);
        return out;
    }
    // Taking the commands also empties the record, so a call with its result thrown away marks the
    // start of what the next call reports. List reads are dropped because frames send them too,
    // and they would mix with the commands a click causes.
    std::vector<Sent> sent_except_lists() {
        std::vector<Sent> out;
        for (auto& s : tabs.take())
            if (!s.id.ends_with(".models.list")) out.push_back(std::move(s));
        return out;
    }
};

// The smallest answer the tests need for the Faces tab: recognition off, the CPU-only choice off
// and no catalog errors. The scan test overwrites `enabled` on its copy.
json faces_list(json models, bool runtime = true) {
    return {{"dir", "/models/faces"}, {"enabled", false}, {"runtime", runtime}, {"embedder", "arc"}, {"models", std::move(models)},
            {"gpu", {{"cpuOnly", false}}}, {"catalog", {{"errors", json::array()}}}};
}
// Has no `enabled` field, unlike the faces list: for AI Denoise that comes from the separate
// `denoise.status` answer, which is fixed to false.
json denoise_list(json models, bool runtime = true) {
    return {{"dir", "/models/denoise"}, {"runtime", runtime}, {"models", std::move(models)}};
}

// With the exact text "yes" the licence line reads "MIT · commercial use allowed".
const json MIT = {{"name", "MIT"}, {"commercial", "yes"}};

// By default a model that is neither installed nor selected and has no `source`, so its row offers
// a download but no page button. Cases add what they need through `more`.
json face_model(std::string id, std::string role, json more = json::object()) {
    json m = {{"id", id}, {"name", id + " model"}, {"role", std::move(role)}, {"sizeBytes", 10'000'000},
              {"downloadHost", "models.example"}, {"licence", MIT}};
    // Merged last so that `more` wins over the defaults: passing a null `sizeBytes` replaces the
    // 10'000'000 above. The merge is shallow, so a nested object such as `licence` would be
    // replaced whole.
    m.update(more);
    return m;
}

TEST(ModelRows, WhatEachStateShowsAndOffers) {
    struct Case {
        const char* what;
        bool denoise;
        json model;
        // Given as `nullptr` in the table, which becomes a JSON null and leaves the tab's
        // `downloads` empty.
        json record;  // null: no download record
        bool runtime;
        // Every registered name of the row, progress bar included, in sorted order. The comparison
        // is exact, so a button too many fails as surely as one missing.
        std::vector<std::string> buttons;
        // `shown` and `hidden` are spot checks of labels: a text in neither list is not looked at.
        std::vector<std::string> shown, hidden;
    };
    // Half of 10'000'000 bytes reads "5.0 MB of 10 MB": one decimal below ten megabytes, none at
    // ten.
    const json running_half = {{"id", "arc"}, {"state", "running"}, {"bytes", 5'000'000}, {"total", 10'000'000}};
    // Some cases fix which fact wins. Being installed beats a failed record, so "gone" stays
    // hidden. A record whose id is the number 7 does not match the model "7", which stays
    // downloadable. Missing `bytes` and `total` show as 1 KB each and must not count as complete,
    // whereas 10'000'000 of 10'000'000 turns to "Checking…". An error is trimmed, capitalised and
    // given its full stop: "  the digest differs" becomes "The digest differs."
    const Case cases[] = {
        {"a detector in use", false, face_model("yunet", "detector", {{"installed", true}, {"selected", true}}), nullptr, true,
         {"faces:remove:yunet"}, {"in use", "MIT · commercial use allowed"}, {"installed"}},
        {"an installed recognition model", false, face_model("arc", "embedder", {{"installed", true}}), nullptr, true,
         {"faces:remove:arc", "faces:use:arc"}, {"installed", "10 MB"}, {"in use"}},
        {"installed with a failed record", false, face_model("arc", "embedder", {{"installed", true}}),
         {{"id", "arc"}, {"state", "failed"}, {"error", "gone"}}, true, {"faces:remove:arc", "faces:use:arc"}, {}, {"Gone."}},
        {"downloadable", false, face_model("arc", "embedder", {{"source", "https://arc.example"}}), nullptr, true,
         {"faces:download:arc", "faces:get:arc"}, {}, {"installed"}},
        {"no runtime: no download", false, face_model("arc", "embedder", {{"source", "https://arc.example"}}), nullptr, false,
         {"faces:get:arc"}, {}, {}},
        {"half downloaded", false, face_model("arc", "embedder"), running_half, true, {"faces:cancelDownload:arc", "faces:progress:arc"},
         {"5.0 MB of 10 MB from models.example"}, {}},
        {"every byte in", false, face_model("arc", "embedder"),
         {{"id", "arc"}, {"state", "running"}, {"bytes", 10'000'000}, {"total", 10'000'000}}, true,
         {"faces:cancelDownload:arc", "faces:progress:arc"}, {"Checking…"}, {}},
        {"no total yet", false, face_model("arc", "embedder"), {{"id", "arc"}, {"state", "running"}}, true,
         {"faces:cancelDownload:arc", "faces:progress:arc"}, {"1 KB of 1 KB from models.example"}, {}},
        {"failed", false, face_model("arc", "embedder"), {{"id", "arc"}, {"state", "failed"}, {"error", "  the digest differs"}}, true,
         {"faces:download:arc"}, {"The digest differs.", "Try again"}, {"Download"}},
        {"failed without a word", false, face_model("arc", "embedder"), {{"id", "arc"}, {"state", "failed"}}, true,
         {"faces:download:arc"}, {"The download failed."}, {}},
        {"arrived", false, face_model("arc", "embedder"), {{"id", "arc"}, {"state", "done"}}, true, {},
         {"Downloaded and checked. Installing…"}, {}},
        {"a record of another type", false, face_model("7", "embedder"), {{"id", 7}, {"state", "running"}}, true,
         {"faces:download:7"}, {}, {}},
        {"tested with its speed", false,
         face_model("arc", "embedder", {{"installed", true}, {"speedText", "12 ms a face"}, {"accepted", {{"selfTest", {{"ok", true}}}}}}),
         nullptr, true, {"faces:remove:arc", "faces:use:arc"}, {"Works · 12 ms a face"}, {}},
        {"failed its test", false,
         face_model("arc", "embedder", {{"installed", true}, {"accepted", {{"selfTest", {{"ok", false}}}}}}), nullptr, true,
         {"faces:remove:arc", "faces:use:arc"}, {"Failed its last test"}, {}},
        {"a denoise model in use", true, {{"id", "nind"}, {"name", "NIND"}, {"installed", true}, {"selected", true}, {"accepted", {{"selfTest", {{"ok", true}}}}}},
         nullptr, true, {"denoise:off:nind", "denoise:remove:nind"}, {"in use", "Tested and works on this computer", "Unknown licence · terms unclear"}, {}},
        {"a denoise model not in use", true, {{"id", "nind"}, {"name", "NIND"}, {"installed", true}}, nullptr, true,
         {"denoise:remove:nind", "denoise:use:nind"}, {"installed"}, {}},
        {"a denoise model installing", true, {{"id", "nind"}, {"name", "NIND"}, {"downloadHost", "h.example"}},
         {{"id", "nind"}, {"state", "installing"}}, true, {}, {"Downloaded and checked. Installing…"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // `json::array` makes the one-element list explicit; plain braces around a single object
        // can be taken as a copy of that object.
        json models = json::array({c.model});
        ModelTab tab(c.denoise ? "denoise" : "faces", c.denoise ? denoise_list(models, c.runtime) : faces_list(models, c.runtime));
        // Comes after the constructor's own frames, so the settle that follows is what brings the
        // record into the row.
        if (!c.record.is_null()) tab.downloads = json::array({c.record});
        tab.tabs.settle();
        auto buttons = tab.registered(c.denoise ? "denoise:" : "faces:");
        // These belong to the tab around the rows and not to a model, so they are left out to keep
        // the expected lists about the row alone.
        std::erase_if(buttons, [](const std::string& n) {
            return n.starts_with("faces:device:") || n == "faces:addModel" || n == "denoise:installFile";
        });
        // The expected lists are written alphabetically, for example `faces:remove:arc` before
        // `faces:use:arc`, whatever order the row draws them in.
        std::ranges::sort(buttons);
        EXPECT_EQ(buttons, c.buttons);
        for (const auto& text : c.shown) EXPECT_TRUE(tab.shows(text)) << text;
        for (const auto& text : c.hidden) EXPECT_FALSE(tab.shows(text)) << text;
    }
}

TEST(ModelRows, WhatEachButtonSends) {
    struct Case {
        const char* what;
        bool denoise;
        json model, record;
        std::string button;
        // The complete list of commands the click may send, in order, with list reads left out.
        std::vector<Sent> sent;
        // One for selecting, turning off and removing; zero for cancelling a download, which
        // changes only the watch list.
        int generation;  // the increase
        // The watch list is set before the click and compared whole after it, so the cases that
        // leave both empty also prove that nothing gets added.
        std::vector<std::string> watched_before, watched_after;
    };
    const CommandError refused("that model is not installed");
    // Turning a denoise model off has no command of its own: it is a select with a null id.
    // Cancelling drops each entry of that id, duplicates included, so {"yunet", "arc", "arc"}
    // becomes {"yunet"}, and the other model stays watched.
    const Case cases[] = {
        {"use", false, face_model("arc", "embedder", {{"installed", true}}), nullptr, "faces:use:arc",
         {{"faces.models.select", {{"id", "arc"}}}}, 1, {}, {}},
        {"remove", false, face_model("arc", "embedder", {{"installed", true}}), nullptr, "faces:remove:arc",
         {{"faces.models.remove", {{"id", "arc"}}}}, 1, {}, {}},
        {"turn off", true, {{"id", "nind"}, {"installed", true}, {"selected", true}}, nullptr, "denoise:off:nind",
         {{"denoise.models.select", {{"id", nullptr}}}}, 1, {}, {}},
        {"denoise use", true, {{"id", "nind"}, {"installed", true}}, nullptr, "denoise:use:nind",
         {{"denoise.models.select", {{"id", "nind"}}}}, 1, {}, {}},
        {"cancel", false, face_model("arc", "embedder"), {{"id", "arc"}, {"state", "running"}}, "faces:cancelDownload:arc",
         {{"faces.models.downloadCancel", {{"id", "arc"}}}}, 0, {"yunet", "arc", "arc"}, {"yunet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelTab tab(c.denoise ? "denoise" : "faces", c.denoise ? denoise_list(json::array({c.model})) : faces_list(json::array({c.model})));
        if (!c.record.is_null()) tab.downloads = json::array({c.record});
        // A refusal changes nothing of what follows a click.
        tab.answers.emplace(c.sent.front().id, std::unexpected(refused));
        // A reference into the application's state, not a copy: the same name sets the list before
        // the click and reads the result after it.
        auto& watched = c.denoise ? tab.tabs.app.panel_state().denoise.downloads : tab.tabs.app.panel_state().faces.downloads;
        watched = c.watched_before;
        tab.tabs.settle();
        // Read after settling, and followed by emptying the sent commands, so that only what the
        // click itself does is counted.
        const std::uint64_t before = c.denoise ? tab.tabs.app.panel_state().denoise.generation : tab.tabs.app.panel_state().faces.generation;
        (void)tab.sent_except_lists();
        ASSERT_TRUE(tab.tabs.click(c.button));
        EXPECT_EQ(tab.sent_except_lists(), c.sent);
        const std::uint64_t after = c.denoise ? tab.tabs.app.panel_state().denoise.generation : tab.tabs.app.panel_state().faces.generation;
        // The subtraction is unsigned, so a generation that went down would wrap to a huge number
        // and fail as well.
        EXPECT_EQ(after - before, static_cast<std::uint64_t>(c.generation));
        EXPECT_EQ(watched, c.watched_after);
    }
}

TEST(ModelRows, DownloadOpensTheTermsAndOpenPageTheModelsPage) {
    const json arc = face_model("arc", "embedder", {{"source", "https://arc.example"}});
    ModelTab tab("faces", faces_list(json::array({arc})));
    // Checked before the first click, so that both buttons are known to be offered by the same row
    // at the same time.
    const auto* download = tab.tabs.find("faces:download:arc");
    ASSERT_NE(download, nullptr);
    ASSERT_TRUE(tab.tabs.click("faces:get:arc"));
    // The page goes through the `open_link` service, not the command runner, hence the separate
    // record. Comparing the whole list also shows it was opened once.
    EXPECT_EQ(tab.links, std::vector<std::string>{"https://arc.example"});
    ASSERT_TRUE(tab.tabs.click("faces:download:arc"));
    EXPECT_TRUE(tab.sent_except_lists().empty()) << "nothing is fetched from the row";
    ASSERT_TRUE(tab.tabs.app.state().dialog);
    // `as` gives null when the open dialog is of another kind, so this check has to pass before
    // the fields are read.
    const auto* dialog = tab.tabs.app.state().dialog->as<kinds::FaceModel>();
    ASSERT_NE(dialog, nullptr);
    // The dialog is told which model to offer by its id under `download`, and it opens with the
    // terms not yet accepted, so the user still has to agree there.
    EXPECT_EQ(dialog->model.get()["download"], "arc");
    EXPECT_FALSE(dialog->terms_accepted);
}

// The hover texts of the buttons that leave for elsewhere, read from the toolkit's record of
// the frame's tooltips with the pointer resting on each: the face rows' one template in every
// language, AI Denoise's in the language's own with its units.
TEST(ModelRows, DownloadAndOpenPageSayWhatTheyDoOnHover) {
    using i18n::Locale;
    struct Case {
        const char* what;
        bool denoise;
        json model, record;
        // The interface language for the whole case, set before the tab is built.
        Locale language;
        std::string button, hover;
    };
    // Carries no error text; the case using it checks only that the retry button keeps the name
    // `faces:download:arc` and the same hover text as a first download.
    const json failed = {{"id", "arc"}, {"state", "failed"}};
    // Has both a host and a source, so its row carries the download button and the page button,
    // and one model serves the cases for both.
    const json nind = {{"id", "nind"}, {"name", "NIND"}, {"sizeBytes", 10'000'000}, {"downloadHost", "h.example"},
                       {"source", "https://nind.example"}};
    const std::string open_page = "Opens the model's own page in your browser, to read about it or get the file yourself.";
    // The wording depends on the role: an embedder "starts using it", a detector leaves that part
    // out. The French pair shows the split between the tabs: the face row stays in English with
    // "10 MB", while AI Denoise uses its French template with "10 Mo".
    const Case cases[] = {
        {"a recognition model", false, face_model("arc", "embedder"), nullptr, Locale::English, "faces:download:arc",
         "Shows the model's terms, then downloads 10 MB from models.example and installs it, starts using it. Nothing "
         "else is sent."},
        {"a detector starts nothing", false, face_model("yunet", "detector"), nullptr, Locale::English,
         "faces:download:yunet",
         "Shows the model's terms, then downloads 10 MB from models.example and installs it. Nothing else is sent."},
        {"Try again says the same", false, face_model("arc", "embedder"), failed, Locale::English, "faces:download:arc",
         "Shows the model's terms, then downloads 10 MB from models.example and installs it, starts using it. Nothing "
         "else is sent."},
        {"no size", false, face_model("arc", "embedder", {{"sizeBytes", nullptr}}), nullptr, Locale::English,
         "faces:download:arc",
         "Shows the model's terms, then downloads  from models.example and installs it, starts using it. Nothing else is "
         "sent."},
        {"a face row in French keeps its one template", false, face_model("arc", "embedder"), nullptr, Locale::French,
         "faces:download:arc",
         "Shows the model's terms, then downloads 10 MB from models.example and installs it, starts using it. Nothing "
         "else is sent."},
        {"AI Denoise", true, nind, nullptr, Locale::English, "denoise:download:nind",
         "Shows the model's terms, then downloads 10 MB from h.example, installs it and starts using it. Nothing else is "
         "sent."},
        {"AI Denoise in Czech", true, nind, nullptr, Locale::Czech, "denoise:download:nind",
         "Zobrazí podmínky modelu, poté stáhne 10 MB z h.example, nainstaluje jej a začne používat. Nic dalšího se "
         "neodesílá."},
        {"AI Denoise in French, in its units", true, nind, nullptr, Locale::French, "denoise:download:nind",
         "Affiche les conditions du modèle, puis télécharge 10 Mo depuis h.example, l’installe et commence à l’utiliser. "
         "Aucune autre donnée n’est envoyée."},
        {"a face model's page", false, face_model("arc", "embedder", {{"source", "https://arc.example"}}), nullptr,
         Locale::English, "faces:get:arc", open_page},
        {"an AI Denoise model's page", true, nind, nullptr, Locale::English, "denoise:get:nind", open_page},
    };
    // English again however the loop ends.
    const struct English {
        // A destructor is used because `ASSERT_NE` in the loop returns from the test at once, and
        // the language is shared state that the tests after this one would inherit.
        ~English() { i18n::set_language(Locale::English); }
    } english;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        i18n::set_language(c.language);
        const json models = json::array({c.model});
        ModelTab tab(c.denoise ? "denoise" : "faces", c.denoise ? denoise_list(models) : faces_list(models));
        if (!c.record.is_null()) tab.downloads = json::array({c.record});
        tab.tabs.settle();
        EXPECT_TRUE(tab.tabs.app.kit().hover_texts().empty()) << "nothing shows before the pointer rests on a button";
        const auto* button = tab.tabs.find(c.button);
        ASSERT_NE(button, nullptr);
        // The centre is kept by value before more frames run, so nothing below depends on the
        // widget record of the earlier frame.
        const kit::Pos2 at = button->rect.center();
        // One frame delivers the move and a second one, without events, is drawn with the pointer
        // already at rest. The text is read from that last frame.
        tab.tabs.frame({shell::PointerMoved{at.x, at.y}});
        tab.tabs.frame();
        // The whole list is compared, so a second hover text showing at the same time would fail
        // too.
        EXPECT_EQ(tab.tabs.app.kit().hover_texts(), std::vector<std::string>{c.hover});
    }
}

// Empties the record of the reads made while the tab was built, then draws one frame with the
// generation unchanged to show that a frame alone does not read the list.
TEST(ModelTabs, TheDenoiseListIsReadAgainWhenItsGenerationMoves) {
    ModelTab tab("denoise", denoise_list(json::array()));
    (void)tab.tabs.take();
    tab.tabs.frame();
    // Taking the commands empties the record, so each call counts only the reads since the
    // previous one.
    const auto reads = [&] {
        return std::ranges::count(tab.tabs.take(), std::string("denoise.models.list"), &Sent::id);
    };
    EXPECT_EQ(reads(), 0);
    // Stands in for any change to the models: the tab compares nothing else here, as the list's
    // content stays the same.
    ++tab.tabs.app.panel_state().denoise.generation;
    tab.tabs.frame();
    EXPECT_EQ(reads(), 1) << "at once, well within 1.5 seconds";
}

TEST(ModelTabs, InstallFromFileShowsWhyAFileCannotBeReadThenOpensTheDialog) {
    ModelTab tab("denoise", denoise_list(json::array()));
    // The chooser returns this same path on both clicks; only the answer of the inspect changes
    // between them.
    std::vector<std::string> picked{"/m/broken.onnx"};
    tab.tabs.app.services().pick_onnx_model = [&] { return picked; };
    // The chooser was added after the first drawing, and the button is enabled only when there is
    // one, so the tab has to be drawn again before the click.
    tab.tabs.settle();
    ASSERT_TRUE(tab.tabs.click("denoise:installFile"));
    EXPECT_TRUE(tab.shows("no denoise-model.json beside it")) << "the refusal's own message";
    EXPECT_FALSE(tab.tabs.app.state().dialog);

    // Names another file than the one picked, which shows that the dialog takes its model from the
    // inspect's answer and not from the chosen path.
    tab.inspected = json{{"kind", "known"}, {"path", "/m/tiny.onnx"}, {"fileName", "tiny.onnx"}};
    ASSERT_TRUE(tab.tabs.click("denoise:installFile"));
    ASSERT_TRUE(tab.tabs.app.state().dialog);
    const auto* dialog = tab.tabs.app.state().dialog->as<kinds::DenoiseModel>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->model.get(), *tab.inspected);
    // The message left by the first attempt must be gone once a file has been read.
    EXPECT_FALSE(tab.tabs.app.panel_state().denoise.install_error);
}

TEST(ModelTabs, InstallFromFileNeedsAChooserAndTheRuntime) {
    // Runtime, chooser, then whether the button is enabled: it needs both. The button is drawn in
    // all three cases, so a missing one is a failure and not another way of being disabled.
    for (const auto& [runtime, chooser, enabled] : {std::tuple{true, true, true}, {false, true, false}, {true, false, false}}) {
        ModelTab tab("denoise", denoise_list(json::array(), runtime));
        // Only its presence matters, as the button is not clicked here.
        if (chooser) tab.tabs.app.services().pick_onnx_model = [] { return PathList{}; };
        tab.tabs.settle();
        const kit::WidgetInfo* button = tab.tabs.label("Install from file…");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->enabled, enabled) << runtime << chooser;
    }
}

TEST(ModelTabs, TheFacesTabsOwnControls) {
    ModelTab tab("faces", faces_list(json::array({face_model("arc", "embedder", {{"installed", true}})})));
    tab.tabs.app.services().pick_face_model = [] { return PathList{}; };
    tab.tabs.settle();
    (void)tab.sent_except_lists();
    // The list says `cpuOnly` is false, so the click has to send the opposite value, true.
    ASSERT_TRUE(tab.tabs.click("check:settings.facesCpuOnly"));
    EXPECT_EQ(tab.sent_except_lists(), (std::vector<Sent>{{"faces.gpu", {{"cpuOnly", true}}}}));
    ASSERT_TRUE(tab.tabs.click("faces:addModel"));
    // Taken once into a variable because a second call would find the record empty. Only the first
    // command is compared, so others may follow it.
    const auto sent = tab.sent_except_lists();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), (Sent{"dialog.faceModel", json::object()}));
}

TEST(ModelTabs, TheScansProgress) {
    // Has an installed recognition model, and `enabled` is set per case on a copy.
    const json usable = faces_list(json::array({face_model("arc", "embedder", {{"installed", true}})}));
    struct Case {
        bool enabled, active;
        std::uint64_t pending, peak, indexed;
        // With no text given, the case checks only the progress bar and says nothing about labels.
        std::optional<std::string> shown;
        bool bar;
    };
    // The bar needs all three: recognition enabled, the scan active and photos pending. With 0
    // pending the line turns to "500 faces learned.", and a `peak` of 0 with 1 pending must still
    // draw the bar.
    const Case cases[] = {
        {true, true, 30, 120, 500, "Scanning photos for faces: 30 left · 500 faces so far", true},
        {true, true, 1, 0, 0, "Scanning photos for faces: 1 left · 0 faces so far", true},
        {true, true, 0, 120, 500, "500 faces learned.", false},
        {true, false, 30, 120, 500, std::nullopt, false},
        {false, true, 30, 120, 500, std::nullopt, false},
    };
    for (const Case& c : cases) {
        json list = usable;
        list["enabled"] = c.enabled;
        ModelTab tab("faces", list);
        // Written straight into the panel state after the tab is built; the settle below then
        // draws these numbers.
        auto& r = tab.tabs.app.panel_state().faces.reading;
        r.active = c.active;
        r.pending_photos = c.pending;
        r.peak = c.peak;
        r.indexed_faces = c.indexed;
        tab.tabs.settle();
        if (c.shown) EXPECT_TRUE(tab.shows(*c.shown)) << *c.shown;
        EXPECT_EQ(tab.tabs.find("faces:scanProgress") != nullptr, c.bar) << c.pending;
    }
}

}  // namespace
}  // namespace zorva::ui::model_rows_tests
