// Frames alone carry a face scan to its end: a session of the engine's face tests (a tiny
// recogniser, a detector of the test's own, demo photos with face regions) scanned by the
// application's per-frame pump through the engine's worker threads.

#include <gtest/gtest.h>

#include <chrono>

// The engine's face tests' session: the tiny recogniser chosen, recognition on.
#include "face_recognize_fixture.h"
#include "wait_until.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::ui {
namespace {

using namespace face_recognize_fixture;
using namespace std::chrono_literals;

TEST(FaceScanFrames, FramesCarryTheScanToItsEnd) {
    Faces held;
    held.session.processors = [] { return std::uint64_t{4}; };
    held.session.faces.detector = std::make_shared<OneFace>();
    for (auto photo : {photo_with(1, {face(0.1, 0.1, 0.3, 0.4)}),
                       photo_with(2, {face(0.1, 0.1, 0.3, 0.4, "Ann"), face(0.6, 0.1, 0.8, 0.4)}), photo_with(3, {})})
        ASSERT_TRUE(held.session.commit("Add Photo", zorva::catalog::ops::AddPhoto{std::move(photo)}));
    ZorvaApp app(std::move(held.session), Services{});

    double t = 10;
    const auto frame = [&] {
        shell::Frame f;
        f.time = t;
        app.kit().begin_frame({}, t);
        app.logic(f);
        app.kit().end_frame();
        return app.kit().repaint_after();
    };
    EXPECT_EQ(frame(), 0.05) << "photos are pending";
    const auto& reading = app.panel_state().faces.reading;
    ASSERT_TRUE(reading.active);
    EXPECT_EQ(reading.pending_photos, 3u);
    EXPECT_EQ(reading.pace, "normal");

    // Each check is a frame 50 ms on; the worker threads do the work meanwhile.
    EXPECT_TRUE(zorva_test::wait_until(
        [&] {
            t += 0.05;
            frame();
            return reading.pending_photos == 0;
        },
        30s, 5ms));
    EXPECT_EQ(reading.indexed_faces, 4u) << "three faces known, one found";
    t += 0.05;
    EXPECT_EQ(frame(), std::nullopt) << "the next look is a second away";
    t += 1.0;
    EXPECT_EQ(frame(), 5.0) << "an idle active scan looks again after a second, repainting after 5 s";
    EXPECT_EQ(app.session().library.catalog.find_photo(zm::PhotoId{3})->meta.regions.size(), 1u);
}

}  // namespace
}  // namespace zorva::ui
