#include "zorva/ui/control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zorva/engine/demo.h"
#include "zorva/engine/guard.h"
#include <fmt/format.h>

#include "zorva/raster/image.h"
#include "zorva/ui/headless.h"
#include "zorva/ui/app.h"

namespace zorva::ui::control {
namespace {

using nlohmann::json;

ZorvaApp demo_app() {
    engine::Session session;
    engine::demo::load(session);
    return ZorvaApp(std::move(session), Services{});
}

json reply_of(ZorvaApp& app, std::string method, json params = json::object()) {
    auto [request, receiver] = ControlRequest::make(std::move(method), std::move(params));
    auto outcome = handle(app, request);
    auto* reply = std::get_if<Reply>(&outcome);
    return reply ? reply->value : json("not a reply");
}

struct MethodCase {
    std::string name;
    std::string method;
    std::string params;
    std::string reply;  // the whole reply, or "" when only ok is checked
};

class Methods : public testing::TestWithParam<MethodCase> {};

TEST_P(Methods, AnswerAsExpected) {
    auto app = demo_app();
    const auto& c = GetParam();
    EXPECT_EQ(reply_of(app, c.method, json::parse(c.params)), json::parse(c.reply));
}

INSTANTIATE_TEST_SUITE_P(
    Dispatch, Methods,
    testing::Values(
        MethodCase{"UnknownMethod", "ui.nothing", "{}", R"({"ok":false,"error":"unknown method `ui.nothing`"})"},
        MethodCase{"MethodNamesAreCaseSensitive", "Engine.Execute", R"({"command":"edit.undo"})",
                   R"({"ok":false,"error":"unknown method `Engine.Execute`"})"},
        MethodCase{"NoCommand", "engine.execute", "{}", R"({"ok":false,"error":"missing `command`"})"},
        MethodCase{"CommandNotAText", "engine.execute", R"({"command":5})", R"({"ok":false,"error":"missing `command`"})"},
        MethodCase{"ParamsNotAnObject", "engine.execute", R"([1])", R"({"ok":false,"error":"missing `command`"})"},
        MethodCase{"UnknownCommand", "engine.execute", R"({"command":"no.such"})",
                   R"({"ok":false,"error":"unknown command `no.such`"})"},
        MethodCase{"CommandWinsOverId", "command", R"({"command":"no.first","id":"no.second"})",
                   R"({"ok":false,"error":"unknown command `no.first`"})"},
        MethodCase{"IdWhenNoCommand", "ui.menu.invoke", R"({"id":"no.second","command":7})",
                   R"({"ok":false,"error":"unknown command `no.second`"})"},
        MethodCase{"QuitAnswersNull", "app.quit", "{}", R"({"ok":true,"result":null})"}),
    [](const auto& info) { return info.param.name; });

TEST(Methods, TheThreeNamesOfExecuteRunTheCommand) {
    auto direct = demo_app();
    const auto expected = wrap(direct.session.execute("develop.set", json{{"control", "light.exposure"}, {"value", 0.5}}));
    for (const std::string method : {"engine.execute", "command", "ui.menu.invoke"}) {
        auto app = demo_app();
        EXPECT_EQ(reply_of(app, method, json{{"command", "develop.set"}, {"params", {{"control", "light.exposure"}, {"value", 0.5}}}}), expected) << method;
        EXPECT_TRUE(app.session.execute("edit.undo", json::object()).has_value()) << method;
    }
}

TEST(Methods, ParamsNullRunsTheCommandWithAnEmptyObject) {
    auto with_null = demo_app();
    auto with_empty = demo_app();
    EXPECT_EQ(reply_of(with_null, "engine.execute", json{{"command", "edit.undo"}, {"params", nullptr}}),
              reply_of(with_empty, "engine.execute", json{{"command", "edit.undo"}, {"params", json::object()}}));
}

TEST(Methods, QuitAsksTheWindowToClose) {
    auto app = demo_app();
    (void)reply_of(app, "app.quit");
    EXPECT_TRUE(app.quit_requested);
}

TEST(Methods, EngineCommandsListsTheTableInOrder) {
    auto app = demo_app();
    const json reply = reply_of(app, "engine.commands");
    ASSERT_TRUE(reply["ok"].get<bool>());
    const auto table = app.session.commands();
    ASSERT_EQ(reply["result"].size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(reply["result"][i]["id"], table[i].id);
        EXPECT_EQ(reply["result"][i]["enabled"], table[i].enabled);
    }
}

struct BoundedCase {
    std::string name;
    std::string params;
    std::string outcome;  // a number, or the error text
};

class Bounded : public testing::TestWithParam<BoundedCase> {};

TEST_P(Bounded, ReadsAWholeNumberOrSaysWhy) {
    auto got = bounded(json::parse(GetParam().params), "size", 1600, 16384);
    EXPECT_EQ(got ? std::to_string(*got) : got.error(), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Params, Bounded,
    testing::Values(BoundedCase{"Absent", "{}", "1600"}, BoundedCase{"Null", R"({"size":null})", "1600"},
                    BoundedCase{"Zero", R"({"size":0})", "0"}, BoundedCase{"Max", R"({"size":16384})", "16384"},
                    BoundedCase{"OverMax", R"({"size":20000})", "`size` must be a whole number from 0 to 16384, not 20000"},
                    BoundedCase{"Negative", R"({"size":-1})", "`size` must be a whole number from 0 to 16384, not -1"},
                    BoundedCase{"Float", R"({"size":800.0})", "`size` must be a whole number from 0 to 16384, not 800.0"},
                    BoundedCase{"Text", R"({"size":"big"})", "`size` must be a whole number from 0 to 16384, not \"big\""},
                    BoundedCase{"ParamsNotAnObject", "[5]", "1600"}),
    [](const auto& info) { return info.param.name; });

struct Written {
    std::string path;
    std::size_t bytes = 0;
};

TEST(Screenshot, SavedAsPngOrNothingWritten) {
    auto app = demo_app();
    std::vector<Written> written;
    app.services.write_file = [&](std::string_view path, std::span<const std::uint8_t> bytes)
        -> std::expected<void, std::string> {
        if (path == "/refused.png") return std::unexpected(std::string("permission denied"));
        written.push_back({std::string(path), bytes.size()});
        return {};
    };
    std::size_t encoded = 0;
    app.services.png_encoder = [&](const raster::Rgba8Image& image) {
        encoded = image.width() * image.height();
        return image.width() == 3 ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>{1, 2, 3};
    };
    softpaint::ImageRgba picture{2, 1, {{1, 2, 3, 255}, {4, 5, 6, 255}}};
    EXPECT_EQ(save_screenshot(app, picture, std::nullopt), json::parse(R"({"ok":true,"result":{"height":1,"width":2}})"));
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(save_screenshot(app, picture, "shot.png"),
              json::parse(R"({"ok":true,"result":{"height":1,"path":"shot.png","width":2}})"));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].bytes, 3u);
    EXPECT_EQ(encoded, 2u);
    EXPECT_EQ(save_screenshot(app, picture, "/refused.png"), json::parse(R"({"ok":false,"error":"permission denied"})"));
    // The encoder's failure is told, and nothing is written.
    softpaint::ImageRgba wide{3, 1, {{}, {}, {}}};
    EXPECT_EQ(save_screenshot(app, wide, "empty.png"),
              json::parse(R"({"ok":false,"error":"could not encode the picture as PNG"})"));
    softpaint::ImageRgba short_buffer{2, 2, {{}, {}, {}}};
    EXPECT_EQ(save_screenshot(app, short_buffer, "short.png"), json::parse(R"({"ok":false,"error":"bad screenshot buffer"})"));
    EXPECT_EQ(written.size(), 1u);
    app.services.write_file = nullptr;
    EXPECT_EQ(save_screenshot(app, picture, "x.png"), json::parse(R"({"ok":false,"error":"no writer configured"})"));
    app.services.png_encoder = nullptr;
    EXPECT_EQ(save_screenshot(app, picture, "x.png"), json::parse(R"({"ok":false,"error":"no encoder"})"));
}

TEST(Screenshot, RefusedInsideTheLibraryAndSettingsFolders) {
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("zorva-control-shot-" + std::to_string(::getpid()));
    fs::create_directories(home / "library" / "thumbs");
    fs::create_directories(home / "settings");
    fs::create_directories(home / "elsewhere");
    ::setenv("ZORVA_CONFIG_DIR", (home / "settings").c_str(), 1);
    engine::Session session;
    ASSERT_TRUE(session.open_library(home / "library", false).has_value());
    ZorvaApp app(std::move(session), Services{});
    const auto shot = [&](const fs::path& path) {
        return reply_of(app, "ui.screenshot", json{{"path", path.string()}});
    };
    EXPECT_THAT(shot(home / "library" / "a.png").dump(), testing::HasSubstr("inside the library folder"));
    EXPECT_THAT(shot(home / "library" / "thumbs" / ".." / "thumbs" / "a.png").dump(), testing::HasSubstr("inside the library folder"));
    EXPECT_THAT(shot(home / "settings" / "ui.json").dump(), testing::HasSubstr("inside the settings folder"));
    // A folder whose name only begins like the library's is another folder.
    fs::create_directories(home / "library-shots");
    auto [request, receiver] = ControlRequest::make("ui.screenshot", json{{"path", (home / "library-shots" / "a.png").string()}});
    auto outcome = handle(app, request);
    ASSERT_TRUE(std::holds_alternative<Screenshot>(outcome));
    EXPECT_EQ(std::get<Screenshot>(outcome).path, (home / "library-shots" / "a.png").string());
    EXPECT_FALSE(std::get<Screenshot>(outcome).headless);
    ::unsetenv("ZORVA_CONFIG_DIR");
    fs::remove_all(home);
}

// ---- synthetic input ----

std::vector<shell::Event> frames_of(ZorvaApp& app, std::vector<std::size_t>* sizes = nullptr) {
    std::vector<shell::Event> out;
    while (!app.synthetic.empty()) {
        shell::Frame frame;
        app.raw_input_hook(frame);
        if (sizes) sizes->push_back(frame.events.size());
        for (auto& e : frame.events) out.push_back(e);
    }
    return out;
}

TEST(Input, ClickWidgetAimsAtTheLastRecordedRectangle) {
    auto app = demo_app();
    app.widget_rects = {{"edit.redo", 0, 0, 10, 10}, {"edit.undo", 10, 20, 40, 20}, {"edit.redo", 100, 20, 40, 20}};
    EXPECT_EQ(reply_of(app, "ui.clickWidget", json{{"id", "edit.redo"}, {"shift", true}, {"ctrl", 1}}),
              json::parse(R"({"ok":true,"result":{"rect":[100.0,20.0,40.0,20.0]}})"));
    std::vector<std::size_t> sizes;
    const auto events = frames_of(app, &sizes);
    // Move, press, release, each in a frame of its own; a button comes after a move to it.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 2, 2}));
    ASSERT_EQ(events.size(), 5u);
    const auto& press = std::get<shell::PointerButton>(events[2]);
    EXPECT_EQ(press.x, 120.0f);
    EXPECT_EQ(press.y, 30.0f);
    EXPECT_TRUE(press.pressed);
    EXPECT_EQ(press.modifiers, (shell::Modifiers{.shift = true}));
    EXPECT_FALSE(std::get<shell::PointerButton>(events[4]).pressed);
}

TEST(Input, WidgetAndNumberErrorsQueueNothing) {
    auto app = demo_app();
    app.widget_rects = {{"edit.undo", 10, 20, 40, 20}};
    EXPECT_EQ(reply_of(app, "ui.clickWidget", json::object()), json::parse(R"({"ok":false,"error":"missing `id`"})"));
    EXPECT_EQ(reply_of(app, "ui.hoverWidget", json{{"id", "edit.redo"}}),
              json::parse(R"j({"ok":false,"error":"no widget `edit.redo` on screen (see ui.widgets)"})j"));
    EXPECT_EQ(reply_of(app, "ui.clickWidget", json{{"id", "edit.undo"}, {"count", 11}}),
              json::parse(R"({"ok":false,"error":"`count` must be a whole number from 0 to 10, not 11"})"));
    EXPECT_EQ(reply_of(app, "ui.drag", json{{"steps", 1001}}),
              json::parse(R"({"ok":false,"error":"`steps` must be a whole number from 0 to 1000, not 1001"})"));
    EXPECT_TRUE(app.synthetic.empty());
    EXPECT_EQ(reply_of(app, "ui.widgets", json{{"filter", "undo"}}),
              json::parse(R"({"ok":true,"result":[{"id":"edit.undo","rect":[10.0,20.0,40.0,20.0]}]})"));
    EXPECT_EQ(reply_of(app, "ui.widgets", json{{"filter", "Undo"}}), json::parse(R"({"ok":true,"result":[]})"));
}

TEST(Input, DragsEndExactlyWhereAsked) {
    for (std::uint64_t steps : {0u, 1u, 3u, 7u}) {
        auto app = demo_app();
        ASSERT_EQ(reply_of(app, "ui.drag", json{{"x", 1}, {"y", 2}, {"toX", 10.1}, {"toY", 20.3}, {"steps", steps}}),
                  json::parse(R"({"ok":true,"result":null})"));
        const std::size_t m = std::max<std::uint64_t>(steps, 1);
        ASSERT_EQ(app.synthetic.size(), m + 3);
        const auto& last_move = std::get<shell::PointerMoved>(app.synthetic[m + 1]);
        EXPECT_EQ(last_move.x, 10.1f);
        EXPECT_EQ(last_move.y, 20.3f);
        EXPECT_FALSE(std::get<shell::PointerButton>(app.synthetic.back()).pressed);
    }
}

TEST(Input, KeysAndTextArriveTogetherUpToAKeyRelease) {
    auto app = demo_app();
    app.synthetic = {shell::Text{"a"}, shell::Key{1, true, false, {}}, shell::Key{1, false, false, {}},
                     shell::Text{"b"}, shell::MouseWheel{0, 3, {}}};
    std::vector<std::size_t> sizes;
    (void)frames_of(app, &sizes);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 1, 1}));
}

// ---- headless pictures ----

struct ViewportCase {
    std::string name;
    float width, height, scale;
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
    const auto off = std::count_if(picture.pixels.begin(), picture.pixels.end(), [&](auto p) { return !(p == background); });
    EXPECT_GT(off, static_cast<long>(picture.pixels.size() / 100));
    (void)view.shot(app, 400, 300, 1.0f, 0);
    EXPECT_EQ(view.passes(), 3u);
}

// A request whose work throws: its error reply, a panic-log line, and the next one served.
ControlOutcome throwing(ZorvaApp& app, ControlRequest& request) {
    if (request.method == "boom") throw std::runtime_error("the command broke");
    return handle(app, request);
}

TEST(Drain, AThrowingRequestIsAnsweredAndTheNextServed) {
    const auto log = std::filesystem::temp_directory_path() / ("zorva-control-panics-" + std::to_string(::getpid()));
    std::filesystem::remove(log);
    engine::guard::install_hook(log);
    auto app = demo_app();
    auto [sender, receiver] = make_queue();
    ControlLink link{std::move(receiver), {}};
    auto [boom, boom_reply] = ControlRequest::make("boom", json::object());
    auto [next, next_reply] = ControlRequest::make("app.quit", json::object());
    ASSERT_TRUE(sender.send(std::move(boom)));
    ASSERT_TRUE(sender.send(std::move(next)));
    drain(app, link, &throwing);
    auto first = boom_reply.wait_for(std::chrono::milliseconds(0));
    ASSERT_TRUE(std::holds_alternative<Replied>(first));
    EXPECT_EQ(std::get<Replied>(first).value["ok"], false);
    EXPECT_THAT(std::get<Replied>(first).value["error"].get<std::string>(), testing::HasSubstr("the command broke"));
    auto second = next_reply.wait_for(std::chrono::milliseconds(0));
    ASSERT_TRUE(std::holds_alternative<Replied>(second));
    EXPECT_EQ(std::get<Replied>(second).value, json::parse(R"({"ok":true,"result":null})"));
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    EXPECT_THAT(text.str(), testing::HasSubstr("panic at"));
    EXPECT_THAT(text.str(), testing::HasSubstr("the command broke"));
    std::filesystem::remove(log);
}

TEST(Drain, AnAbandonedRequestIsDroppedUnrun) {
    auto app = demo_app();
    auto [sender, receiver] = make_queue();
    auto [request, reply] = ControlRequest::make("app.quit", json::object());
    ASSERT_TRUE(ControlRequest::abandon(*request.state));
    ASSERT_TRUE(sender.send(std::move(request)));
    ControlLink link{std::move(receiver), {}};
    drain(app, link);
    EXPECT_FALSE(app.quit_requested);
    EXPECT_TRUE(std::holds_alternative<ReplyClosed>(reply.wait_for(std::chrono::milliseconds(0))));
}

}  // namespace
}  // namespace zorva::ui::control
