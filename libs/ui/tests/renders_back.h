#pragma once
// Pictures of frames whose photos' files do not exist: each render fails at a time of the
// workers' choosing, so a picture waits for all of them and then forgets the failures.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "zorva/ui/app.h"
#include "zorva/ui/render/renderer.h"

namespace zorva::ui::testing_support {

// Every render asked for has come back, and its failure is forgotten: a render still out when
// a frame starts would come back during it, its failure mark in the picture or not. The time
// limit only guards against a hang.
inline void renders_taken_and_failures_forgotten(ZorvaApp& app) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!app.renderer.requested.empty() && std::chrono::steady_clock::now() < limit) {
        if (!app.renderer.collect(*app.kit, app.session)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(app.renderer.requested.empty()) << "renders still out after a minute";
    app.renderer.failures.clear();
}

}  // namespace zorva::ui::testing_support
