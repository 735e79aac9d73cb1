// Runs 1,000 render-bridge results of 16 × 16 pictures on the OpenGL renderer and prints
// "baseline live bridge": the program the apitrace check traces.
#include <cstdio>

#include "render_gl_run.h"

int main() {
    const auto count = zorva::ui::render::testing::run_results(1000, 50, 16, true);
    if (!count) {
        std::fprintf(stderr, "%s\n", count.error().c_str());
        return 1;
    }
    std::printf("%zu %zu %zu\n", count->baseline, count->live, count->bridge);
    return 0;
}
