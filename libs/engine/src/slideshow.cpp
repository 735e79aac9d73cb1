/*
 * Brings playback timings into range, replacing a non-finite slide duration with 4.0 and a
 * non-finite fade with 1.0.
 */
#include "zorva/engine/slideshow.h"

#include <algorithm>
#include <cmath>

namespace zorva::engine {

PlaybackSettings PlaybackSettings::sanitized() const {
    PlaybackSettings s = *this;
    s.slide_duration = std::isfinite(s.slide_duration) ? std::clamp(s.slide_duration, MIN_SLIDE, MAX_SLIDE) : 4.0;
    s.fade_duration = std::isfinite(s.fade_duration) ? std::clamp(s.fade_duration, 0.0, MAX_FADE) : 1.0;
    // Comes last because the cap needs the final slide duration.
    s.fade_duration = std::min(s.fade_duration, s.slide_duration);
    return s;
}

}  // namespace zorva::engine
