#pragma once
// The PDF 1.6 print writer: pages of placed images, each image a JPEG passed through or
// samples compressed with Flate, its colour marked with an embedded ICC profile (each distinct
// profile written once) or a device space; an optional output intent and title. A document
// streams into a sink of pdf.h as it is made: the header and the output intent's profile when
// it starts, each page's objects when the page is added (so only that page is held), the page
// tree, catalog, information, cross-reference table and trailer when it is finished.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/print/error.h"
#include "zorva/print/pdf.h"

namespace zorva::print::print_pdf {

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
    print::PrintResult<void> check() const;
    // Samples compressed into a zlib stream (level 6); Jpeg and Deflated images unchanged.
    print::PrintResult<PdfImage> deflated() &&;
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

// One document going out to a sink. Objects 1 to 3 (catalog, page tree, information) are
// numbered at once and written at the end; every other object when it is made.
template <class Sink>
class Document {
public:
    // Writes the header and the output intent's profile; refuses an output intent whose
    // profile has other than 1, 3 or 4 components before anything is written.
    static print::PrintResult<Document> create(Sink sink, PdfInfo info);

    // Checks the page (counted from 1 in messages) and writes its profiles met for the first
    // time, its images, its content stream and the page object.
    print::PrintResult<void> page(const PdfPage& page);
    // "there are no pages to write" without pages.
    print::PrintResult<typename Sink::Output> finish() &&;

    // Bytes written since the start of the document.
    std::uint64_t position() const noexcept { return position_; }
    std::size_t page_count() const noexcept { return pages_; }

private:
    Document(Sink sink, PdfInfo info) : sink_(std::move(sink)), info_(std::move(info)) {}
    std::uint64_t new_object();
    print::PrintResult<void> put(std::string_view bytes);
    print::PrintResult<void> put(std::span<const std::uint8_t> bytes);
    print::PrintResult<void> object(std::uint64_t number, std::string_view dictionary,
                             std::optional<std::span<const std::uint8_t>> stream = std::nullopt);
    print::PrintResult<std::uint64_t> profile_object(const ProfileBytes& profile, std::uint8_t components);

    Sink sink_;
    PdfInfo info_;
    std::vector<std::uint64_t> offsets_;  // of object 1 first
    std::vector<std::pair<ProfileBytes, std::uint64_t>> profiles_;
    std::uint64_t intent_profile_ = 0;
    std::string kids_;
    std::size_t pages_ = 0;
    std::uint64_t position_ = 0;
};

using MemoryDocument = Document<pdf::MemorySink>;
using FileDocument = Document<pdf::FileSink>;
extern template class Document<pdf::MemorySink>;
extern template class Document<pdf::FileSink>;

// The whole document in memory; every page is checked before anything is written.
print::PrintResult<std::vector<std::uint8_t>> write(std::span<const PdfPage> pages, const PdfInfo& info);

// A number as PDF text: 4 decimals at most, no trailing zeros or point; non-finite gives 0.
std::string num(double x);
// A literal string when every byte is printable ASCII, else UTF-16BE hex with a byte-order mark.
std::string text(std::string_view s);

}  // namespace zorva::print::print_pdf
