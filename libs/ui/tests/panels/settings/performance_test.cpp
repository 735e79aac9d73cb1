// The Performance tab: its status and choice texts, the choices that write settings or send
// commands only when they change something, and the smart previews' section fetched at most
// every two seconds, with its location changes reported.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/settings/tabs_fixture.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/panels/settings/performance.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::Sent;
using testing_support::SettingsTabs;
namespace settings = panels::settings;

// Availability is looked at first. When available, only the adapter name matters and a reason is
// ignored; when not, only the reason matters, and an adapter name left from before is not shown.
TEST(PerformanceTexts, GpuStatus) {
    struct Case {
        bool available;
        std::optional<std::string> adapter, reason;
        std::string text;
    };
    const std::vector<Case> cases{
        {true, "llvmpipe (LLVM 15.0.6, 256 bits)", std::nullopt, "GPU: llvmpipe (LLVM 15.0.6, 256 bits)"},
        {true, std::nullopt, "ignored while available", "GPU: starting…"},
        {false, std::nullopt, "GPU rendering is turned off", "Rendering on the CPU: GPU rendering is turned off"},
        {false, "stale name", std::nullopt, "No usable GPU found: rendering on the CPU"},
    };
    for (const Case& c : cases) EXPECT_EQ(settings::gpu_status_text(c.available, c.adapter, c.reason), c.text);
}

// A stored value that is not one of the choices shows as 2048, and is not moved to the nearest
// one: 1000 does not become 1024, and 16384 does not become 8192.
TEST(PerformanceTexts, ShownCacheLimit) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 2048},    {512, 512},   {1024, 1024}, {8192, 8192},
                                                             {3000, 2048}, {256, 2048},  {16384, 2048}, {1000, 2048}};
    for (const auto& [stored, shown] : cases) EXPECT_EQ(settings::shown_cache_limit(stored), shown) << stored;
}

TEST(PerformanceTexts, LocationMessages) {
    struct Case {
        std::string_view mode;
        json result;
        std::string message;
    };
    // Only the length of this array reaches the message, as "(3 failed)".
    const json three_failed = json::array({"a", "b", "c"});
    // The count appears only for a positive number and only when files were moved or deleted, so
    // "leave", 0, -2 and the string "7" all leave it out. The failures are judged apart from it:
    // -2 with one failure still gives "(1 failed)".
    const std::vector<Case> cases{
        {"move", {{"handled", 120}, {"failed", three_failed}}, "Smart previews folder changed; moved 120 (3 failed)"},
        {"discard", {{"handled", 3}}, "Smart previews folder changed; deleted 3"},
        {"leave", {{"handled", 3}}, "Smart previews folder changed"},
        {"move", {{"handled", 0}}, "Smart previews folder changed"},
        {"move", {{"handled", -2}, {"failed", json::array({"x"})}}, "Smart previews folder changed (1 failed)"},
        {"move", {{"handled", "7"}}, "Smart previews folder changed"},
        {"move", json::object(), "Smart previews folder changed"},
    };
    for (const Case& c : cases) EXPECT_EQ(settings::location_message(c.mode, c.result), c.message) << zorva::json::dump_text(c.result);
    EXPECT_EQ(settings::existing_mode(0), "move");
    EXPECT_EQ(settings::existing_mode(1), "leave");
    EXPECT_EQ(settings::existing_mode(2), "discard");
    // An index past the last choice falls to "discard", the same as 2.
    EXPECT_EQ(settings::existing_mode(9), "discard");
}

// Removes the tab's own repeated location queries, which depend on how many frames have passed. A
// location change has parameters and stays, so a test would still notice one sent by mistake.
std::vector<Sent> without_location(std::vector<Sent> sent) {
    std::erase_if(sent, [](const Sent& s) { return s.id == "library.smartPreviewsLocation" && s.params.empty(); });
    return sent;
}

TEST(PerformanceTab, SettingsChoicesWriteTheirFields) {
    SettingsTabs t("performance");
    // A reference into the application's state, so each check below sees what the click just
    // wrote.
    auto& s = t.app.state().settings;
    ASSERT_TRUE(t.click("check:settings.gpu"));
    EXPECT_FALSE(s.gpu);
    ASSERT_TRUE(t.click("button:settingsPreview-3"));
    EXPECT_EQ(s.preview_limit, 3840u);
    ASSERT_TRUE(t.click("button:settingsMemory-2"));
    EXPECT_EQ(s.memory_mb, 1024u);
    ASSERT_TRUE(t.click("button:settingsMemory-0"));
    EXPECT_EQ(s.memory_mb, 0u);
    // The automatic budget comes from the engine in bytes and is shifted to MB, so the expected
    // label is computed and not fixed. The label belongs to the stored value 0.
    const std::string automatic = fmt::format("Automatic ({} MB)", engine::memory::default_budget() >> 20);
    EXPECT_TRUE(t.label(automatic)) << automatic;
    // These choices live in the interface's settings, so no command goes to the engine.
    EXPECT_TRUE(without_location(t.take()).empty());
}

TEST(PerformanceTab, LibraryChoicesSendOnlyChanges) {
    SettingsTabs t("performance");
    // Written straight into the session, with values that no button stands for; the frame and
    // take() after it clear the record before the clicks.
    t.app.session().library.prefs.cache_mb = 3000;
    t.app.session().library.prefs.forget_local_days = 45;
    t.frame();
    t.take();
    // Pressing the choice that is already shown counts as no change, so the stored 3000 is not
    // overwritten with 2048.
    ASSERT_TRUE(t.click("button:settingsCache-2"));  // "2 GB", shown for 3000
    EXPECT_TRUE(without_location(t.take()).empty());
    ASSERT_TRUE(t.click("button:settingsCache-3"));
    EXPECT_EQ(without_location(t.take()), (std::vector<Sent>{{"library.preferences", {{"cacheMb", 4096}}}}));
    EXPECT_EQ(t.app.session().library.prefs.cache_mb, 4096u) << "the engine kept it";
    // With 45 stored, 7 is a real change and is sent; pressing it a second time, below, sends
    // nothing.
    ASSERT_TRUE(t.click("button:settingsForgetLocal-1"));  // 45 selects none
    EXPECT_EQ(without_location(t.take()), (std::vector<Sent>{{"library.preferences", {{"forgetLocalDays", 7}}}}));
    ASSERT_TRUE(t.click("button:settingsForgetLocal-1"));
    EXPECT_TRUE(without_location(t.take()).empty());
    EXPECT_TRUE(t.label("memory only")) << "an in-memory library has no disk cache";
    ASSERT_TRUE(t.click("button:settingsClearCache"));
    EXPECT_EQ(without_location(t.take()), (std::vector<Sent>{{"library.clearPreviews", json::object()}}));
    ASSERT_TRUE(t.app.state().runtime.toast);
    EXPECT_EQ(t.app.state().runtime.toast->text, "\u2713 Clear Preview Cache");
}

// The location info stands in for a library on disk.
struct Located : SettingsTabs {
    // The answer to the location query, which is the command without parameters.
    json info;
    std::vector<json> changes;  // the location changes asked for
    // Read at the time of each change, so a test may replace it after construction and before its
    // click.
    json change_answer = {{"handled", 3}};
    // The false keeps the base from settling, and settle() is called here once the answers are in
    // place. Otherwise the first query would go to the in-memory library, which refuses it.
    explicit Located(json given) : SettingsTabs("performance", testing_support::demo_app(), false), info(std::move(given)) {
        testing_support::answer_commands(app, [this](std::string_view id, const json& params)
            -> std::optional<std::expected<json, CommandError>> {
            if (id != "library.smartPreviewsLocation") return std::nullopt;
            // Query and change share one command id, and only the parameters tell them apart.
            if (params.empty()) return info;
            changes.push_back(params);
            return change_answer;
        });
        settle();
    }
    // Counts since the last take(), which empties the record.
    std::size_t queries() const {
        return static_cast<std::size_t>(std::ranges::count_if(sent, [](const Sent& s) {
            return s.id == "library.smartPreviewsLocation" && s.params.empty();
        }));
    }
};

TEST(SmartPreviews, AnInMemoryLibraryHasNoSection) {
    SettingsTabs t("performance");
    EXPECT_FALSE(t.find("button:settingsSmartReset")) << "the query is refused for a library without a folder";
    EXPECT_FALSE(t.label("Smart previews"));
}

TEST(SmartPreviews, TheLocationIsAskedForAtMostEveryTwoSeconds) {
    Located t(json{{"path", "/lib/smart"}, {"count", 0}});
    // Drops the query made while settling, so that only later ones count.
    t.take();
    for (int i = 0; i < 60; ++i) t.frame();  // one second at 60 frames
    EXPECT_EQ(t.queries(), 0u) << "the answer of the first frame still holds";
    // Together with the loop above that is 130 frames, about 2.2 seconds: past the limit once, too
    // short for a second query.
    for (int i = 0; i < 70; ++i) t.frame();
    EXPECT_EQ(t.queries(), 1u);
}

// A missing button is recorded as a failure and then gives false, so the null pointer is not
// followed.
bool reset_enabled(const SettingsTabs& t) {
    const kit::WidgetInfo* w = t.label("Use Library Folder");
    EXPECT_TRUE(w);
    return w && w->enabled;
}

TEST(SmartPreviews, AvailableDefaultFolderWithOnePreview) {
    // Neither "available" nor "custom" is given: the folder then counts as available and as the
    // library's default, which leaves nothing to reset.
    Located t(json{{"path", "/lib/smart"}, {"count", 1}, {"bytes", 0}});
    EXPECT_TRUE(t.label("/lib/smart  (library default)"));
    EXPECT_TRUE(t.label("1 smart preview · 0.0 MB"));
    EXPECT_TRUE(t.find("button:settingsSmartExisting-0"));
    EXPECT_FALSE(reset_enabled(t));
}

TEST(SmartPreviews, AnUnavailableCustomFolder) {
    // The count line gives way to the warning although four previews are reported, but the reset
    // stays enabled because it is the way out of a folder that is gone.
    Located t(json{{"path", "/Volumes/Gone/smart"}, {"available", false}, {"custom", true}, {"count", 4}, {"bytes", 1}});
    EXPECT_TRUE(t.label("/Volumes/Gone/smart"));
    EXPECT_TRUE(t.label("This folder is not available (drive disconnected?). Smart previews are not built or used until it is back or you choose another folder."));
    EXPECT_FALSE(t.label("4 smart previews · 0.0 MB"));
    EXPECT_TRUE(reset_enabled(t));
}

TEST(SmartPreviews, ResetSendsTheChosenModeAndToastsTheOutcome) {
    // Here a MB is 1024 * 1024 bytes: 3145728 / 1048576 = 3.0.
    Located t(json{{"path", "/elsewhere"}, {"custom", true}, {"count", 3}, {"bytes", 3145728}});
    EXPECT_TRUE(t.label("3 smart previews · 3.0 MB"));
    ASSERT_TRUE(t.click("button:settingsSmartExisting-2"));
    // Clears the record before the reset, so the one query counted at the end is the one that
    // follows the change, not waiting for the two seconds.
    t.take();
    ASSERT_TRUE(t.click("button:settingsSmartReset"));
    ASSERT_EQ(t.changes.size(), 1u);
    EXPECT_EQ(t.changes[0], (json{{"reset", true}, {"existing", "discard"}}));
    ASSERT_TRUE(t.app.state().runtime.toast);
    EXPECT_EQ(t.app.state().runtime.toast->text, "Smart previews folder changed; deleted 3");
    EXPECT_EQ(t.queries(), 1u) << "the location is asked for again at once";
}

TEST(SmartPreviews, WithoutPreviewsTheModeStillGoes) {
    // With no previews there is nothing to choose, so the mode buttons are absent and the first
    // mode, "move", is sent.
    Located t(json{{"path", "/elsewhere"}, {"custom", true}, {"count", 0}});
    EXPECT_FALSE(t.find("button:settingsSmartExisting-0"));
    t.change_answer = json{{"handled", 0}};
    ASSERT_TRUE(t.click("button:settingsSmartReset"));
    ASSERT_EQ(t.changes.size(), 1u);
    EXPECT_EQ(t.changes[0], (json{{"reset", true}, {"existing", "move"}}));
    EXPECT_EQ(t.app.state().runtime.toast->text, "Smart previews folder changed");
}

TEST(SmartPreviews, ARefusalIsToasted) {
    Located t(json{{"path", "/elsewhere"}, {"custom", true}, {"count", 0}});
    // Takes over from the answers that Located installed, so `info` and `changes` play no part
    // from here. The query still reports a custom folder, which keeps the reset button enabled.
    testing_support::answer_commands(t.app, [](std::string_view id, const json& params) -> std::optional<std::expected<json, CommandError>> {
        if (id != "library.smartPreviewsLocation") return std::nullopt;
        if (params.empty()) return json{{"path", "/elsewhere"}, {"custom", true}};
        return std::unexpected(CommandError("path must be an absolute folder path"));
    });
    ASSERT_TRUE(t.click("button:settingsSmartReset"));
    // Asserted before the text is read, because the toast is optional and empty until something is
    // reported.
    ASSERT_TRUE(t.app.state().runtime.toast);
    EXPECT_EQ(t.app.state().runtime.toast->text, "path must be an absolute folder path");
}

}  // namespace
}  // namespace zorva::ui
