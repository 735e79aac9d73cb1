// Frames alone move AI Denoise's work: a queued photo of the engine's denoise test session
// (a held stand-in model on raw photos written as DNGs) is started and taken in as ready by
// the application's per-frame pump, with no command sent by the test.

#include <gtest/gtest.h>

// The engine's denoise tests' session: the stand-in model, its gate and the DNG photos.
#include "denoise_queue_fixture.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::ui {
namespace {

using denoise_queue::json;
using zorva::catalog::model::PhotoId;

class DenoiseFrames : public denoise_queue::DenoiseSession {
protected:
    std::optional<ZorvaApp> app;

    void start() {
        add_raws({1, 2}, 50);
        run("denoise.queue", {{"ids", {1, 2}}});
        app.emplace(std::move(session), Services{});
    }
    engine::Session& engine() { return app->session(); }
    std::optional<double> frame(double t) {
        shell::Frame f;
        f.time = t;
        app->kit().begin_frame({}, t);
        app->logic(f);
        app->kit().end_frame();
        return app->kit().repaint_after();
    }
    std::string state(std::uint64_t id) {
        using Kind = engine::denoise::PhotoState::Kind;
        const auto s = engine::DenoiseFacts{engine()}.photo_state(PhotoId{id});
        return s.kind == Kind::ready ? "ready" : s.kind == Kind::running ? "running" : s.kind == Kind::queued ? "queued" : "other";
    }
};

TEST_F(DenoiseFrames, QueuedPhotosReachReadyFrameByFrame) {
    start();
    ASSERT_EQ(state(1), "queued");
    gate->set(false);  // the first job holds at its first tile
    EXPECT_EQ(frame(10), 0.1) << "work on hand: the next frame comes 100 ms later";
    ASSERT_TRUE(engine().denoise.running) << "the frame started the first photo";
    gate->wait_for_holder();
    EXPECT_EQ(state(1), "running");
    EXPECT_TRUE(app->panel_state().denoise.reading.running);
    EXPECT_EQ(app->panel_state().denoise.reading.queued, 1u);

    finish();  // the job ends on its thread; the next due frame takes it in
    EXPECT_EQ(frame(10.05), std::nullopt) << "not due yet: nothing sent, nothing asked";
    EXPECT_EQ(state(1), "running");
    frame(10.1);
    EXPECT_EQ(state(1), "ready");

    // The second one follows on later frames.
    double t = 10.2;
    for (int i = 0; i < 4 && state(2) != "ready"; ++i, t += 0.1) {
        frame(t);
        finish();
    }
    EXPECT_EQ(state(2), "ready");
    frame(t + 0.1);
    EXPECT_FALSE(app->panel_state().denoise.reading.running);
    EXPECT_EQ(app->panel_state().denoise.reading.queued, 0u);
    EXPECT_TRUE(app->panel_state().denoise.reading.active);
}

}  // namespace
}  // namespace zorva::ui
