// The Display and Interface tabs drawn in the settings body: the profile in use described,
// its buttons changing the setting the frame loop loads, a failed load shown under them, and
// every interface choice writing its own field once.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/app_frame.h"
#include "panels/settings/tabs_fixture.h"
#include "shared_tools.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::SettingsTabs;
using codecs::space::NamedSpace;

// Gives the tests real ICC bytes to load. If writing fails, the test is marked failed here and an
// empty vector comes back, so callers carry on. The error is read only in that case, because gtest
// evaluates the streamed message only when the check fails.
std::vector<std::uint8_t> profile_bytes(NamedSpace space) {
    auto bytes = codecs::icc::write_named(space);
    EXPECT_TRUE(bytes) << bytes.error().message();
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// A missing widget is recorded as a failure as well as returning false, so
// EXPECT_FALSE(enabled(...)) can't pass just because the label was never drawn.
bool enabled(const SettingsTabs& t, std::string_view label) {
    const kit::WidgetInfo* w = t.label(label);
    EXPECT_TRUE(w) << label;
    return w && w->enabled;
}

TEST(DisplayTab, WithoutAProfileOrPickerTheScreenIsSrgb) {
    SettingsTabs t("display");
    EXPECT_TRUE(t.label("None (the display is treated as sRGB)"));
    EXPECT_TRUE(t.label("not available here"));
    EXPECT_FALSE(enabled(t, "Choose Profile…"));
    EXPECT_FALSE(enabled(t, "Use sRGB")) << "nothing to go back from";
    EXPECT_FALSE(t.label("Matrix/TRC"));
}

TEST(DisplayTab, AChosenFileIsDescribedAndTheOtherButtonEmptiesTheSetting) {
    zorva_test::TempDir dir;
    const std::string p3 = (dir / "p3.icc").string();
    zorva_test::write_file(p3, profile_bytes(NamedSpace::DisplayP3));
    SettingsTabs t("display");
    // Two paths come back, but only the first may reach the setting.
    t.app.services().pick_monitor_profile = [&] { return PathList{p3, "/second/ignored.icc"}; };
    // The service is present but has no profile to give. Its presence is enough to turn the "Use
    // sRGB" label into "Use Screen Profile".
    t.app.services().screen_icc = [] { return std::optional<std::vector<std::uint8_t>>(); };
    // The services were replaced after the fixture was built, so the tab must be drawn again
    // before its labels and buttons reflect them.
    t.frame();
    EXPECT_FALSE(t.label("not available here"));
    EXPECT_FALSE(enabled(t, "Use Screen Profile")) << "disabled with the setting empty, whatever its label";
    ASSERT_TRUE(t.click("button:settingsDisplayProfile"));
    // The click only stores the path. Loading is a separate step, which the test does itself
    // before looking at the description.
    EXPECT_EQ(t.app.state().settings.display_profile, p3);
    // The frame loop's load, as "app.displayProfile" does it.
    ASSERT_TRUE(t.app.use_display_profile(p3));
    t.frame();
    EXPECT_TRUE(t.label("Display P3"));
    EXPECT_TRUE(t.label(p3)) << "the File row";
    EXPECT_TRUE(t.label("Matrix/TRC"));
    // ICC colorants are stored adapted to D50, so these values appear only when that adaptation is
    // undone. Left adapted, green's x would read about 0.285 instead of 0.265.
    EXPECT_TRUE(t.label("R 0.680, 0.320   G 0.265, 0.690   B 0.150, 0.060"));
    EXPECT_TRUE(enabled(t, "Use Screen Profile"));
    ASSERT_TRUE(t.click("button:settingsDisplayProfileNone"));
    EXPECT_EQ(t.app.state().settings.display_profile, "");
}

TEST(DisplayTab, ACancelledPickChangesNothing) {
    SettingsTabs t("display");
    // Starts from a non-empty path so that a cancelled pick, which returns an empty list, would be
    // noticed if it cleared the setting.
    t.app.state().settings.display_profile = "/kept.icc";
    t.app.services().pick_monitor_profile = [] { return PathList{}; };
    t.frame();
    ASSERT_TRUE(t.click("button:settingsDisplayProfile"));
    EXPECT_EQ(t.app.state().settings.display_profile, "/kept.icc");
}

TEST(DisplayTab, TheScreensProfileHasNoFileRow) {
    SettingsTabs t("display");
    const auto bytes = profile_bytes(NamedSpace::AdobeRgb);
    // The callback holds its own copy of the bytes and must be installed before
    // apply_screen_profile() asks for them.
    t.app.services().screen_icc = [bytes] { return std::optional(bytes); };
    t.app.apply_screen_profile();
    t.frame();
    EXPECT_TRUE(t.label("this screen's profile"));
    EXPECT_TRUE(t.label("Matrix/TRC"));
    // The lookup doesn't match parts of a label, or "this screen's profile" above would be found
    // here.
    EXPECT_FALSE(t.label("screen")) << "no File row";
}

// A file the frame loop cannot load: sRGB, a toast, and the loader's message under the
// buttons until a later load succeeds.
TEST(DisplayTab, AFailedLoadShowsUnderTheButtons) {
    zorva_test::TempDir dir;
    const std::string notes = (dir / "notes.icc").string();
    // Three bytes can't hold even the 128-byte header of an ICC profile, so the load has to fail.
    zorva_test::write_file(notes, {0x6E, 0x6F, 0x74});
    SettingsTabs t("display");
    t.app.state().settings.display_profile = notes;
    // The path was written straight into the setting, so it is this full app frame that must
    // notice it and try the load.
    testing_support::app_frame(t.app, 1.0, 1, 1200, 800);
    const auto& failed = t.app.display_profile_error();
    ASSERT_TRUE(failed);
    ASSERT_TRUE(t.app.state().runtime.toast);
    EXPECT_NE(t.app.state().runtime.toast->text.find("Display profile not used: "), std::string::npos);
    // Draws the tab again now that the load has failed, so that the message can appear in it.
    t.frame();
    EXPECT_TRUE(t.label(*failed));
    EXPECT_TRUE(t.label("None (the display is treated as sRGB)"));
}

TEST(InterfaceTab, EachControlWritesItsFieldAndASecondClickChangesNothing) {
    using state::GridBadges;
    using state::InfoOverlay;
    using state::KeywordChips;
    struct Case {
        const char* control;
        std::function<bool(const ZorvaApp&)> holds;  // true once the click landed
    };
    const std::vector<Case> cases{
        {"check:settings.filmNames", [](const ZorvaApp& a) { return !a.state().settings.film_names; }},
        {"check:settings.filmBadges", [](const ZorvaApp& a) { return !a.state().settings.film_badges; }},
        {"button:settingsGridBadges-1", [](const ZorvaApp& a) { return a.state().settings.grid_badges == GridBadges::Always; }},
        {"button:settingsGridBadges-2", [](const ZorvaApp& a) { return a.state().settings.grid_badges == GridBadges::Never; }},
        {"check:settings.showFilenames", [](const ZorvaApp& a) { return !a.state().show_filenames; }},
        {"button:settingsKeywordChips-1", [](const ZorvaApp& a) { return a.state().settings.keyword_chips == KeywordChips::Grouped; }},
        {"check:settings.navigator", [](const ZorvaApp& a) { return !a.state().navigator; }},
        {"button:settingsInfo-1", [](const ZorvaApp& a) { return a.state().info_overlay == InfoOverlay::Basic; }},
        {"button:settingsInfo-2", [](const ZorvaApp& a) { return a.state().info_overlay == InfoOverlay::Exposure; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        SettingsTabs t("interface");
        // Proves the click makes the difference: each case needs a starting value other than the
        // one it selects. The fixture is new for every case, so no earlier click carries over.
        EXPECT_FALSE(c.holds(t.app));
        ASSERT_TRUE(t.click(c.control));
        EXPECT_TRUE(c.holds(t.app));
        // Only the choice buttons get a second click, since clicking a checkbox again would
        // rightly flip it back.
        if (std::string_view(c.control).starts_with("button:")) {
            const state::AppSettings once = t.app.state().settings;
            // These two flags live outside AppSettings, so comparing the settings alone would miss
            // a change to them.
            const bool names = t.app.state().show_filenames, navigator = t.app.state().navigator;
            ASSERT_TRUE(t.click(c.control));
            EXPECT_TRUE(t.app.state().settings == once);
            EXPECT_EQ(t.app.state().show_filenames, names);
            EXPECT_EQ(t.app.state().navigator, navigator);
        }
        EXPECT_TRUE(t.sent.empty()) << "interface choices are settings, not commands";
    }
}

TEST(InterfaceTab, OpensWithTheAppearanceSection) {
    SettingsTabs t("interface");
    const auto* mode = t.find("button:settingsAppearance-0");
    const auto* film = t.find("check:settings.filmNames");
    ASSERT_TRUE(mode && film);
    // Screen y grows downwards, so the smaller value is the control nearer the top.
    EXPECT_LT(mode->rect.min.y, film->rect.min.y);
    EXPECT_TRUE(t.find("radio:theme-charcoal"));
}

}  // namespace
}  // namespace zorva::ui
