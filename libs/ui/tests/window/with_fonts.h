/*
 * Runs scripted frames through the test kit while a font installer is updated from the frame
 * logic. The kit calls that logic with the frame's time and pixel density and the caller's draw
 * function for the widgets; the registry is taken right after the draw. Pictures are returned, and
 * registries are added to the caller's list.
 */
#pragma once
// Scripted frames with the UI fonts installed (English), each frame's widget registry kept.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "zorva/fonts/carried.h"
#include "zorva/ui/theme/font_install.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/widgets/widgets.h"
#include "fixtures/shared_glyphs.h"

namespace zorva::ui::testing {

inline std::vector<raster::Rgba8Image> run_with_fonts(const std::vector<kit::testing::Step>& steps,
                                                      std::vector<widgets::Registry>& registries,
                                                      const std::function<void(kit::Ui&, std::size_t)>& draw,
                                                      int width, int height, kit::Context* context = nullptr) {
    // The frame logic captures nothing and reaches the installer through this pointer. It is set
    // anew on each call and points at a local, so the logic must not run once the call has
    // returned.
    static theme::FontInstaller* fonts = nullptr;
    theme::FontInstaller installer(zorva::fonts::QUARN_FONTS, nullptr, testing_support::shared_glyphs());
    fonts = &installer;
    i18n::set_language(i18n::Locale::English);
    kit::Context own;
    // A caller passes its own context to keep widget state from one call to the next or to look at
    // it afterwards.
    kit::Context& ctx = context ? *context : own;
    kit::testing::Options options;
    options.width = width;
    options.height = height;
    options.logic = [](const shell::Frame& frame) {
        if (fonts->update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
    };
    const auto ran = kit::testing::run(options, steps, ctx, [&](kit::Ui& ui, std::size_t step) {
        draw(ui, step);
        registries.push_back(widgets::take_registry(ui.ctx()));
    });
    EXPECT_TRUE(ran) << (ran ? "" : ran.error());
    return ran ? *ran : std::vector<raster::Rgba8Image>{};
}

}  // namespace zorva::ui::testing
