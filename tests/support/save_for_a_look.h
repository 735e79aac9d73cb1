// Writes a painted frame as a PPM into ZORVA_TEST_SCREENSHOT_DIR when it is set, for a person
// to look at; does nothing otherwise.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "zorva/ui/paint/softpaint.h"

namespace zorva_test {

inline void save_for_a_look(const zorva::ui::softpaint::ImageRgba& img, const std::string& name) {
    const char* dir = std::getenv("ZORVA_TEST_SCREENSHOT_DIR");
    if (!dir) return;
    std::ofstream f(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
    f << "P6\n" << img.width << " " << img.height << "\n255\n";
    for (const auto& p : img.pixels) f << p.r << p.g << p.b;
}

}  // namespace zorva_test
