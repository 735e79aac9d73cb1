// Title screens: the record's merge, sanitising, stored and command forms and warnings, and a
// screen prepared for a slide size: its plate fitted to the width, its key and its picture.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "codec_logos.h"
#include "zorva/slideshow/title.h"
#include "zorva/slideshow/title_screen.h"
#include "zorva/json/read.h"
#include "zorva/json/record_codec.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace slide_titles {
namespace {

using nlohmann::json;
using namespace zorva::slideshow::title;
using zorva::slideshow::overlay::IdentityPlate;

// JSON parameters are merged into title settings, and the settings are then checked as values, as
// JSON, as warnings and as finished pictures. A merge leaves its source untouched and gives either
// new settings or an error message. The helper here records a test failure on an error and falls
// back to the starting settings, so the caller can carry on. For pictures, the settings, an
// identity plate, the choice of intro or ending and a pixel size go into a prepared screen, which
// then answers for its plate box, size, key and image.
TitleSettings merged_ok(const json& params, TitleSettings from = {}) {
    auto r = from.merged(params);
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r.value_or(from);
}

TEST(TitleSettingsMerge, ValuesAreStoredAndClamped) {
    // Numbers out of range are clamped and not refused. The scale is held between 0.005 and 0.5,
    // so 5 becomes 0.5 and 0.0001 becomes 0.005.
    EXPECT_EQ(merged_ok({{"intro", {{"scale", 5}}}}).intro.scale, 0.5);
    EXPECT_EQ(merged_ok({{"intro", {{"scale", 0.0001}}}}).intro.scale, 0.005);
    // Content words are trimmed and matched in any case. For the intro it is enough that the merge
    // accepts the odd spelling; the value compared is the ending's.
    EXPECT_EQ(merged_ok({{"intro", {{"content", "  IDENTITYPLATE "}}}, {"ending", {{"content", "Text"}}}}).ending.content,
              TitleContent::Text);
    struct Case {
        json duration;
        std::optional<double> stored;
    };
    TitleSettings timed;
    // Starting from 9 shows that null clears a stored duration; starting from the default, a null
    // that was merely ignored would pass too.
    timed.ending.duration = 9;
    // Durations are held between 0.5 and 120 seconds: 0.1 rises to 0.5, 500 drops to 120 and 7
    // stays. Null is not a number to clamp but means no duration of its own.
    for (const Case& c : {Case{nullptr, std::nullopt}, Case{0.1, 0.5}, Case{500, 120.0}, Case{7, 7.0}}) {
        EXPECT_EQ(merged_ok({{"ending", {{"duration", c.duration}}}}, timed).ending.duration, c.stored) << c.duration;
    }
    const auto colours = merged_ok({{"intro", {{"color", "#FF8000"}, {"textColor", {1, 2, 3}}, {"enabled", true}}}});
    EXPECT_EQ(colours.intro.color, (TitleScreen::Rgb{255, 128, 0}));
    EXPECT_EQ(colours.intro.text_color, (TitleScreen::Rgb{1, 2, 3}));
    EXPECT_TRUE(colours.intro.enabled);
}

TEST(TitleSettingsMerge, TextIsCutToAThousandCharactersWithoutSplittingOne) {
    std::string text;
    // Each "é" is two bytes in UTF-8, so the 1500 characters take 3000 bytes and the thousand kept
    // take 2000.
    for (int i = 0; i < 1500; ++i) text += "é";
    const auto s = merged_ok({{"intro", {{"text", text}}}});
    EXPECT_EQ(s.intro.text, text.substr(0, 2000));
    // The leading "x" shifts every "é" to an odd offset. The result is 1 + 999 characters in 1 +
    // 1998 bytes; a cut at 2000 bytes would leave half a character at the end.
    EXPECT_EQ(merged_ok({{"ending", {{"text", "x" + text}}}}).ending.text, "x" + text.substr(0, 1998));
}

TEST(TitleSettingsMerge, RefusalsNameTheScreenAndKey) {
    struct Case {
        json params;
        std::string message;
    };
    // Values are not converted between types: the text "0.2" is no number and 1 is no boolean.
    // Where both screens are wrong, only the ending's error is given, since nlohmann's objects
    // keep their keys sorted and "ending" comes before "intro".
    const Case cases[] = {
        {json::array(), "parameters must be an object"},
        {{{"intro", {{"scale", "0.2"}}}}, "`intro.scale` must be a finite number, not \"0.2\""},
        {{{"intro", {{"content", 3}}}}, "`intro.content` must be \"none\", \"identityPlate\" or \"text\", not 3"},
        {{{"intro", {{"content", "plate"}}}},
         "`intro.content` must be \"none\", \"identityPlate\" or \"text\", not \"plate\""},
        {{{"outro", json::object()}}, "unknown setting `outro` (intro, ending)"},
        {{{"ending", {{"colour", "#000000"}}}},
         "unknown key `ending.colour` (enabled, color, content, text, overrideColor, textColor, scale, duration)"},
        {{{"ending", {{"scale", "x"}}}, {"intro", {{"scale", "y"}}}}, "`ending.scale` must be a finite number, not \"x\""},
        {{{"intro", 3}}, "`intro` must be an object, not 3"},
        {{{"intro", {{"enabled", 1}}}}, "`intro.enabled` must be true or false, not 1"},
        {{{"ending", {{"overrideColor", "yes"}}}}, "`ending.overrideColor` must be true or false, not \"yes\""},
        {{{"intro", {{"color", "red"}}}}, "`intro.color` must be \"#rrggbb\" or [r, g, b] (0–255), not \"red\""},
        {{{"intro", {{"textColor", {1, 2, 256}}}}},
         "`intro.textColor` must be \"#rrggbb\" or [r, g, b] (0–255), not [1,2,256]"},
        {{{"intro", {{"text", 5}}}}, "`intro.text` must be text, not 5"},
        {{{"ending", {{"duration", "long"}}}},
         "`ending.duration` must be seconds or null (the slide duration), not \"long\""},
    };
    for (const Case& c : cases) {
        const TitleSettings before;
        const auto r = before.merged(c.params);
        // A fatal check, because the next line reads the error, which a successful result doesn't
        // have.
        ASSERT_FALSE(r) << zorva::json::dump_text(c.params);
        EXPECT_EQ(r.error().message, c.message);
    }
}

TEST(TitleSettingsForms, StoredFormIsTolerantAndCommandFormSorted) {
    const TitleSettings d;
    EXPECT_EQ(d.intro.text, "Welcome");
    EXPECT_EQ(d.ending.text, "The End");
    // A missing screen is the default one; inside a present screen a missing text is empty.
    const auto read = zorva::json::from_text<TitleSettings>(R"({"ending": {"enabled": true, "color": [1, 2, 3],
        "content": "text", "duration": null, "spare": 1}})");
    // The unknown key "spare" is ignored when stored settings are read, whereas a merge refuses
    // unknown keys.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->intro, d.intro);
    EXPECT_TRUE(read->ending.enabled);
    EXPECT_EQ(read->ending.text, "");
    EXPECT_EQ(read->ending.color, (TitleScreen::Rgb{1, 2, 3}));
    // The tolerance covers missing and extra keys, not wrong types: a text for the scale fails the
    // whole read.
    EXPECT_FALSE(zorva::json::from_text<TitleSettings>(R"({"intro": {"scale": "big"}})"));
    // The stored form starts with the intro and writes colours as number arrays. The command form
    // below sorts its keys, so the ending comes first, and writes colours as "#rrggbb".
    EXPECT_EQ(zorva::json::to_text(d).substr(0, 40), R"({"intro":{"enabled":false,"color":[0,0,0)");
    EXPECT_EQ(zorva::json::dump_text(d.to_json()),
              R"({"ending":{"color":"#000000","content":"identityPlate","duration":null,"enabled":false,)"
              R"("overrideColor":false,"scale":0.1,"text":"The End","textColor":"#ffffff"},)"
              R"("intro":{"color":"#000000","content":"identityPlate","duration":null,"enabled":false,)"
              R"("overrideColor":false,"scale":0.1,"text":"Welcome","textColor":"#ffffff"}})");
}

TEST(TitleSettingsWarnings, OnlyEnabledScreensThatShowNothing) {
    IdentityPlate plate;
    struct Case {
        json params;
        std::string plate_text, plate_image;
        std::vector<std::string> warnings;
    };
    // Content defaults to the identity plate, so enabling a screen is enough to have the plate
    // checked. A plate image that can't be read is warned about even when the plate has text, and
    // its path is trimmed in the message. Intro warnings come first, whatever the order of the
    // parameters. Content "none" asks for plain colour, so it gives no warning.
    const Case cases[] = {
        {{{"intro", {{"enabled", false}, {"content", "text"}, {"text", " "}}}}, "", "/no/such.png", {}},
        {{{"intro", {{"enabled", true}, {"content", "text"}, {"text", "  "}}}}, "Kelvara", "",
         {"intro screen: no text; only the colour shows"}},
        {{{"ending", {{"enabled", true}}}}, " ", "",
         {"ending screen: the identity plate has no text or image; only the colour shows"}},
        {{{"ending", {{"enabled", true}}}, {"intro", {{"enabled", true}}}}, "Kelvara", " /no/such.png ",
         {"intro screen: identity plate image /no/such.png can't be read; only the colour shows",
          "ending screen: identity plate image /no/such.png can't be read; only the colour shows"}},
        {{{"intro", {{"enabled", true}, {"content", "none"}}}}, "", "", {}},
    };
    for (const Case& c : cases) {
        // The plate is shared by all cases, so both fields are set each time and nothing carries
        // over from the previous case.
        plate.text = c.plate_text;
        plate.image = c.plate_image;
        EXPECT_EQ(merged_ok(c.params).warnings(plate, zorva_test::codec_logos()), c.warnings) << zorva::json::dump_text(c.params);
    }
}

// Both screens get the same look, so a test may prepare either one. Neither is enabled: preparing
// a screen doesn't depend on that flag.
TitleSettings text_screen(const std::string& text, double scale) {
    return merged_ok({{"intro", {{"content", "text"}, {"text", text}, {"scale", scale}}},
                      {"ending", {{"content", "text"}, {"text", text}, {"scale", scale}}}});
}

TEST(TitleScreenCompose, EmptyScreensArePlainColour) {
    // Two ways to have nothing to draw: text that is only white space, and content "none". The
    // ending sets no colour and so keeps the default black.
    const auto blanks = merged_ok({{"intro", {{"content", "text"}, {"text", "   "}, {"color", "#204060"}}},
                                   {"ending", {{"content", "none"}}}});
    for (const Title t : {Title::Intro, Title::Ending}) {
        const auto c = PreparedScreen::make(blanks, IdentityPlate{}, t, 64, 40, zorva_test::codec_logos());
        EXPECT_FALSE(c.plate_box());
        EXPECT_FALSE(c.overlays());
        const auto img = c.compose();
        ASSERT_EQ(img.width(), 64u);
        ASSERT_EQ(img.height(), 40u);
        const auto want = t == Title::Intro ? zorva::raster::Rgba8{0x20, 0x40, 0x60, 255} : zorva::raster::Rgba8{0, 0, 0, 255};
        // A fatal check, so a wrong picture stops at its first bad pixel and doesn't report up to
        // 2560 of them.
        for (const auto& px : img.pixels()) ASSERT_EQ(px, want);
    }
}

TEST(TitleScreenCompose, LongTextShrinksToNinetyPercentOfTheWidth) {
    // At scale 0.5 the 300 letters are far wider than the slide, so the plate has to shrink until
    // it fits 0.9 * 1920 = 1728 pixels.
    const auto c = PreparedScreen::make(text_screen(std::string(300, 'W'), 0.5), IdentityPlate{}, Title::Intro, 1920,
                                        1080, zorva_test::codec_logos());
    const auto box = c.plate_box();
    ASSERT_TRUE(box);
    // One fit, not measured again: within a thousandth of a pixel of 90%.
    EXPECT_LE(box->width(), 0.9 * 1920 + 1e-3);
    EXPECT_GT(box->width(), 0.5 * 1920);  // shrunk to fit, not to nothing
    EXPECT_GE(c.plate_size(), 0.005);
    EXPECT_LT(c.plate_size(), 0.5);
    // Short text keeps its size and sits in the middle.
    const auto hello = PreparedScreen::make(text_screen("Hello", 0.1), IdentityPlate{}, Title::Intro, 1920, 1080,
                                            zorva_test::codec_logos());
    // Exact equality holds because text that already fits has its scale passed through unchanged.
    EXPECT_EQ(hello.plate_size(), 0.1);
    const auto b = *hello.plate_box();
    EXPECT_NEAR((b.x0 + b.x1) / 2, 960, 2);
    EXPECT_NEAR((b.y0 + b.y1) / 2, 540, 2);
    // The scale is a share of the slide's height: 0.1 * 1080 = 108 pixels. The wide tolerance
    // leaves room for the font's own metrics.
    EXPECT_NEAR(b.height(), 108, 30);
}

TEST(TitleScreenCompose, PlateColourAndKeys) {
    IdentityPlate plate;
    plate.text = "Studio";
    plate.color = {200, 0, 0};
    // Without overrideColor the plate keeps its own red; with it the screen's textColor replaces
    // that, here with green.
    const auto own = merged_ok({{"intro", {{"enabled", true}}}});
    const auto over = merged_ok({{"intro", {{"overrideColor", true}, {"textColor", "#00ff00"}}}});
    const auto a = PreparedScreen::make(own, plate, Title::Intro, 400, 250, zorva_test::codec_logos());
    const auto b = PreparedScreen::make(over, plate, Title::Intro, 400, 250, zorva_test::codec_logos());
    // Counts clearly red pixels, each true comparison adding 1. The black background matches
    // neither this counter nor the green one, so a count above zero means drawn text.
    const auto red = [](const zorva::raster::Rgba8Image& img) {
        std::size_t n = 0;
        for (const auto& p : img.pixels()) n += p.r > 100 && p.g < 60;
        return n;
    };
    const auto green = [](const zorva::raster::Rgba8Image& img) {
        std::size_t n = 0;
        for (const auto& p : img.pixels()) n += p.g > 100 && p.r < 60;
        return n;
    };
    EXPECT_GT(red(a.compose()), 0u);
    EXPECT_EQ(green(a.compose()), 0u);
    EXPECT_GT(green(b.compose()), 0u);
    EXPECT_EQ(red(b.compose()), 0u);
    EXPECT_NE(a.key(), b.key());
    // Intro and ending of the same look differ in key only by the screen.
    const auto same = merged_ok({{"ending", {{"text", "Welcome"}}}});
    EXPECT_NE(PreparedScreen::make(same, plate, Title::Intro, 400, 250, zorva_test::codec_logos()).key(),
              PreparedScreen::make(same, plate, Title::Ending, 400, 250, zorva_test::codec_logos()).key());
    // Preparing the same inputs again gives the same key, and a single pixel more in width gives
    // another.
    EXPECT_EQ(a.key(), PreparedScreen::make(own, plate, Title::Intro, 400, 250, zorva_test::codec_logos()).key());
    EXPECT_NE(a.key(), PreparedScreen::make(own, plate, Title::Intro, 401, 250, zorva_test::codec_logos()).key());
}

}  // namespace
}  // namespace slide_titles
