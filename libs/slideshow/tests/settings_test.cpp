/*
 * Puts the slide layout record through its two JSON forms, its sanitising, its plainness test and
 * its pixel key. The stored form is strict about types but keeps numbers as given, even out of
 * range. The command form goes through `merged`, which accepts looser spellings, refuses bad input
 * with a message and returns a sanitised copy. Tables describe records as changes to the defaults,
 * and seeded random records test rules that must hold for combinations of fields.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "python_ref.h"
#include "record_round_trip.h"
#include "settings_change.h"
#include "shared_tools.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"
#include "zorva/slideshow/json_codecs.h"
#include "zorva/slideshow/settings.h"

namespace {

using zorva::slideshow::settings::Aspect;
using zorva::slideshow::settings::Rgb;
using zorva::slideshow::settings::SlideSettings;
using Json = nlohmann::json;
namespace st = zorva::slideshow::settings;

using slideshow_test::with;

TEST(SlideSettingsStored, ReadsWhatTheStoredFormAllowsAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        SlideSettings expected;
    };
    // Missing keys keep their defaults and the unknown key "margin" is ignored, but a repeated key
    // is refused. Values are not sanitised here, so an angle of 400 survives. Colour parts must be
    // written as integers: 255.0 and 1e2 fail although both are whole numbers in range. Aspect
    // names must match exactly, without the trimming and case folding of the command form.
    const std::vector<Case> cases = {
        {"{}", true, {}},
        {R"({"margin": 0.25})", true, {}},
        {R"({"marginLeft": 1, "aspect": "16:9", "strokeColor": [1, 2, 3], "backgroundImage": 12})", true,
         with([](SlideSettings& s) {
             s.margin_left = 1;
             s.aspect = Aspect::Wide;
             s.stroke_color = {1, 2, 3};
             s.background_image = 12;
         })},
        {R"({"backgroundImage": null, "shadowAngle": 400})", true, with([](SlideSettings& s) { s.shadow_angle = 400; })},
        {R"({"aspect": "Screen"})", false, {}},
        {R"({"aspect": " screen"})", false, {}},
        {R"({"marginLeft": 0.1, "marginLeft": 0.2})", false, {}},
        {R"({"strokeColor": [255.0, 0, 0]})", false, {}},
        {R"({"strokeColor": [1e2, 0, 0]})", false, {}},
        {R"({"strokeColor": [255, 0]})", false, {}},
        {R"({"strokeColor": [256, 0, 0]})", false, {}},
        {R"({"strokeColor": "#ffffff"})", false, {}},
        {R"({"backgroundImage": -1})", false, {}},
        {R"({"backgroundImage": 1.5})", false, {}},
        {R"({"linkMargins": 1})", false, {}},
        {R"({"marginTop": "0.1"})", false, {}},
        {"3", false, {}},
        {R"("screen")", false, {}},
    };
    for (const auto& c : cases) {
        const auto read = zorva::json::from_text<SlideSettings>(c.text);
        EXPECT_EQ(read.has_value(), c.ok) << c.text;
        // `expected` is meaningful only in rows that should be read; a wrong outcome has already
        // been reported by the check above.
        if (read && c.ok) EXPECT_EQ(*read, c.expected) << c.text;
    }
}

// Any record with finite numbers; `tidy` keeps the margins linked-consistent.
SlideSettings random_settings(std::mt19937_64& rng, bool tidy) {
    // The range reaches past the limits on both sides, for example below 0 and above 0.45 for a
    // margin, so sanitising has something to change.
    std::uniform_real_distribution<double> any(-2, 2);
    std::uniform_int_distribution<int> byte(0, 255), coin(0, 1), three(0, 2);
    // Braced initialisation runs its parts from left to right, which fixes the order of the three
    // draws for a given generator state.
    const auto color = [&] { return Rgb{static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
                                        static_cast<std::uint8_t>(byte(rng))}; };
    SlideSettings s;
    s.margin_left = any(rng);
    s.margin_right = any(rng);
    s.margin_top = any(rng);
    s.margin_bottom = any(rng);
    s.link_margins = coin(rng);
    s.show_guides = coin(rng);
    // The cast relies on the enumerators of `Aspect` being numbered 0 to 2.
    s.aspect = static_cast<Aspect>(three(rng));
    s.zoom_to_fill = coin(rng);
    s.stroke_border = coin(rng);
    s.stroke_color = color();
    s.stroke_width = any(rng);
    s.cast_shadow = coin(rng);
    s.shadow_opacity = any(rng);
    s.shadow_offset = any(rng);
    s.shadow_radius = any(rng);
    // Angles span -800 to 800, more than two full turns either way, so wrapping has to cope with
    // repeated turns.
    s.shadow_angle = any(rng) * 400;
    s.backdrop_color = color();
    s.color_wash = coin(rng);
    s.wash_color = color();
    s.wash_opacity = any(rng);
    s.wash_angle = any(rng) * 400;
    // The id may use all 64 bits, so a path through a signed integer or a double would lose some
    // of them.
    if (coin(rng)) s.background_image = rng();
    s.background_opacity = any(rng);
    // In the command form a linked margin overwrites all four sides. A linked record with
    // differing sides would therefore come back with one value everywhere and fail the comparison
    // with its sanitised self.
    if (tidy && s.link_margins) s.margin_right = s.margin_top = s.margin_bottom = s.margin_left;
    return s;
}

TEST(SlideSettingsStored, ReadsBackWhatItWrites) {
    // A fixed seed makes a failing run repeatable. The records are left untidy, with linked
    // margins that may differ, because the stored form must return them unchanged.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200; ++i) {
        zorva_test::expect_reads_back(random_settings(rng, false));
    }
}

TEST(SlideSettingsStored, PythonReadsTheKeysInTableOrder) {
    SlideSettings s;
    s.background_image = 42;
    // The process id keeps test processes running at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("zorva-slide-keys-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "layout.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(path) << zorva::json::to_pretty_text(s);
    std::string out;
    // `Json` sorts object keys when parsing and so cannot show the order in which they were
    // written; an outside reader is used for that.
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_SOURCE_DIR) + "/libs/engine/tests/json_keys.py",
                                       zorva_test::shell_quote(path), out));
    EXPECT_EQ(out.substr(0, out.find('\n')),
              ": marginLeft,marginRight,marginTop,marginBottom,linkMargins,showGuides,aspect,zoomToFill,"
              "strokeBorder,strokeColor,strokeWidth,castShadow,shadowOpacity,shadowOffset,shadowRadius,shadowAngle,"
              "backdropColor,colorWash,washColor,washOpacity,washAngle,backgroundImage,backgroundOpacity");
    // Sorting does no harm from here on, as only single values are looked up. The stored form
    // writes colours as number arrays, where the command form uses hex text.
    const Json value = Json::parse(zorva::json::to_text(s));
    EXPECT_EQ(value["strokeColor"], Json::parse("[255, 255, 255]"));
    EXPECT_EQ(value["aspect"], "screen");
    EXPECT_EQ(value["backgroundImage"], 42);
    std::filesystem::remove_all(dir);
}

TEST(SlideSettingsJson, KeysSortedColoursInHexValuesAsHeld) {
    SlideSettings s;
    s.stroke_color = {255, 170, 0};
    s.margin_left = 7;  // not sanitised
    const Json j = s.to_json();
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // One key for each stored field. The `margins` shorthand, which `merged` also accepts, is not
    // among them.
    EXPECT_EQ(keys.size(), 23u);
    EXPECT_EQ(j["strokeColor"], "#ffaa00");
    EXPECT_EQ(j["washColor"], "#606060");
    // 7 is far above the margin limit of 0.45 and still comes out as held: sanitising belongs to
    // `merged` and `sanitized`, not to writing.
    EXPECT_EQ(j["marginLeft"], 7.0);
    EXPECT_TRUE(j["backgroundImage"].is_null());
    EXPECT_EQ(j["aspect"], "screen");
}

TEST(SlideSettingsJson, CommandFormMergedOntoDefaultsIsTheSanitisedRecord) {
    std::mt19937_64 rng(11);
    for (int i = 0; i < 300; ++i) {
        // Tidy records are needed because `to_json` writes all four margins, and with linking on
        // the last one applied would win.
        const SlideSettings s = random_settings(rng, true);
        const auto back = SlideSettings{}.merged(s.to_json());
        ASSERT_TRUE(back) << back.error();
        // Exact comparison of doubles works because the JSON value is handed over directly,
        // without a trip through text.
        EXPECT_EQ(*back, s.sanitized()) << s.to_json().dump();
    }
    // The defaults must already be within their limits, otherwise merging them would change them.
    const auto defaults = SlideSettings{}.merged(SlideSettings{}.to_json());
    ASSERT_TRUE(defaults);
    EXPECT_EQ(*defaults, SlideSettings{});
}

// One row of the merge table. An accepted row fills `expect` and leaves `error` null; a refused
// row does the reverse. The loop must branch on `error` first, since calling an empty
// `std::function` throws.
struct MergeCase {
    const char* name;
    SlideSettings start;
    const char* params;
    std::function<void(SlideSettings&)> expect;  // applied to the start
    const char* error;                           // when refused
};

// Margins are linked by default, so rows about a side moving alone need this start.
SlideSettings unlinked() {
    SlideSettings s;
    s.link_margins = false;
    return s;
}

void all_margins(SlideSettings& s, double v) { s.margin_left = s.margin_right = s.margin_top = s.margin_bottom = v; }

TEST(SlideSettingsMerge, AppliesKeysInByteOrderAndRefusesWithItsMessages) {
    // Keys take effect in byte order, not in the order typed: marginBottom, marginLeft,
    // marginRight, marginTop, margins. With linking on, each side sets all four, so right beats
    // left and bottom, and top beats left. `margins` sorts last and wins when unlinked, but gives
    // way to a named side when linked. Angles end up above -180 and at most 180: 270 becomes -90,
    // and both -180 and 540 become 180. Capitals sort before small letters, which is why "Zed" is
    // refused ahead of "aspect".
    const std::vector<MergeCase> cases = {
        {"empty object", {}, "{}", [](SlideSettings&) {}, nullptr},
        {"linked margin clamps all four", {}, R"({"marginLeft": 0.9})", [](SlideSettings& s) { all_margins(s, 0.45); },
         nullptr},
        {"unlinked margin clamps one", unlinked(), R"({"marginLeft": 0.9})",
         [](SlideSettings& s) { s.margin_left = 0.45; }, nullptr},
        {"top wins over left", {}, R"({"marginLeft": 0.1, "marginTop": 0.2})",
         [](SlideSettings& s) { all_margins(s, 0.2); }, nullptr},
        {"right wins over left and bottom", {}, R"({"marginBottom": 0.3, "marginLeft": 0.1, "marginRight": 0.05})",
         [](SlideSettings& s) { all_margins(s, 0.05); }, nullptr},
        {"linked side beats margins", {}, R"({"margins": 0.1, "marginLeft": 0.3})",
         [](SlideSettings& s) { all_margins(s, 0.3); }, nullptr},
        {"unlinked margins come last", unlinked(), R"({"margins": 0.1, "marginLeft": 0.3})",
         [](SlideSettings& s) { all_margins(s, 0.1); }, nullptr},
        {"linking in the same call counts", unlinked(), R"({"linkMargins": true, "marginBottom": 0.2})",
         [](SlideSettings& s) {
             // "linkMargins" sorts before "marginBottom", so linking is already on when the margin
             // is applied and 0.2 reaches all four sides.
             s.link_margins = true;
             all_margins(s, 0.2);
         },
         nullptr},
        {"margins alone", unlinked(), R"({"margins": 0.05})", [](SlideSettings& s) { all_margins(s, 0.05); }, nullptr},
        {"angle 270", {}, R"({"shadowAngle": 270})", [](SlideSettings& s) { s.shadow_angle = -90; }, nullptr},
        {"angle -180", {}, R"({"shadowAngle": -180})", [](SlideSettings& s) { s.shadow_angle = 180; }, nullptr},
        {"wash angle 540", {}, R"({"washAngle": 540})", [](SlideSettings& s) { s.wash_angle = 180; }, nullptr},
        {"hex with hash upper case", {}, R"({"strokeColor": "#FFAA00"})",
         [](SlideSettings& s) { s.stroke_color = {255, 170, 0}; }, nullptr},
        {"hex without hash", {}, R"({"strokeColor": " ffaa00 "})",
         [](SlideSettings& s) { s.stroke_color = {255, 170, 0}; }, nullptr},
        {"colour array", {}, R"({"strokeColor": [255, 170, 0]})",
         [](SlideSettings& s) { s.stroke_color = {255, 170, 0}; }, nullptr},
        {"aspect trimmed any case", with([](SlideSettings& s) { s.aspect = Aspect::Standard; }),
         R"({"aspect": "  Screen "})", [](SlideSettings& s) { s.aspect = Aspect::Screen; }, nullptr},
        {"aspect 4:3", {}, R"({"aspect": "4:3"})", [](SlideSettings& s) { s.aspect = Aspect::Standard; }, nullptr},
        {"background set", {}, R"({"backgroundImage": 12, "backgroundOpacity": 3})",
         [](SlideSettings& s) {
             s.background_image = 12;
             // An opacity of 3 is clamped to 1 rather than refused; refusal is for values of the
             // wrong kind.
             s.background_opacity = 1;
         },
         nullptr},
        {"background cleared", with([](SlideSettings& s) { s.background_image = 5; }), R"({"backgroundImage": null})",
         [](SlideSettings& s) { s.background_image.reset(); }, nullptr},
        {"integer number", {}, R"({"strokeWidth": 0})", [](SlideSettings& s) { s.stroke_width = 0; }, nullptr},
        {"sanitises what it was given", with([](SlideSettings& s) { s.wash_opacity = 9; }), "{}",
         [](SlideSettings& s) { s.wash_opacity = 1; }, nullptr},
        {"not an object", {}, "[1]", nullptr, "parameters must be an object"},
        {"three-digit hex", {}, R"({"strokeColor": "#fa0"})", nullptr,
         "`strokeColor` must be \"#rrggbb\" or [r, g, b] (0\u2013255), not \"#fa0\""},
        {"short array", {}, R"({"washColor": [255, 170]})", nullptr,
         "`washColor` must be \"#rrggbb\" or [r, g, b] (0\u2013255), not [255,170]"},
        {"float in array", {}, R"({"backdropColor": [255.0, 170, 0]})", nullptr,
         "`backdropColor` must be \"#rrggbb\" or [r, g, b] (0\u2013255), not [255.0,170,0]"},
        {"negative photo id", {}, R"({"backgroundImage": -1})", nullptr,
         "`backgroundImage` must be a photo id or null, not -1"},
        {"photo id as text", {}, R"({"backgroundImage": "12"})", nullptr,
         "`backgroundImage` must be a photo id or null, not \"12\""},
        {"number as text", {}, R"({"strokeWidth": "0.01"})", nullptr,
         "`strokeWidth` must be a finite number, not \"0.01\""},
        {"margins as text", {}, R"({"margins": true})", nullptr, "`margins` must be a finite number, not true"},
        {"boolean as number", {}, R"({"zoomToFill": 1})", nullptr, "`zoomToFill` must be true or false, not 1"},
        {"unknown aspect", {}, R"({"aspect": "3:2"})", nullptr,
         "`aspect` must be \"screen\", \"16:9\" or \"4:3\", not \"3:2\""},
        {"aspect not text", {}, R"({"aspect": 1})", nullptr, "`aspect` must be \"screen\", \"16:9\" or \"4:3\", not 1"},
        {"first bad key in byte order", {}, R"({"zoomToFill": 2, "aspect": 3, "Zed": 1})", nullptr,
         "unknown setting `Zed` (margins, marginLeft, marginRight, marginTop, marginBottom, linkMargins, showGuides, "
         "aspect, zoomToFill, strokeBorder, strokeColor, strokeWidth, castShadow, shadowOpacity, shadowOffset, "
         "shadowRadius, shadowAngle, backdropColor, colorWash, washColor, washOpacity, washAngle, backgroundImage, "
         "backgroundOpacity)"},
        {"two bad values", {}, R"({"zoomToFill": 2, "aspect": 3})", nullptr,
         "`aspect` must be \"screen\", \"16:9\" or \"4:3\", not 3"},
    };
    for (const auto& c : cases) {
        // `merged` must return a new record and leave the one it is called on as it was, for
        // refused parameters too.
        const SlideSettings before = c.start;
        const auto got = c.start.merged(Json::parse(c.params));
        EXPECT_EQ(c.start, before) << c.name;
        if (c.error) {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(got.error(), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(got) << c.name << ": " << got.error();
        // The expected record is the start plus the row's change, with no sanitising added. A row
        // whose start is out of range must state the corrected value itself, as the one with a
        // wash opacity of 9 does.
        SlideSettings expected = c.start;
        c.expect(expected);
        EXPECT_EQ(*got, expected) << c.name;
    }
}

TEST(SlideSettingsMerge, NonFiniteNumbersAreRefused) {
    Json params;
    // JSON text has no infinity, so the value is set directly. The message says "not null" because
    // the library writes non-finite numbers as null.
    params["washOpacity"] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(SlideSettings{}.merged(params).error(), "`washOpacity` must be a finite number, not null");
}

TEST(SlideSettingsSanitize, ClampsWrapsAndReplacesNonFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        // A pointer to member lets one loop set and read whichever field the row names.
        double SlideSettings::*field;
        double given;
        double expected;
    };
    // Finite values go to the nearest limit, so a stroke width of 0.2 becomes 0.05. NaN and
    // infinities take a fallback of the field's own instead: infinite shadow opacity gives 0.4,
    // not the upper limit. Angles wrap by full turns: 190 - 360 is -170, and -540 + 360 is -180,
    // which is written as 180.
    const std::vector<Case> cases = {
        {&SlideSettings::margin_left, -1, 0},          {&SlideSettings::margin_bottom, nan, 0},
        {&SlideSettings::margin_top, 0.3, 0.3},        {&SlideSettings::stroke_width, 0.2, 0.05},
        {&SlideSettings::stroke_width, nan, 0.004},    {&SlideSettings::shadow_opacity, inf, 0.4},
        {&SlideSettings::shadow_offset, 1, 0.1},       {&SlideSettings::shadow_offset, -inf, 0.012},
        {&SlideSettings::shadow_radius, nan, 0.02},    {&SlideSettings::shadow_angle, 190, -170},
        {&SlideSettings::shadow_angle, nan, -45},      {&SlideSettings::shadow_angle, -540, 180},
        {&SlideSettings::wash_opacity, nan, 0.6},      {&SlideSettings::wash_angle, inf, 90},
        {&SlideSettings::wash_angle, 720, 0},          {&SlideSettings::background_opacity, nan, 0.5},
        {&SlideSettings::background_opacity, -3, 0},
    };
    for (const auto& c : cases) {
        SlideSettings s;
        s.*c.field = c.given;
        EXPECT_EQ(s.sanitized().*c.field, c.expected) << c.given;
    }
}

TEST(SlideSettingsColours, ParseAndHex) {
    struct Case {
        const char* json;
        std::optional<Rgb> expected;
    };
    // Outer spaces and a missing hash are tolerated, but exactly six hex digits must follow. Array
    // parts must be written as integers, so 255.0 and 1e2 fail despite their whole values, and a
    // single packed number such as 16777215 is no colour.
    const std::vector<Case> cases = {
        {R"("#FFAA00")", Rgb{255, 170, 0}}, {R"("ffaa00")", Rgb{255, 170, 0}}, {R"(" #0a0B0c ")", Rgb{10, 11, 12}},
        {"[0, 0, 255]", Rgb{0, 0, 255}},   {R"("#fa0")", std::nullopt},       {R"("ffaa0")", std::nullopt},
        {R"("#ffaa0g")", std::nullopt},     {R"("##ffaa0")", std::nullopt},    {"[255, 170]", std::nullopt},
        {"[255, 170, 0, 0]", std::nullopt}, {"[255.0, 170, 0]", std::nullopt}, {"[1e2, 0, 0]", std::nullopt},
        {"[-1, 0, 0]", std::nullopt},       {"[256, 0, 0]", std::nullopt},     {"16777215", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(st::parse_color(Json::parse(c.json)), c.expected) << c.json;
    // Each part takes two digits, so 10 is padded to 0a.
    EXPECT_EQ(st::hex({0, 10, 255}), "#000aff");
    EXPECT_EQ(st::parse_aspect(" 16:9 "), Aspect::Wide);
    EXPECT_EQ(st::parse_aspect("SCREEN"), Aspect::Screen);
    EXPECT_EQ(st::parse_aspect("4:3"), Aspect::Standard);
    // Spaces are trimmed at the ends only; inside the name they make it unknown.
    EXPECT_EQ(st::parse_aspect("16 : 9"), std::nullopt);
    EXPECT_EQ(st::parse_aspect(""), std::nullopt);
}

TEST(SlideSettingsPlain, OnlyThePhotoOnBlackIsPlain) {
    struct Case {
        const char* name;
        std::function<void(SlideSettings&)> change;
        bool plain;
    };
    // An effect that is switched on but would draw nothing still counts as plain, such as a border
    // of width 0. Values are judged after clamping: a wash opacity of -1 and a margin of -0.01
    // both act as 0. Guides, linking and aspect have no influence.
    const std::vector<Case> cases = {
        {"defaults", [](SlideSettings&) {}, true},
        {"backdrop 0,0,1", [](SlideSettings& s) { s.backdrop_color = {0, 0, 1}; }, false},
        {"zoom to fill", [](SlideSettings& s) { s.zoom_to_fill = true; }, false},
        {"border", [](SlideSettings& s) { s.stroke_border = true; }, false},
        {"border of width 0", [](SlideSettings& s) { s.stroke_border = true; s.stroke_width = 0; }, true},
        {"shadow", [](SlideSettings& s) { s.cast_shadow = true; }, false},
        {"shadow of opacity 0", [](SlideSettings& s) { s.cast_shadow = true; s.shadow_opacity = 0; }, true},
        {"wash", [](SlideSettings& s) { s.color_wash = true; }, false},
        {"wash of opacity -1", [](SlideSettings& s) { s.color_wash = true; s.wash_opacity = -1; }, true},
        {"background", [](SlideSettings& s) { s.background_image = 3; }, false},
        {"background of opacity 0", [](SlideSettings& s) { s.background_image = 3; s.background_opacity = 0; }, true},
        {"one margin", [](SlideSettings& s) { s.margin_bottom = 0.01; }, false},
        {"negative margin", [](SlideSettings& s) { s.margin_bottom = -0.01; }, true},
        {"guides, link and aspect", [](SlideSettings& s) { s.show_guides = false; s.link_margins = false; s.aspect = Aspect::Wide; }, true},
    };
    for (const auto& c : cases) EXPECT_EQ(with(c.change).is_plain(), c.plain) << c.name;
}

TEST(SlideSettingsKey, EveryPixelFieldChangesItAndNothingElseDoes) {
    std::mt19937_64 rng(3);
    // Single-field changes to random sanitised records; a change that sanitises away must
    // keep the key, one that survives must change it.
    using Change = std::function<void(SlideSettings&, std::mt19937_64&)>;
    std::uniform_real_distribution<double> any(-1, 1);
    const auto number = [&](double SlideSettings::*f) {
        // The lambda carries its own copy of the distribution, and drawing from it alters that
        // copy, hence `mutable`. The step is at most 0.05 either way, so near a limit it may be
        // clamped away while elsewhere it survives; both outcomes are wanted.
        return Change([f, any](SlideSettings& s, std::mt19937_64& r) mutable { s.*f += any(r) * 0.05; });
    };
    // The member pointer is captured by value because the returned function outlives this call.
    const auto flag = [](bool SlideSettings::*f) { return Change([f](SlideSettings& s, std::mt19937_64&) { s.*f = !(s.*f); }); };
    const auto colour = [](Rgb SlideSettings::*f) {
        // The mask lies between 1 and 255 and is never 0, so the XOR is certain to alter the
        // chosen part.
        return Change([f](SlideSettings& s, std::mt19937_64& r) { (s.*f)[r() % 3] ^= static_cast<std::uint8_t>(1 + r() % 255); });
    };
    // A new field that affects the picture needs an entry here. The last two entries cover the
    // background photo: one switches between none and some id, the other moves to the next id or
    // from none to 0, so id 0 must not share a key with having no photo.
    const std::vector<Change> pixel_changes = {
        number(&SlideSettings::margin_left),   number(&SlideSettings::margin_right),
        number(&SlideSettings::margin_top),    number(&SlideSettings::margin_bottom),
        flag(&SlideSettings::zoom_to_fill),    flag(&SlideSettings::stroke_border),
        colour(&SlideSettings::stroke_color),  number(&SlideSettings::stroke_width),
        flag(&SlideSettings::cast_shadow),     number(&SlideSettings::shadow_opacity),
        number(&SlideSettings::shadow_offset), number(&SlideSettings::shadow_radius),
        number(&SlideSettings::shadow_angle),  colour(&SlideSettings::backdrop_color),
        flag(&SlideSettings::color_wash),      colour(&SlideSettings::wash_color),
        number(&SlideSettings::wash_opacity),  number(&SlideSettings::wash_angle),
        number(&SlideSettings::background_opacity),
        [](SlideSettings& s, std::mt19937_64& r) { s.background_image = s.background_image ? std::optional<std::uint64_t>() : r(); },
        [](SlideSettings& s, std::mt19937_64&) { if (s.background_image) ++*s.background_image; else s.background_image = 0; },
    };
    for (int round = 0; round < 40; ++round) {
        // The base must be sanitised already, since it is compared below with a sanitised copy of
        // the changed record.
        const SlideSettings base = random_settings(rng, false).sanitized();
        const std::uint64_t key = base.pixel_key();
        for (std::size_t i = 0; i < pixel_changes.size(); ++i) {
            SlideSettings changed = base;
            pixel_changes[i](changed, rng);
            // For example, raising an opacity that is already 1 is undone by clamping, so the key
            // has to stay the same.
            const bool survives = changed.sanitized() != base;
            // The key is taken from the changed record before sanitising, so `pixel_key` has to
            // apply the limits itself.
            EXPECT_EQ(changed.pixel_key() != key, survives) << "change " << i << " of " << zorva::json::to_text(base);
        }
        // These three fields are changed together and must leave the key alone.
        SlideSettings same = base;
        same.link_margins = !same.link_margins;
        same.show_guides = !same.show_guides;
        // Wide turns into Standard and the other two into Wide, so the aspect differs from the
        // base whatever it was.
        same.aspect = same.aspect == Aspect::Wide ? Aspect::Standard : Aspect::Wide;
        EXPECT_EQ(same.pixel_key(), key);
    }
    // Opacity 7 is clamped to 1, so both records give the same picture and must share a key.
    EXPECT_EQ(with([](SlideSettings& s) { s.shadow_opacity = 7; }).pixel_key(),
              with([](SlideSettings& s) { s.shadow_opacity = 1; }).pixel_key());
    // 450 degrees wraps to 90, the default wash angle.
    EXPECT_EQ(with([](SlideSettings& s) { s.wash_angle = 450; }).pixel_key(), SlideSettings{}.pixel_key());
}

}  // namespace
