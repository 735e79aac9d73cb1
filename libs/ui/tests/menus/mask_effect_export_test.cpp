// "file.exportMaskEffects" run through the UI's command runner on the real engine writes the
// same file the engine's own command writes.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "shared_tools.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/ui/app/app.h"

namespace zorva::ui {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, not an error.
std::string whole_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MaskEffectExportThroughTheUi, WritesWhatTheEngineWrites) {
    i18n::set_language(i18n::Locale::English);
    auto app = testing_support::demo_app();
    engine::cmd::mask_effects::MaskEffect warm;
    warm.name = "Warm";
    warm.group = "Skin";
    warm.adjust.temp = 12;
    warm.fields = {"temp"};
    // Assigning replaces the whole list, so both exports see the single effect "Warm".
    app.session().library.prefs.mask_effects = {warm};
    const zorva_test::TempDir tmp;
    // The two paths differ, so the second export cannot overwrite the first before they are
    // compared.
    const auto through_ui = app.run_typed("file.exportMaskEffects", {{"path", (tmp / "ui.bneffect").string()}});
    ASSERT_TRUE(through_ui) << through_ui.error().message;
    ASSERT_TRUE(app.session().execute("mask.exportEffects", {{"path", (tmp / "engine.bneffect").string()}}));
    const std::string written = whole_file(tmp / "ui.bneffect");
    // Two missing or empty files would compare equal below, so the effect's name must be found in
    // the text first.
    EXPECT_NE(written.find("\"Warm\""), std::string::npos) << written;
    EXPECT_EQ(written, whole_file(tmp / "engine.bneffect"));
}

}  // namespace
}  // namespace zorva::ui
