#pragma once
// The settings of a slideshow export, as the Export Slideshow dialog edits them and as the
// export command reads them (its parameters are a superset of their JSON form).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zorva::engine::slideshow_export {

enum class Format : std::uint8_t { Pdf, Jpeg, Video };

// "pdf", "jpeg", "video".
std::string_view format_name(Format format);

struct ExportSettings {
    Format format = Format::Pdf;
    std::uint64_t size = 1920;  // the slide's long side; a video's frame height
    std::uint8_t quality = 90;  // 1 to 100
    std::uint32_t fps = 30;     // 24, 25, 30 or 60
    std::string container = "mp4";  // or "webm"
    bool full_screen = true;         // the PDF opens full screen
    std::uint8_t speed = 10;         // AV1 speed, 1 to 10

    // The defaults of a format: a video is smaller and encoded at a lower quality.
    static ExportSettings for_format(Format format);

    // The seven keys in byte order, the format by its name.
    nlohmann::json to_json() const;

    friend bool operator==(const ExportSettings&, const ExportSettings&) = default;
};

}  // namespace zorva::engine::slideshow_export
