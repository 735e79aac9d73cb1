// The default slide settings with one change made, for the tests' tables of cases.
#pragma once

#include <functional>

#include "zorva/slideshow/settings.h"

namespace slideshow_test {

inline zorva::slideshow::settings::SlideSettings with(
    const std::function<void(zorva::slideshow::settings::SlideSettings&)>& change) {
    zorva::slideshow::settings::SlideSettings s;
    change(s);
    return s;
}

}  // namespace slideshow_test
