// The application's parameter helpers, the panel toggle, the small helpers of its module, the
// screenshot step and the raw-input hook, without a window.

#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/demo_app.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <thread>

#include "zorva/ui/app/helpers.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/settings/settings.h"

namespace zorva::ui {
namespace {

using nlohmann::json;

using testing_support::demo_app;

// ---- parameter helpers ----

TEST(Params, BoolParam) {
    // The result has two layers: an error for a wrong type, and inside a success an optional that
    // is empty when `on` is null or missing. Callers can so tell "not given" from "false".
    EXPECT_EQ(*menus::bool_param("view.x", json{{"on", true}}), std::optional<bool>(true));
    EXPECT_EQ(*menus::bool_param("view.x", json{{"on", false}}), std::optional<bool>(false));
    EXPECT_EQ(*menus::bool_param("view.x", json{{"on", nullptr}}), std::optional<bool>());
    EXPECT_EQ(*menus::bool_param("view.x", json::object()), std::optional<bool>());
    // No conversion takes place: "yes" and 1 are refused, although both could pass for true. The
    // message shows the value as JSON, so the string keeps its quotes and the number has none.
    EXPECT_EQ(menus::bool_param("view.x", json{{"on", "yes"}}).error(), "view.x: `on` must be true or false, not \"yes\"");
    EXPECT_EQ(menus::bool_param("view.x", json{{"on", 1}}).error(), "view.x: `on` must be true or false, not 1");
}

TEST(Params, ParentAndSection) {
    // Here a wrong value is not an error but the same as none: negative, fractional and text
    // values give nullopt, unlike bool_param, which explains itself.
    EXPECT_EQ(menus::parent_param(json{{"parent", 7}}), 7u);
    EXPECT_EQ(menus::parent_param(json{{"parent", -1}}), std::nullopt);
    EXPECT_EQ(menus::parent_param(json{{"parent", 1.5}}), std::nullopt);
    EXPECT_EQ(menus::parent_param(json{{"parent", "7"}}), std::nullopt);
    // Section names are matched with their exact case, which is why `Albums` below is unknown
    // though `albums` is listed. A missing and an unknown section have messages of their own, both
    // with the list of choices.
    EXPECT_EQ(*menus::sidebar_section_param("view.s", json{{"section", "byDate"}}), sidebar::SidebarSection::ByDate);
    EXPECT_EQ(menus::sidebar_section_param("view.s", json::object()).error(),
              "view.s: `section` is needed (albums|local|byDate|folders|keywords)");
    EXPECT_EQ(menus::sidebar_section_param("view.s", json{{"section", "Albums"}}).error(),
              "view.s: unknown section `Albums` (albums|local|byDate|folders|keywords)");
}

// `value` is JSON text, parsed by the test body; an empty `rgb` means the value is to be refused.
struct RgbCase {
    std::string name;
    std::string value;
    std::optional<std::array<std::uint8_t, 3>> rgb;
};

class Rgb : public testing::TestWithParam<RgbCase> {};

TEST_P(Rgb, ArrayOrHex) { EXPECT_EQ(menus::parse_rgb(zorva::json::parse_text(GetParam().value)), GetParam().rgb); }

using Bytes = std::array<std::uint8_t, 3>;
// In the first case 300 is clamped to 255, -4 to 0, 12.5 rounds to 13 and the fourth number is
// ignored. Hex takes either letter case and an optional sign, but exactly six digits: #0a0B0c is
// 10, 11, 12. An array needs three numbers, and a number written as text does not count.
INSTANTIATE_TEST_SUITE_P(Params, Rgb,
                         testing::Values(RgbCase{"clamped_rounded", "[300, -4, 12.5, 9]", Bytes{255, 0, 13}},
                                         RgbCase{"hex_with_sign", "\"#0a0B0c\"", Bytes{10, 11, 12}},
                                         RgbCase{"hex_plain", "\"ffffff\"", Bytes{255, 255, 255}},
                                         RgbCase{"five_digits", "\"#0a0b0\"", std::nullopt},
                                         RgbCase{"eight_digits", "\"0a0b0c0d\"", std::nullopt},
                                         RgbCase{"not_hex", "\"0a0b0g\"", std::nullopt},
                                         RgbCase{"two_numbers", "[1, 2]", std::nullopt},
                                         RgbCase{"text_in_array", "[1, 2, \"3\"]", std::nullopt},
                                         RgbCase{"object", "{}", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

// ---- the panel toggle ----

TEST(Panel, OpensThenClosesWithItsToasts) {
    auto app = demo_app();
    // Starts from the grid with a tool active, so that both the change of view and the loss of the
    // tool can be seen.
    app.state().view = state::ViewMode::PhotoGrid;
    app.state().right = state::RightPanel::None;
    app.state().tool = "brush";
    menus::panel(app, state::RightPanel::Crop, "Crop & Rotate");
    EXPECT_EQ(app.state().right, state::RightPanel::Crop);
    EXPECT_EQ(app.state().view, state::ViewMode::Detail);
    EXPECT_EQ(app.state().runtime.toast->text, "Crop & Rotate On");
    EXPECT_EQ(app.state().tool, "");
    // Set again after the opening cleared it, to show that closing the panel leaves the tool
    // alone.
    app.state().tool = "wbPicker";
    menus::panel(app, state::RightPanel::Crop, "Crop & Rotate");
    EXPECT_EQ(app.state().right, state::RightPanel::None);
    EXPECT_EQ(app.state().runtime.toast->text, "Crop & Rotate Off");
    EXPECT_EQ(app.state().tool, "wbPicker");
    // The masking panel keeps the tool; the info panel does not change the view.
    app.state().view = state::ViewMode::PhotoGrid;
    // The same tool that opening the crop panel cleared above, so the difference lies in the
    // panel.
    app.state().tool = "brush";
    menus::panel(app, state::RightPanel::Masking, "Masking");
    EXPECT_EQ(app.state().tool, "brush");
    menus::panel(app, state::RightPanel::Info, "Info");
    EXPECT_EQ(app.state().view, state::ViewMode::Detail);  // from the masking panel
    // The locale is passed in, so the language set for the process is not touched. The two
    // languages place the state differently, after the name in French and before it in Chinese, so
    // the text cannot be made by appending a word.
    EXPECT_EQ(menus::panel_toggled_text(i18n::Locale::French, "Info", false), "Info : désactivé");
    EXPECT_EQ(menus::panel_toggled_text(i18n::Locale::TraditionalChinese, "Info", true), "開啟Info");
}

// ---- helpers of the application's module ----

TEST(Presets, FilesByExtension) {
    // The mixed cases show that the extension is compared without regard to case.
    for (const char* yes : {"a.xmp", "/x/b.CUBE", "c.Zip", "d.LRTEMPLATE", "e.bnpreset", "f.bneffect", "g.mplumpack",
                            "h.lmp"})
        EXPECT_TRUE(is_preset_file(yes)) << yes;
    // "cube" is a bare name without a dot, and in "/x.xmp/photo" the extension belongs to the
    // folder; neither makes a preset.
    for (const char* no : {"a.jpg", "/x/README", "cube", "/x.xmp/photo"}) EXPECT_FALSE(is_preset_file(no)) << no;
}

// `paths` is what was dropped together; the other two are the expected lists, compared in order.
struct SplitCase {
    std::string name;
    std::vector<std::string> paths, presets, others;
};

class Split : public testing::TestWithParam<SplitCase> {};

// An .xmp that belongs to a photo in the same batch appears in neither list: it is not imported as
// a preset, nor counted as a photo.
TEST_P(Split, SidecarsGoWithTheirPhotos) {
    const auto& c = GetParam();
    const auto [presets, others] = split_presets(c.paths);
    EXPECT_EQ(presets, c.presets);
    EXPECT_EQ(others, c.others);
}

// A sidecar may carry the photo's stem (a.xmp) or its full name (a.nef.xmp), may come before the
// photo, and may differ in case, even in the folder. The folder must otherwise agree: /q/a.xmp is
// a preset beside /p/a.nef. Sharing the stem is not enough for other types, so a.cube stays a
// preset.
INSTANTIATE_TEST_SUITE_P(
    Presets, Split,
    testing::Values(SplitCase{"stem_sidecar", {"/p/a.nef", "/p/a.xmp"}, {}, {"/p/a.nef"}},
                    SplitCase{"full_name_sidecar", {"/p/a.nef.xmp", "/p/a.nef"}, {}, {"/p/a.nef"}},
                    SplitCase{"case_differs", {"/P/IMG.CR3", "/p/img.XMP"}, {}, {"/P/IMG.CR3"}},
                    SplitCase{"xmp_alone", {"/p/look.xmp"}, {"/p/look.xmp"}, {}},
                    SplitCase{"other_folder", {"/p/a.nef", "/q/a.xmp"}, {"/q/a.xmp"}, {"/p/a.nef"}},
                    SplitCase{"other_name", {"/p/a.nef", "/p/b.xmp", "/p/c.cube"}, {"/p/b.xmp", "/p/c.cube"}, {"/p/a.nef"}},
                    SplitCase{"a_cube_named_like_a_photo", {"/p/a.nef", "/p/a.cube"}, {"/p/a.cube"}, {"/p/a.nef"}}),
    [](const auto& info) { return info.param.name; });

TEST(Summaries, FaceDetection) {
    // With a single photo the summary leaves out the number of photos.
    EXPECT_EQ(detect_summary(zorva::json::parse_text(R"({"photos":[{"faces":[1]}]})")), "Found 1 face");
    // 2 + 0 + 3 faces make 5; the photo without faces is not counted, hence 2 photos and not 3.
    EXPECT_EQ(detect_summary(zorva::json::parse_text(R"({"photos":[{"faces":[1,2]},{"faces":[]},{"faces":[1,2,3]}]})")),
              "Found 5 faces in 2 photos");
    // An entry without `faces` counts as having none. Two photos were looked at, so the number of
    // photos is told even though it is 1.
    EXPECT_EQ(detect_summary(zorva::json::parse_text(R"({"photos":[{"faces":[1]},{}]})")), "Found 1 face in 1 photo");
    EXPECT_EQ(detect_summary(zorva::json::parse_text(R"({"photos":[]})")), "No faces found in 0 photos");
    EXPECT_EQ(detect_summary(zorva::json::parse_text(R"({"photos":[{"faces":[]}]})")), "No faces found");
    // A `photos` that is not a list reads like an empty one instead of failing.
    EXPECT_EQ(detect_summary(zorva::json::parse_text(R"({"photos":7})")), "No faces found in 0 photos");
}

TEST(Summaries, SegmentationDownloadEnd) {
    // The same error text as in the next check; the second field alone turns a failure into a stop
    // that can be resumed, with its flag false and the error left out.
    EXPECT_EQ(sam_download_ended({"net down", true, false}),
              (std::pair<std::string, bool>{"SAM 3 download stopped: it resumes where it left off next time.", false}));
    EXPECT_EQ(sam_download_ended({"net down", false, false}),
              (std::pair<std::string, bool>{"The SAM 3 download failed: net down", true}));
    // Without an error text the third field still asks for a message, flagged like a failure; with
    // neither set, as in the next check, there is nothing to tell.
    EXPECT_EQ(sam_download_ended({std::nullopt, false, true})->second, true);
    EXPECT_FALSE(sam_download_ended({std::nullopt, false, false}));
    // The language is shared by the whole process, so it must go back to English below, or later
    // tests that compare English texts would fail. EXPECT_EQ does not leave the test on a
    // mismatch, so the reset is still reached.
    i18n::set_language(i18n::Locale::Czech);
    EXPECT_EQ(sam_download_ended({"x", false, false})->first, "Stažení SAM 3 selhalo: x");
    i18n::set_language(i18n::Locale::English);
}

// `result` is the command's answer as JSON text. `toast` is the message with its flag, true when
// some photo was left unconverted; empty means no message.
struct ConvertCase {
    const char* name;
    const char* result;
    std::optional<std::pair<std::string, bool>> toast;
};

class ConvertSummary : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertSummary, TellsWhatWasLeft) { EXPECT_EQ(convert_summary(zorva::json::parse_text(GetParam().result)), GetParam().toast); }

// Each reason is told once, in the order of first appearance: three skipped photos with two
// distinct reasons give "3 photos" and two reasons. A lone skipped photo is told without a number.
// In a mixed result the flag is true although two photos were converted. A skipped entry without a
// reason, [[3]], still gives a message, ending before the colon.
INSTANTIATE_TEST_SUITE_P(
    Dng, ConvertSummary,
    testing::Values(
        ConvertCase{"no_photos", R"({"converted":[],"skipped":[]})", std::nullopt},
        ConvertCase{"one_converted", R"({"converted":[{"id":1,"path":"/p/a.dng","original":"/p/a.nef"}],"skipped":[]})",
                    std::pair{std::string("Converted 1 photo to DNG"), false}},
        ConvertCase{"one_jpeg", R"({"converted":[],"skipped":[[4,"not a raw photo"]]})",
                    std::pair{std::string("Not converted to DNG: not a raw photo"), true}},
        ConvertCase{"reasons_once_each",
                    R"({"converted":[],"skipped":[[4,"not a raw photo"],[5,"already a DNG"],[6,"not a raw photo"]]})",
                    std::pair{std::string("3 photos not converted to DNG: not a raw photo; already a DNG"), true}},
        ConvertCase{"some_of_each",
                    R"({"converted":[{"id":1},{"id":2}],"skipped":[[3,"a virtual copy"]]})",
                    std::pair{std::string("Converted 2 photos to DNG \u00b7 1 not converted: a virtual copy"), true}},
        ConvertCase{"reason_malformed", R"({"converted":[],"skipped":[[3]]})",
                    std::pair{std::string("Not converted to DNG"), true}}),
    [](const auto& info) { return info.param.name; });

TEST(Summaries, ConvertingDemoPhotosToDngSaysWhy) {
    auto app = demo_app();
    // Guards the begin() below, which must not be dereferenced on an empty catalogue.
    ASSERT_FALSE(app.session().library.catalog.photos().empty());
    // The command is run with empty parameters, so the photo is chosen through the view's active
    // one.
    app.session().library.view.active = app.session().library.catalog.photos().begin()->first;
    // The command itself succeeds; why nothing was converted reaches the user through the toast.
    ASSERT_TRUE(app.run_typed("photo.convertToDng", json::object()));
    ASSERT_TRUE(app.state().runtime.toast);
    EXPECT_EQ(app.state().runtime.toast->text, "Not converted to DNG: not a file");
}

// A file manager that fails after the command answered (its opener reaped on another
// thread) is shown in the next frame, and only once.
TEST(LateFailures, ShowInTheNextFrame) {
    auto app = demo_app();
    app.services().late_failures = std::make_shared<LateFailures>();
    const std::string told = "Couldn't show “logs” in the file manager: no file manager was found. Install one, or open the folder yourself: /tmp/logs";
    // The thread holds its own shared pointer to the list, and join() makes sure the message is in
    // before the next frame is run, so the test does not depend on timing.
    std::thread([late = app.services().late_failures, told] { late->add(told); }).join();
    shell::Frame frame;
    frame.time = 1.0;
    app.logic(frame);
    ASSERT_TRUE(app.state().runtime.toast);
    EXPECT_EQ(app.state().runtime.toast->text, told);
    // Cleared by hand, so a toast after the second frame could come only from the message being
    // shown again.
    app.state().runtime.toast.reset();
    frame.time = 1.1;
    app.logic(frame);
    EXPECT_FALSE(app.state().runtime.toast);
}

TEST(Links, OpenedThroughThePlatform) {
    auto app = demo_app();
    // No opener is set yet, and that is reported as an error.
    EXPECT_EQ(links::open(app, "https://a.example").error(), "can't open links here");
    std::string opened;
    app.services().open_link = [&](std::string_view url) -> std::expected<void, std::string> {
        opened = url;
        return {};
    };
    EXPECT_EQ(*links::open(app, "https://a.example"), zorva::json::parse_text(R"({"url":"https://a.example"})"));
    EXPECT_EQ(opened, "https://a.example");
    // The opener's own error text is passed on as it is.
    app.services().open_link = [](std::string_view) -> std::expected<void, std::string> {
        return std::unexpected(std::string("no browser"));
    };
    EXPECT_EQ(links::open(app, "https://a.example").error(), "no browser");
    // Two commands share one address; a command without a link gives an empty result.
    EXPECT_EQ(links::url_of("app.help"), links::url_of("app.website"));
    EXPECT_TRUE(links::url_of("app.feedback"));
    EXPECT_FALSE(links::url_of("app.about"));
}

TEST(People, RenamedNamesFollow) {
    auto app = demo_app();
    auto& rt = app.state().runtime;
    // Padded and in capitals, yet expected to match the old name: spaces around it and case are
    // ignored, and the new name replaces it exactly as given.
    rt.library.shown_person = " ANNA ";
    rt.library.last_person = "Bob";
    // The name changes inside the pair while the number beside it is kept.
    rt.library.return_to_person = std::pair<std::optional<std::string>, std::uint64_t>{"anna", 7};
    app.follow_renamed_person("Anna", "Anne");
    EXPECT_EQ(rt.library.shown_person, "Anne");
    EXPECT_EQ(rt.library.last_person, "Bob");
    EXPECT_EQ(rt.library.return_to_person, (std::pair<std::optional<std::string>, std::uint64_t>{"Anne", 7}));
}

TEST(Libraries, NameAndRecentList) {
    // A slash at the end does not count, so the last folder gives the name; the root has no folder
    // name and stands for itself.
    EXPECT_EQ(panels::settings::library_name("/home/a/Pictures/My Library"), "My Library");
    EXPECT_EQ(panels::settings::library_name("/home/a/Lib/"), "Lib");
    EXPECT_EQ(panels::settings::library_name("/"), "/");
    // Eight entries, the length at which the list is full. Reopening /c moves it to the front
    // without a duplicate; the new /i then pushes out /h, the oldest.
    std::vector<std::string> recent{"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h"};
    panels::settings::remember_library(recent, "/c");
    EXPECT_EQ(recent, (std::vector<std::string>{"/c", "/a", "/b", "/d", "/e", "/f", "/g", "/h"}));
    panels::settings::remember_library(recent, "/i");
    EXPECT_EQ(recent, (std::vector<std::string>{"/i", "/c", "/a", "/b", "/d", "/e", "/f", "/g"}));
}

TEST(App, WindowTitleOnlyForALibraryOnDisk) {
    auto app = demo_app();
    // The demo library is not on disk, so the title carries no library name.
    EXPECT_EQ(app.window_title(), "Kelvara Zorva");
}

// ---- screenshots ----

// The screenshot step's world: what it asked of the window, its headless passes, its replies.
struct FakeShots {
    // Ids for which a native image was requested, in order.
    std::vector<std::uint64_t> asked;
    // Headless passes without pixels count as warm-ups, those with pixels as taken.
    int warm_ups = 0, taken = 0;
    std::vector<std::string> warnings;
    bool paint_fails = false;
    // The callbacks point back to this object, so it must outlive the ShotWork. Tests call work()
    // anew for each step, and the counts still add up because they live here.
    ShotWork work() {
        ShotWork w;
        w.ask_native = [this](std::uint64_t id) { asked.push_back(id); };
        w.headless = [this](bool pixels) -> std::expected<softpaint::ImageRgba, std::string> {
            if (!pixels) {
                ++warm_ups;
                return softpaint::ImageRgba{};
            }
            ++taken;
            // The attempt has been counted by now, so `taken` includes failed paints.
            if (paint_fails) return std::unexpected(std::string("could not be painted"));
            return softpaint::ImageRgba{2, 1, {{1, 2, 3, 255}, {4, 5, 6, 255}}};
        };
        // Writes nothing; the reply carries the size alone.
        w.save = [](const softpaint::ImageRgba& p, const std::optional<std::string>&) {
            return control::ok({{"width", p.width}, {"height", p.height}});
        };
        w.warn = [this](std::string_view text) { warnings.emplace_back(text); };
        return w;
    }
};

// The two ends of one request: what the screenshot step works on, and where its answer can be
// read.
struct Shot {
    PendingShot pending;
    control::ReplyReceiver reply;
};

// Sets the times a real request gets, 120 ms until due and 3000 ms until it expires, as the test
// of pending requests below confirms.
Shot shot_at(double now, bool headless, std::uint64_t id = 1) {
    // Sender and receiver share this cell, so the reply can be read after the pending shot has
    // been moved away and destroyed.
    auto cell = std::make_shared<control::ReplyCell>();
    PendingShot p{.reply = control::ReplySender(cell)};
    p.id = id;
    p.due = now + 120;
    p.expires = now + 3000;
    p.headless = headless;
    return {std::move(p), control::ReplyReceiver(cell)};
}

// Waits for 0 ms, so it looks without blocking.
bool answered(control::ReplyReceiver& r) {
    return std::holds_alternative<control::Replied>(r.wait_for(std::chrono::milliseconds(0)));
}

struct TimingCase {
    std::string name;
    bool headless;
    std::vector<double> frames_at;  // wall-clock milliseconds of each frame
    // Given to issue_screenshots unchanged on each frame of the case.
    bool busy;
    std::size_t answered_at;  // index of the frame that answers (headless) or asks (native); npos: never
};

class Timing : public testing::TestWithParam<TimingCase> {};

TEST_P(Timing, NotBefore120MsAndThreeFrames) {
    const auto& c = GetParam();
    FakeShots fake;
    auto [pending, reply] = shot_at(0, c.headless);
    std::vector<PendingShot> shots;
    shots.push_back(std::move(pending));
    std::size_t done = std::string::npos;
    // Stops at the first frame that answers or asks, so its index is what is compared; npos
    // remains when none did.
    for (std::size_t i = 0; i < c.frames_at.size() && done == std::string::npos; ++i) {
        issue_screenshots(shots, c.frames_at[i], c.busy, fake.work());
        if (c.headless ? answered(reply) : !fake.asked.empty()) done = i;
    }
    EXPECT_EQ(done, c.answered_at);
}

// Both conditions must hold. At 119 ms the fourth frame is still too early, so the fifth, at 120,
// answers; frames at 200, 300 and 400 are late enough, but the third is the first allowed. Being
// busy holds a shot back until it has expired, and the limit itself does not count: 3000 still
// waits, 3000.5 goes ahead.
INSTANTIATE_TEST_SUITE_P(
    Screenshots, Timing,
    testing::Values(TimingCase{"headless_waits_for_time", true, {0, 50, 100, 119, 120}, false, 4},
                    TimingCase{"headless_waits_for_frames", true, {200, 300, 400}, false, 2},
                    TimingCase{"native_waits_for_both", false, {0, 130, 140}, false, 2},
                    TimingCase{"busy_waits", true, {0, 130, 140, 2999, 3000}, true, std::string::npos},
                    TimingCase{"busy_ends_after_3000_ms", true, {0, 130, 140, 3000, 3000.5}, true, 4},
                    TimingCase{"native_busy_ends_after_3000_ms", false, {0, 200, 400, 3001}, true, 3}),
    [](const auto& info) { return info.param.name; });

TEST(Screenshots, NativeWithoutAnswerTurnsHeadlessAfter2000Ms) {
    FakeShots fake;
    auto [pending, reply] = shot_at(0, false, 9);
    std::vector<PendingShot> shots;
    shots.push_back(std::move(pending));
    // Three frames, the last past 120 ms, so the native image is asked for at 200; the 2000 ms are
    // counted from there.
    for (double t : {0.0, 10.0, 200.0}) issue_screenshots(shots, t, false, fake.work());
    ASSERT_EQ(fake.asked, (std::vector<std::uint64_t>{9}));
    // 1999 ms after the asking: still waiting, without a warning.
    issue_screenshots(shots, 2199, false, fake.work());
    EXPECT_FALSE(answered(reply));
    EXPECT_TRUE(fake.warnings.empty());
    // At exactly 2000 ms the headless way answers, the shot leaves the list and one warning tells
    // why.
    issue_screenshots(shots, 2200, false, fake.work());
    EXPECT_TRUE(answered(reply));
    EXPECT_TRUE(shots.empty());
    EXPECT_THAT(fake.warnings, testing::ElementsAre(
                                   "ui.screenshot: no frame from the compositor after 2000 ms; rendering headlessly"));
}

TEST(Screenshots, OneWarmUpPerFrameHoweverManyWait) {
    FakeShots fake;
    std::vector<PendingShot> shots;
    std::vector<control::ReplyReceiver> replies;
    // Three requests made at the same moment, so they become due together.
    for (std::uint64_t id = 1; id <= 3; ++id) {
        auto [p, r] = shot_at(0, true, id);
        shots.push_back(std::move(p));
        replies.push_back(std::move(r));
    }
    // The first two frames are before the due time; each costs one warm-up pass, not three.
    issue_screenshots(shots, 10, false, fake.work());
    EXPECT_EQ(fake.warm_ups, 1);
    issue_screenshots(shots, 20, false, fake.work());
    EXPECT_EQ(fake.warm_ups, 2);
    // All three are taken in one frame: each painted, no warm-up besides.
    issue_screenshots(shots, 130, false, fake.work());
    // Unchanged from the second frame: the painting passes take the place of a warm-up.
    EXPECT_EQ(fake.warm_ups, 2);
    EXPECT_EQ(fake.taken, 3);
    for (auto& r : replies) EXPECT_TRUE(answered(r));
}

TEST(Screenshots, AFailedHeadlessPaintAnswersWithTheError) {
    FakeShots fake;
    fake.paint_fails = true;
    auto [pending, reply] = shot_at(0, true);
    std::vector<PendingShot> shots;
    shots.push_back(std::move(pending));
    // The third frame is the first that may paint, and its failure must still end the request.
    for (double t : {0.0, 130.0, 140.0}) issue_screenshots(shots, t, false, fake.work());
    // A failed shot is removed as well, so it is not tried again in the next frame.
    EXPECT_TRUE(shots.empty());
    auto got = reply.wait_for(std::chrono::milliseconds(0));
    // Checked first because std::get throws when the variant holds something else.
    ASSERT_TRUE(std::holds_alternative<control::Replied>(got));
    EXPECT_EQ(std::get<control::Replied>(got).value, control::err("could not be painted"));
}

TEST(Screenshots, RequestsBecomePendingShotsWithTheirTimes) {
    auto app = demo_app();
    auto [sender, receiver] = control::make_queue();
    auto [request, reply] = control::ControlRequest::make("ui.screenshot", json{{"headless", true}});
    // Goes through the real queue, so the test covers the path from request to pending shot.
    ASSERT_TRUE(sender.send(std::move(request)));
    control::drain(app, receiver, 1000);
    // Fatal on failure, since the next line indexes the list.
    ASSERT_EQ(app.control_state().inbox.shots().size(), 1u);
    const auto& shot = app.control_state().inbox.shots()[0];
    EXPECT_EQ(shot.id, 1u);
    // Drained at 1000: due 120 later and expiring 3000 later.
    EXPECT_EQ(shot.due, 1120);
    EXPECT_EQ(shot.expires, 4000);
    EXPECT_TRUE(shot.headless);
    // No frame has been counted and no native image asked for; both belong to the screenshot step.
    EXPECT_EQ(shot.frames, 0u);
    EXPECT_FALSE(shot.asked);
}

// ---- raw input ----

TEST(RawInput, CtrlClickIsASecondaryClickWhereCtrlIsNotTheCommandKey) {
    auto app = demo_app();
    const shell::Modifiers mac_ctrl{.ctrl = true};                  // Ctrl held, Cmd the command key
    const shell::Modifiers linux_ctrl{.ctrl = true, .command = true};  // Ctrl is the command key
    shell::Frame frame;
    // The release comes without Ctrl, as when the key is let go first. It must still become
    // secondary like its press, or the two buttons would not match.
    frame.events = {shell::PointerButton{5, 5, shell::Button::primary, true, mac_ctrl},
                    shell::PointerButton{5, 5, shell::Button::primary, false, {}}};
    app.raw_input_hook(frame);
    EXPECT_EQ(std::get<shell::PointerButton>(frame.events[0]).button, shell::Button::secondary);
    EXPECT_EQ(std::get<shell::PointerButton>(frame.events[1]).button, shell::Button::secondary);
    shell::Frame next;
    // With Ctrl as the command key, a Ctrl click keeps its primary button.
    next.events = {shell::PointerButton{5, 5, shell::Button::primary, true, linux_ctrl},
                   shell::PointerButton{5, 5, shell::Button::primary, false, linux_ctrl}};
    app.raw_input_hook(next);
    EXPECT_EQ(std::get<shell::PointerButton>(next.events[0]).button, shell::Button::primary);
    EXPECT_EQ(std::get<shell::PointerButton>(next.events[1]).button, shell::Button::primary);
}

TEST(RawInput, SyntheticModifiersResetAfterAKey) {
    auto app = demo_app();
    const shell::Modifiers ctrl{.ctrl = true, .command = true};
    // Injected like remote input: the keys carry modifiers, but no separate event announces them.
    for (shell::Event e : {shell::Event{shell::Key{65, true, false, ctrl}}, shell::Event{shell::Key{65, false, false, ctrl}}})
        app.control_state().inbox.inject(std::move(e));
    shell::Frame first;
    app.raw_input_hook(first);
    // Two keys went in and three events come out: the hook puts a change of modifiers in front.
    ASSERT_EQ(first.events.size(), 3u);
    EXPECT_EQ(std::get<shell::ModifiersChanged>(first.events[0]).modifiers, ctrl);
    shell::Frame second;
    // The frame brings no input of its own; the single event is the return to no modifiers,
    // without which Ctrl would seem to stay held.
    app.raw_input_hook(second);
    ASSERT_EQ(second.events.size(), 1u);
    EXPECT_EQ(std::get<shell::ModifiersChanged>(second.events[0]).modifiers, shell::Modifiers{});
    shell::Frame third;
    app.raw_input_hook(third);
    // The reset is sent once, not repeated on later frames.
    EXPECT_TRUE(third.events.empty());
}
}  // namespace
}  // namespace zorva::ui
