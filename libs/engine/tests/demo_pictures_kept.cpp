// The demo library's pictures, painted once for all the suites of this program (each suite
// runs in a process of its own).

#include "demo_pictures_kept.h"

namespace {

[[maybe_unused]] const bool demo_pictures_kept_armed = [] {
    zorva_test::demo_pictures::keep();
    return true;
}();

}  // namespace
