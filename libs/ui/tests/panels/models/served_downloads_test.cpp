// Face model downloads from the scripted HTTPS test server on loopback, driven by the
// application's own frames over an engine session whose downloader trusts only the server's
// test authority: the Faces tab's Download, the terms box, the row's progress while the server
// holds the transfer half way, the one announcement once it has arrived, and a server that
// goes away half way.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "face_model_files.h"
#include "fixtures/gui_frames.h"
#include "fixtures/gui_input.h"
#include "fixtures/shared_glyphs.h"
#include "model_downloads_support.h"
#include "served_folder.h"
#include "shared_tools.h"
#include "wait_until.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/faces/settings_tab.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::served_model_tests {
namespace {

namespace fs = std::filesystem;
namespace kinds = state::dialogs;
using nlohmann::json;
using zorva_test::Reply;

const char* const FILE_NAME = "recogniser.onnx";

ZorvaApp app_over(const zorva_test::ServedFolder& served, const fs::path& models) {
    engine::Session session =
        zorva_engine_test::session_with_transfer(zorva_engine_test::anchored_face_transfer(served.ca_pem()));
    engine::demo::load(session);
    session.face_models_dir = models;
    ZorvaApp app(std::move(session), Services{});
    app.set_fonts(testing_support::app_fonts());
    return app;
}

// The application over a models folder whose "catalog.json" offers the served recogniser as
// "served", its frames run as the shell runs them, every toast they show taken and kept.
struct Served {
    zorva_test::ServedFolder served;
    zorva_test::TempDir dir;
    fs::path models = dir.path() / "models";
    ZorvaApp app = app_over(served, models);
    testing_support::Gui gui{1280, 800};
    double time = 10;
    std::vector<std::string> toasts;

    Served() {
        fs::copy_file(face_model_files::model_file("recogniser", 11), served.folder() / FILE_NAME);
        fs::create_directories(models);
        const json item = face_model_files::catalog_item("served", served.folder() / FILE_NAME, served.url(FILE_NAME));
        zorva_test::write_text(models / "catalog.json", json{{"models", {item}}}.dump());
    }

    void frame(std::vector<shell::Event> events = {}) {
        testing_support::feed_gui_pointer_and_text(events);
        gui.frame(app, time += 0.05, std::move(events));
        if (auto& toast = app.state().runtime.toast) {
            toasts.push_back(toast->text);
            toast.reset();
        }
    }
    const NamedRect* registered(std::string_view name) const {
        const auto it = std::ranges::find(app.control_state().widget_registry, name, &NamedRect::name);
        return it == app.control_state().widget_registry.end() ? nullptr : &*it;
    }
    bool click(std::string_view name) {
        const NamedRect* at = registered(name);
        if (!at) {
            ADD_FAILURE() << name << " is not drawn";
            return false;
        }
        const float x = at->x + at->width / 2, y = at->y + at->height / 2;
        frame({kit::testing::move(x, y)});
        frame({kit::testing::press(x, y), kit::testing::release(x, y)});
        frame();
        return true;
    }
    // A dialog's window takes its place over a few frames.
    void settle() {
        for (int i = 0; i < 4; ++i) frame();
    }
    // Frames 50 ms apart (of the UI clock) until `done`, while the download threads work.
    bool frames_until(const std::function<bool()>& done) {
        return zorva_test::wait_until(
            [&] {
                frame();
                return done();
            },
            std::chrono::seconds(30), std::chrono::milliseconds(5));
    }
    const kit::WidgetInfo* label_starting(std::string_view start) const {
        for (const auto& w : app.kit().widgets())
            if (w.role == kit::Role::Label && w.label.starts_with(start)) return &w;
        return nullptr;
    }

    // The Faces tab's Download, the terms ticked, the server asked for nothing before the
    // confirm click; after it the Faces tab is back with the download watched, and the row's
    // bar shows half the file come: the server sends that half, then waits to be released
    // (or stopped).
    void download_half_way() {
        ASSERT_TRUE(served.running());
        const std::string bytes = zorva_test::read_text(served.folder() / FILE_NAME);
        const std::size_t half = bytes.size() / 2;
        served.server().script({Reply{.head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n",
                                      .body = bytes,
                                      .hold = half}});
        app.state().dialog = state::Dialog(kinds::Settings{"faces"});
        settle();
        ASSERT_TRUE(click("faces:download:served"));
        ASSERT_TRUE(app.state().dialog && app.state().dialog->as<kinds::FaceModel>());
        settle();
        ASSERT_TRUE(click("check:faceModel.accept"));
        ASSERT_TRUE(app.state().dialog->as<kinds::FaceModel>()->terms_accepted);
        EXPECT_EQ(served.server().log().connections, 0) << "nothing is fetched before the confirm click";
        ASSERT_TRUE(click("button:dialogOk"));
        ASSERT_TRUE(app.state().dialog && app.state().dialog->as<kinds::Settings>());
        EXPECT_EQ(app.state().dialog->as<kinds::Settings>()->tab, "faces");
        EXPECT_EQ(app.panel_state().faces.downloads, std::vector<std::string>{"served"});
        const std::string half_way =
            fmt::format("{} of {} from {}", panels::faces::mb(half), panels::faces::mb(bytes.size()), served.host());
        ASSERT_TRUE(frames_until([&] { return registered("faces:progress:served") && app.kit().widget(half_way); }))
            << half_way;
    }
};

TEST(ServedFaceModels, ADownloadShowsItsProgressThenIsAnnouncedOnce) {
    Served s;
    s.download_half_way();
    if (HasFatalFailure()) return;
    EXPECT_NE(s.registered("faces:cancelDownload:served"), nullptr);
    const auto heads = s.served.server().log().heads;
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_TRUE(heads[0].starts_with(std::string("GET /m/") + FILE_NAME + " HTTP/1.1\r\n")) << heads[0];

    s.served.server().release();
    ASSERT_TRUE(s.frames_until([&] { return !s.toasts.empty(); }));
    EXPECT_TRUE(s.app.panel_state().faces.downloads.empty());
    ASSERT_TRUE(s.frames_until([&] { return s.app.kit().widget("in use") != nullptr; })) << "the row, once read again";
    EXPECT_EQ(s.toasts, std::vector<std::string>{"Recogniser served is installed and in use: face recognition is on"})
        << "announced once";
    EXPECT_EQ(s.registered("faces:progress:served"), nullptr);
}

TEST(ServedFaceModels, AServerGoneHalfWayLeavesTheReasonAndTryAgain) {
    Served s;
    s.download_half_way();
    if (HasFatalFailure()) return;

    s.served.stop();
    // The row reads the failure when it is drawn, the pump when it next runs: a frame apart at most.
    ASSERT_TRUE(s.frames_until([&] { return s.app.kit().widget("Try again") != nullptr && s.app.panel_state().faces.downloads.empty(); }))
        << "a failed download is shown as failed and no longer watched";
    const kit::WidgetInfo* reason = s.label_starting("Could not download the model (");
    ASSERT_NE(reason, nullptr) << "the downloader's reason, as a sentence";
    EXPECT_TRUE(reason->label.ends_with(": check the internet connection, or get the file from its page and add it yourself."))
        << reason->label;
    EXPECT_NE(s.registered("faces:download:served"), nullptr);
    EXPECT_EQ(s.registered("faces:progress:served"), nullptr);
    EXPECT_TRUE(s.toasts.empty()) << "and is not announced";
}

}  // namespace
}  // namespace zorva::ui::served_model_tests
