// The "slideshow.templates." commands through Session::execute: their parameters and
// refusals, the answers they give, exported files in the canonical form that import back,
// and a preview composed with a template's look.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "library_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/slideshow/templates.h"
#include "zorva/slideshow/template.h"

namespace slideshow_template_cmds {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace st = zorva::slideshow::templates;
using zorva::engine::Session;
using zorva::engine::SlideTemplates;

// Builds the whole text of a parameter refusal, so that tests compare complete messages. For
// example, id "slideshow.templates.save" with "missing `name`" gives "invalid parameters for
// `slideshow.templates.save`: missing `name`". A failure without this prefix is a different kind
// of error, as the export test on write failures checks.
std::string invalid(std::string_view id, std::string_view message) {
    return "invalid parameters for `" + std::string(id) + "`: " + std::string(message);
}

// The order counts: the list command is compared with this array as it stands, and the Python
// check of the exported files expects its "ok" lines in the same order.
const json BUILTINS = json::array({"builtin:plain-black", "builtin:gallery-wall", "builtin:edge-to-edge",
                                   "builtin:cinema-wide", "builtin:shooting-data"});

// GoogleTest builds a new fixture object for each test, so saved templates and the previous
// settings do not carry over from one test to the next.
class TemplateCommands : public ::testing::Test {
protected:
    // Gives the session the path of the templates folder without making the folder. The first test
    // lists templates in that state, and the refusal test relies on it to show that nothing was
    // created.
    void SetUp() override {
        dir.open(s);
        s.slideshow_templates_dir = folder;
    }
    // Runs a command that must succeed. A refusal is recorded with its message but does not stop
    // the test; the caller then gets a null value in place of the answer.
    json ok(std::string_view id, const json& params) {
        auto r = s.execute(id, params);
        EXPECT_TRUE(r) << id << " " << zorva::json::dump_text(params) << ": " << (r ? "" : r.error().message());
        return r.value_or(json());
    }
    // Runs a command that must be refused and returns its message. An unexpected success gives an
    // empty string, so the caller's comparison with the expected message fails as well.
    std::string fails(std::string_view id, const json& params) {
        auto r = s.execute(id, params);
        EXPECT_FALSE(r) << id << " " << zorva::json::dump_text(params);
        return r ? "" : r.error().message();
    }
    // Keeps the order of the list, so a comparison with BUILTINS checks order as well as content.
    static json ids_of(const json& list) {
        json out = json::array();
        for (const auto& t : list["templates"]) out.push_back(t["id"]);
        return out;
    }

    samples::LibraryDir dir;
    zorva_test::TempDir settings;
    // Members are initialised in the order they are declared, so `settings` has to stay above this
    // line, which builds on its path.
    fs::path folder = settings / "slideshow-templates";
    // Declared last and therefore destroyed first, while the temporary folders it works in still
    // exist.
    Session s;
};

TEST_F(TemplateCommands, ListWithAndWithoutAFolder) {
    const json list = ok("slideshow.templates.list", json::object());
    EXPECT_EQ(ids_of(list), BUILTINS);
    EXPECT_EQ(list["folder"], folder.string());
    // Stays false until a template has been applied in this session; the apply test below sees it
    // turn true.
    EXPECT_EQ(list["previous"], false);
    EXPECT_EQ(list["problems"], json::array());
    // The entry is compared as a whole object, so a key added to or dropped from the answer fails
    // here too.
    EXPECT_EQ(list["templates"][0], (json{{"id", "builtin:plain-black"},
                                          {"name", "Plain Black"},
                                          {"builtin", true},
                                          {"group", "builtin"},
                                          {"description", "Each photo as large as it fits, on black, with a short "
                                                          "crossfade. Nothing drawn over it."}}));

    fs::create_directories(folder);
    // Valid JSON of the wrong type. One unreadable file is reported under its name in `problems`,
    // and the command still succeeds. Null parameters are taken like an empty object.
    std::ofstream(folder / "bad.json") << "[]";
    EXPECT_EQ(ok("slideshow.templates.list", nullptr)["problems"],
              json::array({"bad.json: not a slideshow template (not a JSON object)"}));

    // A session with no templates folder at all, unlike the folder above that was merely not made
    // yet. The built-ins are still listed and `folder` becomes null, but saving and importing are
    // refused.
    s.slideshow_templates_dir.reset();
    const json none = ok("slideshow.templates.list", nullptr);
    EXPECT_EQ(ids_of(none), BUILTINS);
    EXPECT_EQ(none["folder"], nullptr);
    EXPECT_EQ(none["problems"], json::array());
    const std::string no_folder =
        "user templates need a settings folder, and this Kelvara Zorva has none (the web build, or ZORVA_CONFIG_DIR "
        "is set empty)";
    EXPECT_EQ(fails("slideshow.templates.save", {{"name", "Mine"}}), invalid("slideshow.templates.save", no_folder));
    // The file to import does exist, so the refusal expected below concerns the absent templates
    // folder and not the path.
    std::ofstream(settings / "in.json") << R"({"format": "zorva.slideshowTemplate", "version": 1})";
    EXPECT_EQ(fails("slideshow.templates.import", {{"path", (settings / "in.json").string()}}),
              invalid("slideshow.templates.import", no_folder));
}

TEST_F(TemplateCommands, ParameterRefusals) {
    const std::string no_id = "missing `id` (a template id from slideshow.templates.list)";
    const std::string built_in =
        "`builtin:plain-black` is a built-in template and can't be changed (save the settings as a template of your "
        "own)";
    // The name after `user:` becomes a file name in the templates folder, and `../x` would lead
    // out of it. Delete and export must both refuse it as an id.
    const std::string not_an_id =
        "`user:../x` isn't a template id (user templates are `user:` and a file name Kelvara Zorva made)";
    struct Case {
        std::string id;
        json params;
        std::string message;
    };
    // Values of the wrong type count as missing: an `id` of 5 or a `name` of 5 gets the same
    // message as none, and so does a blank string. `replace` is stricter and quotes the value it
    // was given, as in "yes" or 1. Renaming `user:x`, which was not saved here, with no new name
    // reports the missing `name`.
    const Case cases[] = {
        {"slideshow.templates.apply", json::object(), "name a template: `id` or `name`"},
        {"slideshow.templates.apply", {{"id", 5}, {"name", nullptr}}, "name a template: `id` or `name`"},
        {"slideshow.templates.apply", {{"id", "previous"}},
         "no previous settings (no template has been applied this session)"},
        {"slideshow.templates.apply", {{"name", "Nope"}}, "no slideshow template named \"Nope\""},
        {"slideshow.templates.save", {{"name", 5}}, "missing `name`"},
        {"slideshow.templates.save", {{"name", "Mine"}, {"replace", "yes"}}, "`replace` must be true or false, not \"yes\""},
        {"slideshow.templates.save", {{"name", "Mine"}, {"replace", 1}}, "`replace` must be true or false, not 1"},
        {"slideshow.templates.update", {{"id", "  "}}, no_id},
        {"slideshow.templates.update", {{"id", "builtin:plain-black"}}, built_in},
        {"slideshow.templates.rename", {{"name", "New"}}, no_id},
        {"slideshow.templates.rename", {{"id", "user:x"}}, "missing `name`"},
        {"slideshow.templates.delete", json::object(), no_id},
        {"slideshow.templates.delete", {{"id", "builtin:plain-black"}}, built_in},
        {"slideshow.templates.delete", {{"id", "previous"}}, "the previous settings aren't a saved template"},
        {"slideshow.templates.delete", {{"id", "user:../x"}}, not_an_id},
        {"slideshow.templates.import", {{"path", " "}}, "missing `path`"},
        {"slideshow.templates.export", {{"path", "/tmp/x.json"}}, no_id},
        {"slideshow.templates.export", {{"id", "builtin:plain-black"}}, "missing `path`"},
        {"slideshow.templates.export", {{"id", "user:../x"}, {"path", "/tmp/x.json"}}, not_an_id},
    };
    for (const Case& c : cases) {
        // Names the command and its parameters in a failure, since all cases share the one
        // comparison below.
        SCOPED_TRACE(c.id + " " + zorva::json::dump_text(c.params));
        EXPECT_EQ(fails(c.id, c.params), invalid(c.id, c.message));
    }
    // None of the refused commands, the saves among them, may have made the templates folder on
    // its way to the refusal.
    EXPECT_FALSE(fs::exists(folder));
}

// One continuous story: each step works on the settings and files the steps before it left, so the
// order of the calls matters.
TEST_F(TemplateCommands, ApplySaveRenameDelete) {
    // Both given: the id wins; a blank id gives way to the name.
    const json applied = ok("slideshow.templates.apply", {{"id", "builtin:edge-to-edge"}, {"name", "Plain Black"}});
    EXPECT_EQ(applied["applied"], "builtin:edge-to-edge");
    EXPECT_EQ(applied["name"], "Edge to Edge");
    EXPECT_EQ(applied["previous"], true);
    EXPECT_EQ(applied["warnings"], json::array());
    EXPECT_EQ(applied["settings"]["layout"]["zoomToFill"], true);
    EXPECT_EQ(applied["settings"]["playback"]["preparePreviews"], true);
    EXPECT_EQ(applied["settings"]["playback"]["fadeDuration"], 2.0);
    EXPECT_TRUE(applied["settings"].contains("overlays"));
    EXPECT_TRUE(applied["settings"].contains("titles"));
    // Applying writes the preferences to disk at once, here under the key `slideLayout`, and not
    // only to the session's memory.
    EXPECT_EQ(zorva::json::parse_text(*dir.text("prefs.json"))["slideLayout"]["zoomToFill"], true);
    // Names are matched without regard to case or to spaces at the ends, so " plain black " finds
    // "Plain Black".
    EXPECT_EQ(ok("slideshow.templates.apply", {{"id", "  "}, {"name", " plain black "}})["applied"],
              "builtin:plain-black");
    EXPECT_EQ(ok("slideshow.templates.list", nullptr)["previous"], true);
    // Edge to Edge was applied first and Plain Black second, so the previous settings are those of
    // Edge to Edge. Applying them turns zoom to fill on again, which the next line reads from the
    // session itself.
    EXPECT_EQ(ok("slideshow.templates.apply", {{"id", "previous"}})["name"], "Previous settings");
    EXPECT_EQ(s.library.prefs.slide_layout.zoom_to_fill, true);

    // The spaces around the name are trimmed before the id and the file name are made from it,
    // giving `user:Trip` and Trip.json. A null `replace` is accepted like an absent one.
    const json mine = ok("slideshow.templates.save", {{"name", " Trip "}, {"replace", nullptr}});
    EXPECT_EQ(mine, (json{{"id", "user:Trip"},
                          {"name", "Trip"},
                          {"builtin", false},
                          {"group", "user"},
                          {"path", (folder / "Trip.json").string()}}));
    EXPECT_EQ(fails("slideshow.templates.save", {{"name", "Trip"}, {"replace", false}}),
              invalid("slideshow.templates.save", "a template named \"Trip\" (file Trip.json) already exists: update "
                                                  "it, or save under another name"));
    // With `replace` true the same name is accepted and keeps its id, where the call above with
    // false was refused.
    EXPECT_EQ(ok("slideshow.templates.save", {{"name", "Trip"}, {"replace", true}})["id"], "user:Trip");
    EXPECT_EQ(ok("slideshow.templates.update", {{"id", " user:Trip "}})["id"], "user:Trip");
    // The id follows the file name, so renaming changes both. Later calls have to use the id from
    // this answer, as the delete below does.
    const json renamed = ok("slideshow.templates.rename", {{"id", "user:Trip"}, {"name", "Road Trip"}});
    EXPECT_EQ(renamed["id"], "user:Road Trip");
    EXPECT_EQ(renamed["path"], (folder / "Road Trip.json").string());
    EXPECT_EQ(ok("slideshow.templates.delete", {{"id", "user:Road Trip"}}),
              (json{{"deleted", "user:Road Trip"}, {"name", "Road Trip"}}));
    EXPECT_EQ(ids_of(ok("slideshow.templates.list", nullptr)), BUILTINS);
}

// Each built-in exported in the canonical form (checked by Python's own JSON reader), then
// imported as "{name} (2)" with the same look.
TEST_F(TemplateCommands, ExportedBuiltinsAreCanonicalAndImportBack) {
    // Neither folder exists yet, so the first export has to make both levels. The spaces in the
    // name also test that the path is passed on whole.
    const fs::path out = settings / "exports" / "not yet made";
    std::string paths;
    for (const auto& id : BUILTINS) {
        // Read straight from the engine, so that the answers of the commands are checked against
        // the template itself.
        const auto t = SlideTemplates{s}.get(id.get<std::string>()).value();
        const fs::path file = out / (t->name + ".json");
        // The path is sent with spaces around it and must come back without them.
        const json exported = ok("slideshow.templates.export", {{"id", id}, {"path", "  " + file.string() + " "}});
        EXPECT_EQ(exported, (json{{"id", id}, {"name", t->name}, {"path", file.string()}}));
        // Collects the paths for a single Python run after the loop. The quotes are needed because
        // folder and template names contain spaces.
        paths += " '" + file.string() + "'";

        const json imported = ok("slideshow.templates.import", {{"path", file.string()}});
        SCOPED_TRACE(t->name);
        // A built-in already has the name, so the import takes the next free one and says so with
        // `renamed`.
        EXPECT_EQ(imported["name"], t->name + " (2)");
        EXPECT_EQ(imported["id"], "user:" + t->name + " (2)");
        EXPECT_EQ(imported["renamed"], true);
        EXPECT_EQ(imported["warnings"], json::array());
        EXPECT_EQ(imported["description"], t->description);
        // Compares the parsed looks and not the file text, so a setting lost or changed on the way
        // out or in shows up here.
        EXPECT_EQ(SlideTemplates{s}.get(imported["id"].get<std::string>()).value()->look, t->look);
    }
    std::string checked;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_SOURCE_DIR) + "/libs/slideshow/tests/py/template_canonical.py", paths, checked));
    EXPECT_EQ(checked, "ok Plain Black\nok Gallery Wall\nok Edge to Edge\nok Cinema Wide\nok Shooting Data\n");

    // A user template exports as well, and "previous" once there is one.
    ok("slideshow.templates.save", {{"name", "Mine"}});
    ok("slideshow.templates.export", {{"id", "user:Mine"}, {"path", (out / "mine.json").string()}});
    // Needed before the next export: there are no previous settings until a template has been
    // applied.
    ok("slideshow.templates.apply", {{"id", "builtin:cinema-wide"}});
    const json previous = ok("slideshow.templates.export", {{"id", "previous"}, {"path", (out / "prev.json").string()}});
    EXPECT_EQ(previous["name"], "Previous settings");
    EXPECT_EQ(ok("slideshow.templates.import", {{"path", (out / "mine.json").string()}})["name"], "Mine (2)");
}

TEST_F(TemplateCommands, ExportRefusesOriginalsAndReportsWriteFailures) {
    const fs::path original = settings / "DSC_0001.jpg";
    // Stands for a photo's original. It need not be a real JPEG, since the test only checks that
    // its bytes stay the same.
    std::ofstream(original) << "jpeg";
    auto photo = samples::photo(1);
    photo.source = samples::zm::Source::file(original.string());
    // The path is refused because the library now holds a photo whose source is this file.
    samples::add(s, std::move(photo));
    const std::string refused = fails("slideshow.templates.export", {{"id", "builtin:plain-black"}, {"path", original.string()}});
    EXPECT_TRUE(refused.starts_with("invalid parameters for `slideshow.templates.export`: ")) << refused;
    std::ifstream in(original);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "jpeg");

    // A plain file where the export needs a folder, so the folder for t.json cannot be made.
    std::ofstream(settings / "a file") << "x";
    const std::string blocked = fails("slideshow.templates.export", {{"id", "builtin:plain-black"},
                                                                      {"path", (settings / "a file" / "t.json").string()}});
    // The parameters were acceptable and the disk was not, so the message must lack the refusal
    // prefix and name the path that failed.
    EXPECT_FALSE(blocked.starts_with("invalid parameters")) << blocked;
    EXPECT_NE(blocked.find((settings / "a file").string()), std::string::npos) << blocked;
}

TEST_F(TemplateCommands, PreviewComposesWithATemplateAndLeavesTheSettings) {
    // The template only lends its look to this one picture: the answer says the ending title is
    // enabled, while the session's own setting, checked below, stays off. The height follows from
    // the width as 64 × 9 / 16 = 36.
    const json ending = ok("slideshow.preview", {{"title", "ending"}, {"template", " builtin:cinema-wide "}, {"width", 64}});
    EXPECT_EQ(ending["template"], "builtin:cinema-wide");
    EXPECT_EQ(ending["enabled"], true);
    EXPECT_EQ(ending["height"], 36);  // the template's 16:9 aspect
    EXPECT_FALSE(s.library.prefs.slide_titles.ending.enabled);
    EXPECT_EQ(fails("slideshow.preview", {{"title", "ending"}, {"template", "builtin:none"}}),
              invalid("slideshow.preview", "no slideshow template `builtin:none`"));
}

}  // namespace
}  // namespace slideshow_template_cmds
