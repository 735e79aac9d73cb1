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

#include "zorva/catalog/model/ids.h"
#include "zorva/pipeline/output.h"
#include "zorva/print/cell.h"
#include "zorva/print/error.h"
#include "zorva/print/image16.h"
#include "zorva/print/plan.h"
#include "zorva/print/print_color.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::print_job {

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
using PageOut = std::function<print::PrintResult<void>(print::PageRaster page)>;

struct Prepared {
    print::compose::Marks marks;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> page_sizes;  // all equal
    std::vector<Item> items;  // in page order
    print::compose::CellStyle style;
    print::print_color::PrintColorSettings color;
    float ppi = 0;
    print::compose::PageRgb16 background{65535, 65535, 65535};

    // Each page handed to `out` as soon as it is composed, before the next is begun; the
    // first error of the run or of `out` ends it.
    print::PrintResult<void> run_into(const Progress& progress, const PageOut& out) &&;
    // The pages in order, or the first error; nothing is kept of a failed run.
    print::PrintResult<std::vector<print::PageRaster>> run(const Progress& progress) &&;
};

print::PrintResult<Prepared> prepare(Session& session, const print::template_::PrintSettings& settings,
                                     std::span<const catalog::model::PhotoId> photos);

// The largest size of the render's proportions within `pixels`: asked of a render instead of
// a fill size that would outgrow the page.
std::pair<std::uint64_t, std::uint64_t> capped_render_size(std::uint64_t width, std::uint64_t height,
                                                           std::uint64_t pixels);

// Crop marks around each drawn rectangle, never over one; clipped to the page.
void draw_crop_marks(print::compose::Image16& page, std::span<const print::compose::PixelRect> drawn,
                     const print::compose::Marks& marks);
// The page number (from 0 here, printed from 1) and the page-info line in the bottom margin.
void draw_page_texts(print::compose::Image16& page, std::size_t page_index, const print::compose::Marks& marks);

}  // namespace zorva::engine::print_job
