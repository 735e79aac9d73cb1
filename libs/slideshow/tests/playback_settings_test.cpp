// The playback settings: merged from a command's parameters and written in the command form.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/json/value_dump.h"
#include "zorva/slideshow/playback.h"

namespace zorva::slideshow::playback {
namespace {

using nlohmann::json;
using Rgb = std::array<std::uint8_t, 3>;

TEST(PlaybackSettingsTest, MergedSanitisesTheDurations) {
    const PlaybackSettings base;
    // A braced list of name and value pairs builds a JSON object, so these are parameter sets with
    // one or more keys. The slide duration is held between 0.5 and 120 seconds: 0.2 is raised and
    // 500 is lowered, neither is refused.
    EXPECT_EQ(base.merged(json{{"slideDuration", 0.2}})->slide_duration, 0.5);
    // A fade of 20 seconds comes back as 4, the slide duration set in the same call.
    const auto long_fade = base.merged(json{{"slideDuration", 4}, {"fadeDuration", 20}});
    EXPECT_EQ(long_fade->fade_duration, 4);
    EXPECT_EQ(base.merged(json{{"fadeDuration", -1}})->fade_duration, 0);
    EXPECT_EQ(base.merged(json{{"slideDuration", 500}})->slide_duration, 120);
    const auto all = base.merged(json{{"randomOrder", true}, {"repeat", false}, {"preparePreviews", false}});
    EXPECT_TRUE(all->random_order);
    EXPECT_FALSE(all->repeat);
    EXPECT_FALSE(all->prepare_previews);
}

TEST(PlaybackSettingsTest, FadeColourForms) {
    const std::optional<Rgb> orange = Rgb{255, 128, 0};
    struct Case {
        json value;
        // The two levels differ in meaning: an empty outer optional means the value is refused,
        // while a filled outer one holding an empty inner one means it is accepted and leaves no
        // fade colour.
        std::optional<std::optional<Rgb>> colour;  // none: refused
    };
    // The hash is optional and letter case is ignored, but a leading space is refused, unlike in
    // the slide settings' colours. Arrays need exactly three integers from 0 to 255, so 256, -1
    // and 1.5 fail.
    const std::vector<Case> cases = {
        {"#FF8000", orange},        {"ff8000", orange},       {json::array({255, 128, 0}), orange},
        {"none", std::optional<Rgb>()}, {"NONE", std::optional<Rgb>()}, {"", std::optional<Rgb>()},
        {nullptr, std::optional<Rgb>()}, {" ff8000", std::nullopt},   {"ff80", std::nullopt},
        {json::array({255, 128, 256}), std::nullopt}, {json::array({255, -1, 0}), std::nullopt},
        {json::array({255, 128}), std::nullopt},      {json::array({1.5, 2, 3}), std::nullopt},
        {"##ff8000", std::nullopt}, {"gg8000", std::nullopt}, {12, std::nullopt},
    };
    // Starting from a colour that is not the default makes clearing visible: had "none" merely
    // been ignored, {1, 2, 3} would still be there.
    PlaybackSettings coloured;
    coloured.fade_color = Rgb{1, 2, 3};
    for (const auto& c : cases) {
        const auto merged = coloured.merged(json{{"fadeColor", c.value}});
        if (c.colour) {
            // The streamed text is evaluated only when the assertion fails, so `error()` is not
            // read on a successful result.
            ASSERT_TRUE(merged) << zorva::json::dump_text(c.value) << ": " << merged.error();
            EXPECT_EQ(merged->fade_color, *c.colour) << zorva::json::dump_text(c.value);
        } else {
            ASSERT_FALSE(merged) << zorva::json::dump_text(c.value);
            // The refused value is echoed as JSON text, so 12 ends the message as "not 12" and a
            // string keeps its quotes.
            EXPECT_EQ(merged.error().message, "`fadeColor` must be \"#rrggbb\", [r, g, b] or null, not " + zorva::json::dump_text(c.value));
        }
    }
}

TEST(PlaybackSettingsTest, MergedRefusesAtTheFirstBadKeyInByteOrder) {
    const PlaybackSettings base;
    struct Case {
        json params;
        std::string message;
    };
    // Numbers and booleans are not converted into one another or from text: "4" is no duration and
    // 1 is no truth value. An array is turned down before any key is looked at.
    const std::vector<Case> cases = {
        {json::array(), "parameters must be an object"},
        {json{{"slideDuration", "4"}}, "`slideDuration` must be a finite number of seconds, not \"4\""},
        {json{{"fadeDuration", nullptr}}, "`fadeDuration` must be a finite number of seconds, not null"},
        {json{{"repeat", 1}}, "`repeat` must be true or false, not 1"},
        {json{{"interval", 3}},
         "unknown setting `interval` (slideDuration, fadeDuration, fadeColor, randomOrder, repeat, preparePreviews)"},
        // "fadeDuration" comes before "repeat" and "slideDuration".
        {json{{"slideDuration", true}, {"repeat", 2}, {"fadeDuration", "x"}},
         "`fadeDuration` must be a finite number of seconds, not \"x\""},
    };
    for (const auto& c : cases) {
        const auto merged = base.merged(c.params);
        ASSERT_FALSE(merged) << zorva::json::dump_text(c.params);
        EXPECT_EQ(merged.error().message, c.message);
    }
}

TEST(PlaybackSettingsTest, ToJsonSortsItsKeysAndWritesTheColourInLowerCase) {
    PlaybackSettings s;
    s.fade_color = Rgb{171, 205, 239};
    // The other keys show the defaults. Durations are written as floating-point numbers, hence 1.0
    // and 4.0, and 171, 205, 239 are ab, cd, ef in hexadecimal.
    EXPECT_EQ(zorva::json::dump_text(s.to_json()),
              R"({"fadeColor":"#abcdef","fadeDuration":1.0,"preparePreviews":true,"randomOrder":false,"repeat":true,"slideDuration":4.0})");
    EXPECT_TRUE(PlaybackSettings{}.to_json()["fadeColor"].is_null());
}

}  // namespace
}  // namespace zorva::slideshow::playback
