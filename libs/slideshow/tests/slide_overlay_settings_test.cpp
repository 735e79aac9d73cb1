/*
 * Checks a slideshow's overlay record in its two JSON forms, and the rules that keep its values in
 * range. The stored form nests placements and shadows, while the command form from to_json is flat
 * and goes back in through merged, which clamps or refuses. Reading, merging, any(), warnings()
 * and pixel_key() run from tables of lambdas that change a record, so a row holds just what
 * differs. Seeded random records feed both round trips. sanitized() is the common yardstick: a
 * merge must give the sanitised expectation, and records that sanitise alike must share a pixel
 * key.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "codec_logos.h"
#include "python_ref.h"
#include "record_round_trip.h"
#include "shared_tools.h"
#include "zorva/slideshow/overlay/json_codecs.h"
#include "zorva/slideshow/overlay/settings.h"
#include "zorva/json/read.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace {

namespace ov = zorva::slideshow::overlay;
using Json = nlohmann::json;
using ov::Anchor;
using ov::OverlaySettings;
using ov::RelativeTo;
using ov::TextOverlay;

// Starts from the defaults and lets the caller change fields in place, so a table row can be one
// expression. The function must hold a target, since calling an empty std::function throws; tables
// that use nullptr for a refusal test for it first.
OverlaySettings overlays(std::function<void(OverlaySettings&)> change) {
    OverlaySettings s;
    change(s);
    return s;
}

// Stored JSON is lenient about keys and strict about types: missing and unknown keys leave the
// defaults, while a value of the wrong type, a key given twice or an unknown anchor name refuses
// the whole record.
TEST(SlideOverlayStored, ReadsDefaultsAndNamesTheRecordThatFails) {
    struct Case {
        const char* text;
        std::function<void(OverlaySettings&)> expect;  // none: refused
        // Null leaves the wording open, so such a row proves no more than that the read fails.
        // Otherwise it is the type name of the innermost record that could not be read.
        const char* names;                              // in the error
    };
    // A placement given in part is filled from the defaults of Placement itself, not from those of
    // the item that holds it. With just "anchor": "top" the plate gets offsets of -0.03, though
    // its own default is 0.03. Offsets out of range also stay as read: offsetX 2 is still 2,
    // because reading does not sanitise.
    const std::vector<Case> cases = {
        {"{}", [](OverlaySettings&) {}, nullptr},
        {R"({"plate": true, "identityPlate": {"glow": 1}})", [](OverlaySettings&) {}, nullptr},
        {R"({"identityPlate": {"placement": {"anchor": "top"}}})",
         [](OverlaySettings& s) { s.identity_plate.placement = {Anchor::Top, -0.03, -0.03, RelativeTo::Slide}; },
         nullptr},
        {R"({"texts": [{}, {"shadow": {"on": true}}]})",
         [](OverlaySettings& s) {
             // The empty first element still counts, so the list has two texts and the shadow
             // belongs to index 1. The rest of that shadow keeps its defaults.
             s.texts.resize(2);
             s.texts[1].shadow.on = true;
         },
         nullptr},
        {R"({"ratingStars": {"placement": {"relativeTo": "slide", "offsetX": 2}}})",
         [](OverlaySettings& s) { s.rating_stars.placement = {Anchor::BottomRight, 2, -0.03, RelativeTo::Slide}; },
         nullptr},
        {R"({"watermark": {"text": "© M"}, "showWatermark": true})",
         [](OverlaySettings& s) {
             // The record and the switch that shows it are separate keys: showWatermark sits
             // beside the watermark, not in it.
             s.watermark.text = "© M";
             s.show_watermark = true;
         },
         nullptr},
        {R"({"identityPlate": 3})", nullptr, "struct IdentityPlate"},
        {R"({"ratingStars": "on"})", nullptr, "struct RatingStars"},
        {R"({"texts": [5]})", nullptr, "struct TextOverlay"},
        {R"({"texts": [{"shadow": "on"}]})", nullptr, "struct TextShadow"},
        {R"({"identityPlate": {"placement": 1}})", nullptr, "struct Placement"},
        {"7", nullptr, "struct OverlaySettings"},
        {R"({"identityPlate": {"placement": {"relativeTo": "Photo"}}})", nullptr, nullptr},
        {R"({"identityPlate": {"color": [255.0, 0, 0]}})", nullptr, nullptr},
        {R"({"ratingStars": {"color": "#ffffff"}})", nullptr, nullptr},
        {R"({"identityPlate": {"enabled": true, "enabled": false}})", nullptr, nullptr},
        {R"({"texts": [{"placement": {"anchor": "middle"}}]})", nullptr, nullptr},
        {R"({"showWatermark": 1})", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto read = zorva::json::from_text<OverlaySettings>(c.text);
        // An empty expect marks a refusal. The continue matters, because the code below
        // dereferences the result and calls c.expect, and neither is possible for such a row.
        if (!c.expect) {
            ASSERT_FALSE(read) << c.text;
            if (c.names) EXPECT_NE(read.error().message().find(c.names), std::string::npos) << read.error().message();
            continue;
        }
        ASSERT_TRUE(read) << c.text << ": " << read.error().message();
        // Compares the whole record, so a key that spilled into some other field would fail here
        // too.
        EXPECT_EQ(*read, overlays(c.expect)) << c.text;
    }
}

// Finite numbers anywhere in and out of range; `tidy` keeps the plate image without outer
// spaces, which merging trims.
OverlaySettings random_overlays(std::mt19937_64& rng, bool tidy) {
    // Reaches past the limits on both sides, for example an opacity of -0.7 or 1.3, so that the
    // merging test meets values that need clamping as well as values that don't.
    std::uniform_real_distribution<double> any(-1.5, 1.5);
    // Drawn as int because uniform_int_distribution is not defined for byte-sized types; the casts
    // below narrow the result. Anchor runs 0 to 8 for the nine anchors, so a tenth would need a
    // larger bound here to be drawn.
    std::uniform_int_distribution<int> byte(0, 255), coin(0, 1), anchor(0, 8), count(0, 4);
    // The draws stand in braces, which C++ evaluates from left to right, so the same seed gives
    // the same sequence. As arguments of a function call their order would be open.
    const auto color = [&] {
        return ov::Rgb{static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
                       static_cast<std::uint8_t>(byte(rng))};
    };
    const auto placement = [&] {
        return ov::Placement{static_cast<Anchor>(anchor(rng)), any(rng), any(rng),
                             coin(rng) ? RelativeTo::Photo : RelativeTo::Slide};
    };
    // Covers text that is empty, has outer spaces, holds known and unknown tokens, and uses
    // characters of several bytes. Text keeps its outer spaces when merged, so these words need no
    // tidy variant.
    const std::vector<std::string> words = {"", "  spaced  ", "{file} · {exposure}", "Ünïcødé 写真", "{nonsense}"};
    const auto word = [&] { return words[rng() % words.size()]; };
    OverlaySettings s;
    // Filled by position: enabled, text, image, size, color, opacity, placement, behind. Moving a
    // field in the record means moving its draw here.
    s.identity_plate = {coin(rng) == 1, word(), tidy ? "/no/such/logo.png" : " /no/such/logo.png ", any(rng),
                        color(), any(rng), placement(), coin(rng) == 1};
    s.rating_stars = {coin(rng) == 1, color(), any(rng), placement()};
    // Adds none to four texts. The last shadow value is the angle: -1.5 to 1.5 times 300 gives
    // -450 to 450 degrees, more than a full turn either way, so wrapping is exercised in both
    // directions.
    for (int i = count(rng); i > 0; --i)
        s.texts.push_back({word(), any(rng), color(), any(rng), placement(),
                           {coin(rng) == 1, any(rng), any(rng), any(rng), any(rng) * 300}});
    s.show_watermark = coin(rng);
    s.watermark.text = word();
    // Stays between 0.005 and 0.005 + 99 / 250 = 0.401. Unlike the plate's size, a watermark size
    // outside 0.005 to 0.5 is refused by merging and not clamped, so a wider range would break the
    // command round trip.
    s.watermark.size = static_cast<float>(0.005 + (rng() % 100) / 250.0);
    s.watermark.anchor = static_cast<Anchor>(anchor(rng));
    // Gives 0, 90, 180 or 270. Another angle would not survive sanitising: 45 becomes 0.
    s.watermark.rotation = static_cast<std::uint16_t>((rng() % 4) * 90);
    return s;
}

// The stored form has to carry values as they are, in range or not. That is why tidy is false: the
// plate image goes in with its outer spaces, and nothing is sanitised before the comparison.
TEST(SlideOverlayStored, ReadsBackWhatItWrites) {
    std::mt19937_64 rng(5);
    for (int i = 0; i < 200; ++i) {
        zorva_test::expect_reads_back(random_overlays(rng, false));
    }
}

// Key order is checked on the written text by a Python script, since nlohmann::json sorts the keys
// of an object when it parses and would hide the order in the file.
TEST(SlideOverlayStored, PythonReadsTheKeysInTheirOrders) {
    OverlaySettings s;
    // Without a text there would be no /texts/0 lines to find in the script's output.
    s.texts.resize(1);
    zorva_test::TempDir dir;
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before Python opens it.
    std::ofstream(dir / "overlays.json") << zorva::json::to_pretty_text(s);
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_SOURCE_DIR) + "/libs/engine/tests/json_keys.py",
                                       zorva_test::shell_quote(dir / "overlays.json"), out));
    // Each expected line ends in a line break, so a key added at the end of a record fails the
    // search just as a missing or moved one does. The order of the lines among themselves is left
    // open.
    for (const char* line :
         {": identityPlate,ratingStars,texts,showWatermark,watermark\n",
          "/identityPlate: enabled,text,image,size,color,opacity,placement,behind\n",
          "/identityPlate/placement: anchor,offsetX,offsetY,relativeTo\n",
          "/ratingStars: enabled,color,size,placement\n", "/ratingStars/placement: anchor,offsetX,offsetY,relativeTo\n",
          "/texts/0: text,size,color,opacity,placement,shadow\n", "/texts/0/placement: anchor,offsetX,offsetY,relativeTo\n",
          "/texts/0/shadow: on,opacity,offset,radius,angle\n",
          "/watermark: text,vertical,size,opacity,anchor,insetX,insetY,rotation,color,shadow,image,imageWidth\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // Values can be checked on the parsed form, where key order no longer matters. Colours are
    // stored as lists of three numbers, unlike the hex text of the command form.
    const Json v = zorva::json::parse_text(zorva::json::to_text(s));
    EXPECT_EQ(v["identityPlate"]["color"], zorva::json::parse_text("[255, 255, 255]"));
    EXPECT_EQ(v["ratingStars"]["placement"]["relativeTo"], "photo");
    EXPECT_EQ(v["texts"][0]["placement"]["anchor"], "bottom");
}

// In the command form the placement's keys join those of their item, and the shadow becomes a
// boolean `shadow` with shadowAngle, shadowOffset, shadowOpacity and shadowRadius beside it. The
// comparison is on text, so key order and number format count: a whole double keeps its ".0", as
// in -45.0.
TEST(SlideOverlayJson, FlattensPlacementsAndShadowsSortsKeysAndWritesHex) {
    OverlaySettings s;
    s.texts.resize(1);
    // JSON has no NaN, so the size is expected as null in the output below.
    s.texts[0].size = std::numeric_limits<double>::quiet_NaN();
    const Json j = s.to_json();
    EXPECT_EQ(zorva::json::dump_text(j["identityPlate"]),
              R"({"anchor":"topLeft","behind":false,"color":"#ffffff","enabled":false,"image":"","offsetX":0.03,)"
              R"("offsetY":0.03,"opacity":0.8,"relativeTo":"slide","size":0.05,"text":"Kelvara Zorva"})");
    EXPECT_EQ(zorva::json::dump_text(j["ratingStars"]),
              R"({"anchor":"topRight","color":"#ebebeb","enabled":false,"offsetX":-0.015,"offsetY":0.015,)"
              R"("relativeTo":"photo","size":0.03})");
    EXPECT_EQ(zorva::json::dump_text(j["texts"][0]),
              R"({"anchor":"bottom","color":"#ffffff","offsetX":0.0,"offsetY":-0.02,"opacity":0.9,"relativeTo":"slide",)"
              R"("shadow":false,"shadowAngle":-45.0,"shadowOffset":0.004,"shadowOpacity":0.6,"shadowRadius":0.004,)"
              R"("size":null,"text":"{file}"})");
    // The watermark keeps a form of its own here: its colour stays a list of numbers, where the
    // plate, stars and texts write hex.
    EXPECT_EQ(j["watermark"]["color"], zorva::json::parse_text("[255, 255, 255]"));
    EXPECT_EQ(j["showWatermark"], false);
}

// Merging onto defaults must land exactly where sanitising does, so clamping in merged and in
// sanitized can't drift apart unnoticed. An opacity drawn as 1.3, for instance, must end as 1 by
// both routes.
TEST(SlideOverlayJson, CommandFormMergedOntoDefaultsIsTheSanitisedRecord) {
    std::mt19937_64 rng(9);
    for (int i = 0; i < 300; ++i) {
        // Tidy, because merging trims the plate image and the result would then differ from the
        // sanitised original by its spaces.
        const OverlaySettings s = random_overlays(rng, true);
        const auto back = OverlaySettings{}.merged(s.to_json());
        ASSERT_TRUE(back) << back.error() << "\n" << zorva::json::dump_text(s.to_json());
        EXPECT_EQ(*back, s.sanitized()) << zorva::json::dump_text(s.to_json());
    }
}

// A row either succeeds or is refused. With error null, expect must hold a function, because the
// loop calls it without a test; with error set, expect is ignored and stays nullptr.
struct OverlayMergeCase {
    const char* name;
    OverlaySettings start;
    const char* params;
    std::function<void(OverlaySettings&)> expect;  // applied to the start
    // The full message, compared for equality, so a change of wording in merged has to be repeated
    // here.
    const char* error;
};

// Numbers the texts "text 0", "text 1" and so on, so that a removal or a shortened list shows
// which of them stayed. With identical texts, removing the wrong index would go unnoticed.
OverlaySettings with_texts(std::size_t n) {
    OverlaySettings s;
    for (std::size_t i = 0; i < n; ++i) {
        s.texts.emplace_back();
        s.texts.back().text = "text " + std::to_string(i);
    }
    return s;
}

// Keys take effect in byte order, not as written: addText, identityPlate, ratingStars, removeText,
// showWatermark, texts, watermark. So addText followed by an empty `texts` leaves no text, and of
// three bad values the one under addText is reported even when it is written last.
TEST(SlideOverlayMerge, AppliesKeysInByteOrderAndRefusesWithItsMessages) {
    const std::string plate_keys = "enabled, text, image, size, color, opacity, anchor, offsetX, offsetY, relativeTo, behind";
    const std::vector<OverlayMergeCase> cases = {
        {"empty object", {}, "{}", [](OverlaySettings&) {}, nullptr},
        {"sanitises what was held", overlays([](OverlaySettings& s) { s.identity_plate.size = 7; }), "{}",
         [](OverlaySettings& s) { s.identity_plate.size = 0.5; }, nullptr},
        {"addText then an empty texts list", with_texts(2), R"({"addText": {}, "texts": []})",
         [](OverlaySettings& s) { s.texts.clear(); }, nullptr},
        {"texts keep what the element leaves", with_texts(3), R"({"texts": [{"size": 0.05}]})",
         [](OverlaySettings& s) {
             // The new list sets the length, and its elements merge by index into the texts
             // already there. One element on a list of three leaves one text, which is still "text
             // 0" but has size 0.05.
             s.texts.resize(1);
             s.texts[0].size = 0.05;
         },
         nullptr},
        {"new texts take the defaults", {}, R"({"texts": [{}, {}]})",
         [](OverlaySettings& s) { s.texts.resize(2); }, nullptr},
        {"addText appends", with_texts(1), R"({"addText": {"text": "{title}", "anchor": "top", "shadow": true}})",
         [](OverlaySettings& s) {
             // A text added by command starts from the defaults of TextOverlay, so only the keys
             // given differ; changing the anchor to the top does not touch the offsets.
             TextOverlay t;
             t.text = "{title}";
             t.placement.anchor = Anchor::Top;
             t.shadow.on = true;
             s.texts.push_back(t);
         },
         nullptr},
        {"removeText moves the later ones up", with_texts(3), R"({"removeText": 1})",
         [](OverlaySettings& s) { s.texts.erase(s.texts.begin() + 1); }, nullptr},
        {"plate size clamps", {}, R"({"identityPlate": {"size": 9}})",
         [](OverlaySettings& s) { s.identity_plate.size = 0.5; }, nullptr},
        {"plate image is trimmed, text is not", {}, R"({"identityPlate": {"image": "  /logo.png ", "text": " K "}})",
         [](OverlaySettings& s) {
             s.identity_plate.image = "/logo.png";
             s.identity_plate.text = " K ";
         },
         nullptr},
        {"placement and colours", {},
         R"({"ratingStars": {"anchor": "bottomLeft", "offsetX": 0.5, "relativeTo": "slide", "color": "00ff00", "enabled": true}})",
         [](OverlaySettings& s) {
             // The 0.015 is the stars' own default offsetY. Merging keeps what the record holds,
             // whereas reading a partial placement from stored JSON falls back to Placement's
             // defaults.
             s.rating_stars.placement = {Anchor::BottomLeft, 0.5, 0.015, RelativeTo::Slide};
             // The hex form is accepted without its leading "#", but the short "#fff" is refused
             // further down.
             s.rating_stars.color = {0, 255, 0};
             s.rating_stars.enabled = true;
         },
         nullptr},
        {"shadow angle 540", {}, R"({"addText": {"shadowAngle": 540}})",
         [](OverlaySettings& s) {
             s.texts.emplace_back();
             // Angles wrap by whole turns: 540 - 360 = 180.
             s.texts.back().shadow.angle = 180;
         },
         nullptr},
        {"shadow angle -180", {}, R"({"addText": {"shadowAngle": -180}})",
         [](OverlaySettings& s) {
             s.texts.emplace_back();
             // The range excludes -180 and includes 180, so one direction has one value: -180 +
             // 360 = 180.
             s.texts.back().shadow.angle = 180;
         },
         nullptr},
        {"shadow angle 190", {}, R"({"addText": {"shadowAngle": 190}})",
         [](OverlaySettings& s) {
             s.texts.emplace_back();
             // Just past the upper end it continues from the negative side: 190 - 360 = -170.
             s.texts.back().shadow.angle = -170;
         },
         nullptr},
        {"watermark inset sets both", {}, R"({"watermark": {"inset": 0.1}})",
         [](OverlaySettings& s) { s.watermark.inset_x = s.watermark.inset_y = 0.1f; }, nullptr},
        {"watermark inset beside insetY", {}, R"({"watermark": {"inset": 0.1, "insetY": 0.2}})",
         [](OverlaySettings& s) {
             // The plain `inset` sets both sides, and the more specific insetY wins for its own:
             // 0.1 across and 0.2 down.
             s.watermark.inset_x = 0.1f;
             s.watermark.inset_y = 0.2f;
         },
         nullptr},
        {"watermark as text changes the text", overlays([](OverlaySettings& s) { s.watermark.size = 0.1f; }),
         R"({"watermark": "© Maren", "showWatermark": true})",
         [](OverlaySettings& s) {
             // A bare string in place of the watermark object replaces the text alone. The row
             // starts with size 0.1, which has to be still there afterwards.
             s.watermark.text = "© Maren";
             s.show_watermark = true;
         },
         nullptr},
        {"not an object", {}, "[]", nullptr, "parameters must be an object"},
        {"item not an object", {}, R"({"identityPlate": true})", nullptr, "`identityPlate` must be an object, not true"},
        {"stars not an object", {}, R"({"ratingStars": "on"})", nullptr, "`ratingStars` must be an object, not \"on\""},
        {"number as text", {}, R"({"identityPlate": {"size": "9"}})", nullptr,
         "`identityPlate.size` must be a finite number, not \"9\""},
        {"boolean refused", {}, R"({"ratingStars": {"enabled": 1}})", nullptr,
         "`ratingStars.enabled` must be true or false, not 1"},
        {"colour refused", {}, R"({"identityPlate": {"color": "#fff"}})", nullptr,
         "`identityPlate.color` must be \"#rrggbb\" or [r, g, b] (0\u2013255), not \"#fff\""},
        {"text refused", {}, R"({"addText": {"text": 5}})", nullptr, "`addText.text` must be text, not 5"},
        {"reference is case-sensitive", {}, R"({"texts": [{}, {"relativeTo": "Photo"}]})", nullptr,
         "`texts[1].relativeTo` must be \"slide\" or \"photo\", not \"Photo\""},
        {"anchor refused", {}, R"({"identityPlate": {"anchor": "middle"}})", nullptr,
         "`identityPlate.anchor` must be one of topLeft|top|topRight|left|center|right|bottomLeft|bottom|bottomRight, "
         "not \"middle\""},
        {"unknown plate key", {}, R"({"identityPlate": {"glow": 1}})", nullptr,
         "unknown key `identityPlate.glow` (enabled, text, image, size, color, opacity, anchor, offsetX, offsetY, "
         "relativeTo, behind)"},
        {"unknown star key", {}, R"({"ratingStars": {"text": ""}})", nullptr,
         "unknown key `ratingStars.text` (enabled, color, size, anchor, offsetX, offsetY, relativeTo)"},
        {"unknown text key", {}, R"({"addText": {"behind": true}})", nullptr,
         "unknown key `addText.behind` (text, size, color, opacity, anchor, offsetX, offsetY, relativeTo, shadow, "
         "shadowOpacity, shadowOffset, shadowRadius, shadowAngle)"},
        {"unknown setting", {}, R"({"stars": {}})", nullptr,
         "unknown setting `stars` (identityPlate, ratingStars, texts, addText, removeText, showWatermark, watermark)"},
        {"texts not a list", {}, R"({"texts": {}})", nullptr, "`texts` must be a list of text overlays, not {}"},
        {"texts too long", {}, R"({"texts": [{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}]})", nullptr,
         "at most 16 text overlays, not 17"},
        {"addText on a full list", with_texts(16), R"({"addText": {}})", nullptr, "at most 16 text overlays"},
        {"removeText on an empty list", {}, R"({"removeText": 0})", nullptr, "no text overlay 0"},
        {"removeText -1", with_texts(2), R"({"removeText": -1})", nullptr,
         "`removeText` must be the index of a text overlay, not -1"},
        {"removeText 1.5", with_texts(2), R"({"removeText": 1.5})", nullptr,
         "`removeText` must be the index of a text overlay, not 1.5"},
        {"removeText 1.0", with_texts(2), R"({"removeText": 1.0})", nullptr,
         "`removeText` must be the index of a text overlay, not 1.0"},
        {"showWatermark refused", {}, R"({"showWatermark": "yes"})", nullptr,
         "`showWatermark` must be true or false, not \"yes\""},
        {"watermark checked by the export's rules", {}, R"({"watermark": {"size": 2}})", nullptr,
         "`watermark.size` must be a number 0.005..0.5 (fraction of the short edge)"},
        {"first refusal in key order", {}, R"({"texts": 1, "identityPlate": 2, "addText": 3})", nullptr,
         "`addText` must be an object, not 3"},
    };
    for (const auto& c : cases) {
        // Kept to prove that merged works on a copy. The record it is called on must stay as it
        // was on success and on refusal, so a refused command leaves no half-applied change.
        const OverlaySettings before = c.start;
        const auto got = c.start.merged(zorva::json::parse_text(c.params));
        EXPECT_EQ(c.start, before) << c.name;
        if (c.error) {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(got.error().message, c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(got) << c.name << ": " << got.error();
        // The expectation starts from the row's own record and is sanitised before comparing, so a
        // row need not list corrections to values already held: a plate size of 7 under "{}" ends
        // as 0.5.
        OverlaySettings expected = c.start;
        c.expect(expected);
        EXPECT_EQ(*got, expected.sanitized()) << c.name;
        // Sanitising a merge result again must change nothing, which shows that merged hands out
        // values already in range.
        EXPECT_EQ(*got, got->sanitized()) << c.name;
    }
}

// Puts out-of-range values in many fields at once and checks that each is corrected on its own.
// Numbers out of range go to the nearest limit, while those that aren't finite have no nearest
// limit and go to a fixed value.
TEST(SlideOverlaySanitize, CutsClampsWrapsAndKeepsTheFirstSixteen) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    OverlaySettings s;
    s.identity_plate.size = nan;
    s.identity_plate.opacity = 2;
    // An offset that is NaN becomes 0, not the plate's default of 0.03. Sizes and opacities differ
    // here: a NaN size goes back to its default of 0.05.
    s.identity_plate.placement.offset_x = nan;
    s.identity_plate.placement.offset_y = -4;
    // The stars have a lower ceiling than the plate: 0.2 is cut to 0.15, while the plate may go up
    // to 0.5.
    s.rating_stars.size = 0.2;
    s.texts.resize(20);
    s.texts[0].text = std::string(1500, 'a');
    s.texts[1].text.clear();
    // Two bytes a character, so 1500 characters make 3000 bytes. A limit counted in bytes would
    // leave 500 of them, not 1000.
    for (int i = 0; i < 1500; ++i) s.texts[1].text += "é";
    // In order: on, opacity, offset, radius, angle. NaN opacity returns to 0.6, offset 1 is cut to
    // 0.05, radius -1 rises to 0, and 540 wraps to 180.
    s.texts[2].shadow = {true, nan, 1, -1, 540};
    s.texts[3].size = 0.001;
    s.texts[3].opacity = nan;
    // Infinity counts as not finite, not as very large, so the size becomes 0.035 and not the
    // upper limit of 0.5.
    s.watermark.size = std::numeric_limits<float>::infinity();
    s.watermark.rotation = 45;
    s.watermark.inset_x = 0.9f;
    s.watermark.image_width = 0;
    const OverlaySettings t = s.sanitized();
    EXPECT_EQ(t.identity_plate.size, 0.05);
    EXPECT_EQ(t.identity_plate.opacity, 1);
    EXPECT_EQ(t.identity_plate.placement.offset_x, 0);
    EXPECT_EQ(t.identity_plate.placement.offset_y, -1);
    EXPECT_EQ(t.rating_stars.size, 0.15);
    EXPECT_EQ(t.texts.size(), 16u);
    EXPECT_EQ(t.texts[0].text, std::string(1000, 'a'));
    EXPECT_EQ(t.texts[1].text.size(), 2000u);  // 1000 characters of two bytes
    // The outer parentheses are needed: the preprocessor does not treat braces as grouping and
    // would split the macro's arguments at the commas.
    EXPECT_EQ(t.texts[2].shadow, (ov::TextShadow{true, 0.6, 0.05, 0, 180}));
    EXPECT_EQ(t.texts[3].size, 0.005);
    EXPECT_EQ(t.texts[3].opacity, 0.9);
    // The watermark's sizes are floats, so the expected value needs its f: 0.035f and 0.035 are
    // different numbers once both are compared as double.
    EXPECT_EQ(t.watermark.size, 0.035f);
    EXPECT_EQ(t.watermark.rotation, 0);
    EXPECT_EQ(t.watermark.inset_x, 0.4f);
    EXPECT_EQ(t.watermark.image_width, 0.01f);
    EXPECT_EQ(t.texts[4], TextOverlay{});  // within range: unchanged
}

// The limit is 1000 characters of UTF-8, and a cut must not fall inside one, since that would
// leave invalid text.
TEST(SlideOverlayText, CutsCharactersNotBytes) {
    struct Case {
        std::string text;
        std::size_t kept_bytes;
    };
    const std::string four = "\xF0\x9F\x93\xB7";  // U+1F4F7, four bytes
    // Places the four-byte character exactly at position 1000. It must be kept whole and the "y"
    // dropped: 999 + 4 = 1003 bytes.
    std::string mixed = std::string(999, 'x') + four + "y";
    const std::vector<Case> cases = {{"", 0}, {std::string(1000, 'x'), 1000}, {std::string(1001, 'x'), 1000},
                                     {mixed, 1003}};
    // Copies each case, because cut shortens the string it is given in place.
    for (auto c : cases) {
        ov::cut(c.text);
        EXPECT_EQ(c.text.size(), c.kept_bytes);
    }
    // The command reader applies the same cut, so overlong text is shortened and not refused. Its
    // first two arguments do no more here than name the place in a message, as in
    // `identityPlate.image`.
    EXPECT_EQ(ov::string("addText", "text", Json(std::string(1200, 'z'))).value(), std::string(1000, 'z'));
    EXPECT_EQ(ov::string("identityPlate", "image", Json(3)).error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid, "`identityPlate.image` must be text, not 3"}));
}

// An item counts when it is switched on and has something to draw. The stars count whatever the
// rating, as the settings hold no rating to look at.
TEST(SlideOverlayAny, SomethingShowsOnlyWhenAnItemCan) {
    struct Case {
        const char* name;
        std::function<void(OverlaySettings&)> change;
        bool any;
    };
    // Blank covers more than ASCII: U+3000, the ideographic space, leaves a plate as empty as a
    // plain space does. An image is enough without text, for the plate and for the watermark, and
    // opacity 0 hides an item that is otherwise complete.
    const std::vector<Case> cases = {
        {"defaults", [](OverlaySettings&) {}, false},
        {"plate", [](OverlaySettings& s) { s.identity_plate.enabled = true; }, true},
        {"plate of opacity 0", [](OverlaySettings& s) { s.identity_plate.enabled = true; s.identity_plate.opacity = 0; }, false},
        {"blank plate", [](OverlaySettings& s) { s.identity_plate.enabled = true; s.identity_plate.text = " \u3000"; }, false},
        {"plate image only", [](OverlaySettings& s) { s.identity_plate = {true, "", "/x.png"}; }, true},
        {"stars whatever the rating", [](OverlaySettings& s) { s.rating_stars.enabled = true; }, true},
        {"a text", [](OverlaySettings& s) { s.texts.emplace_back(); }, true},
        {"a blank text", [](OverlaySettings& s) { s.texts.emplace_back(); s.texts[0].text = "  "; }, false},
        {"a hidden text", [](OverlaySettings& s) { s.texts.emplace_back(); s.texts[0].opacity = 0; }, false},
        {"watermark without text", [](OverlaySettings& s) { s.show_watermark = true; }, false},
        {"watermark", [](OverlaySettings& s) { s.show_watermark = true; s.watermark.text = "M"; }, true},
        {"watermark logo", [](OverlaySettings& s) { s.show_watermark = true; s.watermark.image = "/m.png"; }, true},
        {"watermark off", [](OverlaySettings& s) { s.watermark.text = "M"; }, false},
    };
    for (const auto& c : cases) EXPECT_EQ(overlays(c.change).any(), c.any) << c.name;
}

// Warnings cover what would draw nothing or draw oddly without being refused. A plate that is
// switched off gives none, and neither does an unreadable watermark image.
TEST(SlideOverlayWarnings, UnreadablePlateImagesAndUnknownTokens) {
    zorva_test::TempDir dir;
    // The file exists and can be opened but does not decode, so the warning has to come from
    // trying to read the picture, not from a test for the file.
    std::ofstream(dir / "broken.png") << "not a picture";
    struct Case {
        const char* name;
        std::function<void(OverlaySettings&)> change;
        std::vector<std::string> warnings;
    };
    // Lambdas in the table capture this by reference, so it must be declared before the table and
    // outlive the loop that runs them.
    const std::string broken = (dir / "broken.png").string();
    const std::vector<Case> cases = {
        {"defaults", [](OverlaySettings&) {}, {}},
        {"unreadable plate image",
         [&](OverlaySettings& s) {
             s.identity_plate.enabled = true;
             // The outer spaces are trimmed before the file is looked up, and the warning shows
             // the path without them.
             s.identity_plate.image = " " + broken + " ";
         },
         {"identity plate image " + broken + " can't be read; nothing is drawn"}},
        {"disabled plate", [&](OverlaySettings& s) { s.identity_plate.image = broken; }, {}},
        {"unknown tokens each once in order",
         [](OverlaySettings& s) {
             s.texts.resize(2);
             s.texts[0].text = "{nonsense} {file}";
             // {a} appears twice and is reported once, at its first place. {Title} gives no
             // warning, so token names are matched without regard to case, while {} and {seq:3}
             // count as unknown tokens.
             s.texts[1].text = "{a}{b}{a} {seq:3} {} {Title}";
         },
         {"text overlay 1: {nonsense} isn't a token and shows as typed",
          "text overlay 2: {a} isn't a token and shows as typed", "text overlay 2: {b} isn't a token and shows as typed",
          "text overlay 2: {seq:3} isn't a token and shows as typed",
          "text overlay 2: {} isn't a token and shows as typed"}},
        {"watermark gives none", [&](OverlaySettings& s) { s.watermark.image = broken; s.show_watermark = true; }, {}},
    };
    // The lists must match in full, so an extra, missing or reordered warning fails. The messages
    // number texts from 1, whereas the merge errors count from 0, as in `texts[1]`.
    for (const auto& c : cases) EXPECT_EQ(overlays(c.change).warnings(zorva_test::codec_logos()), c.warnings) << c.name;
}

// The key has to differ whenever a listed field does, and must be taken from the sanitised record,
// so that two settings which would draw alike share it.
TEST(SlideOverlayKey, EveryPixelFieldChangesItAndSanitisedAwayValuesDoNot) {
    using Change = std::function<void(OverlaySettings&)>;
    // Each change has to stay within range, or sanitising would undo it and the key would rightly
    // stay the same; that is why the rotation is 90 and not 45. Fields count even while their item
    // is off: plate and shadow are disabled in the base, yet their size or angle still changes the
    // key.
    const std::vector<std::pair<const char*, Change>> changes = {
        {"plate enabled", [](OverlaySettings& s) { s.identity_plate.enabled = !s.identity_plate.enabled; }},
        {"plate text", [](OverlaySettings& s) { s.identity_plate.text += "!"; }},
        {"plate image", [](OverlaySettings& s) { s.identity_plate.image += "x"; }},
        {"plate size", [](OverlaySettings& s) { s.identity_plate.size += 0.01; }},
        {"plate colour", [](OverlaySettings& s) { s.identity_plate.color[1] ^= 1; }},
        {"plate opacity", [](OverlaySettings& s) { s.identity_plate.opacity -= 0.1; }},
        {"plate anchor", [](OverlaySettings& s) { s.identity_plate.placement.anchor = Anchor::Center; }},
        {"plate offset", [](OverlaySettings& s) { s.identity_plate.placement.offset_y += 0.01; }},
        {"plate reference", [](OverlaySettings& s) { s.identity_plate.placement.relative_to = RelativeTo::Photo; }},
        {"plate behind", [](OverlaySettings& s) { s.identity_plate.behind = !s.identity_plate.behind; }},
        {"stars enabled", [](OverlaySettings& s) { s.rating_stars.enabled = !s.rating_stars.enabled; }},
        {"stars colour", [](OverlaySettings& s) { s.rating_stars.color[0] ^= 8; }},
        {"stars size", [](OverlaySettings& s) { s.rating_stars.size += 0.01; }},
        {"stars offset", [](OverlaySettings& s) { s.rating_stars.placement.offset_x += 0.01; }},
        {"text added", [](OverlaySettings& s) { s.texts.emplace_back(); }},
        {"text text", [](OverlaySettings& s) { s.texts[0].text += "x"; }},
        {"text size", [](OverlaySettings& s) { s.texts[0].size += 0.01; }},
        {"text colour", [](OverlaySettings& s) { s.texts[0].color[2] ^= 4; }},
        {"text opacity", [](OverlaySettings& s) { s.texts[0].opacity -= 0.1; }},
        {"text anchor", [](OverlaySettings& s) { s.texts[0].placement.anchor = Anchor::Left; }},
        {"shadow on", [](OverlaySettings& s) { s.texts[0].shadow.on = !s.texts[0].shadow.on; }},
        {"shadow opacity", [](OverlaySettings& s) { s.texts[0].shadow.opacity -= 0.1; }},
        {"shadow offset", [](OverlaySettings& s) { s.texts[0].shadow.offset += 0.001; }},
        {"shadow radius", [](OverlaySettings& s) { s.texts[0].shadow.radius += 0.001; }},
        {"shadow angle", [](OverlaySettings& s) { s.texts[0].shadow.angle += 10; }},
        {"watermark shown", [](OverlaySettings& s) { s.show_watermark = !s.show_watermark; }},
        {"watermark text", [](OverlaySettings& s) { s.watermark.text += "m"; }},
        {"watermark size", [](OverlaySettings& s) { s.watermark.size += 0.01f; }},
        {"watermark shadow", [](OverlaySettings& s) { s.watermark.shadow = !s.watermark.shadow; }},
        {"watermark rotation", [](OverlaySettings& s) { s.watermark.rotation = 90; }},
    };
    OverlaySettings base;
    // Many of the changes index texts[0], which is undefined on an empty list.
    base.texts.resize(1);
    const std::uint64_t key = base.pixel_key();
    for (const auto& [name, change] : changes) {
        // A fresh copy for each row, so that one change can't hide behind another.
        OverlaySettings changed = base;
        change(changed);
        EXPECT_NE(changed.pixel_key(), key) << name;
    }
    // Pairs of records that sanitise alike.
    struct Same {
        const char* name;
        Change a, b;
    };
    // Both changes start from the same base. Where b does nothing, a must sanitise back to the
    // default: 315 - 360 = -45 is the default angle, and a rotation of 45 falls to 0.
    const std::vector<Same> same = {
        {"plate size 7 is 0.5", [](OverlaySettings& s) { s.identity_plate.size = 7; },
         [](OverlaySettings& s) { s.identity_plate.size = 0.5; }},
        {"shadow angle 315 is -45", [](OverlaySettings& s) { s.texts[0].shadow.angle = 315; }, [](OverlaySettings&) {}},
        {"a seventeenth text", [](OverlaySettings& s) { s.texts.resize(17); },
         [](OverlaySettings& s) { s.texts.resize(16); }},
        {"watermark rotation 45 is 0", [](OverlaySettings& s) { s.watermark.rotation = 45; }, [](OverlaySettings&) {}},
        {"opacity 3 is 1", [](OverlaySettings& s) { s.texts[0].opacity = 3; },
         [](OverlaySettings& s) { s.texts[0].opacity = 1; }},
    };
    for (const auto& c : same) {
        OverlaySettings a = base, b = base;
        c.a(a);
        c.b(b);
        EXPECT_EQ(a.pixel_key(), b.pixel_key()) << c.name;
    }
}

// The index is part of the identifier for texts alone and counts from 0, so the limit of sixteen
// gives text0 to text15. The extra parentheses keep the commas in braces from splitting the
// macro's arguments.
TEST(SlideOverlayKind, Identifiers) {
    using Item = ov::Kind::Item;
    EXPECT_EQ((ov::Kind{Item::IdentityPlate, 0}.id()), "identityPlate");
    EXPECT_EQ((ov::Kind{Item::RatingStars, 0}.id()), "ratingStars");
    EXPECT_EQ((ov::Kind{Item::Text, 0}.id()), "text0");
    EXPECT_EQ((ov::Kind{Item::Text, 15}.id()), "text15");
    EXPECT_EQ((ov::Kind{Item::Watermark, 0}.id()), "watermark");
}

}  // namespace
