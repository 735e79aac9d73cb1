// "app.displayProfile" through the typed runner: the profile reported, a monitor profile file
// used at once and kept as the setting, the screen's own profile for null or a blank path, the
// textures kept only for the same profile, and refusals that change nothing.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "shared_tools.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/engine/render/display.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "renderer_probe.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using codecs::space::NamedSpace;

// Each test builds a Display, which writes two real ICC files and one file of plain text into a
// temporary folder, and sends app.displayProfile to a demo application. The outcome is read from
// places that must agree: the JSON answer, settings.display_profile and the profile the renderer
// holds. Whether the renderer dropped its textures is seen through a planted thumbnail entry:
// draw_something adds it, the command runs, and textures_kept looks for it. The entry has to be
// planted before the command under test, or a missing entry would prove nothing.
std::vector<std::uint8_t> profile_of(NamedSpace space) {
    auto bytes = codecs::icc::write_named(space);
    EXPECT_TRUE(bytes) << bytes.error().message();
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

struct Display {
    // Declared before the three paths because members are initialised in declaration order and the
    // paths are built from it. Being first, it is also destroyed last, after the application.
    zorva_test::TempDir dir;
    std::string p3 = (dir / "P3 monitor.icc").string();
    std::string adobe = (dir / "adobe.icc").string();
    std::string notes = (dir / "notes.icc").string();
    ZorvaApp app = testing_support::demo_app();

    Display() {
        zorva_test::write_file(p3, profile_of(NamedSpace::DisplayP3));
        zorva_test::write_file(adobe, profile_of(NamedSpace::AdobeRgb));
        zorva_test::write_file(notes, {0x6E, 0x6F, 0x74, 0x20, 0x49, 0x43, 0x43});  // "not ICC"
    }
    // For commands that should succeed. A refusal fails the test and gives a null JSON value, on
    // which a later at() throws instead of reading an answer that isn't there.
    json run(const json& params) {
        auto answer = app.run_typed("app.displayProfile", params);
        EXPECT_TRUE(answer) << answer.error().message;
        return answer ? *answer : json();
    }
    // A texture note stands for everything drawn through the profile in use.
    void draw_something() { probe(app.bridge().renderer()).thumbs[catalog::model::PhotoId{1}] = {}; }
    bool textures_kept() const { return !probe(app.bridge().renderer()).thumbs.empty(); }
    void screen_shows(NamedSpace space) {
        // The bytes are made once and captured by value, so the service can be called any number
        // of times and gives the same profile.
        app.services().screen_icc = [bytes = profile_of(space)] { return std::optional(bytes); };
    }
};

// Display P3's red, green and blue chromaticities, to the answer's four places.
void expect_p3_primaries(const json& answer) {
    const json& primaries = answer.at("primaries");
    const std::pair<const char*, std::pair<double, double>> expected[] = {
        {"red", {0.680, 0.320}}, {"green", {0.265, 0.690}}, {"blue", {0.150, 0.060}}};
    for (const auto& [name, xy] : expected) {
        // With a tolerance of 0.0015, red's x passes from 0.6785 to 0.6815.
        EXPECT_NEAR(primaries.at(name).at(0).get<double>(), xy.first, 0.0015) << name;
        EXPECT_NEAR(primaries.at(name).at(1).get<double>(), xy.second, 0.0015) << name;
    }
}

TEST(DisplayProfile, WithoutAProfileTheScreenIsSrgb) {
    Display d;
    // The whole object is compared, so an extra key such as "kind" or "screen" would fail here
    // too.
    EXPECT_EQ(d.run(json::object()), (json{{"path", nullptr}, {"description", "sRGB (no display profile)"}}));
    EXPECT_EQ(d.run(json{{"path", nullptr}}), (json{{"path", nullptr}, {"description", "sRGB (no display profile)"}}))
        << "a platform that cannot read the screen's profile shows sRGB";
}

TEST(DisplayProfile, AFileIsUsedTrimmedAndKeptAsTheSetting) {
    Display d;
    d.draw_something();
    const json answer = d.run(json{{"path", "  " + d.p3 + "\n"}});
    EXPECT_EQ(answer.at("path"), d.p3);
    EXPECT_EQ(answer.at("description"), "Display P3");
    EXPECT_EQ(answer.at("kind"), "matrix");
    EXPECT_FALSE(answer.contains("screen"));
    expect_p3_primaries(answer);
    EXPECT_EQ(d.app.state().settings.display_profile, d.p3);
    EXPECT_FALSE(d.textures_kept()) << "drawn through sRGB before";
    EXPECT_EQ(d.run(json::object()), answer) << "no path only reports";

    d.draw_something();
    EXPECT_EQ(d.run(json{{"path", d.p3}}), answer);
    EXPECT_TRUE(d.textures_kept()) << "the same profile again";
    d.run(json{{"path", d.adobe}});
    EXPECT_FALSE(d.textures_kept()) << "another profile";
    EXPECT_EQ(probe(d.app.bridge().renderer()).display->path, d.adobe);
}

TEST(DisplayProfile, NullOrBlankUsesTheScreensOwnProfileAfresh) {
    for (const json& path : {json(nullptr), json(" \t ")}) {
        // A fresh application for each spelling, so the blank path doesn't start from what the
        // null path left behind.
        Display d;
        d.screen_shows(NamedSpace::DisplayP3);
        d.run(json{{"path", d.adobe}});
        d.run(json{{"path", nullptr}});
        // The renderer marks the screen's own profile with the word "screen" as its path, while
        // the answer below reports a null path and a separate "screen" key.
        ASSERT_EQ(probe(d.app.bridge().renderer()).display->path, "screen") << path;
        d.draw_something();
        // Already the screen's: it is still taken away and applied again.
        const json answer = d.run(json{{"path", path}});
        EXPECT_EQ(answer.at("path"), nullptr) << path;
        EXPECT_EQ(answer.at("screen"), true) << path;
        EXPECT_EQ(answer.at("description"), "Display P3") << path;
        expect_p3_primaries(answer);
        EXPECT_FALSE(d.textures_kept()) << path;
        EXPECT_EQ(d.app.state().settings.display_profile, "") << path;
    }
}

TEST(DisplayProfile, RefusalsLeaveTheProfileAndTheSetting) {
    struct Row {
        json path;
        std::string error_start;
    };
    Display d;
    // Nothing writes this file, so its row fails on reading; the notes row can be read but isn't a
    // profile, and the last row names a folder.
    const std::string missing = (d.dir / "gone.icc").string();
    const Row rows[] = {
        {json(5), "app.displayProfile: path must be a string or null"},
        {json::array({"/a.icc"}), "app.displayProfile: path must be a string or null"},
        {json(false), "app.displayProfile: path must be a string or null"},
        {json(missing), "app.displayProfile: " + missing},
        {json(d.notes), "app.displayProfile: " + d.notes + ": "},
        {json(d.dir.path().string()), "app.displayProfile: "},
    };
    // A valid profile comes first: against an empty setting, a refusal that wrongly cleared it
    // would go unnoticed.
    d.run(json{{"path", d.p3}});
    for (const auto& row : rows) {
        d.draw_something();
        auto refused = d.app.run_typed("app.displayProfile", json{{"path", row.path}});
        ASSERT_FALSE(refused) << row.path;
        EXPECT_TRUE(refused.error().message.starts_with(row.error_start)) << refused.error().message;
        // The folder's row expects no more than the prefix, so this length check is what proves
        // that a reason follows it.
        EXPECT_GT(refused.error().message.size(), std::string("app.displayProfile: ").size()) << row.path;
        EXPECT_EQ(d.app.state().settings.display_profile, d.p3) << row.path;
        EXPECT_EQ(probe(d.app.bridge().renderer()).display->path, d.p3) << row.path;
        EXPECT_TRUE(d.textures_kept()) << row.path;
    }
}

}  // namespace
}  // namespace zorva::ui
