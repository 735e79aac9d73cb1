// The compiled table of built-in camera records (generated into spectral_cameras.cpp).
#pragma once

#include <array>
#include <cstddef>

#include "zorva/raw/spectral.h"

namespace zorva::raw::spectral {

inline constexpr std::size_t CAMERA_COUNT = 52;
extern const std::array<Camera, CAMERA_COUNT> CAMERAS;

}  // namespace zorva::raw::spectral
