/*
 * Holds the tables of controls to a written-out copy and checks what each row can do: format a
 * value, map it to a slider position and back, and describe itself as JSON. row_line turns a row
 * into one line of text so that a difference in a single column is easy to read in the failure.
 * Number formatting is compared with Python's, run as a child process on one batch of values. Most
 * tests fetch their row by key through row, which reports an unknown key as a failure.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "special_values.h"
#include "zorva/develop/controls.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
using namespace zorva::develop::controls;

namespace {

// The table as listed, one row a line: key|label|section|min|max|default|step|decimals|track.
const std::vector<std::string> EXPECTED_CONTROLS = {
    "profile.amount|Amount|profile|0|200|100|1|0|plain",
    "wb.temp|Temp|color|2000|50000|6500|50|0|temp",
    "wb.tint|Tint|color|-150|150|0|1|0|tint",
    "light.exposure|Exposure|light|-5|5|0|0.01|2|centered",
    "light.contrast|Contrast|light|-100|100|0|1|0|centered",
    "light.highlights|Highlights|light|-100|100|0|1|0|centered",
    "light.shadows|Shadows|light|-100|100|0|1|0|centered",
    "light.whites|Whites|light|-100|100|0|1|0|centered",
    "light.blacks|Blacks|light|-100|100|0|1|0|centered",
    "hdr.maxEv|HDR Headroom|light|0|5|3|0.1|1|plain",
    "hdr.sdrBrightness|SDR Brightness|light|-100|100|0|1|0|centered",
    "hdr.sdrContrast|SDR Contrast|light|-100|100|0|1|0|centered",
    "hdr.sdrHighlights|SDR Highlights|light|-100|100|0|1|0|centered",
    "hdr.sdrShadows|SDR Shadows|light|-100|100|0|1|0|centered",
    "hdr.sdrWhites|SDR Whites|light|-100|100|0|1|0|centered",
    "hdr.sdrClarity|SDR Clarity|light|-100|100|0|1|0|centered",
    "curve.highlights|Highlights|curve|-100|100|0|1|0|centered",
    "curve.lights|Lights|curve|-100|100|0|1|0|centered",
    "curve.darks|Darks|curve|-100|100|0|1|0|centered",
    "curve.shadows|Shadows|curve|-100|100|0|1|0|centered",
    "curve.splitShadows|Shadows split|curve|10|70|25|1|0|plain",
    "curve.splitMid|Midtones split|curve|20|80|50|1|0|plain",
    "curve.splitHighlights|Highlights split|curve|30|90|75|1|0|plain",
    "curve.refineSaturation|Refine Saturation|curve|0|100|100|1|0|gradient #7a7a7a #d85a3a",
    "color.vibrance|Vibrance|color|-100|100|0|1|0|gradient #7a7a7a #d8406a",
    "color.saturation|Saturation|color|-100|100|0|1|0|gradient #7a7a7a #e04a3a",
    "mixer.red.hue|Red Hue|mixer|-100|100|0|1|0|hue 0",
    "mixer.red.sat|Red Saturation|mixer|-100|100|0|1|0|sat 0",
    "mixer.red.lum|Red Luminance|mixer|-100|100|0|1|0|lum 0",
    "mixer.orange.hue|Orange Hue|mixer|-100|100|0|1|0|hue 1",
    "mixer.orange.sat|Orange Saturation|mixer|-100|100|0|1|0|sat 1",
    "mixer.orange.lum|Orange Luminance|mixer|-100|100|0|1|0|lum 1",
    "mixer.yellow.hue|Yellow Hue|mixer|-100|100|0|1|0|hue 2",
    "mixer.yellow.sat|Yellow Saturation|mixer|-100|100|0|1|0|sat 2",
    "mixer.yellow.lum|Yellow Luminance|mixer|-100|100|0|1|0|lum 2",
    "mixer.green.hue|Green Hue|mixer|-100|100|0|1|0|hue 3",
    "mixer.green.sat|Green Saturation|mixer|-100|100|0|1|0|sat 3",
    "mixer.green.lum|Green Luminance|mixer|-100|100|0|1|0|lum 3",
    "mixer.aqua.hue|Aqua Hue|mixer|-100|100|0|1|0|hue 4",
    "mixer.aqua.sat|Aqua Saturation|mixer|-100|100|0|1|0|sat 4",
    "mixer.aqua.lum|Aqua Luminance|mixer|-100|100|0|1|0|lum 4",
    "mixer.blue.hue|Blue Hue|mixer|-100|100|0|1|0|hue 5",
    "mixer.blue.sat|Blue Saturation|mixer|-100|100|0|1|0|sat 5",
    "mixer.blue.lum|Blue Luminance|mixer|-100|100|0|1|0|lum 5",
    "mixer.purple.hue|Purple Hue|mixer|-100|100|0|1|0|hue 6",
    "mixer.purple.sat|Purple Saturation|mixer|-100|100|0|1|0|sat 6",
    "mixer.purple.lum|Purple Luminance|mixer|-100|100|0|1|0|lum 6",
    "mixer.magenta.hue|Magenta Hue|mixer|-100|100|0|1|0|hue 7",
    "mixer.magenta.sat|Magenta Saturation|mixer|-100|100|0|1|0|sat 7",
    "mixer.magenta.lum|Magenta Luminance|mixer|-100|100|0|1|0|lum 7",
    "bw.red|Red|bwMix|-100|100|0|1|0|lum 0",
    "bw.orange|Orange|bwMix|-100|100|0|1|0|lum 1",
    "bw.yellow|Yellow|bwMix|-100|100|0|1|0|lum 2",
    "bw.green|Green|bwMix|-100|100|0|1|0|lum 3",
    "bw.aqua|Aqua|bwMix|-100|100|0|1|0|lum 4",
    "bw.blue|Blue|bwMix|-100|100|0|1|0|lum 5",
    "bw.purple|Purple|bwMix|-100|100|0|1|0|lum 6",
    "bw.magenta|Magenta|bwMix|-100|100|0|1|0|lum 7",
    "grading.shadows.hue|Shadows Hue|grading|0|360|0|1|0|rainbow",
    "grading.shadows.sat|Shadows Saturation|grading|0|100|0|1|0|plain",
    "grading.shadows.lum|Shadows Luminance|grading|-100|100|0|1|0|centered",
    "grading.midtones.hue|Midtones Hue|grading|0|360|0|1|0|rainbow",
    "grading.midtones.sat|Midtones Saturation|grading|0|100|0|1|0|plain",
    "grading.midtones.lum|Midtones Luminance|grading|-100|100|0|1|0|centered",
    "grading.highlights.hue|Highlights Hue|grading|0|360|0|1|0|rainbow",
    "grading.highlights.sat|Highlights Saturation|grading|0|100|0|1|0|plain",
    "grading.highlights.lum|Highlights Luminance|grading|-100|100|0|1|0|centered",
    "grading.global.hue|Global Hue|grading|0|360|0|1|0|rainbow",
    "grading.global.sat|Global Saturation|grading|0|100|0|1|0|plain",
    "grading.global.lum|Global Luminance|grading|-100|100|0|1|0|centered",
    "grading.blending|Blending|grading|0|100|50|1|0|plain",
    "grading.balance|Balance|grading|-100|100|0|1|0|centered",
    "effects.texture|Texture|effects|-100|100|0|1|0|centered",
    "effects.clarity|Clarity|effects|-100|100|0|1|0|centered",
    "effects.dehaze|Dehaze|effects|-100|100|0|1|0|centered",
    "vignette.amount|Vignette|vignette|-100|100|0|1|0|gradient #101010 #f0f0f0",
    "vignette.midpoint|Midpoint|vignette|0|100|50|1|0|plain",
    "vignette.roundness|Roundness|vignette|-100|100|0|1|0|centered",
    "vignette.feather|Feather|vignette|0|100|50|1|0|plain",
    "vignette.highlights|Highlights|vignette|0|100|0|1|0|plain",
    "grain.amount|Grain|grain|0|100|0|1|0|plain",
    "grain.size|Size|grain|0|100|25|1|0|plain",
    "grain.roughness|Roughness|grain|0|100|50|1|0|plain",
    "enhance.denoise|Amount|detail|0|100|0|1|0|plain",
    "detail.sharpenAmount|Sharpening|detail|0|150|0|1|0|plain",
    "detail.sharpenRadius|Radius|detail|0.5|3|1|0.1|1|plain",
    "detail.sharpenDetail|Detail|detail|0|100|25|1|0|plain",
    "detail.sharpenMasking|Masking|detail|0|100|0|1|0|plain",
    "detail.nrLuminance|Noise Reduction|detail|0|100|0|1|0|plain",
    "detail.nrDetail|Detail|detail|0|100|50|1|0|plain",
    "detail.nrContrast|Contrast|detail|0|100|0|1|0|plain",
    "detail.nrColor|Color Noise Reduction|detail|0|100|0|1|0|plain",
    "detail.nrColorDetail|Detail|detail|0|100|50|1|0|plain",
    "detail.nrColorSmoothness|Smoothness|detail|0|100|50|1|0|plain",
    "optics.distortion|Distortion|optics|-100|100|0|1|0|centered",
    "optics.vignetting|Vignetting|optics|-100|100|0|1|0|centered",
    "optics.vignettingMidpoint|Midpoint|optics|0|100|50|1|0|plain",
    "optics.profileDistortion|Profile Distortion|optics|0|200|100|1|0|plain",
    "optics.profileVignetting|Profile Vignetting|optics|0|200|100|1|0|plain",
    "optics.defringePurple|Purple Amount|optics|0|20|0|1|0|gradient #7a7a7a #a040d0",
    "optics.defringePurpleHueLo|Purple Hue Low|optics|0|90|30|1|0|gradient #6040e0 #d040b0",
    "optics.defringePurpleHueHi|Purple Hue High|optics|10|100|70|1|0|gradient #6040e0 #d040b0",
    "optics.defringeGreen|Green Amount|optics|0|20|0|1|0|gradient #7a7a7a #40c040",
    "optics.defringeGreenHueLo|Green Hue Low|optics|0|90|40|1|0|gradient #c0d030 #30c0b0",
    "optics.defringeGreenHueHi|Green Hue High|optics|10|100|60|1|0|gradient #c0d030 #30c0b0",
    "optics.caRed|Red/Cyan Fringe|optics|-100|100|0|1|0|gradient #30c0c0 #e04040",
    "optics.caBlue|Blue/Yellow Fringe|optics|-100|100|0|1|0|gradient #d0c030 #4060e0",
    "geometry.vertical|Vertical|geometry|-100|100|0|1|0|centered",
    "geometry.horizontal|Horizontal|geometry|-100|100|0|1|0|centered",
    "geometry.rotate|Rotate|geometry|-10|10|0|0.1|1|centered",
    "geometry.aspect|Aspect|geometry|-100|100|0|1|0|centered",
    "geometry.scale|Scale|geometry|50|150|100|1|0|plain",
    "geometry.offsetX|Offset X|geometry|-100|100|0|0.1|1|centered",
    "geometry.offsetY|Offset Y|geometry|-100|100|0|0.1|1|centered",
    "calibration.shadowsTint|Shadows Tint|calibration|-100|100|0|1|0|tint",
    "calibration.redHue|Red Hue|calibration|-100|100|0|1|0|gradient #e0306a #e08a30",
    "calibration.redSat|Red Saturation|calibration|-100|100|0|1|0|gradient #7a7a7a #e03a3a",
    "calibration.greenHue|Green Hue|calibration|-100|100|0|1|0|gradient #b0c030 #30c08a",
    "calibration.greenSat|Green Saturation|calibration|-100|100|0|1|0|gradient #7a7a7a #40b050",
    "calibration.blueHue|Blue Hue|calibration|-100|100|0|1|0|gradient #30a0d0 #8040d0",
    "calibration.blueSat|Blue Saturation|calibration|-100|100|0|1|0|gradient #7a7a7a #3a60e0",
    "crop.angle|Straighten|geometry|-45|45|0|0.01|2|centered",
};

// Same columns as the rows above. An id here carries no index, since one template serves all
// entries of its list. Rows are compared by position, so order counts: the eight point colour
// templates come first and redEye.pupilSize is row 8.
const std::vector<std::string> EXPECTED_TEMPLATES = {
    "pointColor.hueShift|Hue|pointColor|-100|100|0|1|0|rainbow",
    "pointColor.satShift|Saturation|pointColor|-100|100|0|1|0|gradient #7a7a7a #e04a3a",
    "pointColor.lumShift|Luminance|pointColor|-100|100|0|1|0|gradient #202020 #f0f0f0",
    "pointColor.variance|Variance|pointColor|-100|100|0|1|0|centered",
    "pointColor.range|Range|pointColor|0|100|50|1|0|plain",
    "pointColor.hueRange|Hue Range|pointColor|0|100|50|1|0|rainbow",
    "pointColor.satRange|Saturation Range|pointColor|0|100|50|1|0|gradient #7a7a7a #e04a3a",
    "pointColor.lumRange|Luminance Range|pointColor|0|100|50|1|0|gradient #202020 #f0f0f0",
    "redEye.pupilSize|Pupil Size|redEye|0|100|50|1|0|plain",
    "redEye.darken|Darken|redEye|0|100|50|1|0|gradient #d0d0d0 #101010",
};

// Fifteen significant digits give back the short decimals of the table without trailing zeros:
// 0.01 stays 0.01 and 50000 stays 50000. Seventeen would turn 0.1 into 0.10000000000000001.
std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// Builds the text from the row's JSON names where there are any, so the section appears as "bwMix"
// and a renamed section or track kind fails the comparison too.
std::string row_line(const ControlSpec& s) {
    const nlohmann::json track = to_json(s.track);
    // The track has up to three shapes in text: the kind alone as in "centered", the kind with a
    // band number as in "hue 3", or the kind with two colours as in "gradient #7a7a7a #d85a3a". A
    // track that has "from" must have "to" as well.
    std::string t = track["kind"].get<std::string>();
    if (track.contains("band")) t += " " + std::to_string(track["band"].get<int>());
    if (track.contains("from")) t += " " + track["from"].get<std::string>() + " " + track["to"].get<std::string>();
    return std::string(s.id) + "|" + std::string(s.label) + "|" + zj::to_value(s.section).get<std::string>() + "|" +
           number(s.min) + "|" + number(s.max) + "|" + number(s.default_value) + "|" + number(s.step) + "|" +
           std::to_string(s.decimals) + "|" + t;
}

// Searches CONTROLS alone, so the id of an indexed template counts as unknown.
const ControlSpec& row(std::string_view key) {
    for (const auto& s : CONTROLS)
        if (s.id == key) return s;
    ADD_FAILURE() << "no row " << key;
    // A reference has to be returned in any case. The test has already been marked as failed, and
    // the first row lets it run to its end.
    return CONTROLS[0];
}

// Python's '%.*f' of each (decimals, value), the values passed bit-exactly as hex floats.
std::vector<std::string> python_format(const std::vector<std::pair<int, double>>& cases) {
    // The script uses single quotes throughout because the command below wraps it in double quotes
    // for the shell. It prints one line for each input line, which keeps results and cases in
    // step.
    std::string script = "import sys\nfor line in sys.stdin:\n    d, h = line.split()\n"
                         "    print('%.*f' % (int(d), float.fromhex(h)))\n";
    // mkstemp writes the chosen name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char path[] = "/tmp/zorva_format_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::FILE* in = fdopen(fd, "w");
    for (const auto& [d, v] : cases) std::fprintf(in, "%d %a\n", d, v);
    // Closing flushes the buffered lines, and this has to happen before the child opens the file
    // by its name. It closes fd as well.
    std::fclose(in);
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" < " + path;
    std::FILE* p = popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr) << "python3 is needed to check number formatting";
    std::vector<std::string> out;
    char line[512];
    // Reads until the child closes its output. The longest result expected, 1e20 with three
    // decimals, has 25 characters, so one call takes in a whole line.
    while (p && std::fgets(line, sizeof line, p)) {
        std::string s(line);
        // fgets keeps the newline, which format does not produce.
        if (!s.empty() && s.back() == '\n') s.pop_back();
        out.push_back(s);
    }
    // pclose waits for the child and returns its exit status. If the interpreter is missing, the
    // shell started by popen ends with a non-zero status, and the check below reports it.
    const int status = p ? pclose(p) : -1;
    // Removed after the wait, when the child no longer needs its input.
    std::remove(path);
    EXPECT_EQ(status, 0) << "python3 failed: is /usr/bin/python3 installed?";
    return out;
}

}  // namespace

TEST(ControlTable, RowsAreExactlyAsListed) {
    // Both sizes are asserted before the loop, so a row added to just one side stops the test here
    // instead of indexing past the end of the other. Adding a control means changing these counts
    // as well as the lists.
    ASSERT_EQ(CONTROLS.size(), 122u);
    ASSERT_EQ(EXPECTED_CONTROLS.size(), 122u);
    // The number in the message is the position counted from 1, as in the list.
    for (std::size_t i = 0; i < CONTROLS.size(); ++i) EXPECT_EQ(row_line(CONTROLS[i]), EXPECTED_CONTROLS[i]) << i + 1;
    ASSERT_EQ(INDEXED_CONTROLS.size(), 10u);
    ASSERT_EQ(EXPECTED_TEMPLATES.size(), 10u);
    for (std::size_t i = 0; i < INDEXED_CONTROLS.size(); ++i)
        EXPECT_EQ(row_line(INDEXED_CONTROLS[i]), EXPECTED_TEMPLATES[i]) << i + 1;
}

TEST(ControlTable, EveryDefaultLiesInItsRangeAndKeysAreUnique) {
    std::vector<std::string_view> keys;
    // The tables differ in length, 122 and 10 rows, so the loop takes bare pointers and finds the
    // length again by comparing the pointer.
    for (const auto* table : {static_cast<const ControlSpec*>(CONTROLS.data()), INDEXED_CONTROLS.data()}) {
        const std::size_t n = table == CONTROLS.data() ? CONTROLS.size() : INDEXED_CONTROLS.size();
        for (std::size_t i = 0; i < n; ++i) {
            const auto& s = table[i];
            // These two checks also refuse a NaN as default, as it fails every ordered comparison.
            EXPECT_LE(s.min, s.default_value) << s.id;
            EXPECT_LE(s.default_value, s.max) << s.id;
            keys.push_back(s.id);
        }
    }
    // Sorting puts equal ids next to each other, where adjacent_find sees them. Both tables go
    // into one list, so an id may not appear in both of them either.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

TEST(ControlFormat, SignAndDecimals) {
    struct Case {
        const char* key;
        double value;
        const char* text;
    };
    // A plus sign appears for a positive value if the row's range goes below zero: wb.tint shows
    // +12, but grain.amount shows 25 and wb.temp 6500. Zero has no sign. The sign comes from the
    // value before rounding, so 0.001 gives +0.00. An exact tie goes to the even digit, 1.25 to
    // 1.2 and 2.5 to 2, while 1.35 is stored slightly above the tie and gives 1.4.
    const Case cases[] = {
        {"light.exposure", 0.5, "+0.50"},  {"light.exposure", -0.5, "-0.50"}, {"light.exposure", 0.0, "0.00"},
        {"grain.amount", 25.0, "25"},      {"geometry.rotate", 1.25, "+1.2"}, {"geometry.rotate", 1.35, "+1.4"},
        {"geometry.rotate", -1.25, "-1.2"}, {"light.contrast", 2.5, "+2"},    {"light.contrast", 3.5, "+4"},
        {"wb.temp", 6500.0, "6500"},       {"wb.tint", 12.0, "+12"},          {"hdr.maxEv", 3.0, "3.0"},
        {"light.exposure", 0.001, "+0.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(row(c.key).format(c.value), c.text) << c.key << " " << c.value;
}

TEST(ControlFormat, RoundsLikePython) {
    std::vector<std::pair<int, double>> cases;
    // Several of these look like ties but are not: 2.675 is stored slightly below and must give
    // 2.67 at two decimals. Multiplying by 100 first would yield exactly 267.5 and round up to
    // 2.68. The others cover negative zero, a tiny value, and large values that no longer have a
    // fraction.
    for (double v : {1.25, 1.35, 0.125, 0.375, 2.5, 3.5, 0.5, 1.5, -2.5, 1.005, 2.675, 0.045, 123456.785, 1e20,
                     -0.0, 0.015, 1e-300, 4503599627370497.0, 9.995, 99.5, -99.5})
        for (int d = 0; d <= 3; ++d) cases.emplace_back(d, v);
    // The fixed seed repeats the same values on every run with the same library, so a failure can
    // be reproduced.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> any(-1000.0, 1000.0);
    // i % 4 spreads the random values evenly over 0 to 3 decimals, 100 for each.
    for (int i = 0; i < 400; ++i) cases.emplace_back(i % 4, any(rng));
    // Exact ties of the binary value at 1, 2 and 3 decimals.
    for (int i = 0; i < 200; ++i) cases.emplace_back(1, (2 * i + 1) * 0.25 - 50.0);
    // i = 0 gives -24.875, halfway between -24.87 and -24.88, and the even last digit wins:
    // -24.88. The range runs up to 24.875, so both signs are covered.
    for (int i = 0; i < 200; ++i) cases.emplace_back(2, (2 * i + 1) * 0.125 - 25.0);
    // i = 1 gives -12.3125, halfway between -12.312 and -12.313, and the result is -12.312.
    for (int i = 0; i < 200; ++i) cases.emplace_back(3, (2 * i + 1) * 0.0625 - 12.5);

    // One child process handles the whole batch of 1084 cases: 21 values at four precisions, 400
    // random ones and 600 ties.
    const auto expected = python_format(cases);
    // Stops here if the child gave too few lines, since the loop below indexes both lists
    // together.
    ASSERT_EQ(expected.size(), cases.size());
    // A copy, so that decimals can be changed for each case without touching the table. Python's
    // format adds no plus sign, which is why the row must not add one either.
    ControlSpec spec = row("grain.amount");  // no sign: min is 0
    for (std::size_t i = 0; i < cases.size(); ++i) {
        spec.decimals = static_cast<std::uint8_t>(cases[i].first);
        EXPECT_EQ(spec.format(cases[i].second), expected[i]) << cases[i].second << " at " << cases[i].first;
    }
}

TEST(ControlSlider, TemperatureCurve) {
    const ControlSpec& temp = row("wb.temp");
    struct Case {
        double value;
        double position;
    };
    // Up to 7000 the scale is linear, 10000 for a full length: 6500 lies at (6500 - 2000) / 10000
    // = 0.45. Finite values beyond the range go to the nearest end, and NaN or -INF is placed
    // where the default of 6500 lies.
    for (auto c : {Case{2000, 0.0}, Case{6500, 0.45}, Case{7000, 0.5}, Case{50000, 1.0}, Case{NaN, 0.45},
                   Case{1000, 0.0}, Case{1e9, 1.0}, Case{-INF, 0.45}}) {
        EXPECT_NEAR(temp.position(c.value), c.position, 1e-12) << c.value;
    }
    // Checked without tolerance because 7000 is the joint between the two halves of the scale.
    EXPECT_EQ(temp.position(7000), 0.5);
    // The expected points of the upper half agree with 6000 + 1000 × 44^(2p - 1), where p is the
    // position: 44^0 gives 7000 and 44^1 gives 50000. For 10000 the power must be 4, which puts p
    // at about 0.6832.
    EXPECT_NEAR(temp.position(10000), 0.6832, 1e-4);
    // Here a position that is NaN or infinite leads to the minimum, not to the default as in the
    // other direction. A finite one is held within 0..1, so 7.0 gives 50000 and -0.5 gives 2000.
    for (auto c : {Case{4500, 0.25}, Case{7000, 0.5}, Case{50000, 1.0}, Case{50000, 7.0}, Case{2000, -0.5},
                   Case{2000, NaN}, Case{2000, INF}}) {
        EXPECT_NEAR(temp.value_at(c.position), c.value, 1e-9) << c.position;
    }
    // Halfway up the upper half, 6000 + 1000 × √44 is about 12633.25. The expected value is
    // rounded, hence the wider tolerance.
    EXPECT_NEAR(temp.value_at(0.75), 12633.25, 0.01);
}

TEST(ControlSlider, LinearRows) {
    const ControlSpec& exposure = row("light.exposure");
    // The range is -5 to 5, so 0 lies at (0 + 5) / 10 = 0.5, and values outside it end up at 0 or
    // 1.
    EXPECT_EQ(exposure.position(0), 0.5);
    EXPECT_EQ(exposure.position(10), 1.0);
    EXPECT_EQ(exposure.position(-10), 0.0);
    // -5 + 0.25 × 10 = -2.5.
    EXPECT_EQ(exposure.value_at(0.25), -2.5);
    // A NaN position gives the minimum, as on the temperature scale.
    EXPECT_EQ(exposure.value_at(NaN), -5.0);
}

TEST(ControlSlider, ValueAtInvertsPositionOnEveryRow) {
    for (const auto* table : {&CONTROLS}) {
        for (const auto& s : *table) {
            // 21 evenly spaced values per row, both ends included. For wb.temp they fall on both
            // halves of its curve, so the two directions have to agree on each side of the joint.
            for (int i = 0; i <= 20; ++i) {
                const double v = s.min + (s.max - s.min) * i / 20.0;
                // The tolerance grows with the value, 5e-5 at 50000, but does not drop below 1e-9
                // near zero, where a purely relative one would demand exact equality.
                EXPECT_NEAR(s.value_at(s.position(v)), v, 1e-9 * std::max(1.0, std::abs(v))) << s.id << " " << v;
            }
        }
    }
    // One point per template is tried here. 30 percent of a maximum of 100 is 30, which lies
    // inside the ranges from 0 as well as those from -100.
    for (const auto& s : INDEXED_CONTROLS) EXPECT_NEAR(s.value_at(s.position(s.max * 0.3)), s.max * 0.3, 1e-9);
}

TEST(ControlJson, RowsAsJsonValues) {
    const nlohmann::json temp = to_json(row("wb.temp"));
    EXPECT_EQ(temp["section"], "color");
    // Compares the whole object, so a band or colour added to this track would fail.
    EXPECT_EQ(temp["track"], nlohmann::json({{"kind", "temp"}}));
    // Bands count from 0, so green is 3, the same place as in the mixer's own band order.
    EXPECT_EQ(to_json(row("mixer.green.sat"))["track"], nlohmann::json({{"kind", "sat"}, {"band", 3}}));
    // The keys come out in alphabetical order, inside the track too. Range, default and step are
    // written as doubles with a fraction, 100.0, whereas decimals stays an integer.
    EXPECT_EQ(zj::value_text(to_json(row("curve.refineSaturation"))),
              R"({"decimals":0,"default":100.0,"id":"curve.refineSaturation","label":"Refine Saturation",)"
              R"("max":100.0,"min":0.0,"section":"curve","step":1.0,)"
              R"("track":{"from":"#7a7a7a","kind":"gradient","to":"#d85a3a"}})");
    // A track without band or colours is written with its kind alone, and the other members are
    // left out instead of being null.
    EXPECT_EQ(zj::value_text(to_json(row("light.exposure"))),
              R"({"decimals":2,"default":0.0,"id":"light.exposure","label":"Exposure","max":5.0,"min":-5.0,)"
              R"("section":"light","step":0.01,"track":{"kind":"centered"}})");
}

TEST(ControlJson, SectionNames) {
    EXPECT_EQ(zj::from_text<Section>(R"("bwMix")"), Section::BwMix);
    EXPECT_EQ(zj::from_text<Section>(R"("pointColor")"), Section::PointColor);
    // A name is also accepted as the single key of an object whose value is null.
    EXPECT_EQ(zj::from_text<Section>(R"({"redEye":null})"), Section::RedEye);
    EXPECT_EQ(zj::to_text(Section::Calibration), R"("calibration")");
    // Names are case-sensitive, so a capital letter makes this one unknown.
    auto capital = zj::from_value<Section>(nlohmann::json("Light"));
    ASSERT_FALSE(capital);
    // The message lists the accepted names in a fixed order. A new, renamed or moved section
    // changes this text and has to be entered here as well.
    EXPECT_EQ(capital.error().message(),
              "unknown variant `Light`, expected one of `light`, `curve`, `color`, `mixer`, `bwMix`, `grading`, "
              "`effects`, `vignette`, `grain`, `detail`, `optics`, `geometry`, `profile`, `calibration`, "
              "`pointColor`, `redEye`");
    // A number is refused, so a section cannot be given by its position in the enum.
    EXPECT_FALSE(zj::from_value<Section>(nlohmann::json(3)));
}
