// Raw images for the DNG writer's tests: a described camera image with colour tags whose
// matrices have four decimals (as LibRaw prints them), and floats exact in half precision.
#pragma once

#include "dng_fixture.h"
#include "zorva/raw/raw_image.h"

namespace zorva_raw_test {

inline const zorva::color::Mat3 kMatrix1{{0.6722, -0.0635, -0.0963, -0.4287, 1.2460, 0.2028, -0.0908, 0.2162, 0.5668}};
inline const zorva::color::Mat3 kMatrix2{{0.7034, -0.0804, -0.1014, -0.4420, 1.1564, 0.3205, -0.0922, 0.1720, 0.6312}};

// An RGGB image of `bits`-bit samples, black 512, with make, model, two colour matrices
// (illuminants A and D65) and an as-shot neutral.
inline zorva::raw::RawImage cfa_image(std::size_t w, std::size_t h, unsigned bits = 14, unsigned seed = 3) {
    zorva::raw::RawImage img;
    img.width = w;
    img.height = h;
    img.data = ramp(w * h, bits, seed);
    img.cfa = zorva::raw::Cfa::bayer_static("RGGB");
    img.bits_per_sample = bits;
    img.black = zorva::raw::BlackLevel::uniform(512);
    img.white = {static_cast<float>((1u << bits) - 1)};
    img.active_area = {0, 0, w, h};
    img.default_crop = {0, 0, w, h};
    img.metadata.make = "Test";
    img.metadata.model = "Camera One";
    img.color.color_matrix1 = kMatrix1;
    img.color.calibration_illuminant1 = 17;
    img.color.color_matrix2 = kMatrix2;
    img.color.calibration_illuminant2 = 21;
    img.color.as_shot_neutral = std::array<double, 3>{0.5, 1.0, 0.625};
    return img;
}

// n values k / 2048 in 0..1, every one exact in half precision.
inline std::vector<float> half_exact(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>((i * 7 + i / 5) % 2048) / 2048.0f;
    return v;
}

}  // namespace zorva_raw_test
