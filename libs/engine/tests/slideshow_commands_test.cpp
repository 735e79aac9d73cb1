// The slideshow commands through Session::execute: the four settings records read, merged,
// refused and saved only on a change; the table's rows and help texts; and the preview of a
// slide or title screen as a PNG, its sizes, boxes and refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "library_samples.h"
#include "shared_tools.h"
#include "python_ref.h"
#include "zorva/engine/cmd/slideshow/slideshow.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session.h"
#include "zorva/json/base64.h"
#include "zorva/json/value_dump.h"

namespace slideshow_cmds {
namespace {

using nlohmann::json;
using samples::LibraryDir;
using zorva::engine::Session;
namespace fs = std::filesystem;
namespace cmd = zorva::engine::cmd;

// Builds the whole refusal text, so the cases below list just the part after the prefix. With an
// empty message it gives the bare prefix, for checks with `starts_with`.
std::string invalid(std::string_view id, std::string_view message) {
    return "invalid parameters for `" + std::string(id) + "`: " + std::string(message);
}

// Each test gets a fresh fixture, so write counts start from zero and no setting leaks from one
// test into the next.
class SlideshowCommands : public ::testing::Test {
protected:
    // The library folder is opened before the demo content is loaded. Neither step may write
    // prefs.json, since tests below expect a count of 0 writes after their own commands.
    void SetUp() override {
        dir.open(s);
        zorva::engine::demo::load(s);
    }
    // Runs a command that must succeed. A refusal is reported with its id, parameters and message,
    // and null comes back, so the test carries on to its next check.
    json ok(std::string_view id, const json& params) {
        auto r = s.execute(id, params);
        EXPECT_TRUE(r) << id << " " << zorva::json::dump_text(params) << ": " << (r ? "" : r.error().message());
        return r.value_or(json());
    }
    // Runs a command that must be refused and returns the message. An unexpected success is
    // reported and gives an empty string.
    std::string fails(std::string_view id, const json& params) {
        auto r = s.execute(id, params);
        EXPECT_FALSE(r) << id << " " << zorva::json::dump_text(params);
        return r ? "" : r.error().message();
    }
    // Reads the record back from the file, not from the session's memory. A file that doesn't
    // exist counts as `{}`, and a key that isn't in it gives null, so `is_object()` on the answer
    // tells whether the record was saved.
    json saved(std::string_view key) const { return zorva::json::parse_text(dir.text("prefs.json").value_or("{}")).value(key, json()); }

    // Members are destroyed in reverse order, so the session goes before the folder it was opened
    // on.
    LibraryDir dir;
    Session s;
};

TEST_F(SlideshowCommands, TableRowsInOrderWithTheirTitlesAndHelp) {
    std::ifstream in(std::string(ZORVA_TEST_DIR) + "/data/slideshow/command_help.json");
    const json help = zorva::json::parse_text(std::string(std::istreambuf_iterator<char>(in), {}));
    const auto specs = cmd::slideshow::specs();
    // Compared with the help file as well as with the rows below, so a help text left behind by a
    // removed command is noticed too.
    ASSERT_EQ(specs.size(), help.size());
    struct Row {
        std::string_view id, label;
        bool record, runs;
    };
    // The order counts: rows are matched with the table by position, not by id. A new command
    // needs its row at the same place here and its text in command_help.json.
    const Row rows[] = {
        {"slideshow.playback", "Slideshow Playback Settings", true, true},
        {"slideshow.layout", "Slideshow Layout Settings", true, true},
        {"slideshow.overlays", "Slideshow Overlay Settings", true, true},
        {"slideshow.titles", "Slideshow Title Settings", true, true},
        {"slideshow.templates.list", "Slideshow Templates", false, true},
        {"slideshow.templates.apply", "Apply Slideshow Template", true, true},
        {"slideshow.templates.save", "Save Slideshow Template", true, true},
        {"slideshow.templates.update", "Update Slideshow Template", true, true},
        {"slideshow.templates.rename", "Rename Slideshow Template", true, true},
        {"slideshow.templates.delete", "Delete Slideshow Template", true, true},
        {"slideshow.templates.import", "Import Slideshow Template", true, true},
        {"slideshow.templates.export", "Export Slideshow Template", true, true},
        {"slideshow.preview", "Slideshow Slide Preview", false, true},
        {"slideshow.export", "Export Slideshow", false, true},
        {"slideshow.exportStatus", "Slideshow Export Status", false, true},
    };
    // This stops the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(specs.size(), std::size(rows));
    for (std::size_t i = 0; i < specs.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(specs[i].id, rows[i].id);
        EXPECT_EQ(specs[i].label, rows[i].label);
        EXPECT_EQ(specs[i].record, rows[i].record);
        EXPECT_EQ(specs[i].run != nullptr, rows[i].runs);
        // `at` throws for an id that has no help text, which fails the test instead of comparing
        // with an empty string.
        EXPECT_EQ(specs[i].params, help.at(std::string(rows[i].id)).get<std::string>());
        EXPECT_TRUE(specs[i].menu.empty());
        EXPECT_FALSE(specs[i].shortcut);
        EXPECT_FALSE(specs[i].by_ids);
        // The state is asked of a session with the demo loaded, where each command that can run
        // must also be enabled.
        const auto info = specs[i].info(s);
        EXPECT_EQ(info.enabled, rows[i].runs);
    }
}

// Null, an empty object and an empty array all mean "no parameters": the command answers with its
// current settings and saves nothing.
TEST_F(SlideshowCommands, EmptyOrMissingParametersReadAndWriteNothing) {
    for (const char* id : {"slideshow.playback", "slideshow.layout", "slideshow.overlays", "slideshow.titles"})
        for (const json& params : {json(nullptr), json::object(), json::array()}) {
            SCOPED_TRACE(std::string(id) + " " + zorva::json::dump_text(params));
            const json r = ok(id, params);
            EXPECT_TRUE(r.is_object());
            EXPECT_EQ(dir.writes("prefs.json"), 0);
        }
    const json titles = ok("slideshow.titles", json::object());
    EXPECT_EQ(titles["intro"]["text"], "Welcome");
    EXPECT_EQ(titles["warnings"], json::array());
    EXPECT_EQ(ok("slideshow.overlays", nullptr)["warnings"], json::array());
    // The whole object is compared, so an added or dropped playback field fails here as well as a
    // changed default.
    EXPECT_EQ(ok("slideshow.playback", nullptr),
              json({{"fadeColor", nullptr}, {"fadeDuration", 1.0}, {"preparePreviews", true}, {"randomOrder", false},
                    {"repeat", true}, {"slideDuration", 4.0}}));
}

TEST_F(SlideshowCommands, ChangesAreMergedSavedAndAnswered) {
    struct Case {
        std::string id;
        json params;
        std::string key;        // in the answer
        json answered;          // its value there
        std::string saved_key;  // of prefs.json
    };
    // Three of the cases go beyond a limit and are answered with the limit instead of being
    // refused: a slideDuration of 0.2 becomes 0.5, margins of 0.6 become 0.45 and a title scale of
    // 5 becomes 0.5.
    const Case cases[] = {
        {"slideshow.playback", {{"slideDuration", 0.2}, {"fadeColor", "#FF8000"}}, "slideDuration", 0.5, "slideshow"},
        {"slideshow.layout", {{"margins", 0.6}, {"backdropColor", "#dcd9d4"}}, "marginTop", 0.45, "slideLayout"},
        {"slideshow.overlays", {{"addText", json::object()}}, "texts", json::array({{{"text", "{file}"}}}), "slideOverlays"},
        {"slideshow.titles", {{"intro", {{"enabled", true}, {"scale", 5}}}}, "intro", json(), "slideTitles"},
    };
    int writes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const json r = ok(c.id, c.params);
        if (c.key == "texts") {
            ASSERT_EQ(r["texts"].size(), 1u);
            EXPECT_EQ(r["texts"][0]["text"], "{file}");
        } else if (c.key == "intro") {
            EXPECT_EQ(r["intro"]["scale"], 0.5);
            EXPECT_EQ(r["intro"]["enabled"], true);
        } else {
            EXPECT_EQ(r[c.key], c.answered);
        }
        // The count runs on over the whole loop, so each change must add exactly one write to it.
        EXPECT_EQ(dir.writes("prefs.json"), ++writes);
        EXPECT_TRUE(saved(c.saved_key).is_object());
        // The same values again: nothing is written, bytes and time unchanged.
        const auto bytes = dir.text("prefs.json");
        // A rewrite with equal bytes would pass the content check, so the file's time is compared
        // too.
        const auto time = fs::last_write_time(dir / "prefs.json");
        // `addText` is left out because it adds an entry: sending it again is a further change,
        // not the same values again.
        if (c.key != "texts") {
            EXPECT_EQ(ok(c.id, c.params), r);
            EXPECT_EQ(dir.writes("prefs.json"), writes);
            EXPECT_EQ(dir.text("prefs.json"), bytes);
            EXPECT_EQ(fs::last_write_time(dir / "prefs.json"), time);
        }
    }
    // Colours are given as hex text but saved as three numbers: FF is 255, 80 is 128 and 00 is 0.
    EXPECT_EQ(saved("slideshow")["fadeColor"], json({255, 128, 0}));
    EXPECT_EQ(saved("slideTitles")["intro"]["scale"], 0.5);
    EXPECT_EQ(s.library.prefs.slideshow_playback.slide_duration, 0.5);
    // `margins` sets more than one side: the loop looked at the top margin in the answer, and this
    // looks at the left one in memory.
    EXPECT_EQ(s.library.prefs.slide_layout.margin_left, 0.45);
}

TEST_F(SlideshowCommands, RefusedMergesNameTheCommandAndChangeNothing) {
    struct Case {
        std::string id;
        json params;
        std::string message;
    };
    // The second case pairs a valid `repeat` with a bad colour, a leading space being enough to
    // refuse it. The valid half must not be kept. The last case has faults in both screens, and
    // the message names the one in `ending`.
    const Case cases[] = {
        {"slideshow.playback", {{"speed", 2}},
         "unknown setting `speed` (slideDuration, fadeDuration, fadeColor, randomOrder, repeat, preparePreviews)"},
        {"slideshow.playback", {{"repeat", false}, {"fadeColor", " #000000"}},
         "`fadeColor` must be \"#rrggbb\", [r, g, b] or null, not \" #000000\""},
        {"slideshow.titles", {{"intro", {{"scale", "big"}}}}, "`intro.scale` must be a finite number, not \"big\""},
        {"slideshow.titles", {{"ending", {{"x", 1}}}, {"intro", {{"scale", "big"}}}},
         "unknown key `ending.x` (enabled, color, content, text, overrideColor, textColor, scale, duration)"},
    };
    // A copy of all the preferences, taken once. The four records are compared after every refusal
    // has run, so a change made by any of them shows.
    const auto before = s.library.prefs;
    for (const Case& c : cases) {
        EXPECT_EQ(fails(c.id, c.params), invalid(c.id, c.message));
    }
    // Just the prefix is checked for these two commands, which leaves the rest of their wording
    // free to change.
    const std::string layout = fails("slideshow.layout", {{"zoomToFill", 1}});
    EXPECT_TRUE(layout.starts_with(invalid("slideshow.layout", ""))) << layout;
    const std::string overlays = fails("slideshow.overlays", {{"showWatermark", "no"}});
    EXPECT_TRUE(overlays.starts_with(invalid("slideshow.overlays", ""))) << overlays;
    EXPECT_EQ(s.library.prefs.slideshow_playback, before.slideshow_playback);
    EXPECT_EQ(s.library.prefs.slide_titles, before.slide_titles);
    EXPECT_EQ(s.library.prefs.slide_layout, before.slide_layout);
    EXPECT_EQ(s.library.prefs.slide_overlays, before.slide_overlays);
    EXPECT_EQ(dir.writes("prefs.json"), 0);
}

TEST_F(SlideshowCommands, AFailedSaveIsReportedAndTheValueStaysInMemory) {
    // A directory standing where the file belongs makes the save fail without touching any
    // permissions.
    fs::create_directory(dir / "prefs.json");
    const std::string message = fails("slideshow.playback", {{"slideDuration", 9}});
    EXPECT_TRUE(message.starts_with("prefs: ")) << message;
    // The command fails, yet the new duration is already in force: the change is made in memory
    // and is not rolled back when saving fails.
    EXPECT_EQ(s.library.prefs.slideshow_playback.slide_duration, 9.0);
    // The failed save must not have removed or replaced what was in its way.
    EXPECT_TRUE(fs::is_directory(dir / "prefs.json"));
    // A second record behaves the same way, and the earlier failure doesn't stop later changes
    // from being taken.
    EXPECT_FALSE(fails("slideshow.titles", {{"ending", {{"enabled", true}}}}).empty());
    EXPECT_TRUE(s.library.prefs.slide_titles.ending.enabled);
}

TEST(PreviewSize, FromTheAspectAndTheGivenSides) {
    using zorva::slideshow::settings::Aspect;
    struct Case {
        Aspect aspect;
        json params;
        std::uint64_t width, height;
    };
    // One given side yields the other through the aspect, rounded to whole pixels: Wide at width
    // 1000 is 562.5, so 563. The derived side is kept within 16 to 4096: Screen at height 4000
    // would be 6400 wide and gives 4096, and Standard at width 16 would be 12 high and gives 16.
    // With both sides given the aspect has no say, and a null side counts as not given.
    const Case cases[] = {
        {Aspect::Wide, {{"height", 900}}, 1600, 900},
        {Aspect::Screen, json::object(), 1280, 800},
        {Aspect::Standard, {{"width", 1000}}, 1000, 750},
        {Aspect::Wide, {{"width", 1000}}, 1000, 563},
        {Aspect::Screen, {{"width", 300}, {"height", 4096}}, 300, 4096},
        {Aspect::Wide, {{"width", 4096}, {"height", nullptr}}, 4096, 2304},
        {Aspect::Screen, {{"height", 4000}}, 4096, 4000},
        {Aspect::Standard, {{"width", 16}}, 16, 16},
    };
    for (const Case& c : cases) {
        const auto r = cmd::slideshow::preview_size(c.aspect, c.params);
        ASSERT_TRUE(r) << zorva::json::dump_text(c.params);
        EXPECT_EQ(*r, (cmd::slideshow::PreviewSize{c.width, c.height})) << zorva::json::dump_text(c.params);
    }
    // A given side is never adjusted, unlike a derived one. Too small, too large, fractional and
    // text values are all refused.
    for (const json& params : {json{{"width", 10}}, json{{"height", 4097}}, json{{"width", 100.5}}, json{{"width", "1"}}}) {
        const auto r = cmd::slideshow::preview_size(Aspect::Screen, params);
        ASSERT_FALSE(r) << zorva::json::dump_text(params);
        // Each of these parameter sets holds a single key, so this finds the one the message must
        // name.
        const std::string key = params.contains("width") ? "width" : "height";
        EXPECT_EQ(r.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid,
                                                      "`" + key + "` must be a whole number of pixels from 16 to 4096, not " +
                                                          zorva::json::dump_text(params[key])}));
    }
}

// Pillow's reading of the answer's PNG: "width height mode", then "r g b a" at each point.
std::string probed(const json& answer, const std::string& points) {
    const auto bytes = zorva::json::base64_decode_lenient(answer.at("png").get<std::string>());
    EXPECT_TRUE(bytes);
    // The bytes are dereferenced below, so a failed decode has to end here.
    if (!bytes) return "";
    zorva_test::TempDir tmp;
    const fs::path file = tmp.path() / "answer.png";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before Python opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    std::string out;
    EXPECT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/png_probe.py", file.string() + " " + points, out));
    return out;
}

TEST_F(SlideshowCommands, PreviewOfASlide) {
    // The margin and backdrop set here are what the cell and the probed colours below are worked
    // out from.
    ok("slideshow.layout", {{"margins", 0.05}, {"backdropColor", "#dcd9d4"}});
    ok("slideshow.overlays", {{"texts", {{{"text", "{file}"}}}}, {"ratingStars", {{"enabled", true}}}});
    const json r = ok("slideshow.preview", {{"width", 640}});
    EXPECT_EQ(r["id"], s.active()->value);
    EXPECT_EQ(r["width"], 640);
    EXPECT_EQ(r["height"], 400);
    // The margin is the same number of pixels on every side: 0.05 of the height of 400 is 20,
    // which leaves 20 to 620 across and 20 to 380 down.
    EXPECT_EQ(r["cell"], json({20.0, 20.0, 620.0, 380.0}));
    ASSERT_EQ(r["photo"].size(), 4u);
    ASSERT_GE(r["overlays"].size(), 1u);
    bool text = false;
    // The stars are switched on too, so the text is looked for by its kind and not by its place in
    // the list.
    for (const auto& o : r["overlays"]) text = text || o["kind"] == "text0";
    EXPECT_TRUE(text) << zorva::json::dump_text(r["overlays"]);
    EXPECT_FALSE(r.contains("template"));
    // Both points lie in the margin, outside the cell, so they show the plain backdrop: #dcd9d4 is
    // 220 217 212.
    EXPECT_EQ(probed(r, "5 5 634 394"), "640 400 RGBA\n220 217 212 255\n220 217 212 255\n");

    // To a file: written whole, parents made.
    zorva_test::TempDir elsewhere;
    const fs::path out = elsewhere.path() / "previews" / "one.png";
    // The spaces around the path are trimmed, as the answer shows. With just a height of 90 the
    // width follows from 16:10 as 144.
    const json written = ok("slideshow.preview", {{"id", 2}, {"height", 90}, {"path", "  " + out.string() + " "}});
    EXPECT_EQ(written["path"], out.string());
    EXPECT_EQ(written["width"], 144);
    // A preview written to a file is not sent back in the answer as well.
    EXPECT_FALSE(written.contains("png"));
    EXPECT_TRUE(fs::is_regular_file(out));
}

TEST_F(SlideshowCommands, PreviewOfATitleScreen) {
    ok("slideshow.titles", {{"ending", {{"content", "text"}, {"text", "Fin"}, {"color", "#102030"}}},
                            {"intro", {{"content", "none"}, {"enabled", true}}}});
    // The title's name is matched without regard to case or surrounding spaces, and answered in
    // its plain form.
    const json ending = ok("slideshow.preview", {{"title", " Ending "}, {"width", 320}});
    EXPECT_EQ(ending["title"], "ending");
    EXPECT_EQ(ending["enabled"], false);  // drawn while off
    EXPECT_EQ(ending["height"], 200);
    ASSERT_EQ(ending["plate"].size(), 4u);
    // The corner shows the screen's own colour: #102030 is 16 32 48.
    EXPECT_EQ(probed(ending, "1 1"), "320 200 RGBA\n16 32 48 255\n");
    const json intro = ok("slideshow.preview", {{"title", "intro"}});
    EXPECT_EQ(intro["enabled"], true);
    // A screen with no content has no plate to place, even while it is enabled.
    EXPECT_EQ(intro["plate"], nullptr);
    EXPECT_EQ(intro["width"], 1280);
}

TEST_F(SlideshowCommands, PreviewRefusals) {
    const std::string id = "slideshow.preview";
    struct Case {
        json params;
        std::string message;
    };
    // A malformed id and a well-formed id that matches no photo get different messages. The
    // template id is trimmed before it is looked up, so the message quotes it without its spaces.
    const Case cases[] = {
        {{{"id", 1}, {"title", "intro"}}, "pass `id` or `title`, not both"},
        {{{"title", "middle"}}, "`title` must be \"intro\" or \"ending\", not \"middle\""},
        {{{"title", 1}}, "`title` must be \"intro\" or \"ending\", not 1"},
        {{{"id", "1"}}, "`id` must be a photo id, not \"1\""},
        {{{"id", -1}}, "`id` must be a photo id, not -1"},
        {{{"id", 99999}}, "no photo 99999"},
        {{{"width", 10}}, "`width` must be a whole number of pixels from 16 to 4096, not 10"},
        {{{"title", "intro"}, {"height", 5000}}, "`height` must be a whole number of pixels from 16 to 4096, not 5000"},
        {{{"template", 3}}, "`template` must be a template id, not 3"},
        {{{"template", " builtin:none "}}, "no slideshow template `builtin:none`"},
    };
    // The layout is compared afterwards because a refused preview, with or without a template,
    // must leave the saved settings as they were.
    const auto before = s.library.prefs;
    for (const Case& c : cases) EXPECT_EQ(fails(id, c.params), invalid(id, c.message)) << zorva::json::dump_text(c.params);
    EXPECT_EQ(s.library.prefs.slide_layout, before.slide_layout);
    // A write target in the library's own folder is refused before anything renders.
    EXPECT_FALSE(fails(id, {{"path", (dir / "prefs.png").string()}}).empty());
    // The refusal must not leave even an empty file behind.
    EXPECT_FALSE(fs::exists(dir / "prefs.png"));
    // Done last, because a preview with neither `id` nor `title` falls back to the active photo,
    // and the cases above run with one selected.
    s.library.view.active.reset();
    EXPECT_EQ(fails(id, json::object()), invalid(id, "no photo selected (select one or pass `id`)"));
}

}  // namespace
}  // namespace slideshow_cmds
