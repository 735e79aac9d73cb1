// The summary a preset import shows, composed from a real import's answer: the engine reads
// Lightroom local templates and an own effect file from disk, and the toast counts what it
// brought in, its groups and the settings kept but not applied.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/panels/detail/mask_effects.h"

namespace zorva::ui::mask_import_toast {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Writes preset files to disk, imports them through a real engine session and compares the toast
// composed from the answer with the exact expected text. The two builders return file text only;
// the test saves it under the extension that goes with each format and passes the paths to the
// import command. Each case has its own directory and session, so its counts come from its files
// alone.
std::string local_template(const std::string& title, const std::string& values) {
    return "s = {\n\ttitle = ZSTR \"$$$/Presets/T=" + title + "\",\n\ttype = \"LocalizedAdjustmentPreset\",\n\tvalue = {" +
           values + "},\n\tversion = 0,\n}\n";
}

// The effects value is an array holding one object, so each file adds exactly one preset.
std::string effect_file(const std::string& name, const std::string& group) {
    return zorva::json::dump_text(json{{"effects", {{{"name", name}, {"adjust", {{"exposure", 0.5}}}, {"group", group}}}}});
}

TEST(MaskEffectImportToast, FromARealImport) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, text
        std::string toast;
    };
    // Only named groups count: two ungrouped presets and one in Skin give "in 1 group", and the
    // lone ungrouped preset gives no group part. Grain stands in two files of the second case but
    // is listed once.
    const std::vector<Case> cases{
        {"two without a group and one in Skin",
         {{"a.lrtemplate", local_template("Smooth", "texture = -0.3")},
          {"b.lrtemplate", local_template("Soft", "clarity = -0.2")},
          {"c.bneffect", effect_file("Glow", "Skin")}},
         "Imported 3 mask effects (Masking \u25B8 Effect) in 1 group"},
        {"settings kept but not applied, each once and sorted",
         {{"a.lrtemplate", local_template("Smooth", "texture = -0.3, grain = 5")},
          {"b.lrtemplate", local_template("Soft", "clarity = -0.2, grain = 3, Vignette = 10")},
          {"c.bneffect", effect_file("Glow", "Skin")}},
         "Imported 3 mask effects (Masking \u25B8 Effect) in 1 group \u2014 kept but not applied: Grain, Vignette"},
        {"one preset", {{"a.lrtemplate", local_template("Smooth", "texture = -0.3")}},
         "Imported 1 mask effect (Masking \u25B8 Effect)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zorva_test::TempDir dir;
        json paths = json::array();
        for (const auto& [name, text] : c.files) {
            zorva_test::write_text(dir / name, text);
            paths.push_back((dir / name).string());
        }
        // A new session per case keeps the presets of the case before out of the import.
        engine::Session session;
        const auto answer = session.execute("mask.importEffects", {{"paths", paths}});
        ASSERT_TRUE(answer) << answer.error().message();
        EXPECT_EQ(panels::mask_effects::import_toast(*answer), c.toast) << zorva::json::dump_text(*answer);
    }
}

}  // namespace
}  // namespace zorva::ui::mask_import_toast
