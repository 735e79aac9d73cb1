// A red-eye correction prepared in output pixels.
#pragma once

#include <optional>

namespace zorva::pipeline::redeye {

struct Catchlight {
    float x = 0;
    float y = 0;
    float r = 0;
    friend bool operator==(const Catchlight&, const Catchlight&) = default;
};

struct EyeK {
    float cx = 0;          // pupil centre, output pixels
    float cy = 0;
    float r = 0.5f;        // pupil radius, output pixels, at least 0.5
    float darken = 0;      // 0..1
    bool pet = false;      // pet eye (eyeshine) instead of human red eye
    std::optional<Catchlight> catchlight;  // output pixels; pet eyes only

    friend bool operator==(const EyeK&, const EyeK&) = default;
};

}  // namespace zorva::pipeline::redeye
