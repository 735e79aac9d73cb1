// The texts this program's tests put on screen are read for the system's words.

#include "shown_texts_checked.h"

namespace {

[[maybe_unused]] const bool shown_texts_checked_armed = [] {
    zorva_test::shown_texts::arm();
    return true;
}();

}  // namespace
