#pragma once
// The style of the photos and of the page in a print, the print job record, and the rules
// page composition and the print view's preview share: the page colour encoding (16-bit
// Rec. 2020 primaries with the Rec. 709 curve), the ink of marks and page texts, the print
// resolution, and how print geometry rounds to pixels.

#include <array>
#include <cstdint>

#include "zorva/json/describe.h"
#include "zorva/print/print_color.h"

namespace zorva::print::compose {

using Srgb8 = std::array<std::uint8_t, 3>;
using PageRgb16 = std::array<std::uint16_t, 3>;

struct PageStyle {
    Srgb8 background{255, 255, 255};
    bool page_numbers = false;  // bottom right
    bool page_info = false;     // bottom left
    bool crop_marks = false;
    friend bool operator==(const PageStyle&, const PageStyle&) = default;
};

struct ImageSettings {
    bool zoom_to_fill = false;
    bool rotate_to_fit = false;
    bool border_enabled = false;  // package styles only
    double border_width = 0.25;   // inches, 0 to 2
    Srgb8 border_color{255, 255, 255};
    bool stroke_enabled = false;
    double stroke_width_pt = 1.0;  // points, 0 to 36
    Srgb8 stroke_color{0, 0, 0};
    friend bool operator==(const ImageSettings&, const ImageSettings&) = default;
};

// An 8-bit sRGB colour in the page encoding; white gives 65535 in every channel.
PageRgb16 rec2020_from_srgb8(Srgb8 srgb);
// White on a dark background (luma below 128), else black.
Srgb8 mark_ink(Srgb8 background);

// The resolution a print uses: 72 to 720; not finite gives 240.
float print_ppi(float ppi);
// Nearest integer, halves away from zero; negative and NaN give 0, beyond the range its top.
std::uint32_t round_px(double v);

constexpr auto json_record(std::type_identity<PageStyle>) {
    using json::field;
    return json::record("PageStyle", field("background", &PageStyle::background),
                        field("pageNumbers", &PageStyle::page_numbers), field("pageInfo", &PageStyle::page_info),
                        field("cropMarks", &PageStyle::crop_marks))
        .deny_unknown_keys();
}
constexpr auto json_record(std::type_identity<ImageSettings>) {
    using json::field;
    using I = ImageSettings;
    return json::record("ImageSettings", field("zoomToFill", &I::zoom_to_fill), field("rotateToFit", &I::rotate_to_fit),
                        field("borderEnabled", &I::border_enabled), field("borderWidth", &I::border_width),
                        field("borderColor", &I::border_color), field("strokeEnabled", &I::stroke_enabled),
                        field("strokeWidthPt", &I::stroke_width_pt), field("strokeColor", &I::stroke_color))
        .deny_unknown_keys();
}

}  // namespace zorva::print::compose

namespace zorva::print {

inline constexpr float DEFAULT_PPI = 240;

struct PrintJob {
    float ppi = DEFAULT_PPI;  // 72 to 720
    print_color::PrintColorSettings color;
    friend bool operator==(const PrintJob&, const PrintJob&) = default;
};

constexpr auto json_record(std::type_identity<PrintJob>) {
    return json::record("PrintJob", json::field("ppi", &PrintJob::ppi), json::field("color", &PrintJob::color))
        .deny_unknown_keys();
}

}  // namespace zorva::print
