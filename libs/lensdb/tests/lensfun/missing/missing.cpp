// Built in place of the checks against lensfun when liblensfun-dev is not installed.

#include <gtest/gtest.h>

TEST(Lensfun, LibraryIsInstalled) {
    FAIL() << "liblensfun-dev is missing: run scripts/install-deps to check the fits against lensfun";
}
