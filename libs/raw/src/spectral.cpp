/*
 * Looks up a camera record by make and model and uses its colour matrices where a raw file brings
 * none. Names are reduced to a comparable key, the alias table is consulted before the records
 * themselves, and the result is a pointer into a static table, or null. Camera::fill copies a
 * record's matrices into colour data, and as_shot_white_through uses it on a reduced copy to turn
 * the recorded white balance into a chromaticity.
 */
#include "zorva/raw/spectral.h"

#include <algorithm>
#include <cmath>

#include "camera_words.h"
#include "spectral_cameras.h"
#include "zorva/raw/color.h"

namespace zorva::raw::spectral {

namespace {

// Each row gives a make, a model as a file may state it, and the model of the record to use. The
// second goes through key, so case and a leading EOS do not matter; the third is compared as it
// stands and must equal the record's model exactly.
constexpr std::array<Alias, 30> ALIASES{{
    {"Canon", "EOS 400D", "Digital Rebel XTi"},
    {"Canon", "Kiss Digital X", "Digital Rebel XTi"},
    {"Canon", "EOS Rebel SL1", "EOS 100D"},
    {"Canon", "Kiss X7", "EOS 100D"},
    {"Canon", "EOS Rebel SL2", "EOS 200D"},
    {"Canon", "Kiss X9", "EOS 200D"},
    {"Canon", "EOS 250D", "EOS 200D II"},
    {"Canon", "EOS Rebel SL3", "EOS 200D II"},
    {"Canon", "Kiss X10", "EOS 200D II"},
    {"Canon", "EOS Rebel T3i", "EOS 600D"},
    {"Canon", "Kiss X5", "EOS 600D"},
    {"Canon", "EOS R5 Mark II", "EOS R5m2"},
    {"Canon", "EOS R6 Mark II", "EOS R6m2"},
    {"Canon", "EOS 5DS R", "EOS 5DS"},
    {"Canon", "EOS 6D Mark II", "EOS RP"},
    {"Canon", "EOS R5 C", "EOS R5"},
    {"Canon", "EOS R50", "EOS R10"},
    {"Canon", "EOS R8", "EOS R6m2"},
    {"Nikon", "D800", "D800E"},
    {"Nikon", "Z 6_2", "Z f"},
    {"Sony", "ILCE-7RM5", "ILCE-7RM4"},
    {"Sony", "ILCE-7RM4A", "ILCE-7RM4"},
    {"Sony", "ILCE-7RM3A", "ILCE-7RM3"},
    {"Fujifilm", "GFX100S", "GFX 100"},
    {"Fujifilm", "X-T30", "X-T3"},
    {"Fujifilm", "X-T30 II", "X-T3"},
    {"Fujifilm", "X-Pro3", "X-T3"},
    {"Fujifilm", "X100V", "X-T3"},
    {"Fujifilm", "X-S10", "X-T3"},
    {"Fujifilm", "X-E4", "X-T3"},
}};

// Upper-cased first word of a make; none when absent or without a word.
std::optional<std::string> make_word(std::optional<std::string_view> make) {
    if (!make) return std::nullopt;
    const auto w = words::split(*make);
    if (w.empty()) return std::nullopt;
    // The first word alone is kept, so "NIKON CORPORATION" and "Nikon" give the same make.
    return words::upper(w.front());
}

// Without a file make, any entry make is accepted and the model decides. Both keys are built with
// the entry's make, which strips that make from a file model that repeats it.
bool matches(std::string_view entry_make, std::string_view entry_model, const std::optional<std::string>& file_make,
             std::string_view file_model) {
    const auto e = make_word(entry_make);
    if (!e) return false;
    if (file_make && *file_make != *e) return false;
    const std::string k = key(*e, file_model);
    // A model such as "Canon EOS" reduces to an empty key, which must not count as a match.
    return !k.empty() && k == key(*e, entry_model);
}

std::string join(std::span<const std::string_view> parts) {
    std::string out;
    for (const auto p : parts) {
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out;
}

}  // namespace

std::span<const Camera> cameras() noexcept { return CAMERAS; }
std::span<const Alias> aliases() noexcept { return ALIASES; }

// Expects `make_word` already in upper case. "Canon EOS 400D DIGITAL" with CANON becomes "400D":
// the make, then EOS, then a trailing DIGITAL are dropped.
std::string key(std::string_view make_word, std::string_view model) {
    std::vector<std::string> up;
    for (const auto w : words::split(model)) up.push_back(words::upper(w));
    std::size_t first = 0;
    if (first < up.size() && up[first] == make_word) ++first;
    if (first < up.size() && up[first] == "EOS") ++first;
    std::size_t last = up.size();
    // DIGITAL goes only when another word remains, so it cannot empty the key.
    if (last - first > 1 && up[last - 1] == "DIGITAL") --last;
    std::string out;
    for (std::size_t i = first; i < last; ++i) {
        if (i > first) out += ' ';
        out += up[i];
    }
    return out;
}

// The first alias that matches decides, even over a record that has the file's own model name.
const Camera* find(std::optional<std::string_view> make, std::string_view model) {
    const auto file_make = make_word(make);
    for (const Alias& a : ALIASES) {
        if (!matches(a.make, a.model, file_make, model)) continue;
        const auto alias_make = make_word(a.make);
        for (const Camera& c : CAMERAS) {
            if (make_word(c.make) == alias_make && c.model == a.record_model) return &c;
        }
        // A matching alias without a record ends the search with null; later aliases and direct
        // matches are not tried.
        return nullptr;
    }
    for (const Camera& c : CAMERAS) {
        if (matches(c.make, c.model, file_make, model)) return &c;
    }
    return nullptr;
}

// Where the make ends in free text is unknown, so each split is tried, shortest make first. "Nikon
// D800" succeeds as Nikon plus D800 and, through the alias, gives the D800E record. A lone word
// skips the loop and is searched as a model of any make.
const Camera* find_camera(std::string_view text) {
    const auto w = words::split(text);
    if (w.empty()) return nullptr;
    const std::span<const std::string_view> all(w);
    for (std::size_t a = 1; a < w.size(); ++a) {
        const std::string make = join(all.first(a));
        if (const Camera* c = find(make, join(all.subspan(a)))) return c;
    }
    return find(std::nullopt, join(all));
}

bool Camera::fill(ColorData& data) const {
    // One matrix already present is enough to leave the data untouched, so a file's own
    // calibration is not mixed with the record's.
    if (data.color_matrix1 || data.color_matrix2) return false;
    // EXIF light source codes: 17 is standard light A and 21 is D65, matching the first and second
    // matrix.
    data.calibration_illuminant1 = 17;
    data.calibration_illuminant2 = 21;
    data.color_matrix1 = color_matrix1;
    data.color_matrix2 = color_matrix2;
    data.forward_matrix1 = forward_matrix1;
    data.forward_matrix2 = forward_matrix2;
    return true;
}

// Sources are taken in order: a stored chromaticity is returned as it is, then the neutral, then
// the multipliers. With none of them usable there is no result.
std::optional<zorva::color::Xy> as_shot_white_through(const Camera& camera, const ColorData& data,
                                                      const std::optional<std::array<float, 3>>& multipliers) {
    // All three multipliers must be finite and positive because they are divided by below.
    const bool usable = multipliers && std::all_of(multipliers->begin(), multipliers->end(),
                                                   [](float v) { return std::isfinite(v) && v > 0; });
    if (!data.as_shot_xy && !data.as_shot_neutral && !usable) return std::nullopt;
    if (data.as_shot_xy) return *data.as_shot_xy;

    // Only the matrices matter here: the profile tables are not copied.
    ColorData filled;
    filled.color_matrix1 = data.color_matrix1;
    filled.color_matrix2 = data.color_matrix2;
    filled.forward_matrix1 = data.forward_matrix1;
    filled.forward_matrix2 = data.forward_matrix2;
    filled.camera_calibration1 = data.camera_calibration1;
    filled.camera_calibration2 = data.camera_calibration2;
    filled.analog_balance = data.analog_balance;
    filled.calibration_illuminant1 = data.calibration_illuminant1;
    filled.calibration_illuminant2 = data.calibration_illuminant2;
    // Does nothing when the file brought a matrix of its own, so the result can be ignored; the
    // conversion then uses the file's values.
    camera.fill(filled);
    if (data.as_shot_neutral) return color::neutral_to_xy(filled, *data.as_shot_neutral);
    // The neutral is the reciprocal of the multipliers: 2.0, 1.0 and 1.6 give 0.5, 1.0 and 0.625.
    const auto& m = *multipliers;
    return color::neutral_to_xy(filled, {1.0 / static_cast<double>(m[0]), 1.0 / static_cast<double>(m[1]),
                                         1.0 / static_cast<double>(m[2])});
}

}  // namespace zorva::raw::spectral
