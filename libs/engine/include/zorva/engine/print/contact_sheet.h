#pragma once
// Contact sheets rendered: the photos of a sheet (its options and geometry in
// `zorva/print/contact_sheet.h`) drawn onto its pages, each page stored as one JPEG of a PDF 1.4
// document. `prepare` reads the options and photos on the session's thread; the prepared
// sheet refers to nothing in the session and runs on any one thread.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/print/contact_sheet.h"
#include "zorva/print/error.h"
#include "zorva/raster/pixel.h"

namespace zorva::raster {
class SharedPicture;
template <class P>
class Image;
using Rgba8Image = Image<Rgba8>;
}
namespace zorva::engine {
class Session;
}

namespace zorva::engine::contact_sheet {

// The most photos and pages of one sheet.
inline constexpr std::size_t MAX_PHOTOS = 1000;
inline constexpr std::uint64_t MAX_PAGES = 100;
// The PDF held in memory stays within this.
inline constexpr std::uint64_t MAX_PDF_BYTES = 256ull << 20;
inline constexpr std::uint8_t JPEG_QUALITY = 92;

inline constexpr std::string_view CANCELLED = "Contact sheet cancelled";

// A contact sheet rendered into a PDF in memory.
struct Sheet {
    std::string pdf;
    std::uint64_t pages = 0;
    std::uint64_t photos = 0;
};

// Called with the photo's index and file name before each photo, and with the photo count and
// "PDF" before the document is finished; false stops the run.
using Progress = std::function<bool(std::uint64_t index, std::string_view name)>;

// One photo of a sheet: its file name and its render (an 8-bit RGBA picture within the cell),
// which owns the render job and runs it once.
struct Entry {
    std::string name;
    std::function<print::PrintResult<raster::SharedPicture>()> render;
};

struct Prepared {
    print::contact_sheet::Options options;
    std::vector<Entry> photos;

    // "Contact sheet cancelled" when progress stops it. Writes no file; holds one page image
    // and the growing PDF.
    print::PrintResult<Sheet> run(const Progress& progress) &&;
};

using Preparer = std::function<print::PrintResult<Prepared>(Session& session, const nlohmann::json& params)>;

// The options, photos and render jobs of a sheet, from a command's parameters.
print::PrintResult<Prepared> prepare(Session& session, const nlohmann::json& params);

// Draws the image (w × h) over the page (W × H) with its top-left corner at (x, y), blending
// by the image's alpha; the page pixels drawn over become opaque.
print::PrintResult<void> blit(std::span<raster::Rgba8> page, std::uint64_t page_width, std::uint64_t page_height,
                              std::span<const raster::Rgba8> image, std::uint64_t width, std::uint64_t height,
                              std::uint64_t x, std::uint64_t y);

// Draws one photo's render (within the cell) and, with captions on, its caption into the cell
// of `slot` (counted along the rows) on the page.
print::PrintResult<void> draw_cell(raster::Rgba8Image& page, const print::contact_sheet::Geometry& geometry,
                                   const print::contact_sheet::Options& options, std::uint64_t slot,
                                   const raster::Rgba8Image& picture, std::string_view file_name);

}  // namespace zorva::engine::contact_sheet
