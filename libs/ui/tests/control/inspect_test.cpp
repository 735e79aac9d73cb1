// The control channel's inspection, its headless pictures and the drain of its queue.

#include "zorva/json/value_dump.h"
#include "zorva/ui/control/control.h"
#include "zorva/ui/shell/shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/control_replies.h"
#include "fixtures/demo_app.h"
#include "shared_tools.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <sstream>

#include "zorva/engine/demo/demo.h"
#include "zorva/engine/guard.h"
#include <fmt/format.h>

#include "zorva/engine/session.h"
#include "zorva/json/write.h"
#include "zorva/raster/image.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/app/headless.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/menus/menubar.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/catalog/ops/op.h"
#include "renderer_probe.h"

namespace zorva::ui::control {
namespace {

using nlohmann::json;

using testing_support::demo_app;
using testing_support::LibraryHome;
using testing_support::reply_of;

// ---- inspection ----

void expect_sorted_everywhere(const std::string& text) {
    // nlohmann keeps objects in byte order; what the server writes is that order.
    std::function<void(const json&)> walk = [&](const json& value) {
        if (value.is_object()) {
            // `first` is needed because an empty string is a legal JSON key, so an empty
            // `previous` cannot mean that no key has been seen yet.
            std::string previous;
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) {
                    EXPECT_LT(previous, key);
                }
                previous = key;
                first = false;
                walk(member);
            }
        } else if (value.is_array()) {
            for (const auto& member : value) walk(member);
        }
    };
    walk(zorva::json::parse_text(text));
}

// The key list is compared whole, so a key that is added, dropped or renamed in the reply fails
// here, even where its value is null.
TEST(Inspect, EveryKeyIsThereWithNullsForWhatIsAbsent) {
    auto app = demo_app();
    // Selection and active photo are emptied by hand, so that the empty array and the null
    // expected below do not depend on what the demo app starts with.
    app.session().library.view.selection.clear();
    app.session().library.view.active.reset();
    app.panel_state().prompts.notices = {"first", "second"};
    // A single registry entry, which the reply shows only as its count: `widgetCount` is 1 below.
    app.control_state().widget_registry = {{"edit.undo", 1, 2, 3, 4}};
    const json reply = reply_of(app, "ui.inspect");
    ASSERT_EQ(reply["ok"], true);
    const json& got = reply["result"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : got.items()) keys.push_back(key);
    // The keys are collected in iteration order, so this list has to be in byte order: `active`
    // comes before `activeMask`, for example. A new key goes in at its sorted place.
    EXPECT_EQ(keys, (std::vector<std::string>{"active", "activeMask", "activity", "canvasRect", "copied", "export",
                                              "faceScan", "fileDialogs", "frames", "hoverPreview", "imageRect", "import",
                                              "lastMerge", "libraryProblem", "loupe", "memory", "mergeRunning",
                                              "notices", "perf",
                                              "pixelsPerPoint", "quitPrompt", "scan", "scroll", "selection", "status",
                                              "tasks", "ui", "unsaved", "widgetCount", "window"}));
    // Only the number of perf fields is fixed here. Adding one to the reply means raising this
    // count.
    EXPECT_EQ(got["perf"].size(), 19u);
    // Without a window nothing was presented.
    EXPECT_EQ(got["frames"], (json{{"passes", ui::shell::frame_passes()}, {"presented", 0}, {"presentedBytes", 0},
                                   {"lastDamageShare", 0.0}}));
    // The key list above already requires these keys, so a null here is a value that was written
    // out and not a key left out.
    for (const char* key : {"libraryProblem", "scan", "import", "loupe", "unsaved", "canvasRect", "imageRect",
                            "copied", "quitPrompt", "hoverPreview", "activeMask", "active", "lastMerge"})
        EXPECT_TRUE(got[key].is_null()) << key;
    EXPECT_TRUE(got["export"]["running"].is_null());
    EXPECT_EQ(got["mergeRunning"], false);
    EXPECT_EQ(got["selection"], json::array());
    EXPECT_EQ(got["notices"], zorva::json::parse_text(R"(["first","second"])"));
    EXPECT_EQ(got["widgetCount"], 1);
    EXPECT_EQ(got["scroll"], zorva::json::parse_text(R"({"grid":null,"filmstrip":null})"));
    EXPECT_TRUE(got["ui"].is_object());
    EXPECT_TRUE(got["memory"].contains("budget"));
    // The whole reply is walked, so the outer object with `ok` and `result` is checked along with
    // the objects nested in it.
    expect_sorted_everywhere(zorva::json::dump_text(reply));
}

// The reading is filled by hand and no scan is run. `pending_photos` shows as `pending` and
// `indexed_faces` as `indexed`; `peak` is set too, and the exact comparison shows that it stays
// out of the reply.
TEST(Inspect, TheFaceScanIsTheFacePumpsLastReading) {
    auto app = demo_app();
    auto& reading = app.panel_state().faces.reading;
    reading.pace = "light";
    reading.focused = false;
    reading.pending_photos = 30;
    reading.indexed_faces = 500;
    reading.peak = 120;
    const json reply = reply_of(app, "ui.inspect");
    ASSERT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["result"]["faceScan"], (json{{"pace", "light"}, {"focused", false}, {"pending", 30}, {"indexed", 500}}));
}

// Zero is a real mask id and must not be taken for "none": only an empty optional gives null.
// 4294967295 is the largest 32-bit id and must come out as that positive number.
TEST(Inspect, TheSelectedMaskIsItsIdOrNull) {
    auto app = demo_app();
    const struct {
        std::optional<std::uint32_t> selected;
        json shown;
    } cases[] = {{std::nullopt, nullptr}, {0u, 0}, {7u, 7}, {4294967295u, 4294967295u}};
    for (const auto& c : cases) {
        // Names the expected value in a failure message, since the cases run in one loop on the
        // same app.
        SCOPED_TRACE(zorva::json::dump_text(c.shown));
        app.session().library.active_mask = c.selected;
        const json reply = reply_of(app, "ui.inspect");
        ASSERT_EQ(reply["ok"], true);
        EXPECT_EQ(reply["result"]["activeMask"], c.shown);
    }
}

TEST(Inspect, TheSessionsPhotosAndTheAppsRecordsShow) {
    auto app = demo_app();
    const auto& photos = app.session().library.catalog.photos();
    // The ids at positions 0 and 2 are used below, so fewer than three photos must stop the test
    // here.
    ASSERT_GE(photos.size(), 3u);
    std::vector<catalog::PhotoId> ids;
    for (const auto& [id, photo] : photos) ids.push_back(id);
    // The later photo is put first, against the order in which the catalog yields them, so the
    // check below shows that the reply keeps the selection's own order.
    app.session().library.view.selection = {ids[2], ids[0]};
    app.session().library.view.active = ids[2];
    // The reply gives only the four numbers of the rectangle as an array; its name is left out.
    app.bridge().geometry().image_rect = NamedRect{"photo", 10, 20, 300, 200};
    // The two waiting files appear in the reply only as a number: `pendingImport` is 2.
    app.panel_state().library_problem = panels::library_problem::LibraryProblem{"/nowhere", "it broke", {"a.jpg", "b.jpg"}, false};
    app.control_state().last_copied = "copied text";
    app.perf().frame_ms = 2.5;
    // JSON has no NaN, so such a reading has to show as null. The sum on the next line is 2.5 +
    // NaN, which is NaN again, so `updateMs` must be null as well, while `frameMs` stays 2.5.
    app.perf().logic_ms = std::nan("");
    app.perf().update_ms = app.perf().frame_ms + app.perf().logic_ms;
    const json got = reply_of(app, "ui.inspect")["result"];
    EXPECT_EQ(got["selection"], (json{ids[2].value, ids[0].value}));
    EXPECT_EQ(got["active"], ids[2].value);
    EXPECT_EQ(got["imageRect"], zorva::json::parse_text("[10.0,20.0,300.0,200.0]"));
    EXPECT_EQ(got["libraryProblem"],
              zorva::json::parse_text(R"({"path":"/nowhere","error":"it broke","temporarySession":false,"pendingImport":2})"));
    EXPECT_EQ(got["copied"], "copied text");
    EXPECT_EQ(got["perf"]["frameMs"], 2.5);
    EXPECT_TRUE(got["perf"]["logicMs"].is_null());
    EXPECT_TRUE(got["perf"]["updateMs"].is_null());
}

TEST(Inspect, TheRenderBridgeAndTheLoupeShow) {
    using render::Slot;
    auto app = demo_app();
    const auto& photos = app.session().library.catalog.photos();
    const auto first = photos.begin()->first, second = std::next(photos.begin())->first;
    // Two entries in `requested`, one for the main slot and one for a thumbnail, are what
    // `rendersInFlight` counts as 2 and `pendingSlots` names.
    probe(app.bridge().renderer()).requested[Slot::main()] = {11, 1};
    probe(app.bridge().renderer()).requested[Slot::thumb(first)] = {12, 3};
    probe(app.bridge().renderer()).last_ms = 42.5;
    probe(app.bridge().renderer()).taken = 9;
    app.panel_state().loupe.loupe_shown = LoupeShown{first, "thumb"};
    // The region at index 0 is the one the reply shows as `region`; `regionBefore` stays null.
    app.panel_state().loupe.loupe_regions[0] = region::RegionView{first, 5, 6000, 4000, {256, 512, 1024, 768}, 0, false};
    probe(app.bridge().renderer()).failures[Slot::main()] = render::RenderFailure{11, "the decoder stopped", 0, second};
    app.panel_state().loupe.hover_preview = HoverPreview::of({}, "Profile: Vivid");
    json got = reply_of(app, "ui.inspect")["result"];
    // This refers into `got` and must not be used once `got` is assigned again further down. The
    // later checks index `got` anew for that reason.
    const json& perf = got["perf"];
    EXPECT_EQ(perf["rendersInFlight"], 2);
    std::vector<std::string> pending = perf["pendingSlots"];
    // Sorted first, so that the check does not depend on the order in which the renderer holds its
    // requests.
    std::ranges::sort(pending);
    EXPECT_EQ(pending, (std::vector<std::string>{"Main", render::debug_text(Slot::thumb(first))}));
    EXPECT_EQ(perf["lastRenderMs"], 42.5);
    EXPECT_EQ(perf["rendersDone"], 9);
    EXPECT_EQ(perf["renderQueue"], 0);
    EXPECT_EQ(perf["thumbTextures"], 0);
    EXPECT_EQ(got["hoverPreview"], "Profile: Vivid");
    // The failure concerns another photo than the loupe's.
    EXPECT_EQ(got["loupe"], zorva::json::parse_text(R"({"photo":)" + std::to_string(first.value) + R"(,"source":"thumb","pending":true,
        "failed":null,"region":{"full":[6000,4000],"window":[256,512,1024,768],"pending":false},"regionBefore":null})"));
    // Only the photo of the failure changes: it is now the loupe's own, so the same message has to
    // appear under `failed`.
    probe(app.bridge().renderer()).failures[Slot::main()].photo = first;
    // With no request left the loupe is no longer pending, and `pendingSlots` must be an empty
    // array and not null.
    probe(app.bridge().renderer()).requested.clear();
    got = reply_of(app, "ui.inspect")["result"];
    EXPECT_EQ(got["loupe"]["failed"], "the decoder stopped");
    EXPECT_EQ(got["loupe"]["pending"], false);
    EXPECT_EQ(got["perf"]["pendingSlots"], json::array());
    // The bridge's memory report joins the engine's.
    for (const char* key : {"budget", "stageCaches", "textures", "glTextures"}) EXPECT_TRUE(got["memory"].contains(key)) << key;
}

TEST(Inspect, TheVisibleListCountsHowItWasMade) {
    auto app = demo_app();
    // Reads both counters through `ui.inspect` itself. The comparisons below therefore also need
    // the inspection to leave them as they are.
    const auto counts = [&] {
        const json perf = reply_of(app, "ui.inspect")["result"]["perf"];
        return std::pair{perf["viewWorkedOut"].get<std::uint64_t>(), perf["viewFollowed"].get<std::uint64_t>()};
    };
    (void)app.session().visible();
    // At least one, and not exactly one, because the list may have been worked out before this
    // test first asked for it.
    const auto [worked, followed] = counts();
    EXPECT_GE(worked, 1u);
    // Asked again unchanged: neither.
    (void)app.session().visible();
    EXPECT_EQ(counts(), (std::pair{worked, followed}));
    // After one edit the list follows the catalog.
    ASSERT_TRUE(app.session().execute("develop.set", json{{"control", "light.exposure"}, {"value", 0.5}}).has_value());
    (void)app.session().visible();
    // The edit raises only the second counter by one. If the list were worked out afresh, `worked`
    // would grow instead and the pair would differ.
    EXPECT_EQ(counts(), (std::pair{worked, followed + 1}));
}

// ---- headless pictures ----

struct ViewportCase {
    // Used as the suffix of the test's name, so it must be unique in the suite and hold only
    // characters GoogleTest accepts there.
    std::string name;
    float width, height, scale;
    // Either the size as `WxH` or the full error text; the test turns both results into one string
    // to compare.
    std::string outcome;
};

class Viewport : public testing::TestWithParam<ViewportCase> {};

TEST_P(Viewport, PixelSizeOrWhyNot) {
    const auto& c = GetParam();
    auto got = headless::native_viewport_pixels(c.width, c.height, c.scale);
    EXPECT_EQ(got ? fmt::format("{}x{}", got->first, got->second) : got.error(), c.outcome);
}

const std::string EDGES = "scaled viewport edges must be between 1 and 16384 pixels";
const std::string POSITIVE = "viewport dimensions and scale must be finite and positive";

// Points times scale give pixels: 0.5 × 2 is 1 and passes, while 0.2 × 2 is 0.4, rounds to 0 and
// falls below the smallest edge. 8000 × 8000 is exactly 64000000 and passes; 8000 × 8001 is
// 64008000 and does not. Negative, zero, infinite and NaN input gets the message about finite and
// positive values, not the one about edges.
INSTANTIATE_TEST_SUITE_P(
    Headless, Viewport,
    testing::Values(ViewportCase{"HalfPointsAtTwo", 0.5f, 0.5f, 2.0f, "1x1"},
                    ViewportCase{"RoundsToNothing", 0.2f, 10.0f, 2.0f, EDGES},
                    ViewportCase{"LongestEdge", 16384.0f, 1.0f, 1.0f, "16384x1"},
                    ViewportCase{"EdgeTooLong", 16385.0f, 1.0f, 1.0f, EDGES},
                    ViewportCase{"AreaTooLarge", 8000.0f, 8001.0f, 1.0f, "scaled viewport exceeds 64000000 pixels"},
                    ViewportCase{"LargestArea", 8000.0f, 8000.0f, 1.0f, "8000x8000"},
                    ViewportCase{"Negative", -1.0f, 10.0f, 1.0f, POSITIVE},
                    ViewportCase{"Zero", 10.0f, 0.0f, 1.0f, POSITIVE},
                    ViewportCase{"Infinite", INFINITY, 10.0f, 1.0f, POSITIVE},
                    ViewportCase{"NotANumberScale", 10.0f, 10.0f, NAN, POSITIVE}),
    [](const auto& info) { return info.param.name; });

// 800 × 600 at a zoom of 1.5 gives 1200 × 900; the third argument, 2.0, does not enter the result.
// Half a point at a zoom of 4 would come to 2, but it is refused because the limit applies to the
// points as given.
TEST(Viewport, ResizeChecksThePointsBeforeTheZoom) {
    auto size = headless::resized_viewport(800, 600, 2.0f, 1.5f);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, (std::pair{1200.0f, 900.0f}));
    EXPECT_EQ(headless::resized_viewport(0.5f, 600, 1.0f, 4.0f).error(),
              "resize dimensions must be at least one finite logical point with a positive zoom");
}

TEST(Headless, TheAppIsDrawnAtTheAskedSize) {
    auto app = demo_app();
    headless::HeadlessView view;
    const auto picture = view.shot(app, 400, 300, 2.0f, 0);
    ASSERT_EQ(picture.width, 800u);
    ASSERT_EQ(picture.height, 600u);
    EXPECT_EQ(view.passes(), 2u);  // an empty first pass, then the app
    const softpaint::Color32 background{12, 12, 12, 255};
    // Counts the pixels that differ from the background. Of 800 × 600 = 480000 pixels more than
    // 4800 must differ, so an empty picture fails.
    const auto off = std::count_if(picture.pixels.begin(), picture.pixels.end(), [&](auto p) { return !(p == background); });
    EXPECT_GT(off, static_cast<long>(picture.pixels.size() / 100));
    (void)view.shot(app, 400, 300, 1.0f, 0);
    // The second shot on the same view adds a single pass: the empty one comes only before the
    // first picture.
    EXPECT_EQ(view.passes(), 3u);
}

// A request whose work throws: its error reply, a panic-log line, and the next one served.
ControlOutcome throwing(ZorvaApp& app, ControlRequest& request) {
    // Every other method goes on to the real handler, so the request after the failing one is
    // truly served.
    if (request.method == "boom") throw std::runtime_error("the command broke");
    return handle(app, request);
}

TEST(Drain, AThrowingRequestIsAnsweredAndTheNextServed) {
    // The process id keeps test processes that run at the same time from sharing one log.
    const auto log = std::filesystem::temp_directory_path() / ("zorva-control-panics-" + std::to_string(::getpid()));
    // A file left by an earlier process with the same id would satisfy the text checks below, so
    // it goes first. A file that is not there is no error.
    std::filesystem::remove(log);
    engine::guard::install_hook(log);
    auto app = demo_app();
    auto [sender, receiver] = make_queue();
    auto [boom, boom_reply] = ControlRequest::make("boom", json::object());
    auto [next, next_reply] = ControlRequest::make("app.quit", json::object());
    // Sending order matters: the failing request has to be ahead of the other to show that the
    // drain goes on after it.
    ASSERT_TRUE(sender.send(std::move(boom)));
    ASSERT_TRUE(sender.send(std::move(next)));
    drain(app, receiver, 0, &throwing);
    // A wait of zero, here and for the second reply, requires both answers to be there already
    // when `drain` returns.
    auto first = boom_reply.wait_for(std::chrono::milliseconds(0));
    ASSERT_TRUE(std::holds_alternative<Replied>(first));
    EXPECT_EQ(std::get<Replied>(first).value["ok"], false);
    EXPECT_THAT(std::get<Replied>(first).value["error"].get<std::string>(), testing::HasSubstr("the command broke"));
    auto second = next_reply.wait_for(std::chrono::milliseconds(0));
    ASSERT_TRUE(std::holds_alternative<Replied>(second));
    EXPECT_EQ(std::get<Replied>(second).value, zorva::json::parse_text(R"({"ok":true,"result":null})"));
    std::stringstream text;
    // A log that is empty or was never written leaves `text` empty, so the two checks below fail
    // in the ordinary way.
    text << std::ifstream(log).rdbuf();
    EXPECT_THAT(text.str(), testing::HasSubstr("panic at"));
    EXPECT_THAT(text.str(), testing::HasSubstr("the command broke"));
    std::filesystem::remove(log);
}

TEST(Drain, AnAbandonedRequestIsDroppedUnrun) {
    auto app = demo_app();
    auto [sender, receiver] = make_queue();
    auto [request, reply] = ControlRequest::make("app.quit", json::object());
    // The request has to be abandoned before it is moved into the queue, since its state is
    // reached through `request` here.
    ASSERT_TRUE(ControlRequest::abandon(*request.state));
    ASSERT_TRUE(sender.send(std::move(request)));
    drain(app, receiver, 0);
    // The quit flag is the visible effect of `app.quit`. Still false, it shows that the handler
    // was not run, and the waiting side finds its reply closed instead of answered.
    EXPECT_FALSE(app.state().runtime.quit);
    EXPECT_TRUE(std::holds_alternative<ReplyClosed>(reply.wait_for(std::chrono::milliseconds(0))));
}


}  // namespace
}  // namespace zorva::ui::control
