#pragma once
// A print made ready on the session's thread and then composed anywhere: `prepare` checks the
// settings and the size of a page and makes one render call per placed photo;
// `Prepared::run` renders the photos in Rec. 2020 with 16-bit samples, sharpens them for the
// paper, fits each into its cell and draws crop marks, page numbers and the page-info line,
// giving one 16-bit page image per page. A Prepared owns everything it holds and refers to
// nothing in the session, so it may run on another thread, even after the library closed.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/engine/print/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/engine/print/image16.h"
#include "zorva/engine/print/plan.h"
#include "zorva/engine/print/print_color.h"
#include "zorva/pipeline/output.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::print {

// One composed page in the page encoding, R, G, B interleaved from the top row.
struct PageRaster {
    std::vector<std::uint16_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float ppi = 0;
};

}  // namespace zorva::engine::print

namespace zorva::engine::print::compose {

inline constexpr std::string_view PRINT_CANCELLED = "Print cancelled";
inline constexpr std::size_t MAX_PAGE_PIXELS = 100'000'000;
inline constexpr std::size_t RENDER_CACHE_ENTRIES = 4;

// What a photo's render gives: its deep samples when it made any, or the render's error.
using RenderOutcome = print::PrintResult<std::optional<pipeline::output::DeepImage>>;
using RenderCall = std::move_only_function<RenderOutcome()>;

struct Item {
    RenderCall render;  // at the render size, Rec. 2020, 16-bit samples
    std::string file_name;
    std::size_t page = 0;
    std::uint64_t x = 0, y = 0;           // the cell on the page, pixels
    std::uint64_t width = 0, height = 0;  // after clipping to the page
    catalog::model::PhotoId photo;
    std::uint64_t render_width = 0, render_height = 0;  // in the photo's own orientation
};

// Called before each placement with the placements finished and the photo's file name, and
// once at the end with the total and an empty label; false stops the run.
using Progress = std::function<bool(std::size_t finished, std::string_view label)>;
using PageOut = std::function<print::PrintResult<void>(PageRaster page)>;

struct Prepared {
    Marks marks;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> page_sizes;  // all equal
    std::vector<Item> items;  // in page order
    CellStyle style;
    print_color::PrintColorSettings color;
    float ppi = 0;
    PageRgb16 background{65535, 65535, 65535};

    // Each page handed to `out` as soon as it is composed, before the next is begun; the
    // first error of the run or of `out` ends it.
    print::PrintResult<void> run_into(const Progress& progress, const PageOut& out) &&;
    // The pages in order, or the first error; nothing is kept of a failed run.
    print::PrintResult<std::vector<PageRaster>> run(const Progress& progress) &&;
};

print::PrintResult<Prepared> prepare(Session& session, const template_::PrintSettings& settings,
                                             std::span<const catalog::model::PhotoId> photos);

// Fits the photo (in its own orientation) into the cell with the style's border, turn and
// stroke; returns where its visible part went. A photo whose fitted or filled size has more
// pixels than the page is cut to its visible part before it is resized, so that no buffer
// outgrows the page (pass a larger `resize_limit` to resize whole at any size).
print::PrintResult<PixelRect> draw_cell(Image16& page, const Image16& image, std::uint64_t x, std::uint64_t y,
                                                std::uint64_t cell_width, std::uint64_t cell_height,
                                                const CellStyle& style,
                                                std::optional<std::uint64_t> resize_limit = std::nullopt);

// The largest size of the render's proportions within `pixels`: asked of a render instead of
// a fill size that would outgrow the page.
std::pair<std::uint64_t, std::uint64_t> capped_render_size(std::uint64_t width, std::uint64_t height,
                                                           std::uint64_t pixels);

// Crop marks around each drawn rectangle, never over one; clipped to the page.
void draw_crop_marks(Image16& page, std::span<const PixelRect> drawn, const Marks& marks);
// The page number (from 0 here, printed from 1) and the page-info line in the bottom margin.
void draw_page_texts(Image16& page, std::size_t page_index, const Marks& marks);

}  // namespace zorva::engine::print::compose
