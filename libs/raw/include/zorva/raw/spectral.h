// Built-in camera colour records (colour and forward matrices under Standard light A and D65)
// for cameras whose raw files carry none, found by make and model.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorva/color/matrix.h"
#include "zorva/raw/color_data.h"

namespace zorva::raw::spectral {

using zorva::color::Mat3;

struct Camera {
    std::string_view make;
    std::string_view model;
    Mat3 color_matrix1;    // XYZ -> camera under Standard light A (EXIF 17)
    Mat3 color_matrix2;    // XYZ -> camera under D65 (EXIF 21)
    Mat3 forward_matrix1;  // for Standard light A
    Mat3 forward_matrix2;  // for D65

    // Fills colour data that has no colour matrix; false (and nothing changed) otherwise.
    bool fill(ColorData& data) const;
};

struct Alias {
    std::string_view make;
    std::string_view model;
    std::string_view record_model;
};

std::span<const Camera> cameras() noexcept;
std::span<const Alias> aliases() noexcept;

// Model key: upper-cased words without a leading make word, a following "EOS" and a trailing
// "DIGITAL" (when more than one word is left), joined by single spaces.
std::string key(std::string_view make_word, std::string_view model);

const Camera* find(std::optional<std::string_view> make, std::string_view model);

// Make and model in one text: every split into make words and model words is tried in turn,
// then the whole text as a model.
const Camera* find_camera(std::string_view text);

// The as-shot white computed through the record's matrices; none without an as-shot white xy,
// neutral or usable multipliers.
std::optional<zorva::color::Xy> as_shot_white_through(const Camera& camera, const ColorData& data,
                                                      const std::optional<std::array<float, 3>>& multipliers);

}  // namespace zorva::raw::spectral
