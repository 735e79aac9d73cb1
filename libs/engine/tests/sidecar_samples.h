#pragma once
// Files the sidecar tests read: a small DNG of the raw tests with its own XMP packet.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "python_ref.h"
#include "shared_tools.h"

namespace sidecar_samples {

// "IMG_1.dng" in `tmp` (nothing else left there), rated `rating` in its own packet by exiftool.
inline std::filesystem::path tagged_dng(const zorva_test::TempDir& tmp, int rating = 3) {
    namespace fs = std::filesystem;
    const auto made = zorva_test::run(zorva_test::PYTHON + std::string(" ") +
                                      zorva_test::shell_quote(fs::path(ZORVA_SOURCE_DIR) / "libs/raw/tests/py/make_dngs.py") +
                                      " " + zorva_test::shell_quote(tmp.path()));
    EXPECT_EQ(made.status, 0) << "make_dngs.py failed: install python3-tifffile (scripts/install-deps)\n" << made.output;
    for (const auto& entry : fs::directory_iterator(tmp.path()))
        if (entry.path().filename() != "cfa16.dng") fs::remove_all(entry.path());
    const fs::path dng = tmp / "IMG_1.dng";
    fs::rename(tmp / "cfa16.dng", dng);
    const auto tagged = zorva_test::run("exiftool -q -overwrite_original -XMP-xmp:Rating=" + std::to_string(rating) +
                                        " " + zorva_test::shell_quote(dng));
    EXPECT_EQ(tagged.status, 0) << tagged.output;
    return dng;
}

}  // namespace sidecar_samples
