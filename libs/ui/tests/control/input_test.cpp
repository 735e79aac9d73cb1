/*
 * Sends control requests such as "ui.render", "ui.clickWidget" and "ui.key" to a demo app and
 * compares the JSON replies, including the exact wording of refusals. Render requests end in the
 * app's PNG encoder and file writer, which the tests replace with recording ones. Input requests
 * end as events in the control inbox, from which the app's raw input hook fills one frame after
 * another. The tests either look into that queue directly or drain it through the hook to see how
 * events are grouped. Refused input must leave the queue empty.
 */
#include "zorva/json/value_dump.h"
#include "zorva/ui/control/control.h"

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
#include "zorva/engine/session/memory.h"
#include <fmt/format.h>

#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/write.h"
#include "zorva/raster/image.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/app/headless.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/menus/menubar.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/ui/tasks/tasks.h"
#include "zorva/catalog/ops/op.h"

namespace zorva::ui::control {
namespace {

using nlohmann::json;

using testing_support::demo_app;
using testing_support::LibraryHome;
using testing_support::reply_of;

// ---- rendering a photo ----

struct Files {
    // Path and byte count of each write that was accepted; a refused one isn't listed.
    std::vector<std::pair<std::string, std::size_t>> written;
    // The pixel count of the last picture encoded, so 0 means that nothing reached the encoder.
    std::size_t encoded = 0;
};

// The app's PNG encoder and writer hooks, recording what passes.
void record_files(ZorvaApp& app, Files& files) {
    // Both hooks hold a reference to `files`, so it has to be alive whenever the app may call
    // them.
    app.services().png_encoder = [&files](const raster::Rgba8Image& image) {
        files.encoded = image.width() * image.height();
        // Seven bytes whatever the picture: not empty, which would count as a failed encoding, and
        // easy to recognise when the writer reports its size.
        return std::vector<std::uint8_t>(7, 1);
    };
    app.services().write_file = [&files](std::string_view path, std::span<const std::uint8_t> bytes)
        -> std::expected<void, std::string> {
        // Paths under this prefix play the part of a folder without write permission.
        if (path.starts_with("/refused/")) return std::unexpected(std::string("permission denied"));
        files.written.emplace_back(std::string(path), bytes.size());
        return {};
    };
}

TEST(Render, TheActivePhotoAtTheAskedSizeWithItsHistogram) {
    auto app = demo_app();
    ASSERT_TRUE(app.session().active());
    const json reply = reply_of(app, "ui.render", json{{"size", 96}});
    ASSERT_EQ(reply["ok"], true) << zorva::json::dump_text(reply);
    const json& got = reply["result"];
    // The size bounds the longer edge; the shorter one follows from the photo's shape, so only the
    // larger of the two is fixed.
    EXPECT_EQ(std::max(got["width"].get<std::uint64_t>(), got["height"].get<std::uint64_t>()), 96u);
    const json& histogram = got["histogram"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : histogram.items()) keys.push_back(key);
    // nlohmann's json keeps object keys sorted, which is why the expected list is alphabetical.
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "g", "luma", "r", "total"}));
    std::uint64_t sum = 0;
    for (const auto& bin : histogram["luma"]) sum += bin.get<std::uint64_t>();
    // Each pixel falls into exactly one luma bin, so the bins add up to the total, and the total
    // in turn is width times height.
    EXPECT_EQ(sum, histogram["total"].get<std::uint64_t>());
    EXPECT_EQ(histogram["total"], got["width"].get<std::uint64_t>() * got["height"].get<std::uint64_t>());
    // A text id is no id: the active photo is rendered.
    EXPECT_EQ(reply_of(app, "ui.render", json{{"size", 96}, {"id", "5"}}), reply);
    // Another photo by id, and size 0 as 1.
    const auto other = std::next(app.session().library.catalog.photos().begin())->first;
    const json small = reply_of(app, "ui.render", json{{"size", 0}, {"id", other.value}});
    ASSERT_EQ(small["ok"], true) << zorva::json::dump_text(small);
    // Size 0 is within the accepted range but is raised to 1, giving a picture of one pixel along
    // its longer edge instead of an empty one.
    EXPECT_EQ(std::max(small["result"]["width"].get<std::uint64_t>(), small["result"]["height"].get<std::uint64_t>()), 1u);
}

TEST(Render, WrittenAsPngThroughTheHooks) {
    auto app = demo_app();
    Files files;
    record_files(app, files);
    const json reply = reply_of(app, "ui.render", json{{"size", 64}, {"path", "/tmp/zorva-render-test.png"}});
    ASSERT_EQ(reply["ok"], true) << zorva::json::dump_text(reply);
    EXPECT_EQ(reply["result"]["path"], "/tmp/zorva-render-test.png");
    ASSERT_EQ(files.written.size(), 1u);
    // The 7 is the length the recording encoder returned, so its bytes arrived at the writer
    // uncut.
    EXPECT_EQ(files.written[0], (std::pair<std::string, std::size_t>{"/tmp/zorva-render-test.png", 7}));
    // The encoder was given the same picture that the reply describes.
    EXPECT_EQ(files.encoded, reply["result"]["width"].get<std::size_t>() * reply["result"]["height"].get<std::size_t>());
    EXPECT_EQ(reply_of(app, "ui.render", json{{"size", 64}, {"path", "/refused/a.png"}}),
              zorva::json::parse_text(R"({"ok":false,"error":"permission denied"})"));
    // An encoder that returns no bytes has failed; the request must say so rather than write an
    // empty file.
    app.services().png_encoder = [](const raster::Rgba8Image&) { return std::vector<std::uint8_t>{}; };
    EXPECT_EQ(reply_of(app, "ui.render", json{{"size", 64}, {"path", "/tmp/zorva-render-test.png"}}),
              zorva::json::parse_text(R"({"ok":false,"error":"could not encode the picture as PNG"})"));
    // Brings back the working encoder first, so that the missing writer on the next line is the
    // only thing left to refuse.
    record_files(app, files);
    app.services().write_file = nullptr;
    EXPECT_EQ(reply_of(app, "ui.render", json{{"size", 64}, {"path", "/tmp/zorva-render-test.png"}}),
              zorva::json::parse_text(R"({"ok":false,"error":"no writer"})"));
    // Without an encoder the picture is described, not written.
    app.services().png_encoder = nullptr;
    const json described = reply_of(app, "ui.render", json{{"size", 64}, {"path", "/tmp/zorva-render-test.png"}});
    EXPECT_TRUE(described["result"].contains("histogram")) << zorva::json::dump_text(described);
    // Still the one file from the start: the refusals and the description in between added
    // nothing.
    EXPECT_EQ(files.written.size(), 1u);
}

TEST(Render, RefusalsSayWhyAndRenderNothing) {
    auto app = demo_app();
    Files files;
    record_files(app, files);
    // The message ends with the value as JSON text, which is why 800.0 keeps its decimal part and
    // "big" its quotes. A whole number written as a floating-point value is refused too.
    const std::string size_text = "`size` must be a whole number from 0 to 16384, not ";
    EXPECT_EQ(reply_of(app, "ui.render", json{{"size", 20000}}), (json{{"ok", false}, {"error", size_text + "20000"}}));
    EXPECT_EQ(reply_of(app, "ui.render", json{{"size", 800.0}}), (json{{"ok", false}, {"error", size_text + "800.0"}}));
    EXPECT_EQ(reply_of(app, "ui.render", json{{"size", "big"}}), (json{{"ok", false}, {"error", size_text + "\"big\""}}));
    EXPECT_EQ(reply_of(app, "ui.render", json{{"id", 999999}}), zorva::json::parse_text(R"({"ok":false,"error":"no such photo"})"));
    // An id-less request falls back on the view, so both the active photo and the selection are
    // emptied to reach "no photo".
    app.session().library.view.active.reset();
    app.session().library.view.selection.clear();
    EXPECT_EQ(reply_of(app, "ui.render", json::object()), zorva::json::parse_text(R"({"ok":false,"error":"no photo"})"));
    EXPECT_TRUE(files.written.empty());
    // None of the refusals got as far as encoding a picture.
    EXPECT_EQ(files.encoded, 0u);
}

// The render runs on a task's thread: while it waits for memory, the UI thread answers other
// requests, and its reply comes once it is done. A size whose picture would need more memory
// than a render may use is refused at once.
TEST(Render, OffTheUiThreadWithItsReplyLater) {
    auto app = demo_app();
    auto held = engine::memory::export_gate().add(UINT64_MAX);  // the whole gate: the render waits
    // `make` returns the two ends of one exchange: the request to hand over, and the receiver on
    // which a later reply arrives.
    auto [request, receiver] = ControlRequest::make("ui.render", json{{"size", 96}});
    const auto outcome = handle(app, request);
    // Deferred means that handle() returned without an answer; the reply will come through the
    // receiver.
    ASSERT_TRUE(std::holds_alternative<Deferred>(outcome));
    // Fifty milliseconds give a render that ignored the gate a chance to finish and be caught.
    EXPECT_TRUE(std::holds_alternative<StillWaiting>(receiver.wait_for(std::chrono::milliseconds(50))));
    // Answered on this thread while the render is still held up, as the check after it confirms.
    EXPECT_EQ(reply_of(app, "ui.inspect")["ok"], true);
    EXPECT_TRUE(std::holds_alternative<StillWaiting>(receiver.wait_for(std::chrono::milliseconds(0))));
    // Gives the memory back, which lets the waiting render go on. Before this line, waiting for
    // the task could only time out.
    held.reset();
    ASSERT_TRUE(tasks::wait_for(app, app.kit(), "ui.render", std::chrono::minutes(1)));
    // No waiting here: once the task has ended, its reply must already be there.
    const auto later = receiver.wait_for(std::chrono::milliseconds(0));
    ASSERT_TRUE(std::holds_alternative<Replied>(later));
    const json& reply = std::get<Replied>(later).value;
    ASSERT_EQ(reply["ok"], true) << zorva::json::dump_text(reply);
    EXPECT_EQ(std::max(reply["result"]["width"].get<std::uint64_t>(), reply["result"]["height"].get<std::uint64_t>()), 96u);

    // 16384 is the largest size the range check lets through, so this refusal comes from the
    // memory the picture would need and not from the number itself.
    auto [big, big_receiver] = ControlRequest::make("ui.render", json{{"size", 16384}});
    const auto refused = handle(app, big);
    // A Reply instead of Deferred: the decision is made in the call itself, and no task is left
    // running.
    ASSERT_TRUE(std::holds_alternative<Reply>(refused));
    EXPECT_THAT(std::get<Reply>(refused).value["error"].get<std::string>(), testing::StartsWith("rendering at "));
    EXPECT_FALSE(app.app_tasks().tasks.is_running("ui.render"));
}

TEST(Render, PathsInsideTheLibraryOrSettingsFoldersAreRefused) {
    namespace fs = std::filesystem;
    const LibraryHome home;
    engine::Session session;
    ASSERT_TRUE(engine::LibraryFiles{session}.open_library(home / "library", true).has_value());
    ASSERT_FALSE(session.library.catalog.photos().empty());
    // Requests in this test name no id, so a photo has to be active, or they would be refused with
    // "no photo" before the path is judged.
    session.library.view.active = session.library.catalog.photos().begin()->first;
    // The session is moved into the app, so the library is opened and the active photo set
    // beforehand. The services start out empty and record_files supplies the two hooks.
    ZorvaApp app(std::move(session), Services{});
    Files files;
    record_files(app, files);
    const auto render_to = [&](const fs::path& path) {
        return reply_of(app, "ui.render", json{{"size", 32}, {"path", path.string()}});
    };
    EXPECT_THAT(render_to(home / "library" / "a.png")["error"].get<std::string>(),
                testing::StartsWith("ui.render: " + (home / "library" / "a.png").string() + " is inside the library folder"));
    // The path steps into `x` and out again with `..`; it still ends in the settings folder and
    // must be recognised as such.
    EXPECT_THAT(render_to(home / "settings" / "x" / ".." / "a.png")["error"].get<std::string>(),
                testing::HasSubstr("is inside the settings folder"));
    EXPECT_TRUE(files.written.empty());
    // A neighbour of both folders under the same parent is accepted, so the refusal covers the
    // folders themselves and not all that surrounds them.
    const json elsewhere = render_to(home / "elsewhere.png");
    EXPECT_EQ(elsewhere["ok"], true) << zorva::json::dump_text(elsewhere);
    EXPECT_EQ(files.written.size(), 1u);
}

// ---- synthetic input ----

std::vector<shell::Event> frames_of(ZorvaApp& app, std::vector<std::size_t>* sizes = nullptr) {
    std::vector<shell::Event> out;
    // Plays the part of the window loop: each call of the hook moves the next group of events from
    // the inbox into a frame. The loop ends only because every call takes at least one event.
    while (!app.control_state().inbox.injected().empty()) {
        shell::Frame frame;
        app.raw_input_hook(frame);
        // The number of events in each frame, which shows the grouping that the flat list returned
        // here no longer has.
        if (sizes) sizes->push_back(frame.events.size());
        for (auto& e : frame.events) out.push_back(e);
    }
    return out;
}

TEST(Input, ClickWidgetAimsAtTheLastRecordedRectangle) {
    auto app = demo_app();
    // "edit.redo" is listed twice, and the later entry wins. Its centre is 100 + 40 / 2 = 120
    // across and 20 + 20 / 2 = 30 down, the place where the press is expected.
    app.control_state().widget_registry = {{"edit.redo", 0, 0, 10, 10}, {"edit.undo", 10, 20, 40, 20}, {"edit.redo", 100, 20, 40, 20}};
    // `ctrl` is the number 1 and not a boolean, so it is ignored; only shift shows up in the
    // press.
    EXPECT_EQ(reply_of(app, "ui.clickWidget", json{{"id", "edit.redo"}, {"shift", true}, {"ctrl", 1}}),
              zorva::json::parse_text(R"({"ok":true,"result":{"rect":[100.0,20.0,40.0,20.0]}})"));
    std::vector<std::size_t> sizes;
    const auto events = frames_of(app, &sizes);
    // Move, press, release, each in a frame of its own after a move to its place; the press
    // brings its modifiers.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 3, 2}));
    // With frames of 2, 3 and 2 events, indices 0 and 1 are the first frame, 2 to 4 the press with
    // its modifier change, and 5 and 6 the release.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(std::get<shell::ModifiersChanged>(events[3]).modifiers, (shell::Modifiers{.shift = true}));
    const auto& press = std::get<shell::PointerButton>(events[4]);
    EXPECT_EQ(press.x, 120.0f);
    EXPECT_EQ(press.y, 30.0f);
    EXPECT_TRUE(press.pressed);
    EXPECT_EQ(press.modifiers, (shell::Modifiers{.shift = true}));
    EXPECT_FALSE(std::get<shell::PointerButton>(events[6]).pressed);
    EXPECT_EQ(std::get<shell::PointerButton>(events[6]).clicks, 1) << "the release ends the first click";

    // A double click's releases count its clicks, so that slow frames cannot split it.
    ASSERT_EQ(reply_of(app, "ui.clickWidget", json{{"id", "edit.undo"}, {"count", 2}})["ok"], true);
    std::vector<int> releases;
    // Only releases are picked out, because the click count is checked on them.
    for (const auto& e : frames_of(app))
        if (const auto* b = std::get_if<shell::PointerButton>(&e); b && !b->pressed) releases.push_back(b->clicks);
    EXPECT_EQ(releases, (std::vector<int>{1, 2}));
}

TEST(Input, WidgetAndNumberErrorsQueueNothing) {
    auto app = demo_app();
    app.control_state().widget_registry = {{"edit.undo", 10, 20, 40, 20}};
    EXPECT_EQ(reply_of(app, "ui.clickWidget", json::object()), zorva::json::parse_text(R"({"ok":false,"error":"missing `id`"})"));
    // The raw string has the delimiter j because the message contains a closing bracket followed
    // by a quote, which would end a plain one early.
    EXPECT_EQ(reply_of(app, "ui.hoverWidget", json{{"id", "edit.redo"}}),
              zorva::json::parse_text(R"j({"ok":false,"error":"no widget `edit.redo` on screen (see ui.widgets)"})j"));
    // The limits are inclusive, so 11 is the first count refused, as 1001 is the first number of
    // steps.
    EXPECT_EQ(reply_of(app, "ui.clickWidget", json{{"id", "edit.undo"}, {"count", 11}}),
              zorva::json::parse_text(R"({"ok":false,"error":"`count` must be a whole number from 0 to 10, not 11"})"));
    EXPECT_EQ(reply_of(app, "ui.drag", json{{"steps", 1001}}),
              zorva::json::parse_text(R"({"ok":false,"error":"`steps` must be a whole number from 0 to 1000, not 1001"})"));
    // Checked after all the refusals together, so one stray event from any of them would show.
    EXPECT_TRUE(app.control_state().inbox.injected().empty());
    EXPECT_EQ(reply_of(app, "ui.widgets", json{{"filter", "undo"}}),
              zorva::json::parse_text(R"({"ok":true,"result":[{"id":"edit.undo","rect":[10.0,20.0,40.0,20.0]}]})"));
    // The filter compares with case: "undo" finds "edit.undo" and "Undo" does not. No match is an
    // empty list, not an error.
    EXPECT_EQ(reply_of(app, "ui.widgets", json{{"filter", "Undo"}}), zorva::json::parse_text(R"({"ok":true,"result":[]})"));
}

TEST(Input, DragsEndExactlyWhereAsked) {
    // Zero steps is allowed and behaves like one, so a drag has at least one move between press
    // and release.
    for (std::uint64_t steps : {0u, 1u, 3u, 7u}) {
        auto app = demo_app();
        ASSERT_EQ(reply_of(app, "ui.drag", json{{"x", 1}, {"y", 2}, {"toX", 10.1}, {"toY", 20.3}, {"steps", steps}}),
                  zorva::json::parse_text(R"({"ok":true,"result":null})"));
        const std::size_t m = std::max<std::uint64_t>(steps, 1);
        // A move to the start, the press, m moves and the release. With 3 steps that makes 6
        // events: the moves are at indices 2 to 4, so the last one is at m + 1, and the release is
        // at 5.
        ASSERT_EQ(app.control_state().inbox.injected().size(), m + 3);
        const auto& last_move = std::get<shell::PointerMoved>(app.control_state().inbox.injected()[m + 1]);
        // Compared exactly on purpose. Adding up or interpolating steps in floating point can miss
        // 10.1 by a rounding error, so the last move has to carry the requested end itself.
        EXPECT_EQ(last_move.x, 10.1f);
        EXPECT_EQ(last_move.y, 20.3f);
        EXPECT_FALSE(std::get<shell::PointerButton>(app.control_state().inbox.injected().back()).pressed);
    }
}

TEST(Input, KeysAndTextArriveTogetherUpToAKeyRelease) {
    auto app = demo_app();
    // Text, a key press and its release, more text, then the wheel, put straight into the inbox so
    // that only the grouping into frames is tested.
    for (shell::Event e : {shell::Event{shell::Text{"a"}}, shell::Event{shell::Key{1, true, false, {}}},
                           shell::Event{shell::Key{1, false, false, {}}}, shell::Event{shell::Text{"b"}},
                           shell::Event{shell::MouseWheel{0, 3, {}}}})
        app.control_state().inbox.inject(std::move(e));
    std::vector<std::size_t> sizes;
    (void)frames_of(app, &sizes);
    // The first text, the press and the release share a frame, and the release closes it. The
    // second text and the wheel then get a frame each.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 1, 1}));
}

// Methods that refuse: the reply word for word, and nothing queued.
struct RefusalCase {
    // Becomes part of the test's name, where googletest accepts only letters, digits and
    // underscores.
    std::string name;
    std::string method;
    std::string params;
    std::string error;
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, SayWhyAndQueueNothing) {
    auto app = demo_app();
    // Puts a photo on screen, so that the pointer cases are refused for their events and not for a
    // missing image. The other methods don't depend on it.
    app.bridge().geometry().image_rect = NamedRect{"photo", 100, 50, 400, 300};
    const auto& c = GetParam();
    EXPECT_EQ(reply_of(app, c.method, zorva::json::parse_text(c.params)), (json{{"ok", false}, {"error", c.error}}));
    EXPECT_TRUE(app.control_state().inbox.injected().empty());
}

std::string many_pointer_events(std::size_t n) {
    json events = json::array();
    // Entries with nothing but an x are valid moves, so the length of the list is the only reason
    // left to refuse it.
    for (std::size_t i = 0; i < n; ++i) events.push_back({{"x", 0.1}});
    return zorva::json::dump_text(json{{"events", events}});
}

// Zero, negative, text and missing factors all get this one message.
const std::string ZOOM = "ui.zoom: factor must be a finite positive number (1 = unchanged)";
// Both bounds belong to the range: 3.01 and 0.49 are refused here, while 3 and 0.5 are accepted in
// the last test of the file.
const std::string ZOOM_FACTOR = "ui.zoomFactor: factor must be a number from 0.5 to 3";
// A name that isn't known, a value that isn't text and an absent key are not told apart.
const std::string NO_KEY = "unknown or missing `key`";

// Where there is a limit, the value lies just past it: 1001 events, a width of 16385, F36.
// ResizeWidthAText sends two bad values and expects the width to be named, which fixes the order
// in which they are checked.
INSTANTIATE_TEST_SUITE_P(
    Input, Refusals,
    testing::Values(
        RefusalCase{"PointerWithoutEvents", "ui.pointer", "{}", "missing `events`"},
        RefusalCase{"PointerEventsNotAList", "ui.pointer", R"({"events":{"x":1}})", "missing `events`"},
        RefusalCase{"PointerMoreThanAThousand", "ui.pointer", many_pointer_events(1001),
                    "`events` holds more than 1000 entries"},
        RefusalCase{"ZoomByNothing", "ui.zoom", R"({"factor":0})", ZOOM},
        RefusalCase{"ZoomByText", "ui.zoom", R"({"factor":"2"})", ZOOM},
        RefusalCase{"ZoomMissing", "ui.zoom", "{}", ZOOM},
        RefusalCase{"ZoomNegative", "ui.zoom", R"({"factor":-1.5})", ZOOM},
        RefusalCase{"ZoomFactorAboveThree", "ui.zoomFactor", R"({"factor":3.01})", ZOOM_FACTOR},
        RefusalCase{"ZoomFactorBelowHalf", "ui.zoomFactor", R"({"factor":0.49})", ZOOM_FACTOR},
        RefusalCase{"ZoomFactorMissing", "ui.zoomFactor", "{}", ZOOM_FACTOR},
        RefusalCase{"ResizeWidthAText", "ui.resize", R"({"width":"wide","height":"tall"})",
                    "ui.resize: width must be a number"},
        RefusalCase{"ResizeHeightAText", "ui.resize", R"({"width":800,"height":[1]})",
                    "ui.resize: height must be a number"},
        RefusalCase{"ResizeBelowAPoint", "ui.resize", R"({"width":0.5})",
                    "resize dimensions must be at least one finite logical point with a positive zoom"},
        RefusalCase{"ResizeBeyondThePixelEdge", "ui.resize", R"({"width":16385})",
                    "scaled viewport edges must be between 1 and 16384 pixels"},
        RefusalCase{"KeyUnknown", "ui.key", R"({"key":"Hyper"})", NO_KEY},
        RefusalCase{"KeyPlaceUnknown", "ui.key", R"({"key":"Y","physical":"Hyper"})", "unknown `physical` key"},
        RefusalCase{"KeyPlaceNotAText", "ui.key", R"({"key":"Y","physical":90})", "unknown `physical` key"},
        RefusalCase{"KeyMissing", "ui.key", "{}", NO_KEY},
        RefusalCase{"KeyNotAText", "ui.key", R"({"key":27})", NO_KEY},
        RefusalCase{"KeyFunctionBeyond35", "ui.key", R"({"key":"F36"})", NO_KEY},
        RefusalCase{"ClipboardWithoutAFocusedField", "ui.clipboard", R"({"action":"copy"})",
                    "ui.clipboard: no text field has the focus (click one first)"}),
    [](const auto& info) { return info.param.name; });

TEST(Input, PointerWithoutAPhotoOnScreen) {
    // Unlike in Refusals, no image rectangle is set, so even an empty list of events is refused:
    // the photo's place is needed to turn fractions into points.
    auto app = demo_app();
    EXPECT_EQ(reply_of(app, "ui.pointer", json{{"events", json::array()}}),
              zorva::json::parse_text(R"j({"ok":false,"error":"no image on screen (switch to Detail view)"})j"));
}

TEST(Input, PointerDragsAcrossThePhoto) {
    auto app = demo_app();
    // Left edge 100, top 50, 400 wide and 300 high, so the centre is at 300, 200. The event
    // coordinates are fractions of this rectangle.
    app.bridge().geometry().image_rect = NamedRect{"photo", 100, 50, 400, 300};
    const auto events = zorva::json::parse_text(R"([{"kind":"down"},{"x":0.9,"kind":"move"},{"x":0.9,"kind":"up"},7,{"x":-0.5,"y":1.5}])");
    EXPECT_EQ(reply_of(app, "ui.pointer", json{{"events", events}, {"alt", true}}),
              zorva::json::parse_text(R"({"ok":true,"result":{"events":5}})"));
    const shell::Modifiers alt{.alt = true};
    // Five entries give six events, because "down" queues a move to its place before the press.
    // The "move", the "up" and the last two entries add one each.
    ASSERT_EQ(app.control_state().inbox.injected().size(), 6u);
    // The first entry has no coordinates and lands in the middle: 100 + 0.5 * 400 = 300.
    EXPECT_EQ(std::get<shell::PointerMoved>(app.control_state().inbox.injected()[0]).x, 300.0f);
    const auto& press = std::get<shell::PointerButton>(app.control_state().inbox.injected()[1]);
    EXPECT_EQ(std::tie(press.x, press.y, press.pressed), std::tuple(300.0f, 200.0f, true));
    // `alt` is given once, beside the list, and applies to the press as well as to the release.
    EXPECT_EQ(press.modifiers, alt);
    // 100 + 0.9 * 400 = 460.
    EXPECT_EQ(std::get<shell::PointerMoved>(app.control_state().inbox.injected()[2]).x, 460.0f);
    const auto& release = std::get<shell::PointerButton>(app.control_state().inbox.injected()[3]);
    EXPECT_EQ(std::tie(release.x, release.pressed), std::tuple(460.0f, false));
    EXPECT_EQ(release.modifiers, alt);
    // Not an object: a move to the centre. Outside 0 to 1: outside the photo.
    EXPECT_EQ(std::get<shell::PointerMoved>(app.control_state().inbox.injected()[4]).x, 300.0f);
    const auto& outside = std::get<shell::PointerMoved>(app.control_state().inbox.injected()[5]);
    // 100 - 0.5 * 400 = -100 and 50 + 1.5 * 300 = 500: positions are not clamped to the photo, so
    // a drag can leave it.
    EXPECT_EQ(std::tie(outside.x, outside.y), std::tuple(-100.0f, 500.0f));
    // Empties the queue, or the six events above would be counted in with the next thousand.
    app.control_state().inbox.drop_injected();
    // Exactly 1000 entries is still accepted; one more is refused in the cases above.
    EXPECT_EQ(reply_of(app, "ui.pointer", zorva::json::parse_text(many_pointer_events(1000))),
              zorva::json::parse_text(R"({"ok":true,"result":{"events":1000}})"));
    EXPECT_EQ(app.control_state().inbox.injected().size(), 1000u);
}

struct KeyCase {
    std::string name;
    std::string key;
    // The code expected in both the press and the release.
    int code;
};

class Keys : public testing::TestWithParam<KeyCase> {};

TEST_P(Keys, PressedThenReleased) {
    auto app = demo_app();
    const auto& c = GetParam();
    // `cmd` sets two modifiers, ctrl and command, as the expected set below shows; code that looks
    // at either one sees the shortcut.
    ASSERT_EQ(reply_of(app, "ui.key", json{{"key", c.key}, {"cmd", true}, {"shift", true}}),
              zorva::json::parse_text(R"({"ok":true,"result":null})"));
    const shell::Modifiers mods{.ctrl = true, .shift = true, .command = true};
    // One request queues the whole stroke, so no key is left held down afterwards.
    ASSERT_EQ(app.control_state().inbox.injected().size(), 2u);
    const auto& press = std::get<shell::Key>(app.control_state().inbox.injected()[0]);
    const auto& release = std::get<shell::Key>(app.control_state().inbox.injected()[1]);
    EXPECT_EQ(std::tie(press.key, press.pressed, press.repeat), std::tuple(c.code, true, false));
    EXPECT_EQ(std::tie(release.key, release.pressed, release.repeat), std::tuple(c.code, false, false));
    EXPECT_EQ(press.modifiers, mods);
    EXPECT_EQ(release.modifiers, mods);
}

TEST(Input, AKeyOfAnotherLayoutCarriesItsPlaceAndTheLayoutsKey) {
    auto app = demo_app();
    // A German keyboard's Y, at the US Z; a key the layout gives at its own place has no
    // separate layout key.
    ASSERT_EQ(reply_of(app, "ui.key", json{{"key", "Y"}, {"physical", "Z"}}), zorva::json::parse_text(R"({"ok":true,"result":null})"));
    ASSERT_EQ(reply_of(app, "ui.key", json{{"key", "3"}, {"physical", "3"}, {"shift", true}}),
              zorva::json::parse_text(R"({"ok":true,"result":null})"));
    // Two strokes of a press and a release each, so the presses looked at below are at 0 and 2.
    ASSERT_EQ(app.control_state().inbox.injected().size(), 4u);
    const auto& german = std::get<shell::Key>(app.control_state().inbox.injected()[0]);
    // `key` holds the place, 90 for Z, and `logical` what the layout types there, 89 for Y.
    // logical_key then prefers the layout's answer.
    EXPECT_EQ(german.key, 90);
    EXPECT_EQ(german.logical, std::optional(89));
    EXPECT_EQ(shell::logical_key(german), 89);
    const auto& digit = std::get<shell::Key>(app.control_state().inbox.injected()[2]);
    EXPECT_EQ(digit.key, 51);
    // Empty rather than 51 again: the layout's key is filled in only where it differs from the
    // place.
    EXPECT_EQ(digit.logical, std::nullopt);
}

// GLFW's codes, written out so that a wrong table entry shows.
INSTANTIATE_TEST_SUITE_P(
    Input, Keys,
    testing::Values(KeyCase{"EscapeInCapitals", "ESCAPE", 256}, KeyCase{"ForwardDelete", "Delete", 261},
                    KeyCase{"MacDeleteIsBackspace", "delete", 259}, KeyCase{"F13", "F13", 302},
                    KeyCase{"F25", "F25", 314}, KeyCase{"F35", "F35", shell::keys::F26 + 9},
                    KeyCase{"Slash", "/", 47}, KeyCase{"SlashWord", "SLASH", 47}, KeyCase{"Backslash", "\\", 92},
                    KeyCase{"OpenBracket", "[", 91}, KeyCase{"CloseBracketName", "CloseBracket", 93},
                    KeyCase{"ReturnIsEnter", "Return", 257}, KeyCase{"ArrowDown", "ArrowDown", 264},
                    KeyCase{"LeftAlias", "left", 263}, KeyCase{"Esc", "Esc", 256}, KeyCase{"Space", "space", 32},
                    KeyCase{"LetterZ", "Z", 90}, KeyCase{"Digit7", "7", 55}, KeyCase{"Quote", "Quote", 39},
                    KeyCase{"Plus", "Plus", shell::keys::PLUS}, KeyCase{"IntlBackslash", "IntlBackslash", 161},
                    KeyCase{"ControlLeft", "ControlLeft", 341}),
    [](const auto& info) { return info.param.name; });

TEST(Input, TextZoomAndWindowRequestsQueueOrAct) {
    auto app = demo_app();
    const json null_reply = zorva::json::parse_text(R"({"ok":true,"result":null})");
    EXPECT_EQ(reply_of(app, "ui.text", json{{"text", "é1"}}), null_reply);
    // A missing `text` is not refused but queued as an empty text event, which is why three events
    // are counted below.
    EXPECT_EQ(reply_of(app, "ui.text", json::object()), null_reply);
    EXPECT_EQ(reply_of(app, "ui.zoom", json{{"factor", 1.25}}), null_reply);
    ASSERT_EQ(app.control_state().inbox.injected().size(), 3u);
    // The accented letter takes more than one byte in UTF-8; the text has to arrive whole in one
    // event.
    EXPECT_EQ(std::get<shell::Text>(app.control_state().inbox.injected()[0]).text, "é1");
    EXPECT_EQ(std::get<shell::Text>(app.control_state().inbox.injected()[1]).text, "");
    EXPECT_EQ(std::get<shell::Zoom>(app.control_state().inbox.injected()[2]).factor, 1.25f);
    // Without a window these act on nothing, and say so by succeeding only when the values are good.
    EXPECT_EQ(reply_of(app, "ui.zoomFactor", json{{"factor", 3}}), null_reply);
    EXPECT_EQ(reply_of(app, "ui.zoomFactor", json{{"factor", 0.5}}), null_reply);
    EXPECT_EQ(reply_of(app, "ui.resize", json::object()), null_reply);
    // Still the three from before: unlike "ui.zoom", the zoom factor and resize requests put
    // nothing into the inbox.
    EXPECT_EQ(app.control_state().inbox.injected().size(), 3u);
}

}  // namespace
}  // namespace zorva::ui::control
