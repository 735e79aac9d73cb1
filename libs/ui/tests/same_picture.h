#pragma once
// A painted picture against its committed reference PNG in this folder's data, compared by
// ImageMagick: `compare -metric AE` must count no differing pixel. ZORVA_UPDATE_REFERENCES=1
// writes the reference instead (look at it before committing).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shared_tools.h"
#include "png_file.h"
#include "zorva/ui/softpaint.h"

namespace zorva::ui::testing_support {

inline void expect_same_as_reference(const softpaint::ImageRgba& shot, const std::string& file) {
    namespace fs = std::filesystem;
    zorva_test::Rgba8Picture picture{shot.width, shot.height, {}};
    picture.rgba.reserve(shot.pixels.size() * 4);
    for (const auto& c : shot.pixels) picture.rgba.insert(picture.rgba.end(), {c.r, c.g, c.b, 255});
    const fs::path reference = fs::path(ZORVA_TEST_DIR) / "data" / file;
    if (const char* update = std::getenv("ZORVA_UPDATE_REFERENCES"); update && std::string(update) == "1") {
        ASSERT_TRUE(zorva_test::write_png(reference, picture));
        return;
    }
    ASSERT_TRUE(zorva_test::have_tool("compare")) << "ImageMagick's compare is missing: run scripts/install-deps";
    ASSERT_TRUE(fs::exists(reference)) << reference << " (ZORVA_UPDATE_REFERENCES=1 writes it)";
    zorva_test::TempDir dir;
    const fs::path got = dir / file;
    ASSERT_TRUE(zorva_test::write_png(got, picture));
    // compare writes the count to its standard error.
    const auto out = zorva_test::run("{ compare -metric AE " + zorva_test::shell_quote(reference) + " " +
                                     zorva_test::shell_quote(got) + " null: 2>&1; }",
                                     zorva_test::Stderr::dropped);
    EXPECT_EQ(out.output, "0") << file << ": pixels differing from " << reference;
}

}  // namespace zorva::ui::testing_support
