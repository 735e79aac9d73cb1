#pragma once
// The Info tab's composed texts: sizes, exposure values, positions, the map link, the culling,
// availability and virtual-copy lines. Numbers are formatted the same in every C locale;
// sentences follow the current UI language.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorva::catalog::model {
struct Analysis;
}
namespace zorva::meta::focus {
struct FocusPoint;
}

namespace zorva::ui::panels::right::info_text {

// "24.7 MB", "1023 KB", "512 B".
std::string file_size(std::uint64_t bytes);
// "6000 × 4000  ·  24.7 MB".
std::string size_line(std::uint32_t width, std::uint32_t height, std::uint64_t bytes);
// "50 mm", "18.5 mm".
std::string focal_length(float mm);
// "f / 8", "f / 2.8".
std::string aperture(float f_number);
// The stored exposure time with the language's unit ("1/250 sec").
std::string shutter(std::string_view stored);
// The focus point's words, translated and joined by " · "; "Focus point" without any.
std::string focus_words(const meta::focus::FocusPoint& focus);

// What the GPS field shows: "51.507200, -0.127600".
std::string gps_field(double lat, double lon);
// The place in the map row: "51.50720° N, 0.12760° W".
std::string gps_place(double lat, double lon);
// The web map at that place, zoomed in.
std::string map_link(double lat, double lon);

// "Focus 87 · 3% clipped · best of its burst".
std::string culling_line(const catalog::model::Analysis& analysis);
// The English text of the availability line (none when there is nothing to say).
std::optional<std::string_view> availability_line(bool offline, bool smart_preview);
// "Virtual copy “{copy}” of {original}".
std::string virtual_copy_line(std::string_view copy_name, std::string_view original);

}  // namespace zorva::ui::panels::right::info_text
