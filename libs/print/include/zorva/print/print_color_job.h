#pragma once
// One print's colour job: built once from the print colour settings (the printer profile
// read and the transform made, so that a bad profile is reported before any page is
// composed), it turns each composed page into a PDF image and finally writes the PDF 1.6
// file with the pages, the title and, for an ICC printer profile, the output intent.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/codecs/print.h"
#include "zorva/print/error.h"
#include "zorva/print/print_color.h"
#include "zorva/print/print_pdf.h"

namespace zorva::print::print_color {

inline constexpr std::uint64_t MAX_PRINTER_PROFILE_BYTES = codecs::print::MAX_PRINT_PROFILE_BYTES;

// A device value in an 8-bit PDF: the nearest integer to v × 255 / 65535.
constexpr std::uint8_t eight_bit(std::uint16_t v) {
    return static_cast<std::uint8_t>((std::uint32_t{v} * 255 + 32767) / 65535);
}

// A page's size in points and its image.
using PageOut = std::pair<std::pair<double, double>, print_pdf::PdfImage>;

class PrintColorJob {
public:
    static print::PrintResult<PrintColorJob> create(const PrintColorSettings& settings);

    // `samples`: 16-bit RGB in the page encoding, row-major from the top row. The image has
    // the device's components and carries the destination profile. Paper white (65535 in
    // every channel) puts no ink down: the device's white, whatever the transform's rounding.
    print::PrintResult<print_pdf::PdfImage> page_image(std::uint32_t width, std::uint32_t height,
                                                               std::span<const std::uint16_t> samples) const;
    // Each image fills its page; a title of only white space leaves the document untitled.
    print::PrintResult<std::vector<std::uint8_t>> pdf(std::vector<PageOut> pages, std::string_view title) &&;
    // The title (none when only white space) and the output intent of the job's documents.
    print_pdf::PdfInfo document_info(std::string_view title) const;
    // Pages whose images are placed by the caller.
    print::PrintResult<std::vector<std::uint8_t>> pdf(std::vector<print_pdf::PdfPage> pages,
                                                              std::string_view title) &&;

    const codecs::print::PrintTransform& transform() const noexcept { return transform_; }
    const std::optional<std::string>& profile_path() const noexcept { return profile_path_; }
    const std::optional<print_pdf::OutputIntent>& output_intent() const noexcept { return output_intent_; }
    float brightness() const noexcept { return brightness_; }
    float contrast() const noexcept { return contrast_; }
    PrintIntent intent() const noexcept { return intent_; }
    bool black_point_compensation() const noexcept { return black_point_compensation_; }
    PrintMedia media() const noexcept { return media_; }
    bool sixteen_bit() const noexcept { return sixteen_bit_; }
    PrintSharpen sharpen() const noexcept { return sharpen_; }

private:
    explicit PrintColorJob(codecs::print::PrintTransform transform) : transform_(std::move(transform)) {}
    void leave_paper_white(std::uint32_t width, std::uint32_t height, std::span<const std::uint16_t> page,
                           std::vector<std::uint16_t>& device) const;

    codecs::print::PrintTransform transform_;
    std::optional<std::string> profile_path_;
    float brightness_ = 0, contrast_ = 0;
    PrintIntent intent_ = PrintIntent::Perceptual;
    bool black_point_compensation_ = true;
    PrintMedia media_ = PrintMedia::Glossy;
    bool sixteen_bit_ = true;
    PrintSharpen sharpen_ = PrintSharpen::Standard;
    std::optional<print_pdf::OutputIntent> output_intent_;
};

}  // namespace zorva::print::print_color
