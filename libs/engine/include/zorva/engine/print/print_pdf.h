#pragma once
// The PDF 1.6 print writer: pages of placed images, each image a JPEG passed through or
// samples compressed with Flate, its colour marked with an embedded ICC profile (each distinct
// profile written once) or a device space; an optional output intent and title. The whole
// file is built in memory; nothing touches the file system.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::engine::print_pdf {

// Immutable and shared between the transform, the page images and the output intent.
using ProfileBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

inline constexpr std::size_t MAX_PAGES = 1000;
inline constexpr std::size_t MAX_IMAGES_PER_PAGE = 256;
inline constexpr double MAX_PAGE_POINTS = 14400;  // 200 in

struct PdfImage {
    enum class Kind : std::uint8_t { Samples, Jpeg, Deflated };
    Kind kind = Kind::Samples;
    std::uint8_t bits = 8;  // Samples and Deflated only
    // Samples row-major with components interleaved (16-bit values high byte first), the
    // JPEG file, or a zlib stream of such samples.
    std::vector<std::uint8_t> data;
    ProfileBytes profile;
    std::uint32_t width = 0, height = 0;
    std::uint8_t components = 3;  // 1 grey, 3 RGB, 4 CMYK

    // A 16-bit Samples image of `values` (components × width × height of them).
    static PdfImage from_u16(std::uint32_t width, std::uint32_t height, std::uint8_t components,
                             std::span<const std::uint16_t> values, ProfileBytes profile);
    std::expected<void, std::string> check() const;
    // Samples compressed into a zlib stream (level 6); Jpeg and Deflated images unchanged.
    std::expected<PdfImage, std::string> deflated() &&;
};

// In points: the image's lower-left corner on the page, and its size.
struct Placement {
    double x = 0, y = 0, width = 0, height = 0;
};

struct PdfPage {
    double width = 0, height = 0;  // points
    std::vector<std::pair<PdfImage, Placement>> images;  // drawn in this order
};

struct OutputIntent {
    std::string name;
    ProfileBytes profile;
    std::uint8_t components = 3;
};

struct PdfInfo {
    std::optional<std::string> title;
    std::optional<OutputIntent> output_intent;
};

// The growing file and the offset of each numbered object (object 1 first).
class Writer {
public:
    std::uint64_t new_object();
    void object(std::uint64_t number, std::string_view dictionary,
                std::optional<std::span<const std::uint8_t>> stream = std::nullopt);
    void append(std::string_view text);

    std::vector<std::uint8_t> out;
    std::vector<std::uint64_t> offsets;
};

std::expected<std::vector<std::uint8_t>, std::string> write(std::span<const PdfPage> pages, const PdfInfo& info);

// A number as PDF text: 4 decimals at most, no trailing zeros or point; non-finite gives 0.
std::string num(double x);
// A literal string when every byte is printable ASCII, else UTF-16BE hex with a byte-order mark.
std::string text(std::string_view s);

}  // namespace zorva::engine::print_pdf
