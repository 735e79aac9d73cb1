/*
 * Checks the path of print settings from JSON text to records, through validation, into named
 * templates and back out of the library's prefs file. Records fill missing keys with defaults and
 * refuse unknown ones. A template holds its settings as JSON without guides or cell photos, and
 * these are read and validated only when the template is applied to the guides in use. A stored
 * entry that does not read as a template is kept as damaged, so that saving the prefs does not
 * lose it. The pixel, resolution and colour helpers are checked beside this, the page colours
 * against a Python script that must be able to run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "library_samples.h"
#include "print_samples.h"
#include "python_ref.h"
#include "zorva/engine/library/prefs.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/read.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/print/compose.h"
#include "zorva/print/print_json.h"
#include "zorva/print/template.h"

namespace {

namespace compose = zorva::print::compose;
namespace tp = zorva::print::template_;
namespace layout = zorva::print::layout;
using compose::Srgb8;
using nlohmann::json;
using tp::PrintSettings;
using tp::PrintTemplate;

// Returns the word "read" on success, so a text that should have been refused shows up as a wrong
// message. The text must be valid JSON, because the parse result is dereferenced without a check;
// only the step from JSON to the record may fail.
template <class T>
std::string read_error(std::string_view text) {
    const auto got = zorva::json::from_content<T>(*zorva::json::parse_content(text));
    return got ? std::string("read") : got.error().message();
}

TEST(PrintPageRecords, EmptyObjectsReadAsTheDefaults) {
    const auto page = zorva::json::from_text<compose::PageStyle>("{}");
    const auto image = zorva::json::from_text<compose::ImageSettings>("{}");
    const auto job = zorva::json::from_text<zorva::print::PrintJob>("{}");
    // The three results are dereferenced below, so the test stops here if one did not read.
    ASSERT_TRUE(page && image && job);
    EXPECT_EQ(page->background, (Srgb8{255, 255, 255}));
    EXPECT_FALSE(page->page_numbers || page->page_info || page->crop_marks);
    EXPECT_FALSE(image->zoom_to_fill || image->rotate_to_fit || image->border_enabled || image->stroke_enabled);
    EXPECT_EQ(image->border_width, 0.25);
    EXPECT_EQ(image->border_color, (Srgb8{255, 255, 255}));
    EXPECT_EQ(image->stroke_width_pt, 1.0);
    EXPECT_EQ(image->stroke_color, (Srgb8{0, 0, 0}));
    EXPECT_EQ(job->ppi, 240.0f);
    EXPECT_EQ(job->color, zorva::print::print_color::PrintColorSettings{});
}

// Keys come out in alphabetical order and not in the order of the fields, and defaults are written
// too, so the whole text can be compared.
TEST(PrintPageRecords, WrittenWithEveryKey) {
    EXPECT_EQ(zorva::json::dump_text(zorva::json::to_value(compose::PageStyle{})),
              R"({"background":[255,255,255],"cropMarks":false,"pageInfo":false,"pageNumbers":false})");
    EXPECT_EQ(zorva::json::dump_text(zorva::json::to_value(compose::ImageSettings{})),
              R"({"borderColor":[255,255,255],"borderEnabled":false,"borderWidth":0.25,"rotateToFit":false,)"
              R"("strokeColor":[0,0,0],"strokeEnabled":false,"strokeWidthPt":1.0,"zoomToFill":false})");
    const json job = zorva::json::to_value(zorva::print::PrintJob{});
    EXPECT_EQ(job.at("ppi"), 240.0);
    // The counts make the test fail when a key is added or dropped, without listing the colour
    // keys.
    EXPECT_EQ(job.at("color").size(), 8u);
    EXPECT_EQ(job.size(), 2u);
}

TEST(PrintPageRecords, Reads) {
    // Only one key is given; the rest of the record keeps its defaults.
    const auto job = zorva::json::from_text<zorva::print::PrintJob>(R"({"ppi": 300})");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->ppi, 300.0f);
    // A record also reads from an array, its elements taken in field order. Here the first is the
    // background and the second the page numbers, and the fields after the end of the array keep
    // their defaults.
    const auto page = zorva::json::from_text<compose::PageStyle>("[[10, 20, 30], true]");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->background, (Srgb8{10, 20, 30}));
    EXPECT_TRUE(page->page_numbers);
    EXPECT_FALSE(page->page_info);

    // Colours need exactly three whole numbers from 0 to 255. A repeated key is refused instead of
    // letting the last one win, and an array may not be longer than the record has fields.
    const struct {
        const char* text;
        // A pointer to read_error for one record type, so records of different types share one
        // table.
        std::string (*read)(std::string_view);
        const char* in_message;
    } refusals[] = {
        {R"({"background": [255, 255]})", read_error<compose::PageStyle>, "invalid length 2"},
        {R"({"background": [0, 0, 256]})", read_error<compose::PageStyle>, "256"},
        {R"({"background": [0, 0, -1]})", read_error<compose::PageStyle>, "-1"},
        {R"({"background": [0, 0, 1.5]})", read_error<compose::PageStyle>, "invalid type"},
        {R"({"pageNumbers": true, "pageNumbers": false})", read_error<compose::PageStyle>, "duplicate field `pageNumbers`"},
        {R"({"shadow": true})", read_error<compose::PageStyle>,
         "unknown field `shadow`, expected one of `background`, `pageNumbers`, `pageInfo`, `cropMarks`"},
        {"[[1, 2, 3], true, true, true, true]", read_error<compose::PageStyle>, "invalid length"},
        {R"({"strokeColor": [0, 0, 0, 0]})", read_error<compose::ImageSettings>, "invalid length"},
        {R"({"borderWidth": "wide"})", read_error<compose::ImageSettings>, "invalid type"},
        {R"({"zoom": true})", read_error<compose::ImageSettings>, "unknown field `zoom`"},
        {R"({"dpi": 300})", read_error<zorva::print::PrintJob>, "unknown field `dpi`, expected `ppi` or `color`"},
        {R"({"ppi": true})", read_error<zorva::print::PrintJob>, "invalid type"},
        {"7", read_error<zorva::print::PrintJob>, "struct PrintJob"},
    };
    for (const auto& c : refusals) {
        const std::string message = c.read(c.text);
        // Only a part of the message is looked for; the text and the message are printed to show
        // which row failed.
        EXPECT_NE(message.find(c.in_message), std::string::npos) << c.text << ": " << message;
    }
}

TEST(PrintPageRecords, ResolutionAndRounding) {
    const struct {
        float in, want;
    } ppi[] = {{NAN, 240}, {INFINITY, 240}, {-INFINITY, 240}, {50, 72}, {72, 72}, {300, 300}, {720, 720}, {721, 720}};
    // NaN and both infinities give the default of 240, so an infinite value is not treated as a
    // very large one. Finite values are clamped: 50 becomes 72 and 721 becomes 720.
    for (const auto& c : ppi) EXPECT_EQ(compose::print_ppi(c.in), c.want) << c.in;
    const struct {
        double in;
        std::uint32_t want;
    } px[] = {{2.5, 3},  {2.4999, 2}, {3.5, 4},   {0.5, 1},   {-0.5, 0},  {-7, 0}, {std::nan(""), 0},
              {1e12, std::numeric_limits<std::uint32_t>::max()}, {INFINITY, std::numeric_limits<std::uint32_t>::max()}};
    // A half rounds up, so 2.5 gives 3 where rounding to even would give 2. Negative values and
    // NaN give 0, and values too large for 32 bits stop at the maximum instead of wrapping.
    for (const auto& c : px) EXPECT_EQ(compose::round_px(c.in), c.want) << c.in;
}

// White ink is used when the weighted brightness of the background is below 128, and black from
// 128 up. Green weighs most: 127, 128, 129 comes to about 127.86 and gets white, while 128, 128,
// 129 comes to about 128.07 and gets black.
TEST(PrintPageRecords, MarkInk) {
    const Srgb8 white{255, 255, 255}, black{0, 0, 0};
    const struct {
        Srgb8 background, ink;
    } cases[] = {
        {{100, 100, 100}, white}, {{128, 128, 128}, black}, {{200, 200, 200}, black}, {{0, 0, 0}, white},
        {{255, 0, 0}, white},  // luma 54.2
        {{0, 255, 0}, black},  // luma 182.4
        {{127, 128, 129}, white}, {{128, 128, 129}, black}, {{128, 127, 127}, white},
    };
    // The cast makes the red value print as a number; a byte would be streamed as a character.
    for (const auto& c : cases) EXPECT_EQ(compose::mark_ink(c.background), c.ink) << int(c.background[0]);
}

// Converts the same colours here and in a Python script and compares the 16-bit results channel by
// channel.
TEST(PrintPageRecords, PageEncodingAgreesWithNumpy) {
    const zorva_test::TempDir dir;
    std::vector<Srgb8> colours;
    // All 256 greys go through, so each 8-bit level is tested in all three channels.
    for (int v = 0; v < 256; ++v) colours.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    // Steps of 51 run from 0 to 255 exactly, which gives 6 levels a channel and 216 colours.
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) colours.push_back({std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
    for (Srgb8 c : {Srgb8{255, 0, 0}, Srgb8{0, 255, 0}, Srgb8{0, 0, 255}, Srgb8{3, 250, 17}, Srgb8{10, 11, 12}})
        colours.push_back(c);
    {
        // The stream lives only in this block. Its end closes the file, so the colours are written
        // out before Python reads them.
        std::ofstream in(dir / "colours.txt");
        for (const auto& c : colours) in << int(c[0]) << ' ' << int(c[1]) << ' ' << int(c[2]) << '\n';
    }
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/rec2020_page_ref.py",
                                       "< " + zorva_test::shell_quote(dir / "colours.txt"), out));
    std::istringstream lines(out);
    std::size_t n = 0;
    int worst = 0;
    // A line counts only when all six numbers were read, so n stops at the first incomplete or
    // unreadable line.
    for (int r, g, b, R, G, B; lines >> r >> g >> b >> R >> G >> B; ++n) {
        const auto got = compose::rec2020_from_srgb8({std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
        for (int i = 0; i < 3; ++i) worst = std::max(worst, std::abs(int(got[i]) - (i == 0 ? R : i == 1 ? G : B)));
    }
    // Without this count, an empty or short output would leave the worst difference at 0 and look
    // like agreement.
    EXPECT_EQ(n, colours.size()) << out;
    // One step of 65535 is allowed for differences in rounding between the two calculations.
    EXPECT_LE(worst, 1);
    // White and black must be exact; the tolerance above would let them be one step off.
    EXPECT_EQ(compose::rec2020_from_srgb8({255, 255, 255}), (compose::PageRgb16{65535, 65535, 65535}));
    EXPECT_EQ(compose::rec2020_from_srgb8({0, 0, 0}), (compose::PageRgb16{0, 0, 0}));
}

// Changes chosen fields of otherwise default settings, so a failure comes from those fields. It
// takes a plain function pointer, which means that the lambdas passed in cannot capture anything.
PrintSettings with(void (*change)(PrintSettings&)) {
    PrintSettings s;
    change(s);
    return s;
}

// Both ends of each range are valid, and values just outside are refused. NaN is refused as well,
// which a test of the form "below or above" would miss, since comparisons with NaN are false.
TEST(PrintSettingsRecord, ValidationBounds) {
    const struct {
        const char* name;
        PrintSettings s;
        const char* message;  // empty: valid
    } cases[] = {
        {"default", PrintSettings{}, ""},
        {"border 2", with([](PrintSettings& s) { s.image.border_width = 2; }), ""},
        {"border 2.0000001", with([](PrintSettings& s) { s.image.border_width = 2.0000001; }), "border width must be 0 to 2 in"},
        {"border negative", with([](PrintSettings& s) { s.image.border_width = -0.01; }), "border width must be 0 to 2 in"},
        {"border NaN", with([](PrintSettings& s) { s.image.border_width = NAN; }), "border width must be 0 to 2 in"},
        {"stroke 36", with([](PrintSettings& s) { s.image.stroke_width_pt = 36; }), ""},
        {"stroke 36.5", with([](PrintSettings& s) { s.image.stroke_width_pt = 36.5; }), "stroke width must be 0 to 36 pt"},
        {"grid 0.05", with([](PrintSettings& s) { s.guides.grid_size = 0.05; }), ""},
        {"grid 10", with([](PrintSettings& s) { s.guides.grid_size = 10; }), ""},
        {"grid 0.049", with([](PrintSettings& s) { s.guides.grid_size = 0.049; }), "grid size must be a number from 0.05 to 10"},
        {"grid 10.01", with([](PrintSettings& s) { s.guides.grid_size = 10.01; }), "grid size must be a number from 0.05 to 10"},
        {"ppi 72", with([](PrintSettings& s) { s.job.ppi = 72; }), ""},
        {"ppi 720", with([](PrintSettings& s) { s.job.ppi = 720; }), ""},
        {"ppi 71.9", with([](PrintSettings& s) { s.job.ppi = 71.9f; }), "ppi must be a number from 72 to 720"},
        {"ppi 720.5", with([](PrintSettings& s) { s.job.ppi = 720.5f; }), "ppi must be a number from 72 to 720"},
        {"ppi NaN", with([](PrintSettings& s) { s.job.ppi = NAN; }), "ppi must be a number from 72 to 720"},
        {"colour", with([](PrintSettings& s) { s.job.color.contrast = 101; }), "contrast must be a number from -100 to 100"},
        {"layout first", with([](PrintSettings& s) {
             // Two fields are out of range; the message must be about the layout, which is checked
             // before the image settings.
             s.layout.spacing = 11;
             s.image.border_width = 3;
         }),
         "spacing must be a number from 0 to 10"},
        {"border before ppi", with([](PrintSettings& s) {
             // The same for a border and a resolution that are both wrong: the border is reported.
             s.image.border_width = 3;
             s.job.ppi = 1;
         }),
         "border width must be 0 to 2 in"},
    };
    for (const auto& c : cases) {
        // Validation works on a copy because it may adjust the layout, such as the next cell id.
        // The untouched case is what the layout is compared with after a refusal.
        PrintSettings s = c.s;
        const auto r = s.validate();
        // Success is turned into an empty text, which matches the empty message of the valid rows.
        EXPECT_EQ(r ? std::string() : r.error().message(), c.message) << c.name;
        if (!r) {
            EXPECT_EQ(s.layout, c.s.layout) << c.name << ": a failed check changes nothing";
        }
    }
}

TEST(PrintSettingsRecord, JsonForms) {
    const auto empty = zorva::json::from_text<PrintSettings>("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, PrintSettings{});
    // The array gives the layout and the image settings in that order; the three fields after them
    // stay at their defaults.
    const auto positional = zorva::json::from_text<PrintSettings>(R"([{}, {"zoomToFill": true}])");
    ASSERT_TRUE(positional);
    EXPECT_TRUE(positional->image.zoom_to_fill);
    EXPECT_EQ(read_error<PrintSettings>(R"({"layout": {}, "extra": 1})"),
              "unknown field `extra`, expected one of `layout`, `image`, `page`, `guides`, `job`");
    // Six elements are one more than the five fields.
    EXPECT_NE(read_error<PrintSettings>("[{}, {}, {}, {}, {}, {}]").find("invalid length"), std::string::npos);
    EXPECT_EQ(read_error<PrintSettings>(R"("letter")"), R"(invalid type: string "letter", expected struct PrintSettings)");
    EXPECT_NE(read_error<PrintSettings>(R"({"job": {"ppi": "high"}})").find("invalid type"), std::string::npos);
    // Every key written, sorted wherever the value goes.
    const json value = zorva::json::to_value(PrintSettings{});
    std::vector<std::string> keys;
    // The JSON object iterates in key order, so this list does not depend on the order in which
    // the fields were written.
    for (const auto& [k, v] : value.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"guides", "image", "job", "layout", "page"}));
    // Reading the written value must give equal settings, so nothing is lost on the way out and
    // back.
    EXPECT_EQ(zorva::json::from_value<PrintSettings>(value), PrintSettings{});
}

TEST(PrintTemplateNames, Cleaning) {
    // 80 characters but 160 bytes in UTF-8. It is accepted, which shows that the limit counts
    // characters.
    std::string eighty_non_ascii;
    for (int i = 0; i < 80; ++i) eighty_non_ascii += "\u00e9";
    // Space at both ends is removed before the length is counted, including the no-break and the
    // ideographic space, so 80 letters with a space and a newline around them pass. Inner spaces
    // and upper case stay as typed. A name of spaces alone ends up empty and is refused, as are
    // tab, delete and the control characters from U+0080 to U+009F inside a name.
    const struct {
        std::string in;
        std::optional<std::string> want;  // none: refused
    } cases[] = {
        {"  Holiday  prints ", "Holiday  prints"},
        {std::string(80, 'a'), std::string(80, 'a')},
        {" " + std::string(80, 'a') + "\n", std::string(80, 'a')},
        {std::string(81, 'a'), std::nullopt},
        {eighty_non_ascii, eighty_non_ascii},
        {eighty_non_ascii + "\u00e9", std::nullopt},
        {"", std::nullopt},
        {"    ", std::nullopt},
        {"\u3000\u00a0", std::nullopt},
        {"a\tb", std::nullopt},
        {"a\x7f" "b", std::nullopt},
        {"a\u0085b", std::nullopt},
        {"a\u009fb", std::nullopt},
        {"\u00a0Mat\u00a0", "Mat"},
        {"CaSe kept", "CaSe kept"},
    };
    for (const auto& c : cases) {
        const auto got = tp::clean_name(c.in);
        // A wanted text means success with exactly that name; none means the one shared refusal
        // message.
        if (c.want) {
            EXPECT_EQ(got, *c.want) << c.in;
        } else {
            ASSERT_FALSE(got) << c.in;
            EXPECT_EQ(got.error().message(), "a template name is 1 to 80 characters without control characters") << c.in;
        }
    }
}

// A custom package with its own photos and changed guides, the two things a template leaves out.
// The cell ids are 1 and 4, with a gap, so the next id must follow the highest id and not the
// number of cells.
PrintSettings with_photos() {
    PrintSettings s;
    s.layout = print_samples::package(2, {print_samples::at(1, 0, {0.25, 0.25, 3, 2}), print_samples::at(4, 1, {1, 1, 2, 2})}, 1);
    s.layout.style = layout::Style::CustomPackage;
    s.layout.cells[0].photo = zorva::catalog::model::PhotoId{17};
    s.layout.cells[1].photo = zorva::catalog::model::PhotoId{3};
    s.guides.show_rulers = false;
    s.guides.grid_size = 0.5;
    s.page.crop_marks = true;
    return s;
}

// Making a template validates the settings, cleans the name and stores the settings as JSON
// without the guides and the cell photos.
TEST(PrintTemplates, MadeFromTheSettings) {
    const PrintSettings current = with_photos();
    const auto t = PrintTemplate::create("  Two pages ", current);
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_EQ(t->name, "Two pages");
    EXPECT_FALSE(t->damaged);
    const json& v = t->settings;
    EXPECT_FALSE(v.contains("guides"));
    EXPECT_TRUE(v.at("page").at("cropMarks").get<bool>());
    ASSERT_EQ(v.at("layout").at("cells").size(), 2u);
    // The photo key must be missing altogether, not just null, so that the template fits other
    // photos.
    for (const auto& cell : v.at("layout").at("cells")) EXPECT_FALSE(cell.contains("photo")) << zorva::json::dump_text(cell);
    EXPECT_EQ(v.at("layout").at("cells")[1].at("id"), 4);
    EXPECT_EQ(v.at("layout").at("nextId"), 5) << "validated: raised above the cell ids";
    // Creation validates, and validation may adjust the layout, so it must work on a copy. The
    // settings are compared with a freshly built set.
    EXPECT_EQ(current, with_photos()) << "the settings are not changed";

    // Applying it keeps the guides given.
    layout::Guides guides;
    guides.snap = layout::Snap::Grid;
    // The template has no guides of its own, so the caller passes the ones in use and gets them
    // back in the result.
    const auto back = t->settings_with(guides);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->guides, guides);
    // The cell comes back without a photo, while its rectangle and the page settings survive.
    EXPECT_FALSE(back->layout.cells[0].photo);
    EXPECT_EQ(back->page, current.page);
    EXPECT_EQ(back->layout.cells[1].rect, current.layout.cells[1].rect);

    // Validation comes before the name.
    PrintSettings bad = current;
    // The name is empty as well, so the message shows which of the two checks ran first.
    bad.job.ppi = 10;
    EXPECT_EQ(PrintTemplate::create("", bad).error().message(), "ppi must be a number from 72 to 720");
    EXPECT_EQ(PrintTemplate::create("\t", current).error().message(),
              "a template name is 1 to 80 characters without control characters");
}

// Applying has to cope with settings that never went through create, so this is where bad stored
// values are found.
TEST(PrintTemplates, AppliedFromStoredValues) {
    layout::Guides current;
    current.units = layout::Unit::Mm;
    // Fills the fields directly and skips the checks of create, as if the value had come from a
    // file.
    const auto stored = [](const char* name, const char* settings) {
        PrintTemplate t;
        t.name = name;
        t.settings = zorva::json::parse_text(settings);
        return t;
    };
    // The stored settings have no layout and no image part; both are filled with defaults and do
    // not make the template unusable.
    const auto no_image = stored("Plain", R"({"page": {"pageNumbers": true}, "job": {"ppi": 300}})").settings_with(current);
    ASSERT_TRUE(no_image) << no_image.error().message();
    EXPECT_EQ(no_image->image, compose::ImageSettings{});
    EXPECT_TRUE(no_image->page.page_numbers);
    EXPECT_EQ(no_image->job.ppi, 300.0f);
    EXPECT_EQ(no_image->guides, current);

    // Guides inside a stored template are read but not used: the ones passed in win.
    const auto with_guides = stored("G", R"({"guides": {"units": "pt", "gridSize": 2}})").settings_with(current);
    ASSERT_TRUE(with_guides);
    EXPECT_EQ(with_guides->guides, current);

    // The failures start with the template's name, so a user with several templates can tell which
    // one is broken. The array [1] is read by position, so its first element is taken as the
    // layout and the message speaks of that.
    const struct {
        PrintTemplate t;
        const char* message;
    } failures[] = {
        {stored("Sixth", R"({"layout": {}, "colour": {}})"),
         "template `Sixth`: unknown field `colour`, expected one of `layout`, `image`, `page`, `guides`, `job`"},
        {stored("Slow", R"({"job": {"ppi": 30}})"), "template `Slow`: ppi must be a number from 72 to 720"},
        {stored("Odd", R"([1])"), "template `Odd`: invalid type: integer `1`, expected struct Layout"},
    };
    for (const auto& c : failures) {
        const auto r = c.t.settings_with(current);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
    }
}

// Reading an entry succeeds even when it is malformed; the problem is recorded in the entry.
// Settings of 5 are not damage, as their content is looked at only when the template is applied,
// and an extra key such as note is passed over.
TEST(PrintTemplates, StoredEntries) {
    const struct {
        const char* text;
        const char* name;
        // None means a good entry. Otherwise the name is still kept when it could be read: a
        // repeated name keeps the first one, E, while a name that is a number leaves it empty.
        std::optional<std::string> damage;
    } cases[] = {
        {R"({"name": "A", "settings": {"page": {}}})", "A", std::nullopt},
        {R"({"settings": 5, "note": "kept aside", "name": "B"})", "B", std::nullopt},
        {R"(["C", {"job": {}}])", "C", std::nullopt},
        {R"({"name": "D"})", "D", "missing field `settings`"},
        {R"({"settings": {}})", "", "missing field `name`"},
        {R"({"name": 5, "settings": {}})", "", "invalid type: integer `5`, expected a string"},
        {R"({"name": "E", "name": "F", "settings": {}})", "E", "duplicate field `name`"},
        {R"(["G"])", "", "invalid length 1, expected struct PrintTemplate with 2 elements"},
        {R"("H")", "", R"(invalid type: string "H", expected struct PrintTemplate)"},
    };
    for (const auto& c : cases) {
        const auto t = zorva::json::from_text<PrintTemplate>(c.text);
        ASSERT_TRUE(t) << c.text << ": " << t.error().message();
        EXPECT_EQ(t->name, c.name) << c.text;
        // Compares the error text alone; none on both sides means that the entry is undamaged.
        EXPECT_EQ(t->damaged ? std::optional(t->damaged->error) : std::nullopt, c.damage) << c.text;
        if (t->damaged) {
            // Written back as it was, and refused when applied.
            EXPECT_EQ(zorva::json::parse_text(zorva::json::to_text(*t)), zorva::json::parse_text(c.text)) << c.text;
            // A damaged template gives its stored error when applied, with the name in front, even
            // if that name is empty.
            EXPECT_EQ(t->settings_with({}).error().message(), "template `" + std::string(c.name) + "`: " + *c.damage);
        }
    }
    const auto good = zorva::json::from_text<PrintTemplate>(R"({"settings": {"page": {}}, "name": "A"})");
    // The name is written first, although the text that was read had the settings first.
    EXPECT_EQ(zorva::json::to_text(*good), R"({"name":"A","settings":{"page":{}}})");
}

using samples::LibraryDir;
using zorva::engine::Session;

// Goes through the real prefs file: one session saves a good and a damaged template, a second one
// reads them, and a second save must give the same bytes.
TEST(PrintTemplates, KeptInTheLibrarysPrefsAcrossReopening) {
    LibraryDir dir;
    PrintSettings saved = with_photos();
    {
        // The first session ends with this block, so what the second one holds can only come from
        // the files.
        Session s;
        dir.open(s);
        EXPECT_EQ(s.print_settings, PrintSettings{});
        auto t = PrintTemplate::create("Two pages", saved);
        ASSERT_TRUE(t);
        s.library.prefs.print_templates.push_back(*t);
        PrintTemplate damaged;
        damaged.name = "Old";
        // A damaged entry carries the error and the original JSON value. The key v belongs to no
        // template field, so it shows whether the original is what gets written.
        damaged.damaged = PrintTemplate::Damage{"missing field `settings`", zorva::json::parse_text(R"({"name": "Old", "v": 1})")};
        s.library.prefs.print_templates.push_back(damaged);
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.save_prefs());
    }
    const std::string first = *dir.text("prefs.json");
    // Fixes the layout of the file: two spaces a level, and the name ahead of the settings.
    EXPECT_NE(first.find("\"printTemplates\": [\n    {\n      \"name\": \"Two pages\",\n      \"settings\": {\n"),
              std::string::npos)
        << first;
    Session s;
    dir.open(s);
    const auto& list = s.library.prefs.print_templates;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Two pages");
    const auto back = list[0].settings_with(saved.guides);
    ASSERT_TRUE(back) << back.error().message();
    // The expected result is the saved settings with the two changes a template makes: cells
    // without photos, and the next id raised to 5 above the highest cell id of 4. The guides match
    // because the saved ones were passed in.
    PrintSettings want = saved;
    for (auto& cell : want.layout.cells) cell.photo.reset();
    want.layout.next_id = 5;
    EXPECT_EQ(*back, want);
    EXPECT_EQ(list[1].name, "Old");
    ASSERT_TRUE(list[1].damaged);
    EXPECT_EQ(list[1].damaged->error, "missing field `settings`");
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.save_prefs());
    // Saving what was just read must not alter the file by a single byte, damaged entry included.
    EXPECT_EQ(*dir.text("prefs.json"), first);
}

// Opening and saving must keep the stored list as it was, entries without settings or without any
// key included.
TEST(PrintTemplates, PrefsWrittenAsHeldRecordsReadUnchanged) {
    // Entries as the library kept them before templates were read: objects of any keys.
    const std::string held = R"({
  "printTemplates": [
    {
      "name": "A4 contact sheet",
      "settings": {
        "image": {
          "zoomToFill": true
        },
        "layout": {
          "style": "contactSheet"
        }
      }
    },
    {
      "name": "No settings"
    },
    {}
  ]
})";
    LibraryDir dir;
    // The file has to be in place before the library is opened, because the prefs are read then.
    dir.put("prefs.json", held);
    Session s;
    dir.open(s);
    const auto& list = s.library.prefs.print_templates;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FALSE(list[0].damaged);
    // The settings name only a few keys and still apply, with the rest at the defaults.
    const auto sheet = list[0].settings_with({});
    ASSERT_TRUE(sheet) << sheet.error().message();
    EXPECT_EQ(sheet->layout.style, layout::Style::ContactSheet);
    EXPECT_TRUE(sheet->image.zoom_to_fill);
    EXPECT_EQ(list[1].name, "No settings");
    EXPECT_TRUE(list[1].damaged);
    // An empty object has neither name nor settings, yet it keeps its place in the list.
    EXPECT_TRUE(list[2].damaged);
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.save_prefs());
    const json written = zorva::json::parse_text(*dir.text("prefs.json"));
    // Compares parsed values, so the two damaged entries must come back with exactly their own
    // keys and no defaults added.
    EXPECT_EQ(written.at("printTemplates"), zorva::json::parse_text(held).at("printTemplates"));
    const std::string text = *dir.text("prefs.json");
    // Cuts the list out of the text, from its opening bracket to the last closing one.
    const std::string in_file = held.substr(held.find("[\n"), held.rfind("]") - held.find("[\n") + 1);
    // The first 40 characters of the list run to the end of the first name, so finding them
    // unchanged checks the indentation, which the comparison of parsed values cannot see.
    EXPECT_NE(text.find(in_file.substr(0, 40)), std::string::npos) << text;
}

}  // namespace
