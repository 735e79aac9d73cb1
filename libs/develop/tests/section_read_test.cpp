// Reading the sections: the forms each accepts, and the fixed texts of the errors.

#include <functional>
#include <string>

#include "section_test_support.h"

namespace {

using namespace section_test;
using zorva::geom::Point;

// What one input produced: the record's compact text, or the error's message.
struct Outcome {
    // Filled by position in outcome_of: direct text, JSON value, buffered content. Each string
    // starts with "ok " or "error ", so a success can never match an expected failure.
    std::string text, value, content;
};

// Runs one input through all three readers and flattens each typed result into a string. The
// record type disappears from the result, so one table can hold rows for different records. A
// failed read is data here, not a test failure; the calling test decides which outcome it wants.
template <class T>
Outcome outcome_of(std::string_view input) {
    auto three = read_three_ways<T>(input);
    auto show = [](const zj::Result<T>& r) {
        // A record that was read is written out again, so the comparison sees its compact text and
        // not the spelling of the input: [20,40] and a full Grain object can give the same string.
        // Errors lose their position because one expected message has to fit all three inputs, and
        // the text reader alone adds one.
        return r ? "ok " + zj::to_text(*r) : "error " + strip_position(r.error().message());
    };
    return {show(three.text), show(three.value), show(three.content)};
}

using Reader = std::function<Outcome(std::string_view)>;

// Fixes the record type when a table row is built and hides it behind Reader. The lambda captures
// nothing, and the outcome owns its strings, so the input has to stay alive just for the call.
template <class T>
Reader as() {
    return [](std::string_view input) { return outcome_of<T>(input); };
}

// Uses the same prefix and the same writer as outcome_of, so these tests compare written forms and
// not records. A change in the writer alters both sides alike; equality of the records themselves
// is checked by the round-trip suite.
template <class T>
std::string ok(const T& v) {
    return "ok " + zj::to_text(v);
}

// Reads that succeed through every input, and the record each gives.
TEST(SectionRead, AcceptedForms) {
    // The scale is set neither here nor in the matching input, so both sides take its default.
    ds::WhiteBalance daylight{ds::WbMode::Daylight, 5500, 10};
    ds::WhiteBalance temp5000;
    // The matching input also says "scale":"legacy", yet just the temperature is set here: the row
    // holds because legacy is the default scale.
    temp5000.temp = 5000;
    // Expected from the two-element array [20,40]. A short array fills fields from the front and
    // the missing tail takes the defaults, here 50 and seed 0.
    ds::Grain grain_short{20, 40, 50, 0};
    ds::Grain grain_max;
    // The largest value a u32 holds, 2^32 - 1. One more, 4294967296, is refused in ErrorTexts.
    grain_max.seed = 4294967295u;
    ds::Mixer red10;
    red10.red.hue = 10;
    ds::Mixer red123;
    // Expected from [[1,2,3]]: the outer array fills the mixer by position, so its first element
    // is the red band, and the inner array fills that band's three values.
    red123.red = {1, 2, 3};
    ds::ColorGrading graded;
    // Expected from [[120,40],{}]: the first wheel is an array one short, so its last value is 0,
    // and the empty object leaves the second wheel at its defaults.
    graded.shadows = {120, 40, 0};
    ds::ToneCurve curve;
    // The input writes the middle point as an object and the outer two as arrays; each list
    // element may choose its own form.
    curve.master = {{0, 0}, {0.5, 0.6}, {1, 1}};
    ds::ToneCurve z_skipped;
    // The input point also has a "z" key, which is dropped: unknown keys are skipped inside nested
    // records too.
    z_skipped.master = {{0.2, 0.3}};
    ds::ToneCurve unordered;
    // The points stay in the order they were given, with x going from 0.8 down to 0.1. Reading
    // does not sort them.
    unordered.red = {{0.8, 0.9}, {0.1, 0.2}};
    ds::Crop mirrored;
    // Expected from [[[0,0,1,1],0],null,true]: the rectangle and angle given there equal the
    // defaults, null leaves the aspect empty, and the third element sets the flag. The last flag
    // is absent and keeps its default.
    mirrored.flip_h = true;
    ds::Crop aspect0;
    // A zero side is accepted. The reader checks that both numbers fit a u32, not that they make a
    // usable ratio.
    aspect0.aspect = ds::AspectRatio{0, 9};
    ds::Geometry vertical20;
    vertical20.vertical = 20;
    ds::Geometry identity_transform;
    // A default Homography is the identity, so it must match the nine numbers 1,0,0,0,1,0,0,0,1.
    // The optional is filled, which is a different record from one without a transform.
    identity_transform.upright_transform = zorva::geom::homography::Homography{};
    // The input gives the mode, the points and the offset; 0.02, 50 and 100 are the defaults it
    // leaves out.
    ds::Spot clone{ds::SpotMode::Clone, {{0.5, 0.5}}, 0.02, 50, 100, Point{0.1, 0}};
    ds::Spot fill;
    fill.mode = ds::SpotMode::Fill;
    // Three inputs must give this record: an object without the last field, an array of six, and
    // an array of seven ending in null. Absent and null both mean no offset.
    const ds::RedEye eye{{0.4, 0.3}, 0.02, 0.015, 50, 50, false, std::nullopt};
    ds::EmbeddedLens middle_stage;
    // The optional has to be filled before the coefficient below can be reached through it. The
    // first and last stages stay empty, matching the nulls around the stage in the input.
    middle_stage.stages[1] = ds::EmbeddedWarpStage{};
    middle_stage.stages[1]->planes[0][0] = 2;
    // One plane of a warp stage has exactly 19 coefficients. A shorter array is an error and is
    // not padded, unlike the array form of a section with defaults.
    const std::string zero19 = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";
    // Spells out all four fields of a stage. Apart from the leading 2, the values equal those of a
    // default stage, so they match middle_stage, which changes that single coefficient.
    const std::string stage_with_k0_2 = R"({"planes":[[2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],)" + zero19 + "," +
                                        zero19 + R"(],"center":{"x":0,"y":0},"radius":0,"reciprocal":false})";

    struct Case {
        Reader read;
        std::string input;
        std::string expected;
    };
    // Rows cover objects, short arrays, nulls and unknown keys. Keys are case-sensitive:
    // {"Temp":1,"temp":6.5e3} drops "Temp", reads 6500 and so equals a default WhiteBalance. An
    // enumeration is a plain string or an object with one null member, as in {"custom":null}.
    // Large numbers such as a temperature of 60000 are kept as given; limits are applied by the
    // rules beside the records, not while reading.
    const Case cases[] = {
        {as<ds::Profile>(), "{}", ok(ds::Profile{})},
        {as<ds::Profile>(), R"(["lut:film"])", ok(ds::Profile{"lut:film", 100, false})},
        {as<ds::Profile>(), R"({"id":"bn.mono","amount":50,"camera_local_tone":false})", ok(ds::Profile{"bn.mono", 50})},
        {as<ds::Treatment>(), R"("bw")", R"(ok "bw")"},
        {as<ds::Treatment>(), R"({"bw":null})", R"(ok "bw")"},
        {as<ds::WhiteBalance>(), "{}", ok(ds::WhiteBalance{})},
        {as<ds::WhiteBalance>(), R"({"mode":"daylight","temp":5500,"tint":10})", ok(daylight)},
        {as<ds::WhiteBalance>(), R"({"scale":"legacy","temp":5000})", ok(temp5000)},
        {as<ds::WhiteBalance>(), R"(["custom",4000,5,"kelvin"])",
         ok(ds::WhiteBalance{ds::WbMode::Custom, 4000, 5, ds::WbScale::Kelvin})},
        {as<ds::WhiteBalance>(), R"(["tungsten"])", ok(ds::WhiteBalance{ds::WbMode::Tungsten})},
        {as<ds::WhiteBalance>(), R"({"mode":{"custom":null}})", ok(ds::WhiteBalance{ds::WbMode::Custom})},
        {as<ds::WhiteBalance>(), R"({"temp":60000})", ok(ds::WhiteBalance{ds::WbMode::AsShot, 60000})},
        {as<ds::WhiteBalance>(), R"({"Temp":1,"temp":6.5e3})", ok(ds::WhiteBalance{})},
        {as<ds::Light>(), "[0.5]", ok(ds::Light{0.5})},
        {as<ds::Light>(), R"({"Exposure":1})", ok(ds::Light{})},
        {as<ds::Hdr>(), "[true]", ok(ds::Hdr{true})},
        {as<ds::Hdr>(), R"({"enabled":true,"max_ev":4})", ok(ds::Hdr{true, 4})},
        {as<ds::ToneCurve>(), R"({"master":[[0,0],{"x":0.5,"y":0.6},[1,1]]})", ok(curve)},
        {as<ds::ToneCurve>(), R"({"master":[{"x":0.2,"y":0.3,"z":1}]})", ok(z_skipped)},
        {as<ds::ToneCurve>(), R"({"red":[[0.8,0.9],[0.1,0.2]]})", ok(unordered)},
        {as<ds::ToneCurve>(), "[10]", ok(ds::ToneCurve{10})},
        {as<ds::Mixer>(), R"({"red":[10]})", ok(red10)},
        {as<ds::Mixer>(), "[[1,2,3]]", ok(red123)},
        {as<ds::Mixer>(), R"({"Red":{"hue":5},"cyan":{"hue":5}})", ok(ds::Mixer{})},
        {as<ds::BwMix>(), "[10,20]", ok(ds::BwMix{10, 20})},
        {as<ds::PointColor>(), "[0.6,0.12,30]", ok(ds::PointColor{0.6, 0.12, 30})},
        {as<std::vector<ds::PointColor>>(), "[{}]", ok(std::vector<ds::PointColor>{{}})},
        {as<ds::ColorGrading>(), "[[120,40],{}]", ok(graded)},
        {as<ds::ColorGrading>(), R"({"Blending":20})", ok(ds::ColorGrading{})},
        {as<ds::Calibration>(), R"({"redHue":5})", ok(ds::Calibration{})},
        {as<ds::Calibration>(), "[10]", ok(ds::Calibration{10})},
        {as<ds::Grain>(), "[20,40]", ok(grain_short)},
        {as<ds::Grain>(), R"({"seed":4294967295})", ok(grain_max)},
        {as<ds::Vignette>(), R"({"amount":-30})", ok(ds::Vignette{-30})},
        {as<ds::Vignette>(), R"({"style":{"colorPriority":null}})",
         ok(ds::Vignette{0, 50, 0, 50, 0, ds::VignetteStyle::ColorPriority})},
        {as<ds::Detail>(), "[40,1.5]", ok(ds::Detail{40, 1.5})},
        {as<ds::Detail>(), R"({"sharpenAmount":60})", ok(ds::Detail{})},
        {as<ds::Optics>(), R"({"lens_profile":true})", ok(ds::Optics{false, true})},
        {as<ds::Geometry>(), R"({"vertical":20})", ok(vertical20)},
        {as<ds::Geometry>(), R"({"upright_transform":[1,0,0,0,1,0,0,0,1]})", ok(identity_transform)},
        {as<ds::Crop>(), R"({"aspect":null})", ok(ds::Crop{})},
        {as<ds::Crop>(), R"({"aspect":[0,9]})", ok(aspect0)},
        {as<ds::Crop>(), "[]", ok(ds::Crop{})},
        {as<ds::Crop>(), "[[[0,0,1,1],0],null,true]", ok(mirrored)},
        {as<ds::Spot>(),
         R"({"mode":"clone","points":[{"x":0.5,"y":0.5}],"source_offset":{"x":0.1,"y":0}})", ok(clone)},
        {as<ds::Spot>(), R"({"source_offset":null})", ok(ds::Spot{})},
        {as<ds::Spot>(), R"(["fill"])", ok(fill)},
        {as<ds::RedEye>(), R"({"center":{"x":0.4,"y":0.3},"rx":0.02,"ry":0.015,"pupil_size":50,"darken":50,"pet":false})",
         ok(eye)},
        {as<ds::RedEye>(), R"([{"x":0.4,"y":0.3},0.02,0.015,50,50,false])", ok(eye)},
        {as<ds::RedEye>(), R"([[0.4,0.3],0.02,0.015,50,50,false,null])", ok(eye)},
        {as<std::vector<ds::RedEye>>(), "[]", ok(std::vector<ds::RedEye>{})},
        {as<ds::LensBlur>(), "[true,25]", ok(ds::LensBlur{true, 25})},
        {as<ds::Enhance>(), R"({"denoise":30,"denoise_on":null})", ok(ds::Enhance{30})},
        {as<ds::Enhance>(), "[40,null,true]", ok(ds::Enhance{40, std::nullopt, true, false})},
        {as<ds::EmbeddedLens>(), "{}", ok(ds::EmbeddedLens{})},
        {as<ds::EmbeddedLens>(), R"({"stages":[null,)" + stage_with_k0_2 + ",null]}", ok(middle_stage)},
    };
    for (const auto& c : cases) {
        const Outcome o = c.read(c.input);
        // The input is printed with a failure because all rows share these lines, and EXPECT lets
        // the remaining rows run after one has failed.
        EXPECT_EQ(o.text, c.expected) << c.input;
        EXPECT_EQ(o.value, c.expected) << c.input;
        EXPECT_EQ(o.content, c.expected) << c.input;
    }
}

// Errors whose text is the same from every input (text adds its position, stripped here).
TEST(SectionRead, ErrorTexts) {
    // Leaves out both the last two fields, but the offset is optional, so the error names `pet`.
    // The other fields of this record have no default in an object.
    const std::string eye_without_pet = R"({"center":{"x":0.4,"y":0.3},"rx":0.02,"ry":0.015,"pupil_size":50,"darken":50})";
    // The planes have the six coefficients they need, so the reader gets past them and finds the
    // missing radius.
    const std::string warp_without_radius =
        R"({"planes":[[1,0,0,0,0,0],[1,0,0,0,0,0],[1,0,0,0,0,0]],"center":{"x":0.5,"y":0.5}})";
    struct Case {
        Reader read;
        std::string input;
        // The bare message, without the "error " prefix, which the checks below put in front.
        std::string message;
    };
    // A wrong kind of value gives "invalid type" and an integer outside u32 gives "invalid value":
    // 7.0 is the first, -1 the second. 7e0 is a floating point number too and is reported as 7.0.
    // Bad values are reported before missing fields, so {"pet":1} complains about the integer
    // although `center` is absent. When several fields are missing, the first in field order is
    // named: the row without `rx` and `darken` reports `rx`. Two variants are listed with "or",
    // three or more with "one of".
    const Case cases[] = {
        {as<ds::RedEye>(), eye_without_pet, "missing field `pet`"},
        {as<ds::RedEye>(), R"({"center":{"x":0.4,"y":0.3},"rx":0.02,"ry":0.015,"pupil_size":50,"pet":false})",
         "missing field `darken`"},
        {as<ds::RedEye>(), R"({"center":{"x":0.4,"y":0.3},"ry":0.015,"pupil_size":50,"pet":false})",
         "missing field `rx`"},
        {as<ds::RedEye>(), "{}", "missing field `center`"},
        {as<ds::RedEye>(), R"([[0.4,0.3],0.02,0.015,50,50])", "invalid length 5, expected struct RedEye with 7 elements"},
        {as<ds::RedEye>(), "[]", "invalid length 0, expected struct RedEye with 7 elements"},
        {as<ds::RedEye>(), R"({"center":null})", "invalid type: null, expected struct Point"},
        {as<ds::RedEye>(), R"({"pet":1})", "invalid type: integer `1`, expected a boolean"},
        {as<ds::RedEye>(), "7", "invalid type: integer `7`, expected struct RedEye"},
        {as<ds::Grain>(), R"({"seed":7.0})", "invalid type: floating point `7.0`, expected u32"},
        {as<ds::Grain>(), R"({"seed":7e0})", "invalid type: floating point `7.0`, expected u32"},
        {as<ds::Grain>(), R"({"seed":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {as<ds::Grain>(), R"({"seed":-1})", "invalid value: integer `-1`, expected u32"},
        {as<ds::Grain>(), R"({"seed":"7"})", R"(invalid type: string "7", expected u32)"},
        {as<ds::Grain>(), R"({"seed":null})", "invalid type: null, expected u32"},
        {as<ds::Profile>(), R"({"id":5})", "invalid type: integer `5`, expected a string"},
        {as<ds::Profile>(), R"({"camera_local_tone":1})", "invalid type: integer `1`, expected a boolean"},
        {as<ds::Treatment>(), R"("BW")", "unknown variant `BW`, expected `color` or `bw`"},
        {as<ds::Treatment>(), R"("mono")", "unknown variant `mono`, expected `color` or `bw`"},
        {as<ds::WhiteBalance>(), R"({"mode":"AsShot"})",
         "unknown variant `AsShot`, expected one of `asShot`, `auto`, `daylight`, `cloudy`, `shade`, `tungsten`, "
         "`fluorescent`, `flash`, `custom`"},
        {as<ds::WhiteBalance>(), R"({"scale":"Kelvin"})", "unknown variant `Kelvin`, expected `legacy` or `kelvin`"},
        {as<ds::WhiteBalance>(), R"({"mode":{"daylight":1}})", "invalid type: integer `1`, expected unit variant"},
        {as<ds::WhiteBalance>(), "true", "invalid type: boolean `true`, expected struct WhiteBalance"},
        {as<ds::Light>(), R"({"exposure":"1"})", R"(invalid type: string "1", expected f64)"},
        {as<ds::Light>(), R"({"exposure":null})", "invalid type: null, expected f64"},
        {as<ds::Hdr>(), R"({"enabled":1})", "invalid type: integer `1`, expected a boolean"},
        {as<ds::ToneCurve>(), R"({"master":null})", "invalid type: null, expected a sequence"},
        {as<ds::ToneCurve>(), R"({"master":{}})", "invalid type: map, expected a sequence"},
        {as<ds::ToneCurve>(), R"({"master":[[0.5]]})", "invalid length 1, expected struct Point with 2 elements"},
        {as<ds::ToneCurve>(), R"({"master":[{"x":0.5}]})", "missing field `y`"},
        {as<ds::Mixer>(), R"({"red":5})", "invalid type: integer `5`, expected struct Hsl"},
        {as<ds::ColorGrading>(), R"({"highlights":null})", "invalid type: null, expected struct Wheel"},
        {as<ds::ColorGrading>(), R"({"blending":"50"})", R"(invalid type: string "50", expected f64)"},
        {as<ds::Calibration>(), R"({"red_hue":null})", "invalid type: null, expected f64"},
        {as<ds::Vignette>(), R"({"style":"color"})",
         "unknown variant `color`, expected one of `highlightPriority`, `colorPriority`, `paintOverlay`"},
        {as<ds::Detail>(), R"({"nr_color":null})", "invalid type: null, expected f64"},
        {as<ds::Optics>(), R"({"remove_ca":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
        {as<ds::Geometry>(), R"({"upright":"none"})",
         "unknown variant `none`, expected one of `off`, `auto`, `guided`, `level`, `vertical`, `full`"},
        {as<ds::Geometry>(), R"({"upright_transform":[1,0,0,0,1,0,0,0]})",
         "invalid length 8, expected an array of length 9"},
        {as<ds::Geometry>(), R"({"upright_transform":[1,0,0,0,1,0,0,0,null]})", "invalid type: null, expected f64"},
        {as<ds::Geometry>(), R"({"guides":[[{"x":0.5,"y":0.1}]]})", "invalid length 1, expected a tuple of size 2"},
        {as<ds::Crop>(), R"({"aspect":[16.0,9]})", "invalid type: floating point `16.0`, expected u32"},
        {as<ds::Crop>(), R"({"aspect":[-1,2]})", "invalid value: integer `-1`, expected u32"},
        {as<ds::Crop>(), R"({"aspect":[4294967296,1]})", "invalid value: integer `4294967296`, expected u32"},
        {as<ds::Crop>(), R"({"aspect":[16]})", "invalid length 1, expected a tuple of size 2"},
        {as<ds::Crop>(), R"({"aspect":"16:9"})", R"(invalid type: string "16:9", expected a tuple of size 2)"},
        {as<ds::Crop>(), R"({"geometry":{"rect":{"x0":0,"y0":0,"x1":1,"y1":1}}})", "missing field `angle`"},
        {as<ds::Crop>(), R"({"geometry":{"rect":{"x0":0,"y0":0,"x1":1},"angle":0}})", "missing field `y1`"},
        {as<ds::Spot>(), R"({"mode":"blur"})",
         "unknown variant `blur`, expected one of `remove`, `heal`, `clone`, `fill`"},
        {as<ds::Spot>(), R"({"mode":"Heal"})",
         "unknown variant `Heal`, expected one of `remove`, `heal`, `clone`, `fill`"},
        {as<ds::Spot>(), R"({"size":null})", "invalid type: null, expected f64"},
        {as<ds::Spot>(), R"({"points":null})", "invalid type: null, expected a sequence"},
        {as<ds::LensBlur>(), R"({"enabled":1})", "invalid type: integer `1`, expected a boolean"},
        {as<ds::LensBlur>(), R"({"enabled":"true"})", R"(invalid type: string "true", expected a boolean)"},
        {as<ds::Enhance>(), R"({"denoise_on":1})", "invalid type: integer `1`, expected a boolean"},
        {as<ds::Enhance>(), R"({"raw_details":null})", "invalid type: null, expected a boolean"},
        {as<ds::EmbeddedLens>(), R"({"stages":[null,null]})", "invalid length 2, expected an array of length 3"},
        {as<ds::EmbeddedWarp>(), warp_without_radius, "missing field `radius`"},
        {as<ds::EmbeddedWarp>(), R"({"planes":[[1,0,0,0,0],[1,0,0,0,0,0],[1,0,0,0,0,0]]})",
         "invalid length 5, expected an array of length 6"},
        {as<ds::EmbeddedWarp>(), R"({"planes":[[1,0,0,0,0,null]]})", "invalid type: null, expected f64"},
        {as<ds::EmbeddedWarp>(), R"([[[1,0,0,0,0,0],[1,0,0,0,0,0],[1,0,0,0,0,0]],[0.5,0.5]])",
         "invalid length 2, expected struct EmbeddedWarp with 3 elements"},
        {as<ds::EmbeddedWarpStage>(), R"({"planes":[[0,0,0,0,0,0]]})", "invalid length 6, expected an array of length 19"},
        {as<ds::EmbeddedWarpStage>(), "[]", "invalid length 0, expected struct EmbeddedWarpStage with 4 elements"},
        {as<ds::EmbeddedVignette>(), R"({"k":[0,0,0,0]})", "invalid length 4, expected an array of length 5"},
        {as<ds::EmbeddedVignette>(), R"({"k":[0,0,0,0,0],"radius":1})", "missing field `center`"},
        {as<ds::EmbeddedVignette>(), "[[0,0,0,0,0]]", "invalid length 1, expected struct EmbeddedVignette with 3 elements"},
    };
    for (const auto& c : cases) {
        const Outcome o = c.read(c.input);
        EXPECT_EQ(o.text, "error " + c.message) << c.input;
        EXPECT_EQ(o.value, "error " + c.message) << c.input;
        EXPECT_EQ(o.content, "error " + c.message) << c.input;
    }
}

TEST(SectionRead, ErrorsFromTextCarryThePosition) {
    // The escapes make real line breaks here, so the bad value sits on the second line of the
    // input.
    auto r = zj::from_text<ds::Grain>("{\n  \"seed\": 7.0}");
    // Ends the test when the read succeeds, before error() is asked for below.
    ASSERT_FALSE(r);
    // The position must follow the usual message directly. The line and column numbers are not
    // pinned.
    EXPECT_NE(r.error().message().find("expected u32 at line "), std::string::npos) << r.error().message();
}

// A repeated key fails from text and buffered content; a JSON value holds only the last.
TEST(SectionRead, RepeatedKeys) {
    struct Case {
        Reader read;
        std::string input;
        std::string message;
        // A complete outcome with its "ok " prefix, because this input succeeds; `message` above
        // is bare.
        std::string from_value;
    };
    // A null counts as an occurrence: {"denoise_on":null,"denoise_on":true} is a duplicate
    // although the optional was still empty after the first key. Readers must therefore track
    // which keys they have seen and not look at the field. The Mixer row shows that nested records
    // are checked as well.
    const Case cases[] = {
        {as<ds::Light>(), R"({"exposure":1,"exposure":2})", "duplicate field `exposure`", ok(ds::Light{2})},
        {as<ds::Enhance>(), R"({"denoise_on":null,"denoise_on":true})", "duplicate field `denoise_on`",
         ok(ds::Enhance{0, true})},
        {as<ds::Calibration>(), R"({"green_sat":1,"green_sat":2})", "duplicate field `green_sat`",
         ok(ds::Calibration{0, 0, 0, 0, 2})},
        {as<ds::Mixer>(), R"({"red":{"hue":1,"hue":2}})", "duplicate field `hue`", ok(ds::Mixer{{2}})},
    };
    for (const auto& c : cases) {
        const Outcome o = c.read(c.input);
        EXPECT_EQ(o.text, "error " + c.message) << c.input;
        EXPECT_EQ(o.content, "error " + c.message) << c.input;
        EXPECT_EQ(o.value, c.from_value) << c.input;
    }
}

// Arrays longer than a record: every input refuses them, each in its own words.
TEST(SectionRead, LongArraysFail) {
    // No message is stored, because the wording differs by input and the length by row.
    struct Case {
        Reader read;
        std::string input;
    };
    // The elements before the surplus one have to be valid for their fields, or a type error would
    // be reported first. Some rows overfill something nested instead: a band with four values,
    // four stages where three fit, an aspect of three numbers.
    const Case cases[] = {
        {as<ds::WhiteBalance>(), R"(["custom",4000,5,"kelvin",1])"},
        {as<ds::Light>(), "[1,2,3,4,5,6,7]"},
        {as<ds::Hdr>(), "[true,3,0,0,0,0,0,0,0]"},
        {as<ds::ToneCurve>(), "[0,0,0,0,25,50,75,[],[],[],[],100,1]"},
        {as<ds::Mixer>(), R"({"red":[1,2,3,4]})"},
        {as<ds::BwMix>(), "[1,2,3,4,5,6,7,8,9]"},
        {as<ds::PointColor>(), "[1,2,3,4,5,6,7,8,9,10,11,12]"},
        {as<ds::ColorGrading>(), "[[],[],[],[],50,0,1]"},
        {as<ds::Calibration>(), "[1,2,3,4,5,6,7,8]"},
        {as<ds::Grain>(), "[20,40,60,3,1]"},
        {as<ds::Detail>(), "[0,1,25,0,0,50,0,0,50,50,1]"},
        {as<ds::Spot>(), R"(["fill",[],0.02,50,100,null,1])"},
        {as<ds::RedEye>(), R"([[0.4,0.3],0.02,0.015,50,50,false,null,1])"},
        {as<ds::LensBlur>(), "[true,1,2,3,4]"},
        {as<ds::Enhance>(), "[40,false,false,false,1]"},
        {as<ds::EmbeddedLens>(), R"({"stages":[null,null,null,null]})"},
        {as<ds::Crop>(), R"({"aspect":[16,9,1]})"},
    };
    for (const auto& c : cases) {
        const Outcome o = c.read(c.input);
        // The text reader gives no count; it stops where the closing bracket should have been.
        EXPECT_EQ(o.text, "error trailing characters") << c.input;
        // The start and end are checked apart because the length between them changes: five
        // elements for Grain give "invalid length 5, expected fewer elements in array".
        EXPECT_TRUE(o.value.starts_with("error invalid length ")) << c.input << ": " << o.value;
        EXPECT_TRUE(o.value.ends_with("expected fewer elements in array")) << c.input << ": " << o.value;
        // This wording also has a number before the ending. The exact text for whole records is
        // compared in PositionalArrayForm.
        EXPECT_TRUE(o.content.ends_with("elements in sequence")) << c.input << ": " << o.content;
    }
}

}  // namespace
