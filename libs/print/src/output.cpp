/*
 * Writes page rasters into a PDF, one page at a time. For each page it finds the rectangle that
 * holds ink, passes only those pixels through the colour job, deflates them and places the image
 * on a page of the full size. The first page fixes the size and resolution for the whole document,
 * and a running total of compressed image bytes is held to a cap. PageWriter must be created,
 * given at least one page and then finished; write() does all of this in memory for a ready list
 * of pages.
 */
#include "zorva/print/output.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "zorva/base/parallel.h"
#include "zorva/print/cell.h"
#include "zorva/print/print_color_job.h"

namespace zorva::print::output {

namespace {

// What of a page is more than blank paper, in pixels from its top left corner.
struct Inked {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The AND of the three samples is 65535 only when each of them has all its bits set.
bool paper(const std::uint16_t* pixel) { return (pixel[0] & pixel[1] & pixel[2]) == 65535; }

// The rectangle around every pixel that is not paper white; none for a blank page. The rest of
// the page is left to the paper: no image covers it.
std::optional<Inked> inked_part(const PageRaster& page) {
    const std::uint32_t w = page.width;
    constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();
    // One slot for each row, so rows can be scanned in parallel without sharing. A first of NONE
    // marks a blank row; last is one past the final inked pixel.
    std::vector<std::uint32_t> first(page.height, NONE), last(page.height, 0);
    (void)base::par_for(page.height, [&](std::size_t y) {
        const std::uint16_t* row = page.pixels.data() + y * w * 3;
        std::uint32_t x = 0;
        while (x < w && paper(row + std::size_t{x} * 3)) ++x;
        if (x == w) return;
        first[y] = x;
        // Needs no lower bound: the row has ink at x, so the scan stops there at the latest.
        std::uint32_t end = w;
        while (paper(row + std::size_t{end - 1} * 3)) --end;
        last[y] = end;
    });
    Inked out;
    // The rows are merged on one thread after the scan. Ink in columns 5 to 9 of row 2 and column
    // 3 of row 4 gives x 3, y 2, width 7, height 3.
    std::uint32_t left = NONE, right = 0, top = NONE, bottom = 0;
    for (std::uint32_t y = 0; y < page.height; ++y) {
        if (first[y] == NONE) continue;
        left = std::min(left, first[y]);
        right = std::max(right, last[y]);
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (top == NONE) return std::nullopt;
    out.x = left;
    out.y = top;
    out.width = right - left;
    out.height = bottom - top;
    return out;
}

// Copies the rectangle into a tightly packed buffer of its own, since the page's rows are longer
// than the part's.
std::vector<std::uint16_t> samples_of(const PageRaster& page, const Inked& part) {
    std::vector<std::uint16_t> out(std::size_t{part.width} * part.height * 3);
    (void)base::par_for(part.height, [&](std::size_t r) {
        const auto from = page.pixels.begin() + ((part.y + r) * std::size_t{page.width} + part.x) * 3;
        std::copy(from, from + std::size_t{part.width} * 3, out.begin() + r * part.width * 3);
    });
    return out;
}

}  // namespace

// The document takes its information from the job, so the job is built first and moved into the
// writer only afterwards.
template <class Sink>
PrintResult<PageWriter<Sink>> PageWriter<Sink>::create(Sink sink, const print_color::PrintColorSettings& color,
                                                       std::string_view title, std::uint64_t image_bytes_cap) {
    auto job = print_color::PrintColorJob::create(color);
    if (!job) return std::unexpected(std::move(job.error()));
    auto document = print_pdf::Document<Sink>::create(std::move(sink), job->document_info(title));
    if (!document) return std::unexpected(std::move(document.error()));
    return PageWriter(std::move(*job), std::move(*document), image_bytes_cap);
}

// The size and sample count are checked before any pixel is read, because the scan and the copy
// index the samples without bounds checks.
template <class Sink>
PrintResult<void> PageWriter<Sink>::page(const PageRaster& page) {
    if (pages() >= MAX_PAGES) return too_large(fmt::format("a print is limited to {} pages", MAX_PAGES));
    if (pages() == 0) {
        // Only the first page's resolution is looked at.
        if (!(std::isfinite(page.ppi) && page.ppi > 0)) return invalid("a page has no resolution");
        width_ = page.width;
        height_ = page.height;
        ppi_ = page.ppi;
    } else if (page.width != width_ || page.height != height_) {
        return invalid("all pages of a PDF must be the same size");
    }
    if (page.pixels.size() != std::size_t{page.width} * page.height * 3)
        return invalid(fmt::format("a page of {} \u00d7 {} pixels can't be made from {} samples", page.width,
                                   page.height, page.pixels.size()));
    // 72 points make an inch, so 600 pixels at 300 ppi are 144 points. It uses the stored ppi_, so
    // every page is scaled by the first page's resolution.
    const auto points = [this](std::uint32_t pixels) { return static_cast<double>(pixels) / ppi_ * 72; };
    print_pdf::PdfPage pdf_page{points(width_), points(height_), {}};
    if (const auto part = inked_part(page)) {
        // A page inked to its edges is converted where it lies.
        std::vector<std::uint16_t> copy;
        // Views the page directly unless a part was cut out; copy is declared outside that branch
        // so the view stays valid through the conversion.
        std::span<const std::uint16_t> samples = page.pixels;
        if (part->width != page.width || part->height != page.height) {
            copy = samples_of(page, *part);
            samples = copy;
        }
        auto image = job_.page_image(part->width, part->height, samples);
        if (!image) return std::unexpected(std::move(image.error()));
        // Swapping with an empty vector frees the cut-out before deflating, which lowers peak
        // memory; clear() would keep the allocation.
        std::vector<std::uint16_t>().swap(copy);
        auto packed = std::move(*image).deflated();
        if (!packed) return std::unexpected(std::move(packed.error()));
        // Counts compressed bytes over all pages so far, not the raw samples of this one.
        image_bytes_ += packed->data.size();
        if (image_bytes_ > cap_)
            return too_large("the PDF would exceed 256 MiB; lower the print resolution, use 8 bits or print fewer pages");
        // PDF places from the lower left corner.
        const print_pdf::Placement at{points(part->x), points(page.height - part->y - part->height),
                                      points(part->width), points(part->height)};
        pdf_page.images.emplace_back(std::move(*packed), at);
    }
    // A blank page skips the image work but is still written, with its size and no images.
    return document_.page(pdf_page);
}

// Callable only on an rvalue, because the document is moved from and the writer is used up.
template <class Sink>
PrintResult<typename Sink::Output> PageWriter<Sink>::finish() && {
    if (pages() == 0) return invalid("nothing to print");
    return std::move(document_).finish();
}

// The member templates are defined in this source file, so another sink type needs its own line
// here before other source files can link to it.
template class PageWriter<pdf::MemorySink>;
template class PageWriter<pdf::FileSink>;

PrintResult<std::vector<std::uint8_t>> write(std::span<const PageRaster> pages,
                                             const print_color::PrintColorSettings& color, std::string_view title,
                                             std::uint64_t image_bytes_cap) {
    // Refused before the colour job is built.
    if (pages.empty()) return invalid("nothing to print");
    // Repeats the limit that page() enforces, so a list that is too long fails at once and not
    // after MAX_PAGES pages of work.
    if (pages.size() > MAX_PAGES) return too_large(fmt::format("a print is limited to {} pages", MAX_PAGES));
    const float ppi = pages.front().ppi;
    if (!(std::isfinite(ppi) && ppi > 0)) return invalid("a page has no resolution");
    auto writer = PageWriter<pdf::MemorySink>::create(pdf::MemorySink{}, color, title, image_bytes_cap);
    if (!writer) return std::unexpected(std::move(writer.error()));
    // The first page that fails ends the run, and no partial PDF is returned.
    for (const PageRaster& page : pages)
        if (auto r = writer->page(page); !r) return std::unexpected(std::move(r.error()));
    auto bytes = std::move(*writer).finish();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace zorva::print::output
