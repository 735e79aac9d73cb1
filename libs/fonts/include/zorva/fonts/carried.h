#pragma once
// The font files the program carries for non-Latin scripts, and the fallback orders built
// over them: for the UI's fonts, and (in the engine's text.h) for text drawn into images.
//
// The bytes are constant data embedded in the program (target zorva_carried_fonts); nothing
// here copies them, and everything may be read from any thread.

#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace zorva::fonts {

// One carried font file.
struct QuarnFont {
  std::string_view family;                    // compared exactly
  std::string_view style;                     // "Regular", "Bold"
  std::span<const std::string_view> scripts;  // ISO 15924 codes: "Jpan", "Latn", ...
  std::span<const unsigned char> bytes;       // the whole file
  unsigned face_index = 0;                    // the face within a collection file
};

// The eight carried fonts, in the order every fallback sort starts from.
extern const std::array<QuarnFont, 8> QUARN_FONTS;

// The primary face of text drawn into images (Inter SemiBold), not a row of the table.
extern const std::span<const unsigned char> INTER_SEMIBOLD;
// Inter Regular, the UI's body face.
extern const std::span<const unsigned char> INTER_REGULAR;

// Whether the font serves a CJK script (one of its codes is "Hans", "Hant", "Jpan", "Kore",
// "Hang", "Hani", "Bopo", "Yiii", "Nshu" or "Tang").
bool is_cjk(const QuarnFont& font);

// The CJK fonts of the list, best first for a wanted script and style.
std::vector<const QuarnFont*> cjk_fallback(std::span<const QuarnFont> fonts, std::string_view script,
                                           std::string_view style);

// The UI's fallback fonts: cjk_fallback, then the other fonts that serve a script besides
// Latin, those of the wanted style first.
std::vector<const QuarnFont*> ui_fallback(std::span<const QuarnFont> fonts, std::string_view script,
                                          std::string_view style);

}  // namespace zorva::fonts
