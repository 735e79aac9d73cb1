// The session's template library: lookups by id and name, applying a look with the replaced
// one kept, and saving, updating, renaming, deleting and importing user templates.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "engine_samples.h"
#include "library_samples.h"
#include "shared_tools.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/templates.h"
#include "zorva/slideshow/template.h"

namespace slide_template_library {
namespace {

namespace st = zorva::slideshow::templates;
namespace fs = std::filesystem;
using zorva::engine::Session;
using zorva::engine::SlideTemplates;

// Exercises the template library against a real session whose settings and templates live in
// temporary folders. SlideTemplates is made anew for each call and keeps its state in the session
// and on disk, so a test can save with one object and look up with the next. Templates go by ids:
// a prefix for built-in ones, another for user files followed by the file's stem, and a special id
// for the look that was last replaced. Most checks compare whole messages, so a change of wording
// has to be made here too.
const std::string NO_FOLDER =
    "user templates need a settings folder, and this Kelvara Zorva has none (the web build, or ZORVA_CONFIG_DIR is "
    "set empty)";

// Reads in binary mode so files can be compared byte for byte; a file that can't be opened gives
// an empty string.
std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The doubled braces are literal braces to fmt. The name goes in without JSON escaping, so it must
// not contain quotes or backslashes. The look's sections are left out and therefore take their
// defaults.
std::string named(std::string_view name) {
    return fmt::format(R"({{"format": "zorva.slideshowTemplate", "version": 1, "name": "{}"}})", name);
}

// Joins a session with a library folder and a separate settings folder, both new for each test.
class TemplateLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        dir.open(s);
        // Only the path is set here. The folder doesn't exist until a first successful save makes
        // it, which the refusal test depends on.
        s.slideshow_templates_dir = folder;
    }
    // Turns either outcome into text. A save that should have been refused shows up as "saved" and
    // its id, which matches no expected message.
    std::string error_of(const std::expected<st::Shared, zorva::engine::EngineError>& r) { return r ? "saved " + (*r)->id : r.error().message(); }
    // Saves the session's current look without replacing anything. On failure it reports the error
    // and returns null, so callers assert on the result before using it.
    st::Shared saved(std::string_view name) {
        auto r = SlideTemplates{s}.save(name, false);
        EXPECT_TRUE(r) << (r ? "" : r.error().message());
        return r.value_or(nullptr);
    }
    st::SlideLook current() const { return zorva::engine::slide_look(s); }

    samples::LibraryDir dir;
    zorva_test::TempDir settings;
    // Built from the settings folder, which therefore has to be declared above it.
    fs::path folder = settings / "slideshow-templates";
    // Declared last and so destroyed first, while the folders it points into still exist.
    Session s;
};

TEST_F(TemplateLibrary, LookupsAndTheirMessages) {
    using K = zorva::base::ErrorKind;
    struct Case {
        std::optional<std::string> id, name;
        std::string result;  // the id found, or the message
        // Compared only when the lookup is refused, so rows that expect a template leave it out.
        K kind = K::Internal;  // of a refusal
    };
    // Ids are trimmed but keep their letter case, while names are trimmed and ignore it. An id of
    // the wrong form is Invalid before any search; a well-formed one that matches nothing is
    // NotFound.
    const Case cases[] = {
        {"builtin:cinema-wide", std::nullopt, "builtin:cinema-wide"},
        {"  builtin:cinema-wide ", "Plain Black", "builtin:cinema-wide"},  // the id wins
        {"   ", "plain black", "builtin:plain-black"},                     // a blank id: the name
        {std::nullopt, " EDGE TO EDGE ", "builtin:edge-to-edge"},
        {std::nullopt, "Nothing", "no slideshow template named \"Nothing\"", K::NotFound},
        {std::nullopt, std::nullopt, "name a template: `id` or `name`", K::Invalid},
        {" ", " ", "name a template: `id` or `name`", K::Invalid},
        {"builtin:nope", std::nullopt, "no slideshow template `builtin:nope`", K::NotFound},
        {"Builtin:plain-black", std::nullopt, "no slideshow template `Builtin:plain-black`", K::NotFound},
        {"user:../x", std::nullopt,
         "`user:../x` isn't a template id (user templates are `user:` and a file name Kelvara Zorva made)", K::Invalid},
        {"user:Trip", std::nullopt, "no slideshow template `user:Trip`", K::NotFound},
        {"previous", std::nullopt, "no previous settings (no template has been applied this session)", K::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.value_or("-") + " / " + c.name.value_or("-"));
        const auto got = SlideTemplates{s}.named(c.id, c.name);
        EXPECT_EQ(got ? (*got)->id : got.error().message(), c.result);
        // Compares the kinds by name so that a failure prints words.
        if (!got) EXPECT_EQ(zorva::base::kind_name(got.error().kind()), zorva::base::kind_name(c.kind));
    }
}

TEST_F(TemplateLibrary, SavingRefusalsAndReplacing) {
    struct Case {
        std::string name;
        bool replace;
        std::string message;
    };
    // Names are trimmed before they are checked, as the second message shows by quoting the name
    // without its spaces. Asking to replace doesn't open up a built-in template's name.
    const Case cases[] = {
        {"plain black", false, "\"plain black\" is the name of a built-in template; pick another name"},
        {" PLAIN BLACK ", true, "\"PLAIN BLACK\" is the name of a built-in template; pick another name"},
        {"!!!", false, "\"!!!\" has no letters or digits to make a file name from"},
        {"  ", false, "a template needs a name"},
        {"a\tb", true, "a template name can't contain control characters (line breaks, tabs\u2026)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(SlideTemplates{s}.save(c.name, c.replace)), c.message);
    }
    // A refused save must leave nothing behind, not even the folder.
    EXPECT_FALSE(fs::exists(folder));

    const auto mine = saved("My Look");
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->id, "user:My Look");
    EXPECT_EQ(mine->path, folder / "My Look.json");
    EXPECT_EQ(mine->look, current());
    // Kept as a string to fill in twice; since it isn't a compile-time constant, fmt needs it
    // wrapped in fmt::runtime.
    const std::string taken =
        "a template named \"{}\" (file {}.json) already exists: update it, or save under another name";
    EXPECT_EQ(error_of(SlideTemplates{s}.save("My Look", false)), fmt::format(fmt::runtime(taken), "My Look", "My Look"));
    // The listed stem counts with its letter case ignored, whatever the file system does.
    EXPECT_EQ(error_of(SlideTemplates{s}.save("my look", false)), fmt::format(fmt::runtime(taken), "my look", "my look"));

    // Changes the live settings so that the replaced file differs from the first save.
    s.library.prefs.slideshow_playback.slide_duration = 9;
    const auto replaced = SlideTemplates{s}.save("My Look", true);
    ASSERT_TRUE(replaced) << replaced.error().message();
    EXPECT_EQ((*replaced)->look.playback.slide_duration, 9.0);
    // The file must hold exactly what the serialiser writes for this name, an empty description
    // and the current look.
    EXPECT_EQ(text_of(folder / "My Look.json"), st::text_of(st::doc("My Look", "", current())));
}

TEST_F(TemplateLibrary, UpdateRenameAndDelete) {
    ASSERT_TRUE(saved("Trip"));
    // The colon and the slash can't stay in the file name and each becomes an underscore, giving
    // the stem "Sunset_ 06_24" that the rename below uses.
    ASSERT_TRUE(saved("Sunset: 06/24"));
    ASSERT_TRUE(saved("Other"));
    // Written by hand because save takes no description, and the update has to show that it keeps
    // one.
    std::ofstream(folder / "Described.json") << R"({"format": "zorva.slideshowTemplate", "version": 1,
        "name": "Described", "description": "kept"})";

    s.library.prefs.slide_layout.zoom_to_fill = true;
    // Takes the look from the session, but the name and description from the file.
    const auto updated = SlideTemplates{s}.update("user:Described");
    ASSERT_TRUE(updated) << updated.error().message();
    EXPECT_TRUE((*updated)->look.layout.zoom_to_fill);
    EXPECT_EQ((*updated)->description, "kept");
    EXPECT_EQ((*updated)->name, "Described");

    // A new stem renames the file; letter case alone is a new stem.
    const auto renamed = SlideTemplates{s}.rename("user:Trip", "trip");
    ASSERT_TRUE(renamed) << renamed.error().message();
    EXPECT_EQ((*renamed)->id, "user:trip");
    EXPECT_EQ((*renamed)->name, "trip");
    EXPECT_TRUE(fs::exists(folder / "trip.json"));
    EXPECT_FALSE(fs::exists(folder / "Trip.json")) << "on a file system that keeps case";
    // The same stem rewrites the file in place.
    const auto same = SlideTemplates{s}.rename("user:Sunset_ 06_24", "Sunset? 06?24");
    ASSERT_TRUE(same) << same.error().message();
    // Question marks become underscores as well, so "Sunset? 06?24" gives the old stem again: the
    // id stays and only the name inside changes.
    EXPECT_EQ((*same)->id, "user:Sunset_ 06_24");
    EXPECT_EQ((*same)->name, "Sunset? 06?24");

    struct Refused {
        std::string id, name, message;
    };
    // "OTHER" collides with Other.json because stems are compared without letter case. The rename
    // from "Trip" to "trip" passed above, so a template's own file doesn't count as a collision.
    const Refused refused[] = {
        {"user:trip", "OTHER", "a template named \"OTHER\" (file OTHER.json) already exists"},
        {"user:trip", "Gallery Wall", "\"Gallery Wall\" is the name of a built-in template; pick another name"},
        {"user:trip", "?", "\"?\" has no letters or digits to make a file name from"},
        {"builtin:plain-black", "Mine",
         "`builtin:plain-black` is a built-in template and can't be changed (save the settings as a template of your "
         "own)"},
        {"previous", "Mine", "the previous settings aren't a saved template"},
        {"user:Gone", "Mine", "no slideshow template `user:Gone`"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.id + " → " + r.name);
        EXPECT_EQ(error_of(SlideTemplates{s}.rename(r.id, r.name)), r.message);
    }
    EXPECT_EQ(error_of(SlideTemplates{s}.update("builtin:plain-black")),
              "`builtin:plain-black` is a built-in template and can't be changed (save the settings as a template of "
              "your own)");

    // Returns the template it removed, so its name can still be shown once the file is gone.
    const auto deleted = SlideTemplates{s}.remove("user:trip");
    ASSERT_TRUE(deleted) << deleted.error().message();
    EXPECT_EQ((*deleted)->name, "trip");
    EXPECT_FALSE(fs::exists(folder / "trip.json"));
    EXPECT_EQ(error_of(SlideTemplates{s}.remove("user:trip")), "no slideshow template `user:trip`");
    EXPECT_EQ(error_of(SlideTemplates{s}.remove("previous")), "the previous settings aren't a saved template");
    EXPECT_EQ(error_of(SlideTemplates{s}.remove("user:../x")),
              "`user:../x` isn't a template id (user templates are `user:` and a file name Kelvara Zorva made)");
}

TEST_F(TemplateLibrary, ImportsTakeAFreeName) {
    const fs::path in = settings / "incoming";
    fs::create_directory(in);
    // Writes the source file and imports it in one step. The incoming folder lies beside the
    // templates folder, so the sources themselves are never listed as templates.
    const auto import = [&](const std::string& file, const std::string& text) {
        std::ofstream(in / file, std::ios::binary) << text;
        return SlideTemplates{s}.import_from(in / file);
    };
    // 75 letters, a space and 4 more letters: longer than a stem may be, yet accepted as a name.
    const std::string long_name = std::string(75, 'a') + " bbbb";  // 80 characters
    struct Case {
        std::string file, text, name, stem;
        bool renamed;
    };
    // A taken name gets the first free number from 2. "Gallery Wall" is built in, so it becomes
    // (2); "gallery wall" then meets both and becomes (3). A file without a name uses its own
    // stem. "!!!" alone has no letter or digit, but "!!! (2)" has one, and its marks turn into
    // underscores in the stem. The long name is kept whole while its stem is cut to 64 characters.
    const Case cases[] = {
        {"wall.json", named("Gallery Wall"), "Gallery Wall (2)", "Gallery Wall (2)", true},
        {"wall2.json", named("gallery wall"), "gallery wall (3)", "gallery wall (3)", true},
        {"Own Name.json", R"({"format": "zorva.slideshowTemplate", "version": 1})", "Own Name", "Own Name", false},
        {"!!!.json", R"({"format": "zorva.slideshowTemplate", "version": 1})", "!!! (2)", "___ (2)", true},
        {"long.json", named(long_name), long_name, long_name.substr(0, 64), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto got = import(c.file, c.text);
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(got->saved->name, c.name);
        EXPECT_EQ(got->saved->id, "user:" + c.stem);
        EXPECT_EQ(got->renamed, c.renamed);
        // The sources hold no look, so the saved copy must equal one written from a default look.
        EXPECT_EQ(text_of(folder / (c.stem + ".json")), st::text_of(st::doc(c.name, "", st::SlideLook{})));
    }

    // Spaces alone don't count as a name, so the file's stem can't stand in for the missing one.
    const auto nameless = import("   .json", R"({"format": "zorva.slideshowTemplate", "version": 1})");
    EXPECT_EQ(nameless.error().message(), (in / "   .json").string() + ": the template has no name, nor a file name to take one from");
    const auto newer = import("newer.json", R"({"format": "zorva.slideshowTemplate", "version": 2})");
    EXPECT_TRUE(newer.error().message().starts_with((in / "newer.json").string() + ": made by a newer Kelvara Zorva"));

    // Every candidate of a long name shares the stem of its first 64 characters.
    EXPECT_EQ(import("long again.json", named(long_name)).error().message(), "too many templates named \"" + long_name + "\"");
    // Takes "X" and "X (2)" to "X (999)", which are all the names an import tries. The files are
    // empty: a name counts as taken by the file's existence, whatever it contains.
    for (int n = 1; n <= 999; ++n) std::ofstream(folder / (n == 1 ? "X.json" : fmt::format("X ({}).json", n))) << "";
    EXPECT_EQ(import("x.json", named("X")).error().message(), "too many templates named \"X\"");
}

TEST_F(TemplateLibrary, WithoutASettingsFolder) {
    s.slideshow_templates_dir.reset();
    // The five built-in templates need no folder.
    EXPECT_EQ(SlideTemplates{s}.list()->templates.size(), 5u);
    EXPECT_TRUE(SlideTemplates{s}.list()->problems.empty());
    EXPECT_EQ(error_of(SlideTemplates{s}.save("Mine", false)), NO_FOLDER);
    const fs::path file = settings / "in.json";
    // A valid template, so the refusal can only come from the missing folder.
    std::ofstream(file) << named("Mine");
    EXPECT_EQ(SlideTemplates{s}.import_from(file).error().message(), NO_FOLDER);
    // No user template can exist, so a rename fails at its lookup.
    EXPECT_EQ(error_of(SlideTemplates{s}.rename("user:Mine", "Yours")), "no slideshow template `user:Mine`");
}

TEST_F(TemplateLibrary, ApplyKeepsTheReplacedLookAsPrevious) {
    const auto wall = SlideTemplates{s}.get("builtin:gallery-wall").value();
    const st::SlideLook start = current();
    // The checks below count from here, so writes made during setup don't matter.
    const int writes = dir.writes("prefs.json");

    auto warnings = SlideTemplates{s}.apply(wall->look);
    ASSERT_TRUE(warnings) << warnings.error().message();
    EXPECT_EQ(current(), wall->look);
    // The whole look goes out in one write of the preferences.
    EXPECT_EQ(dir.writes("prefs.json"), writes + 1);
    ASSERT_TRUE(s.slide_look);
    EXPECT_EQ(*s.slide_look, start);

    // The same look again: nothing saved, the previous look stays.
    EXPECT_TRUE(SlideTemplates{s}.apply(wall->look));
    // Storing the look again here would overwrite the previous one with itself, and the way back
    // to the start would be lost.
    EXPECT_EQ(dir.writes("prefs.json"), writes + 1);
    EXPECT_EQ(*s.slide_look, start);

    // "previous" twice returns to the template's look.
    for (const auto& want : {start, wall->look}) {
        // Fetched anew on each pass because applying swaps the two looks: the first pass returns
        // to the start and makes the wall look the previous one, the second brings the wall look
        // back.
        const auto previous = SlideTemplates{s}.get("previous").value();
        EXPECT_EQ(previous->name, "Previous settings");
        // It lives in the session only, so it has no file.
        EXPECT_FALSE(previous->path);
        ASSERT_TRUE(SlideTemplates{s}.apply(previous->look));
        EXPECT_EQ(current(), want);
    }
    // One write for the template and one for each of the two swaps; applying the same look again
    // added none.
    EXPECT_EQ(dir.writes("prefs.json"), writes + 3);
}

TEST_F(TemplateLibrary, ApplyClampsAndKeepsPreparingPreviews) {
    // A file's playback section of a 9-second fade over 4-second slides.
    const auto file = st::parse(R"({"format": "zorva.slideshowTemplate", "version": 1,
                                    "playback": {"fadeDuration": 9, "slideDuration": 4}})");
    ASSERT_TRUE(file) << file.error().message;
    ASSERT_TRUE(SlideTemplates{s}.apply(file->look));
    // A fade can't outlast its slide, so 9 seconds come down to the slide's 4.
    EXPECT_EQ(s.library.prefs.slideshow_playback.fade_duration, 4.0);

    // Preparing previews stays as the user set it: the look asks for true and the preference must
    // remain false.
    s.library.prefs.slideshow_playback.prepare_previews = false;
    st::SlideLook look;
    look.playback.slide_duration = 4;
    look.playback.fade_duration = 9;
    look.playback.prepare_previews = true;
    ASSERT_TRUE(SlideTemplates{s}.apply(look));
    EXPECT_EQ(s.library.prefs.slideshow_playback.fade_duration, 4.0);
    EXPECT_FALSE(s.library.prefs.slideshow_playback.prepare_previews);

    struct Case {
        double slide, fade, slide_after, fade_after;
    };
    // NaN falls back to 4 and 1 seconds. Slides are held between 0.5 and 120 seconds and fades
    // between 0 and 10, so 500 and 50 become 120 and 10, while 1 and 0.75 are within range and
    // pass unchanged.
    const Case cases[] = {{NAN, NAN, 4, 1}, {0.1, -1, 0.5, 0}, {500, 50, 120, 10}, {1, 0.75, 1, 0.75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.slide, c.fade));
        look.playback.slide_duration = c.slide;
        look.playback.fade_duration = c.fade;
        ASSERT_TRUE(SlideTemplates{s}.apply(look));
        EXPECT_EQ(s.library.prefs.slideshow_playback.slide_duration, c.slide_after);
        EXPECT_EQ(s.library.prefs.slideshow_playback.fade_duration, c.fade_after);
    }
}

TEST_F(TemplateLibrary, FailedSaveOfTheSettingsPutsTheFourRecordsBack) {
    const st::SlideLook start = current();
    // A directory in the place of the preferences file makes the write fail.
    fs::create_directory(dir / "prefs.json");
    const auto cinema = SlideTemplates{s}.get("builtin:cinema-wide").value();
    const auto r = SlideTemplates{s}.apply(cinema->look);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message().starts_with("prefs: ")) << r.error().message();
    EXPECT_EQ(current(), start);
    // A failed apply must not record a previous look either, or "previous" would offer a change
    // that never took place.
    EXPECT_FALSE(s.slide_look);
}

TEST_F(TemplateLibrary, WarningsOfALook) {
    samples::add(s, samples::photo(1));
    samples::add(s, samples::photo(2));
    // Photo 2 is added and then removed, so its id was once valid but no longer finds a photo.
    ASSERT_TRUE(s.library.catalog.apply(samples::zo::RemovePhoto{samples::zm::PhotoId{2}}));
    st::SlideLook look;
    look.layout.background_image = 1;
    EXPECT_TRUE(zorva::engine::slide_look_warnings(look, s).empty());
    look.layout.background_image = 2;
    look.overlays.show_watermark = true;
    // The spaces around the path are trimmed, as the path in the expected warning shows.
    look.overlays.watermark.image = "  " + (settings / "no-logo.png").string() + " ";
    // Missing pictures don't stop the look from being applied; the call succeeds and hands back
    // the warnings, the background's before the watermark's.
    const auto warned = SlideTemplates{s}.apply(look);
    ASSERT_TRUE(warned) << warned.error().message();
    EXPECT_EQ(*warned, (std::vector<std::string>{
                           "the background image (photo 2) isn't in this library; the backdrop colour shows instead",
                           "watermark image " + (settings / "no-logo.png").string() + " can't be read; nothing is drawn",
                       }));
}

}  // namespace
}  // namespace slide_template_library
