// Tone-curve presets: the point normalisation, matching, the commands and the ".bncurve"
// file, whose bytes are checked against Python's json module.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "develop_samples.h"
#include "engine_samples.h"
#include "library_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/develop/document.h"
#include "zorva/engine/cmd/develop/curves.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

namespace {

namespace curves = zorva::engine::cmd::curves;
namespace zm = zorva::catalog::model;
namespace fs = std::filesystem;
using curves::CurvePoints;
using curves::CurvePreset;
using nlohmann::json;
using zorva::develop::settings::ToneCurve;
using zorva::engine::Session;

using namespace develop_samples;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();

// The script's first argument picks its job: "redump" for the byte comparison, "shapes" for the
// import files.
std::string script() { return std::string(ZORVA_TEST_DIR) + "/py/curve_files.py"; }

// Copies the bytes one for one, so comparisons on the result see exactly what is on disk.
std::string read_text(const fs::path& path) {
    const auto bytes = zorva_test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

void write_text(const fs::path& path, std::string_view text) {
    zorva_test::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Photo 1 active with the given master curve.
Session with_curve(std::vector<zorva::geom::Point> master) {
    // The settings are copied out, changed and wrapped anew, so the photo gets settings of its
    // own. The master goes in exactly as given, unsorted or out of range if the test wants it so.
    return session_with(1, [&](std::uint64_t id) {
        auto p = samples::photo(id);
        auto d = *p.develop;
        d.curve.master = master;
        // A parametric value away from its default of 0. Later checks read it to tell whether a
        // command touched the parametric part or only the point curves.
        d.curve.shadows = 20;
        p.develop = zm::SharedSettings(d);
        return p;
    });
}

// A user preset with red, green and blue left empty. It is put into the preferences directly in
// the tests, so neither normalisation nor the name checks of "curve.savePreset" apply to it.
CurvePreset user(std::string name, CurvePoints master) { return {std::move(name), std::move(master), {}, {}, {}, false}; }

// ---- the rows ----

TEST(CurveRows, InTableOrderWithTheirFlags) {
    const auto rows = curves::specs();
    const struct {
        const char* id;
        const char* label;
        zorva::engine::cmd::EnabledTest enabled;
        bool record;
    } expected[] = {
        {"curve.reset", "Reset Tone Curve", zorva::engine::cmd::has_active, true},
        {"curve.presets", "Point Curve Presets", zorva::engine::cmd::always, false},
        {"curve.applyPreset", "Apply Point Curve Preset", zorva::engine::cmd::has_active, true},
        {"curve.savePreset", "Save Point Curve Preset", zorva::engine::cmd::has_active, true},
        {"curve.deletePreset", "Delete Point Curve Preset", zorva::engine::cmd::always, true},
        {"curve.importPresets", "Import Point Curve Presets", zorva::engine::cmd::always, true},
        {"curve.exportPresets", "Export Point Curve Presets", zorva::engine::cmd::always, true},
    };
    // Has to stop the test on a mismatch: the loop indexes `expected` by the row count, and
    // `rows[6]` is read after it.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].label, expected[i].label);
        // Compares which test the row names, not what that test answers for some session.
        EXPECT_EQ(rows[i].enabled, expected[i].enabled);
        EXPECT_EQ(rows[i].record, expected[i].record);
        EXPECT_FALSE(rows[i].shortcut);
        EXPECT_TRUE(rows[i].menu.empty());
        EXPECT_FALSE(rows[i].by_ids);
        EXPECT_NE(rows[i].run, nullptr);
    }
    // Row 6 is "curve.exportPresets", as the table order checked above guarantees.
    EXPECT_EQ(rows[6].params,
              "{path, names?: [name] (default: every user preset)} \u2014 writes a .bncurve JSON file \u2192 {path, count}");
}

// ---- normalisation ----

TEST(CurveNormalize, Table) {
    // An empty result stands for the straight line, so a diagonal, a near diagonal and fewer than
    // two usable points all end as {}. Points with NaN or infinity are dropped rather than
    // clamped: {0.2, INF} does not become {0.2, 1}. Finite values are clamped to 0..1, so {-0.2,
    // 1.3} becomes {0, 1}. Of points whose x is equal or nearly so, the first after sorting stays:
    // 0.5 wins over 0.5000001.
    const struct {
        const char* name;
        CurvePoints in;
        CurvePoints out;
    } cases[] = {
        {"empty", {}, {}},
        {"single_point", {{0.3, 0.8}}, {}},
        {"diagonal", {{0, 0}, {0.5, 0.5}, {1, 1}}, {}},
        {"near_diagonal", {{0, 1e-10}, {1, 1}}, {}},
        {"kept_ends", {{0.1, 0}, {0.9, 1}}, {{0.1, 0}, {0.9, 1}}},
        {"sorted_stably", {{0.8, 0.9}, {0.2, 0.1}, {0.5, 0.6}}, {{0.2, 0.1}, {0.5, 0.6}, {0.8, 0.9}}},
        {"close_x_keeps_first_sorted", {{0.5, 0.7}, {0.5000001, 0.2}, {1, 1}}, {{0.5, 0.7}, {1, 1}}},
        {"equal_x_keeps_input_order", {{0.5, 0.2}, {0.5, 0.7}, {0, 0}}, {{0, 0}, {0.5, 0.2}}},
        {"clamped", {{-0.2, 1.3}, {1, 0.5}}, {{0, 1}, {1, 0.5}}},
        {"non_finite_dropped", {{NAN_, 0.5}, {0.2, INF}, {0, 0.3}, {1, 1}}, {{0, 0.3}, {1, 1}}},
        {"one_left_after_drops", {{NAN_, 0.5}, {0.4, 0.9}}, {}},
        {"negative_zero_first", {{0.0, 0.2}, {-0.0, 0.4}, {1, 1}}, {{-0.0, 0.4}, {1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = curves::normalize(c.in);
        ASSERT_EQ(got.size(), c.out.size());
        // Exact comparison, but -0.0 equals 0.0 here. In "negative_zero_first" it is therefore the
        // y of 0.4 that proves the point at -0.0 was sorted before the one at 0.0; a stable sort
        // with a plain `<` would have kept 0.2.
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i][0], c.out[i][0]);
            EXPECT_EQ(got[i][1], c.out[i][1]);
        }
    }
}

TEST(CurveMatching, LinearCurvesMatchTheLinearBuiltIn) {
    // No points, the diagonal and a lone point are three spellings of the same straight curve, and
    // each has to match.
    for (const auto& master : std::vector<std::vector<zorva::geom::Point>>{{}, {{0, 0}, {1, 1}}, {{0.4, 0.9}}}) {
        auto s = with_curve(master);
        // This user preset is just as straight, yet the built-in's name is the one reported.
        s.library.prefs.curve_presets.push_back(user("Flat", {}));
        EXPECT_EQ(ok(s, "curve.presets", json::object())["current"], "Linear");
    }
    // Matching allows a small difference: 0.2000004 is 4e-7 away from the 0.2 of Medium Contrast
    // and still counts as that preset.
    auto s = with_curve({{0, 0}, {0.25, 0.2000004}, {0.5, 0.5}, {0.75, 0.8}, {1, 1}});
    EXPECT_EQ(ok(s, "curve.presets", json::object())["current"], "Medium Contrast");
    // Three points with 0.21 at x = 0.25 fit no preset, which is answered as null and not as an
    // error.
    s = with_curve({{0, 0}, {0.25, 0.21}, {1, 1}});
    EXPECT_EQ(ok(s, "curve.presets", json::object())["current"], nullptr);
    // The list can be asked for without an active photo; there is then no curve to name, so
    // "current" is null.
    s.library.view.active.reset();
    EXPECT_EQ(ok(s, "curve.presets", json::object())["current"], nullptr);
}

TEST(CurvePresets, ListHasBuiltInsFirst) {
    auto s = with_curve({});
    s.library.prefs.curve_presets.push_back(user("Mine", {{0, 0.1}, {1, 1}}));
    const auto presets = ok(s, "curve.presets", json::object())["presets"];
    // Three built-ins and the one user preset.
    ASSERT_EQ(presets.size(), 4u);
    // Linear is stored as empty lists, not as the two end points, the same form normalisation
    // gives a straight curve.
    EXPECT_EQ(presets[0], json({{"name", "Linear"}, {"master", json::array()}, {"red", json::array()},
                                {"green", json::array()}, {"blue", json::array()}, {"builtin", true}}));
    EXPECT_EQ(presets[1]["master"], json({{0.0, 0.0}, {0.25, 0.2}, {0.5, 0.5}, {0.75, 0.8}, {1.0, 1.0}}));
    EXPECT_EQ(presets[2]["name"], "Strong Contrast");
    // The key is left out for user presets instead of being written as false.
    EXPECT_FALSE(presets[3].contains("builtin"));
    EXPECT_EQ(curves::matching_preset(s, doc(s, 1).curve), "Linear");
    EXPECT_EQ(curves::all_presets(s).size(), 4u);
}

// ---- commands ----

TEST(CurveReset, ChannelWords) {
    // Used for both the master and the red curve, so that a reset of one channel shows up as a
    // difference between the two.
    const std::vector<zorva::geom::Point> shaped = {{0, 0.1}, {1, 0.9}};
    const struct {
        const char* name;
        json channel;
        const char* label;
        // What each word must clear. "point" empties the channel curves together with the master,
        // while "rgb" and "luma" empty the master alone.
        bool master, red, parametric;  // emptied / straightened
    } cases[] = {
        {"all", "all", "Reset Tone Curve", true, true, true},
        {"absent_is_all", nullptr, "Reset Tone Curve", true, true, true},
        {"not_text_is_all", 5, "Reset Tone Curve", true, true, true},
        {"point", "point", "Reset Tone Curve (point)", true, true, false},
        {"parametric", "parametric", "Reset Tone Curve (parametric)", false, false, true},
        {"rgb", "rgb", "Reset Tone Curve (rgb)", true, false, false},
        {"luma", "luma", "Reset Tone Curve (luma)", true, false, false},
        {"red", "red", "Reset Tone Curve (red)", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = with_curve(shaped);
        // Every group a reset could touch now holds a value off its default, since a field already
        // at its default could not show whether it was reset.
        auto d = doc(s, 1);
        d.curve.red = shaped;
        d.curve.split_mid = 40;
        d.curve.refine_saturation = 60;
        // Applied as a catalog operation under the label "t", so the history label checked below
        // can only come from the reset.
        ASSERT_TRUE(
            s.library.catalog.apply(zorva::catalog::ops::SetDevelop{zm::PhotoId{1}, zm::SharedSettings(d), "t", "t"}));
        json params = json::object();
        // A null in the table means the key is not sent at all; the 5 is sent as it is. Both are
        // answered as "all".
        if (!c.channel.is_null()) params["channel"] = c.channel;
        const json word = c.channel.is_string() ? c.channel : json("all");
        EXPECT_EQ(ok(s, "curve.reset", params), json({{"channel", word}}));
        const auto& curve = doc(s, 1).curve;
        EXPECT_EQ(curve.master.empty(), c.master);
        EXPECT_EQ(curve.red.empty(), c.red);
        // True only when both are back at their defaults, from 20 to 0 and from 40 to 50.
        EXPECT_EQ(curve.shadows == 0 && curve.split_mid == 50, c.parametric);
        // The three case names ending in "all" are the full resets, and only those bring the
        // refine saturation from 60 back to 100. "point" and "parametric" leave it alone.
        EXPECT_EQ(curve.refine_saturation, std::string(c.name).ends_with("all") ? 100 : 60);
        EXPECT_EQ(photo(s, 1).history.back().label, c.label);
    }
    auto s = with_curve(shaped);
    // Channel words are case-sensitive, unlike preset names. "rgb" and "luma" are accepted as
    // well, though the message does not list them.
    EXPECT_EQ(fails(s, "curve.reset", {{"channel", "Red"}}),
              invalid("curve.reset", "unknown channel `Red` (one of all, point, parametric, master, red, green, blue)"));
    // A refused reset must leave no undo step behind.
    EXPECT_TRUE(s.library.stacks.undo.empty());
}

TEST(CurveApply, PresetsSetThePointCurvesOnly) {
    auto s = with_curve({{0, 0.2}, {1, 1}});
    // The name is trimmed and matched without regard to case, and the answer carries the preset's
    // own spelling.
    EXPECT_EQ(ok(s, "curve.applyPreset", {{"name", "  strong CONTRAST "}}), json({{"name", "Strong Contrast"}}));
    EXPECT_EQ(doc(s, 1).curve.master.size(), 5u);
    // Still the value from `with_curve`: a preset replaces the point curves and leaves the
    // parametric part.
    EXPECT_EQ(doc(s, 1).curve.shadows, 20);
    EXPECT_EQ(photo(s, 1).history.back().label, "Point Curve: Strong Contrast");
    // Applying Linear empties the master, so it works as a reset of the points that keeps the
    // shadows at 20.
    ok(s, "curve.applyPreset", {{"name", "linear"}});
    EXPECT_TRUE(doc(s, 1).curve.master.empty());
    EXPECT_EQ(doc(s, 1).curve.shadows, 20);

    // A name of blanks alone is treated like one that was not given.
    EXPECT_EQ(fails(s, "curve.applyPreset", {{"name", " "}}), invalid("curve.applyPreset", "missing `name`"));
    s.library.view.active.reset();
    // The preset is looked up before the active photo.
    EXPECT_EQ(develop_samples::handler_error(s, "curve.applyPreset", {{"name", "Nope"}}),
              invalid("curve.applyPreset", "no curve preset `Nope`"));
    EXPECT_EQ(develop_samples::handler_error(s, "curve.applyPreset", {{"name", "Linear"}}),
              invalid("curve.applyPreset", "no active photo"));
}

TEST(CurveSave, ReplacesByNameAndRefusesBuiltInsAndLinearCurves) {
    samples::LibraryDir dir;
    // The raw curve is unsorted, out of range and has two points nearly on top of each other.
    // Saving normalises it: {-0.2, 1.3} clamps to {0, 1} and moves to the front, and 0.5000001 is
    // dropped after 0.5, which leaves three points.
    auto s = with_curve({{0.5, 0.7}, {0.5000001, 0.2}, {-0.2, 1.3}, {1, 1}});
    dir.open(s);
    const auto answer = ok(s, "curve.savePreset", {{"name", " Punch "}});
    ASSERT_EQ(s.library.prefs.curve_presets.size(), 1u);
    EXPECT_EQ(s.library.prefs.curve_presets[0].name, "Punch");
    EXPECT_EQ(s.library.prefs.curve_presets[0].master, (CurvePoints{{0, 1}, {0.5, 0.7}, {1, 1}}));
    EXPECT_EQ(answer["current"], "Punch");
    EXPECT_EQ(answer["presets"].size(), 4u);
    // The command writes the preferences itself; nothing else in the test asks for a save. The
    // stored entry has no "builtin" key.
    EXPECT_EQ(zorva::json::parse_text(*dir.text("prefs.json"))["curvePresets"],
              json({{{"name", "Punch"}, {"master", {{0.0, 1.0}, {0.5, 0.7}, {1.0, 1.0}}}, {"red", json::array()},
                     {"green", json::array()}, {"blue", json::array()}}}));

    // A second preset after "Punch" makes the position visible: replacing keeps index 0, whereas
    // removing and appending would move the preset to index 1.
    s.library.prefs.curve_presets.push_back(user("Other", {{0, 0.3}, {1, 1}}));
    ok(s, "curve.savePreset", {{"name", "PUNCH"}});
    ASSERT_EQ(s.library.prefs.curve_presets.size(), 2u);
    EXPECT_EQ(s.library.prefs.curve_presets[0].name, "PUNCH");

    // Built-in names are refused in any letter case, and the message quotes the name as it was
    // typed.
    for (const char* name : {"linear", "Medium contrast"}) {
        EXPECT_EQ(fails(s, "curve.savePreset", {{"name", name}}),
                  invalid("curve.savePreset", fmt::format("`{}` is a built-in preset: choose another name", name)));
    }
    // A single point normalises to nothing, so this curve is linear and there is nothing to save.
    auto flat = with_curve({{0.3, 0.3}});
    EXPECT_EQ(fails(flat, "curve.savePreset", {{"name", "x"}}),
              invalid("curve.savePreset", "the point curve is linear: shape it first"));
    EXPECT_TRUE(flat.library.prefs.curve_presets.empty());
}

TEST(CurveSave, AFailedSaveKeepsTheChangeInMemory) {
    samples::LibraryDir dir;
    auto s = with_curve({{0, 0.2}, {1, 1}});
    dir.open(s);
    // Set once the library is open, so that it is the command's own write that fails.
    dir.log->fail_write = [](const std::string&) { return true; };
    EXPECT_EQ(fails(s, "curve.savePreset", {{"name", "Lift"}}), "prefs: disk full");
    // The error is reported but the new preset is not rolled back.
    EXPECT_EQ(s.library.prefs.curve_presets.size(), 1u);
}

TEST(CurveDelete, RemovesEveryCaseVariantOfUserPresets) {
    auto s = with_curve({});
    // Two spellings of one name can only get here by direct assignment, because saving replaces
    // without regard to case. One delete has to take both, leaving three built-ins and "Keep".
    s.library.prefs.curve_presets = {user("Fade", {}), user("Keep", {}), user("FADE", {})};
    EXPECT_EQ(ok(s, "curve.deletePreset", {{"name", "fade"}})["presets"].size(), 4u);
    ASSERT_EQ(s.library.prefs.curve_presets.size(), 1u);
    EXPECT_EQ(s.library.prefs.curve_presets[0].name, "Keep");
    // An unknown name and a built-in one are refused with different messages.
    EXPECT_EQ(fails(s, "curve.deletePreset", {{"name", "fade"}}), invalid("curve.deletePreset", "no curve preset `fade`"));
    EXPECT_EQ(fails(s, "curve.deletePreset", {{"name", "LINEAR"}}),
              invalid("curve.deletePreset", "built-in presets can't be deleted"));
    EXPECT_EQ(fails(s, "curve.deletePreset", json::object()), invalid("curve.deletePreset", "missing `name`"));
}

// ---- the file ----

TEST(CurveFile, OurBytesArePythonsOwnDump) {
    zorva_test::TempDir dir;
    // Values where number and text formatting easily differ between writers. Python prints 1e15 as
    // 1000000000000000.0 but 1e16 as 1e+16, and 0.0001 in full but 0.00001 as 1e-05; negative zero
    // keeps its sign. The name mixes a quote, a backslash, two- and four-byte UTF-8 characters, a
    // tab and a control character.
    const std::vector<CurvePreset> presets = {
        {"Plain", {{0, 0}, {0.25, 0.2}, {1, 1}}, {}, {}, {}, true},
        {"Tiny \"and\" huge\\ \xc3\xa9\xf0\x9f\x8e\x9e\t\x01", {{1e-7, 0.1}, {1.0 / 3, 0.00001}, {0.0001, 1e16}},
         {{123456789012345.0, 1e15}}, {{-0.0, 2.5e-300}}, {}, false},
    };
    const auto bytes = curves::to_file(presets);
    EXPECT_FALSE(bytes.ends_with("\n"));
    // Keys are in alphabetical order with an indent of two, which is why "blue" opens each preset
    // and "version" closes the file.
    EXPECT_TRUE(bytes.starts_with("{\n  \"format\": \"brennil.curvePresets\",\n  \"presets\": [\n    {\n      \"blue\": [],\n"));
    EXPECT_TRUE(bytes.ends_with("\n  ],\n  \"version\": 1\n}"));
    // "Plain" is flagged as a built-in, but the flag is not written, so it reads back below as a
    // user preset.
    EXPECT_EQ(bytes.find("builtin"), std::string::npos);
    write_text(dir / "out.bncurve", bytes);
    std::string python;
    // Python parses our file and dumps it again; any difference in spacing, key order, escapes or
    // digits makes the two texts unequal.
    ASSERT_TRUE(zorva_test::run_python(script(), "redump " + zorva_test::shell_quote(dir / "out.bncurve"), python));
    EXPECT_EQ(bytes, python);

    const auto back = curves::parse_file(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[1].name, presets[1].name);
    // Equal to the last bit, and still unsorted with a y of 1e16: neither writing nor reading the
    // file normalises the points.
    EXPECT_EQ((*back)[1].master, presets[1].master);
    EXPECT_FALSE((*back)[0].builtin);
}

TEST(CurveFile, ReadingShapesAndFailures) {
    using zorva::base::ErrorKind;
    // A file with nothing to import is told apart from a damaged one.
    const struct {
        const char* name;
        const char* text;
        // A text ending in ": " is only the start of the expected message; the details after it
        // are the reader's own.
        const char* error;  // nullptr: reads
        std::size_t count;
        // Most failures are damaged files, so only the rows with nothing to import name another
        // kind.
        ErrorKind kind = ErrorKind::Malformed;
    } cases[] = {
        {"wrapped", R"({"version": 7, "presets": [{"name": "A"}, {"name": " "}]})", nullptr, 1},
        {"bare_array", R"([{"name": "A", "master": [[0, 0.1], [1, 1]]}, {"name": "B", "extra": 1}])", nullptr, 2},
        {"one_object", R"({"name": "A", "red": [[0, 0], [1, 0.5]]})", nullptr, 1},
        {"only_format_and_version", R"({"format": "brennil.curvePresets", "version": 1})", "no curve presets in the file", 0,
         ErrorKind::NotFound},
        {"only_blank_names", R"([{"name": " "}])", "no curve presets in the file", 0, ErrorKind::NotFound},
        {"syntax", R"({"name": )", "not a curve preset file: ", 0},
        {"number_at_top", "3", "not a curve preset file", 0},
        {"presets_not_array", R"({"presets": {"name": "A"}})", "not a curve preset file: ", 0},
        {"point_not_a_pair", R"([{"name": "A", "master": [[0, 0, 1]]}])", "not a curve preset file: ", 0},
        {"point_text", R"([{"name": "A", "master": [["0", 0]]}])", "not a curve preset file: ", 0},
        {"name_twice", R"({"name": "A", "name": "B"})", "not a curve preset file: ", 0},
    };
    // In "wrapped" the version 7 is no obstacle, and the entry with a blank name is skipped, which
    // leaves one preset of two. Unknown keys such as "extra" are ignored, but a key given twice
    // makes the file malformed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = curves::parse_file(c.text);
        if (!c.error) {
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(read->size(), c.count);
            continue;
        }
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, c.kind) << read.error();
        const std::string& text = read.error().message;
        if (std::string_view(c.error).ends_with(": ")) {
            EXPECT_TRUE(text.starts_with(c.error)) << text;
            // Some detail has to follow the prefix.
            EXPECT_GT(text.size(), std::string_view(c.error).size());
        } else {
            EXPECT_EQ(text, c.error);
        }
    }
}

TEST(CurveImport, FilesWrittenByPythonInTheThreeShapes) {
    samples::LibraryDir library;
    zorva_test::TempDir dir;
    std::string out;
    // Writes the wrapped, bare and single-object files that the rest of the test imports.
    ASSERT_TRUE(zorva_test::run_python(script(), "shapes " + zorva_test::shell_quote(dir.path()), out));
    write_text(dir / "broken.bncurve", "{");
    auto s = with_curve({});
    library.open(s);
    s.library.prefs.curve_presets.push_back(user("matte", {}));
    const auto wrapped = (dir / "wrapped.bncurve").string();
    // Both keys are given at once and `wrapped` appears under each. The 7 is not text and is
    // passed over without counting as a failure, and a bad file does not stop the ones after it.
    const auto answer = ok(s, "curve.importPresets",
                           {{"paths", {wrapped, 7, (dir / "bare.bncurve").string(), (dir / "missing.bncurve").string(),
                                       (dir / "broken.bncurve").string(), dir.path().string()}},
                            {"path", wrapped}});
    // Lists what was imported one by one, so a name can appear twice, while the preferences hold
    // it once: five names here, three presets below.
    EXPECT_EQ(answer["imported"], json({"Fade", "Crush", "Matte", "Fade", "Crush"}));
    const auto& failed = answer["failed"];
    // Each failure is a pair of path and message, in the order of the paths. The last one is the
    // folder itself.
    ASSERT_EQ(failed.size(), 3u);
    EXPECT_EQ(failed[0][0], (dir / "missing.bncurve").string());
    EXPECT_TRUE(failed[1][1].get<std::string>().starts_with("not a curve preset file: "));
    EXPECT_EQ(failed[2][1], "not a regular file");
    // "matte" was replaced in its place by the imported "Matte".
    ASSERT_EQ(s.library.prefs.curve_presets.size(), 3u);
    EXPECT_EQ(s.library.prefs.curve_presets[0].name, "Matte");
    EXPECT_EQ(s.library.prefs.curve_presets[0].master, (CurvePoints{{0, 0.15}, {0.5, 0.5}, {1, 0.9}}));
    EXPECT_EQ(s.library.prefs.curve_presets[1].name, "Fade");
    EXPECT_EQ(zorva::json::parse_text(*library.text("prefs.json"))["curvePresets"].size(), 3u);

    const auto one = ok(s, "curve.importPresets", {{"path", (dir / "one.bncurve").string()}});
    EXPECT_EQ(one["imported"], json({"Strong Contrast (imported)"}));
    EXPECT_EQ(s.library.prefs.curve_presets.back().name, "Strong Contrast (imported)");

    // Numbers alone leave no usable path, the same as giving none.
    EXPECT_EQ(fails(s, "curve.importPresets", {{"paths", {1, 2}}}),
              invalid("curve.importPresets", "missing `path` / `paths`"));
    // When nothing was imported the command still succeeds, but the preferences must not be
    // written again.
    const auto writes = library.writes("prefs.json");
    EXPECT_EQ(ok(s, "curve.importPresets", {{"path", (dir / "missing.bncurve").string()}})["imported"], json::array());
    EXPECT_EQ(library.writes("prefs.json"), writes);
}

TEST(CurveExport, PathsNamesAndRefusals) {
    zorva_test::TempDir dir;
    auto s = with_curve({});
    s.library.prefs.curve_presets = {user("Fade", {{0, 0.1}, {1, 1}}), user("Crush", {{0.1, 0}, {1, 1}})};

    // The folder "sub" does not exist yet, so the export has to create it. A path without an
    // extension gets ".bncurve"; one with an extension, like "looks.json" below, is kept as given.
    const auto plain = (dir / "sub" / "mine").string();
    EXPECT_EQ(ok(s, "curve.exportPresets", {{"path", plain}}), json({{"path", plain + ".bncurve"}, {"count", 2}}));
    const auto other = (dir / "looks.json").string();
    // Names match in any letter case and may pick built-ins, which the default leaves out. The 3
    // and the unknown "none" are skipped, so two presets are written.
    EXPECT_EQ(ok(s, "curve.exportPresets", {{"path", other}, {"names", {"crush", "MEDIUM CONTRAST", 3, "none"}}}),
              json({{"path", other}, {"count", 2}}));
    const auto written = curves::parse_file(read_text(other));
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 2u);
    EXPECT_EQ((*written)[0].name, "Medium Contrast");  // in list order, not the order of "names"
    EXPECT_EQ((*written)[1].name, "Crush");

    // Back in, the built-in becomes a user preset of its own.
    ok(s, "curve.importPresets", {{"path", other}});
    // The suffix keeps the preset apart from the built-in, whose name a user preset can't take.
    EXPECT_EQ(s.library.prefs.curve_presets.back().name, "Medium Contrast (imported)");

    EXPECT_EQ(fails(s, "curve.exportPresets", {{"path", "  "}}), invalid("curve.exportPresets", "missing `path`"));
    // Skipping unknown names is fine only while something is left to write.
    EXPECT_EQ(fails(s, "curve.exportPresets", {{"path", other}, {"names", {"none"}}}),
              invalid("curve.exportPresets", "no curve presets to export (save one first, or pass names)"));
    // With no user presets and no names the export is refused: built-ins alone don't count as
    // something to export.
    s.library.prefs.curve_presets.clear();
    EXPECT_EQ(fails(s, "curve.exportPresets", {{"path", other}}),
              invalid("curve.exportPresets", "no curve presets to export (save one first, or pass names)"));

    // An original is never written over.
    s.library.prefs.curve_presets = {user("Fade", {{0, 0.1}, {1, 1}})};
    const auto original = dir / "photo.jpg";
    write_text(original, "jpeg");
    auto p = samples::photo(2);
    // The library now has a photo whose source is the very file the export is aimed at. The path
    // has an extension, so nothing is appended that would steer it elsewhere.
    p.source = zm::Source::file(original.string());
    samples::add(s, std::move(p));
    const auto refused = fails(s, "curve.exportPresets", {{"path", original.string()}});
    EXPECT_TRUE(refused.starts_with(invalid("curve.exportPresets", original.string() + " is "))) << refused;
    EXPECT_EQ(read_text(original), "jpeg");

    // A write failure is the writer's text alone.
    write_text(dir / "file", "x");
    // "file" is a regular file, so no folder can be made at that place and the write has to fail.
    const auto blocked = fails(s, "curve.exportPresets", {{"path", (dir / "file" / "x.bncurve").string()}});
    EXPECT_TRUE(blocked.starts_with((dir / "file").string())) << blocked;
}

}  // namespace
