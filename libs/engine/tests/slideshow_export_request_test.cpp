// The slideshow export's request and plan: the parameters checked in order with their
// messages word for word, the settings' defaults and JSON form, the slide size, the plan's
// photos, title screens, durations and fades, its limits, and a rendered slide framed to size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "shared_tools.h"
#include "slideshow_export_samples.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/title.h"
#include "zorva/engine/slideshow/export/plan.h"
#include "zorva/engine/slideshow/title_compose.h"
#include "zorva/json/value_dump.h"

namespace slideshow_export_request {
namespace {

using nlohmann::json;
using zorva::catalog::model::PhotoId;
using zorva::engine::Session;
namespace se = zorva::engine::slideshow_export;
using se::Format;

// Gives the message of a refusal and checks on the way that its kind is Invalid. Parameters that
// are accepted fail here and give an empty text, which matches no message in the table.
std::string parse_error(const json& params) {
    auto r = se::Request::parse(params);
    EXPECT_FALSE(r) << zorva::json::dump_text(params);
    if (!r) EXPECT_EQ(r.error().kind, zorva::base::ErrorKind::Invalid) << r.error();
    return r ? "" : r.error().message;
}

// The parser stops at its first complaint, so a case with several faults shows which check comes
// first.
TEST(SlideshowExportRequest, RefusalsComeInOrderWordForWord) {
    // Shared by the cases on `name`; the refused value follows it, quoted and escaped as in JSON.
    const std::string name_rule =
        "`name` must be 1–120 characters without path separators or reserved characters, not ";
    struct Case {
        json params;
        std::string message;
    };
    // The second case has two unknown keys and a bad format: the unknown key is reported first,
    // and `alpha` before `zeta`. A `format` of 3 without a path is reported as a format error, so
    // the format comes before the path. Numbers written with a fraction or an exponent are refused
    // even when whole: 1920.0, and 1e2, which is shown as 100.0. The top size depends on the
    // format, 8192 for a PDF and 2160 for a video. `fps` is checked for a PDF too, and a blank
    // `name` is quoted after trimming, as an empty text.
    const Case cases[] = {
        {json::array(), "params must be an object"},
        {{{"zeta", 1}, {"alpha", 2}, {"format", 1}},
         "unknown key `alpha` (known: format, path, size, quality, fps, container, fullScreen, speed, name, ids, wait)"},
        {{{"path", "/x"}}, "`format` must be \"pdf\", \"jpeg\" or \"video\", not null"},
        {{{"format", "JPEG"}, {"path", "/x"}}, "`format` must be \"pdf\", \"jpeg\" or \"video\", not \"JPEG\""},
        {{{"format", 3}}, "`format` must be \"pdf\", \"jpeg\" or \"video\", not 3"},
        {{{"format", "pdf"}}, "missing `path`"},
        {{{"format", "pdf"}, {"path", "   "}}, "missing `path`"},
        {{{"format", "pdf"}, {"path", 5}}, "missing `path`"},
        {{{"format", "pdf"}, {"path", "/x"}, {"size", "abc"}}, "`size` must be a number of pixels, not \"abc\""},
        {{{"format", "pdf"}, {"path", "/x"}, {"size", "++900"}}, "`size` must be a number of pixels, not \"++900\""},
        {{{"format", "pdf"}, {"path", "/x"}, {"size", 1920.0}},
         "`size` must be a whole number from 64 to 8192, not 1920.0"},
        {{{"format", "video"}, {"path", "/x"}, {"size", 4000}},
         "`size` must be a whole number from 64 to 2160, not 4000"},
        {{{"format", "pdf"}, {"path", "/x"}, {"size", "63"}}, "`size` must be a whole number from 64 to 8192, not 63"},
        {{{"format", "pdf"}, {"path", "/x"}, {"size", true}},
         "`size` must be a whole number from 64 to 8192, not true"},
        {{{"format", "pdf"}, {"path", "/x"}, {"quality", 0}}, "`quality` must be a whole number from 1 to 100, not 0"},
        {{{"format", "pdf"}, {"path", "/x"}, {"quality", 90.0}},
         "`quality` must be a whole number from 1 to 100, not 90.0"},
        {{{"format", "pdf"}, {"path", "/x"}, {"quality", -1}},
         "`quality` must be a whole number from 1 to 100, not -1"},
        {{{"format", "pdf"}, {"path", "/x"}, {"quality", zorva::json::parse_text("1e2")}},
         "`quality` must be a whole number from 1 to 100, not 100.0"},
        {{{"format", "pdf"}, {"path", "/x"}, {"fps", 29}}, "`fps` must be 24, 25, 30 or 60, not 29"},
        {{{"format", "video"}, {"path", "/x"}, {"fps", 30.0}}, "`fps` must be 24, 25, 30 or 60, not 30.0"},
        {{{"format", "video"}, {"path", "/x"}, {"container", "mkv"}},
         "`container` must be \"mp4\" or \"webm\", not \"mkv\""},
        {{{"format", "pdf"}, {"path", "/x"}, {"fullScreen", 1}}, "`fullScreen` must be true or false, not 1"},
        {{{"format", "video"}, {"path", "/x"}, {"speed", 11}}, "`speed` must be a whole number from 1 to 10, not 11"},
        {{{"format", "pdf"}, {"path", "/x"}, {"wait", "yes"}}, "`wait` must be true or false, not \"yes\""},
        {{{"format", "jpeg"}, {"path", "/x"}, {"name", 7}}, "`name` must be text, not 7"},
        {{{"format", "jpeg"}, {"path", "/x"}, {"name", "a/b"}}, name_rule + "\"a/b\""},
        {{{"format", "jpeg"}, {"path", "/x"}, {"name", "  "}}, name_rule + "\"\""},
        {{{"format", "jpeg"}, {"path", "/x"}, {"name", std::string(121, 'n')}},
         name_rule + "\"" + std::string(121, 'n') + "\""},
        {{{"format", "jpeg"}, {"path", "/x"}, {"name", "tab\there"}}, name_rule + "\"tab\\there\""},
        {{{"format", "jpeg"}, {"path", "/x"}, {"name", "say \"hi\""}}, name_rule + "\"say \\\"hi\\\"\""},
        {{{"format", "jpeg"}, {"path", "/x"}, {"name", "a\u0085b"}}, name_rule + "\"a\u0085b\""},
        {{{"format", "pdf"}, {"path", "/x"}, {"name", "Trip"}}, "`name` is for the JPEG sequence only"},
        {{{"format", "pdf"}, {"path", "/x"}, {"ids", 3}}, "`ids` must be an array of photo ids, not 3"},
        {{{"format", "pdf"}, {"path", "/x"}, {"ids", {1, "2"}}}, "`ids` must be an array of photo ids"},
        {{{"format", "pdf"}, {"path", "/x"}, {"ids", {1, -2}}}, "`ids` must be an array of photo ids"},
        {{{"format", "pdf"}, {"path", "/x"}, {"ids", {1.0}}}, "`ids` must be an array of photo ids"},
    };
    for (const Case& c : cases) {
        // The dumped parameters name the failing case, as several share most of their message.
        SCOPED_TRACE(zorva::json::dump_text(c.params));
        EXPECT_EQ(parse_error(c.params), c.message);
    }
}

TEST(SlideshowExportRequest, AcceptedParametersAndTheirDefaults) {
    struct Case {
        json params;
        se::ExportSettings settings;
        std::string path;
    };
    // Starts from the format's defaults and applies an edit, so a case spells out just the
    // settings its parameters change.
    auto with = [](Format f, auto edit) {
        se::ExportSettings s = se::ExportSettings::for_format(f);
        edit(s);
        return s;
    };
    // For parameters that must leave the defaults as they are, such as `720pp`, which is read as
    // the video default of 720.
    const auto same = [](se::ExportSettings&) {};
    // Text values are trimmed and read without regard to case, as ` 1080P ` and ` WebM ` show, and
    // ` jpg ` is taken for the JPEG format. One leading plus sign is accepted in a size, while the
    // two in `++900` are refused above. A null `size` counts as not given. The size of 4000 that
    // is refused for a video is fine for a PDF. `wait` is accepted but leaves no trace in the
    // settings compared here.
    const Case cases[] = {
        {{{"format", " jpg "}, {"path", "  /out/dir  "}}, se::ExportSettings::for_format(Format::Jpeg), "/out/dir"},
        {{{"format", "pdf"}, {"path", "/a.pdf"}, {"fps", 30}, {"size", 4000}},
         with(Format::Pdf, [](auto& s) { s.size = 4000; }), "/a.pdf"},
        {{{"format", "video"}, {"path", "/v.mp4"}, {"size", " 1080P "}},
         with(Format::Video, [](auto& s) { s.size = 1080; }), "/v.mp4"},
        {{{"format", "video"}, {"path", "/v.mp4"}, {"size", "720pp"}}, with(Format::Video, same), "/v.mp4"},
        {{{"format", "pdf"}, {"path", "/a.pdf"}, {"size", "+900"}}, with(Format::Pdf, [](auto& s) { s.size = 900; }),
         "/a.pdf"},
        {{{"format", "video"}, {"path", "/v.webm"}, {"container", " WebM "}, {"fps", 25}, {"speed", 1}, {"quality", 100}},
         with(Format::Video,
              [](auto& s) {
                  s.container = "webm";
                  s.fps = 25;
                  s.speed = 1;
                  s.quality = 100;
              }),
         "/v.webm"},
        {{{"format", "pdf"}, {"path", "/a.pdf"}, {"fullScreen", false}, {"size", nullptr}, {"wait", true}},
         with(Format::Pdf, [](auto& s) { s.full_screen = false; }), "/a.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zorva::json::dump_text(c.params));
        auto r = se::Request::parse(c.params);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->settings, c.settings);
        EXPECT_EQ(r->path, c.path);
        // A name or id list that was not given stays unset; an empty list is something else, as
        // the check further down shows.
        EXPECT_FALSE(r->name);
        EXPECT_FALSE(r->ids);
    }
    // The name is trimmed. The ids keep their order and their repeats, so a photo listed twice is
    // shown twice.
    auto named = se::Request::parse({{"format", "jpeg"}, {"path", "/d"}, {"name", "  Trip  "}, {"ids", {3, 1, 3}}});
    ASSERT_TRUE(named) << named.error();
    EXPECT_EQ(named->name, "Trip");
    EXPECT_EQ(*named->ids, (std::vector<PhotoId>{{3}, {1}, {3}}));
    // An empty list stays a list. The plan refuses it as having no photos, whereas leaving `ids`
    // out takes the photos in view.
    auto empty_ids = se::Request::parse({{"format", "pdf"}, {"path", "/d"}, {"ids", json::array()}});
    ASSERT_TRUE(empty_ids);
    EXPECT_TRUE(empty_ids->ids && empty_ids->ids->empty());
    // 120 characters is the longest name accepted; the table of refusals has the same name with
    // 121.
    EXPECT_TRUE(se::Request::parse({{"format", "jpeg"}, {"path", "/d"}, {"name", std::string(120, 'n')}}));
}

// The JSON form of the settings must be accepted as request parameters and give the same settings
// back, for all three formats.
TEST(SlideshowExportRequest, SettingsJsonFormIsASubsetOfTheRequest) {
    for (const Format f : {Format::Pdf, Format::Jpeg, Format::Video}) {
        se::ExportSettings s = se::ExportSettings::for_format(f);
        // Neither value is a default, so a key lost in the JSON form or ignored by the parser
        // would show up as a difference, even in the PDF and JPEG settings, which carry the video
        // keys too.
        s.container = "webm";
        s.fps = 60;
        const json form = s.to_json();
        // container, format, fps, fullScreen, quality, size and speed. The path is not one of the
        // settings, so it is added before parsing.
        EXPECT_EQ(form.size(), 7u);
        json params = form;
        params["path"] = "/x";
        auto back = se::Request::parse(params);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->settings, s);
    }
    // The exact text pins the key names, their alphabetical order and the video defaults.
    EXPECT_EQ(zorva::json::dump_text(se::ExportSettings::for_format(Format::Video).to_json()),
              R"({"container":"mp4","format":"video","fps":30,"fullScreen":true,"quality":75,"size":720,"speed":10})");
}

// A slide's frames are the rounded frame number of its end less that of its start, and at least
// one.
TEST(SlideshowExportRequest, FrameCountsFollowTheRunningTime) {
    struct Case {
        double start, duration;
        std::uint32_t fps;
        std::uint64_t frames;
    };
    // The third case runs from frame 18 to frame 30, which makes 12. In the fourth, 0.01 s at 30
    // fps rounds to no frame at all and is raised to 1. In the last, the start at 8.33 rounds to 8
    // and the end at 16.67 to 17, which makes 9, although 8.33 frames on their own would round to
    // 8.
    const Case cases[] = {
        {0, 4, 30, 120}, {4, 4, 30, 120}, {0.75, 0.5, 24, 12}, {0, 0.01, 30, 1}, {1.0 / 3, 1.0 / 3, 25, 9},
    };
    for (const Case& c : cases) EXPECT_EQ(se::frames_of(c.start, c.duration, c.fps), c.frames) << c.start;
    // Consecutive odd slides add up to the rounded whole without drift.
    double s = 0;
    std::uint64_t sum = 0;
    // The start moves on after each count. Rounding every slide by itself would turn 16.8 frames
    // into 17 and give 119 in all, one more than the whole.
    for (int i = 0; i < 7; ++i) sum += se::frames_of(s, 0.7, 24), s += 0.7;
    EXPECT_EQ(sum, 118u);  // round(4.9 × 24)
}

TEST(SlideshowExportRequest, BlendCrossfadesAndDipsThroughTheColour) {
    using zorva::raster::Rgba8;
    using zorva::raster::Rgba8Image;
    // Both alphas are far from 255, so the opaque results show that alpha is set and not blended.
    const Rgba8Image p = Rgba8Image::filled(3, 2, Rgba8{200, 0, 100, 7});
    const Rgba8Image q = Rgba8Image::filled(3, 2, Rgba8{0, 255, 101, 9});
    const se::Rgb red{255, 0, 0};
    struct Case {
        float t;
        std::optional<se::Rgb> color;
        Rgba8 expected;
    };
    // Without a colour a channel is p + (q − p) × t: at 0.25 the green goes from 0 towards 255 and
    // gives 63.75, so 64. With a colour, the first half of the fade blends p into it and the
    // second half blends it into q, each at double speed. At 0.25 the red is halfway from 200 to
    // 255, 227.5, so 228; at 0.75 the green is halfway from 0 to 255, 127.5, so 128.
    const Case cases[] = {
        {0.5f, std::nullopt, {100, 128, 101, 255}},  // 100.5 rounds away from zero
        {0.25f, std::nullopt, {150, 64, 100, 255}},
        {1.0f / 31, std::nullopt, {194, 8, 100, 255}},
        {0.5f, red, {255, 0, 0, 255}},
        {0.25f, red, {228, 0, 50, 255}},   // the previous slide half sunk
        {0.75f, red, {128, 128, 51, 255}},  // the new one half risen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const Rgba8Image out = se::blend(p, q, c.t, c.color);
        ASSERT_EQ(out.width(), 3u);
        for (const Rgba8& px : out.pixels()) EXPECT_EQ(px, c.expected);
    }
}

using slideshow_export_samples::FakeTitle;
// Differs from the black of the frame and from the corner values expected below, so that it cannot
// pass for either.
constexpr zorva::raster::Rgba8 GREY{9, 9, 9, 255};

// A picture a little off the slide size is cut or framed and not scaled, so its pixels stay as
// they are.
TEST(SlideshowExportRequest, RenderedSlidesAreCutOrFramedToTheSlideSize) {
    struct Case {
        std::size_t w, h;
        zorva::raster::Rgba8 top_left, top_right;
    };
    // The red of the test picture is its x modulo 256, which shows where a column ended up: 1279 =
    // 4 × 256 + 255. One column too many is cut on the right, and x 0 stays at the left edge. Two
    // columns or rows too few are shared out, one to each side, so both top corners turn black.
    const Case cases[] = {
        {1281, 720, {0, 1, 2, 255}, {255, 1, 2, 255}},  // loses its last column (x 1279 wraps to 255)
        {1280, 720, {0, 1, 2, 255}, {255, 1, 2, 255}},
        {1278, 720, {0, 0, 0, 255}, {0, 0, 0, 255}},    // a black column each side
        {1280, 718, {0, 0, 0, 255}, {0, 0, 0, 255}},    // a black row above and below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        // A source, a duration of 4 s and no fade; `render` uses the slide up, so each case builds
        // a new one.
        se::Slide slide{se::TitleSource{std::make_shared<FakeTitle>(c.w, c.h, GREY, std::nullopt, true)}, 4, 0};
        auto image = std::move(slide).render(1280, 720);
        ASSERT_TRUE(image) << image.error();
        ASSERT_EQ(image->width(), 1280u);
        ASSERT_EQ(image->height(), 720u);
        EXPECT_EQ((*image)(0, 0), c.top_left);
        EXPECT_EQ((*image)(1279, 0), c.top_right);
    }
    // The picture is 1278 wide behind one black column, so its own first pixel is found at x 1.
    se::Slide inner{se::TitleSource{std::make_shared<FakeTitle>(1278, 720, GREY, std::nullopt, true)}, 4, 0};
    EXPECT_EQ((*std::move(inner).render(1280, 720))(1, 0), (zorva::raster::Rgba8{0, 1, 2, 255}));
    // The text handed to the title comes back as the error of its render, which the slide must
    // pass on without wording of its own.
    se::Slide failing{se::TitleSource{std::make_shared<FakeTitle>(8, 8, GREY, "broken")}, 4, 0};
    // The render's own failure, kind and all.
    EXPECT_EQ(std::move(failing).render(8, 8).error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid, "broken"}));
}

// A session with the demo photos and an empty folder for the output paths, new for each test.
class SlideshowExportPlan : public ::testing::Test {
protected:
    void SetUp() override { zorva::engine::demo::load(s); }
    // Fills in a PDF path when the test gives none; the video and JPEG cases bring their own. The
    // result is handed back unchecked, because some tests are about the refusals.
    std::expected<se::Prepared, zorva::base::ErrorCause> plan(json params) {
        if (!params.contains("path")) params["path"] = (out / "show.pdf").string();
        return se::prepare(s, params);
    }
    // An enabled title screen adds a slide before or after the photos, so tests that count slides
    // or seconds set both.
    void set_titles(bool intro, bool ending) {
        s.library.prefs.slide_titles.intro.enabled = intro;
        s.library.prefs.slide_titles.ending.enabled = ending;
    }
    Session s;
    zorva_test::TempDir out;
};

TEST_F(SlideshowExportPlan, SlideSizesByFormatAndAspect) {
    using zorva::slideshow::settings::Aspect;
    struct Case {
        std::string format;
        json size;
        Aspect aspect;
        std::uint64_t width, height;
    };
    // For a video `size` is the height, and both sides come out even: 721 drops to 720 before the
    // width is taken from it, 480 gives 853.3 and then 852, and 64 gives 113.8, so 114. For a PDF
    // or JPEG `size` is the width and odd sides are kept: 1000 × 9 / 16 = 562.5, so 563.
    const Case cases[] = {
        {"video", 720, Aspect::Wide, 1280, 720},     {"video", 720, Aspect::Standard, 960, 720},
        {"video", 721, Aspect::Screen, 1280, 720},   {"video", 480, Aspect::Wide, 852, 480},
        {"video", "1080p", Aspect::Wide, 1920, 1080}, {"video", 64, Aspect::Wide, 114, 64},
        {"pdf", 1920, Aspect::Screen, 1920, 1080},   {"pdf", 1920, Aspect::Standard, 1920, 1440},
        {"jpeg", 1000, Aspect::Wide, 1000, 563},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format + " " + zorva::json::dump_text(c.size));
        // The aspect comes from the library's settings and not from the request, so it is set
        // before each plan.
        s.library.prefs.slide_layout.aspect = c.aspect;
        // A JPEG sequence is given a folder, the other two formats a file.
        const std::string path = (out / (c.format == "video" ? "v.mp4" : c.format == "jpeg" ? "dir" : "a.pdf")).string();
        auto p = plan({{"format", c.format}, {"size", c.size}, {"ids", {1}}, {"path", path}});
        ASSERT_TRUE(p) << p.error();
        EXPECT_EQ(p->width, c.width);
        EXPECT_EQ(p->height, c.height);
    }
}

TEST_F(SlideshowExportPlan, PlanOfPhotosTitlesDurationsAndFades) {
    // `details`, `durations` and `fades` run in parallel, with one entry for each slide of the
    // plan, title screens included.
    struct Case {
        double slide, fade;
        std::optional<double> intro, ending;  // none: off
        std::vector<std::string> details;
        std::vector<double> durations, fades;
    };
    const auto& photos = s.library.catalog;
    // Photo slides are described by their file name, which is looked up so that the test does not
    // depend on the demo's names.
    const std::string one = photos.find_photo(PhotoId{1})->file_name, two = photos.find_photo(PhotoId{2})->file_name;
    const double inf = std::numeric_limits<double>::infinity();
    // The first slide never fades in. In the second case the fade of 5 s is cut to the length of
    // the slide it leads into: 2 for the photo, 1 for the ending. Infinite settings fall back to 4
    // s and 1 s. In the last case 500 s is lowered to 120 and the intro's 0.1 s raised to 0.5.
    const Case cases[] = {
        {4, 1, 4, 4, {"intro", one, two, "ending"}, {4, 4, 4, 4}, {0, 1, 1, 1}},
        {2, 5, std::nullopt, 1, {one, two, "ending"}, {2, 2, 1}, {0, 2, 1}},
        {inf, inf, std::nullopt, std::nullopt, {one, two}, {4, 4}, {0, 1}},
        {500, 0, 0.1, std::nullopt, {"intro", one, two}, {0.5, 120, 120}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.details.size());
        s.library.prefs.slideshow_playback.slide_duration = c.slide;
        s.library.prefs.slideshow_playback.fade_duration = c.fade;
        // A title without a duration is off in these cases; the one with a duration is on and gets
        // it below.
        set_titles(c.intro.has_value(), c.ending.has_value());
        s.library.prefs.slide_titles.intro.duration = c.intro;
        s.library.prefs.slide_titles.ending.duration = c.ending;
        auto p = plan({{"format", "pdf"}, {"ids", {1, 2}}});
        ASSERT_TRUE(p) << p.error();
        // Has to stop the test on a mismatch, since the loop reads the expected lists by the
        // plan's index.
        ASSERT_EQ(p->slides.size(), c.details.size());
        for (std::size_t i = 0; i < p->slides.size(); ++i) {
            EXPECT_EQ(p->slides[i].detail(), c.details[i]) << i;
            EXPECT_DOUBLE_EQ(p->slides[i].duration, c.durations[i]) << i;
            EXPECT_DOUBLE_EQ(p->slides[i].fade, c.fades[i]) << i;
        }
    }
}

TEST_F(SlideshowExportPlan, PhotosLeftOutAndRefusedPlans) {
    // Both title screens are on, so the plan below has three slides: the intro, photo 2 and the
    // ending. The unknown photo 999 costs a warning and not the export.
    set_titles(true, true);
    auto partly = plan({{"format", "pdf"}, {"ids", {999, 2}}});
    ASSERT_TRUE(partly) << partly.error();
    EXPECT_EQ(partly->warnings, std::vector<std::string>{"photo 999 is not in the library; skipped"});
    EXPECT_EQ(partly->slides.size(), 3u);

    using zorva::base::ErrorKind;
    struct Case {
        json params;
        std::string message;
        ErrorKind kind;  // nothing to export, or over one of the export's limits
    };
    // An empty list and a list with no known photo are refused with different messages. Repeats
    // count towards the limits, so photo 1 listed 10001 times is one too many. 1801 slides of 4 s
    // last 7204 s, a little over 120 minutes, and the message rounds that up to 121.
    const Case cases[] = {
        {{{"format", "pdf"}, {"ids", json::array()}}, "no photos in view to export", ErrorKind::Invalid},
        {{{"format", "pdf"}, {"ids", {998, 999}}}, "none of the photos can be exported", ErrorKind::Invalid},
        {{{"format", "pdf"}, {"ids", std::vector<int>(10001, 1)}},
         "a slideshow export takes at most 10000 photos; this view has 10001", ErrorKind::TooLarge},
        {{{"format", "video"}, {"ids", std::vector<int>(1801, 1)}, {"path", (out / "v.mp4").string()}},
         "the slideshow lasts 121 min; video export is limited to 120 min (shorten the slides or export fewer photos)",
         ErrorKind::TooLarge},
    };
    // Without title screens the counts and lengths come from the photos alone: 1800 slides of 4 s
    // would fill the 120 minutes exactly, and the next one goes over.
    set_titles(false, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto p = plan(c.params);
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error(), (zorva::base::ErrorCause{c.kind, c.message}));
    }
    // The same long show is a PDF, and 10000 photos are taken.
    EXPECT_TRUE(plan({{"format", "pdf"}, {"ids", std::vector<int>(1801, 1)}}));
    // Exactly at the limit. `total()` counts slides for a PDF, so it equals the number of photos.
    auto most = plan({{"format", "pdf"}, {"ids", std::vector<int>(10000, 1)}});
    ASSERT_TRUE(most) << most.error();
    EXPECT_EQ(most->slides.size(), 10000u);
    EXPECT_EQ(most->total(), 10000u);
}

TEST_F(SlideshowExportPlan, TheViewByDefaultAndTheTotals) {
    s.library.prefs.slideshow_playback.slide_duration = 4;
    auto all = plan({{"format", "pdf"}});
    ASSERT_TRUE(all) << all.error();
    // Without `ids` the plan takes the photos in view, one slide for each. This and the totals
    // below hold with no title screen in the plan.
    EXPECT_EQ(all->slides.size(), s.visible().size());
    auto video = plan({{"format", "video"}, {"fps", 25}, {"ids", {1, 2, 3}}, {"path", (out / "v.mp4").string()}});
    ASSERT_TRUE(video) << video.error();
    // Three slides of 4 s. The fades lie inside the slides and add nothing to the running time.
    EXPECT_DOUBLE_EQ(video->seconds(), 12);
    // For a video `total()` counts frames, 12 s × 25 fps, and not slides as for the PDF below.
    EXPECT_EQ(video->total(), 300u);
    auto three = plan({{"format", "pdf"}, {"ids", {1, 2, 3}}});
    ASSERT_TRUE(three);
    EXPECT_EQ(three->total(), 3u);
}

TEST_F(SlideshowExportPlan, AnOriginalIsRefusedAsTheOutput) {
    const auto original = out / "IMG_1.JPG";
    zorva_test::write_text(original, "jpeg");
    // The photo has to be in the library, as that is what makes the file at this path an original.
    samples::add(s, zorva::catalog::model::Photo::create(PhotoId{900},
                                                         zorva::catalog::model::Source::file(original.string()),
                                                         "IMG_1.JPG", "JPG", 10, 10, "2026-01-01T00:00:00"));
    for (const char* format : {"pdf", "video"}) {
        // Photo 1 is exported and not photo 900: the output is checked against the library's
        // originals and not just against the photos in the show. The refusal comes from the plan,
        // before anything is run.
        auto p = plan({{"format", format}, {"ids", {1}}, {"path", original.string()}});
        ASSERT_FALSE(p) << format;
        EXPECT_NE(p.error().message.find("Kelvara Zorva never writes over an original"), std::string::npos)
            << p.error();
        EXPECT_EQ(p.error().kind, zorva::base::ErrorKind::Invalid);
    }
}

}  // namespace
}  // namespace slideshow_export_request
