// Runs under Xvfb with a 1280 × 800 screen (see the CMakeLists): a window opened at a saved
// size larger than the screen, which no window manager shrinks here.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "zorva/ui/shell/shell.h"
#include "zorva/ui/shell/viewport.h"
#include "zorva/ui/shell/window_place.h"

namespace zorva::ui::window_place::screen_fit_test {
namespace {

// Opens a real GLFW window twice, once at the default size and once at a saved 3000 by 2000, each
// first cut down by fit_within to the work area. The position and size GLFW reports are checked
// against the screen's edges. Then observe_window fills a Frame from the same window, and Seen::of
// must give those numbers back. Each window is destroyed before the next case opens its own.
TEST(SmallScreen, WindowOpensInsideTheScreenAndIsSeenAtItsRealSize) {
    ASSERT_TRUE(glfwInit());
    const auto area = shell::opening_work_area();
    ASSERT_TRUE(area);
    ASSERT_LE((*area)[0], 1280);
    ASSERT_LE((*area)[1], 800);
    struct Case {
        const char* name;
        std::optional<WindowPlace> saved;
    };
    const Case cases[] = {
        {"no_placement", std::nullopt},
        {"saved_larger_than_the_screen", WindowPlace{{3000, 2000}, false}},
    };
    for (const auto& c : cases) {
        // The result of checked() is dereferenced at once, so 3000 by 2000 has to count as a valid
        // placement; only fit_within makes it smaller.
        const WindowPlace place = c.saved ? *c.saved->checked() : WindowPlace{DEFAULT_SIZE, false};
        const Size size = place.fit_within(*area);
        // GLFW keeps hints from one window to the next, so each case starts again from the
        // defaults.
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        GLFWwindow* window = glfwCreateWindow(static_cast<int>(size[0]), static_cast<int>(size[1]), c.name, nullptr,
                                              nullptr);
        ASSERT_NE(window, nullptr) << c.name;
        for (int i = 0; i < 5; ++i) glfwPollEvents();
        int x = 0, y = 0, w = 0, h = 0;
        glfwGetWindowPos(window, &x, &y);
        glfwGetWindowSize(window, &w, &h);
        EXPECT_GE(x, 0) << c.name;
        EXPECT_GE(y, 0) << c.name;
        EXPECT_LE(x + w, 1280) << c.name;
        EXPECT_LE(y + h, 800) << c.name;
        // Equality, not just fitting, shows that the window kept the size fit_within chose.
        EXPECT_EQ(w, static_cast<int>(size[0])) << c.name;
        EXPECT_EQ(h, static_cast<int>(size[1])) << c.name;

        shell::Frame frame;
        shell::observe_window(window, frame);
        const auto seen = Seen::of(shell::viewport_of(frame), {float(frame.width), float(frame.height)}, 1.0f);
        EXPECT_EQ(seen.inner, (Size{float(w), float(h)})) << c.name;
        EXPECT_EQ(seen.monitor, (Size{1280, 800})) << c.name;
        EXPECT_FALSE(seen.fullscreen || seen.minimized) << c.name;
        glfwDestroyWindow(window);
    }
    glfwTerminate();
}

}  // namespace
}  // namespace zorva::ui::window_place::screen_fit_test
