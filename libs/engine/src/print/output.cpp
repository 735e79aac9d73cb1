/*
 * Turns rendered 16-bit pages into one PDF held in memory. write checks the page list and the
 * color settings, then takes the pages in order: inked_part finds the rectangle that isn't white,
 * samples_of cuts it out, and the color job makes an image of it that is compressed and placed on
 * its PDF page. One PrintColorJob serves the whole print and is used up by the last call, which
 * builds the document. A failure at any page ends the print with a message and no partial result.
 */
#include "zorva/engine/print/output.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "zorva/base/parallel.h"
#include "zorva/engine/print/prepared.h"
#include "zorva/engine/print/print_color_job.h"

namespace zorva::engine::print::output {

namespace {

// What of a page is more than blank paper, in pixels from its top left corner.
struct Inked {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The AND is 65535 only if all three samples have every bit set, so one comparison tests the whole
// pixel; 65535, 65535, 65534 gives 65534 and counts as ink.
bool paper(const std::uint16_t* pixel) { return (pixel[0] & pixel[1] & pixel[2]) == 65535; }

// The rectangle around every pixel that is not paper white; none for a blank page. The rest of
// the page is left to the paper: no image covers it.
std::optional<Inked> inked_part(const PageRaster& page) {
    const std::uint32_t w = page.width;
    constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();
    // One slot per row, so rows scanned in parallel write to separate elements and need no lock.
    // NONE in first marks a row without ink; last holds the column after the row's final inked
    // pixel.
    std::vector<std::uint32_t> first(page.height, NONE), last(page.height, 0);
    (void)base::par_for(page.height, [&](std::size_t y) {
        const std::uint16_t* row = page.pixels.data() + y * w * 3;
        std::uint32_t x = 0;
        while (x < w && paper(row + std::size_t{x} * 3)) ++x;
        // Past this point the row has at least one inked pixel, and that pixel stops the backward
        // scan below before end can reach 0.
        if (x == w) return;
        first[y] = x;
        std::uint32_t end = w;
        while (paper(row + std::size_t{end - 1} * 3)) --end;
        last[y] = end;
    });
    Inked out;
    std::uint32_t left = NONE, right = 0, top = NONE, bottom = 0;
    for (std::uint32_t y = 0; y < page.height; ++y) {
        if (first[y] == NONE) continue;
        left = std::min(left, first[y]);
        right = std::max(right, last[y]);
        top = std::min(top, y);
        // Rows come in rising order, so the last inked row decides. Right and bottom are
        // exclusive: ink in columns 10 to 19 gives left 10, right 20 and width 10.
        bottom = y + 1;
    }
    if (top == NONE) return std::nullopt;
    out.x = left;
    out.y = top;
    out.width = right - left;
    out.height = bottom - top;
    return out;
}

std::vector<std::uint16_t> samples_of(const PageRaster& page, const Inked& part) {
    std::vector<std::uint16_t> out(std::size_t{part.width} * part.height * 3);
    (void)base::par_for(part.height, [&](std::size_t r) {
        // The index counts samples, three to a pixel: on a page 100 pixels wide, a part at x 10, y
        // 2 starts at (2 * 100 + 10) * 3 = 630.
        const auto from = page.pixels.begin() + ((part.y + r) * std::size_t{page.width} + part.x) * 3;
        std::copy(from, from + std::size_t{part.width} * 3, out.begin() + r * part.width * 3);
    });
    return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> write(std::span<const PageRaster> pages,
                                                            const print_color::PrintColorSettings& color,
                                                            std::string_view title, std::uint64_t image_bytes_cap) {
    if (pages.empty()) return std::unexpected(std::string("nothing to print"));
    if (pages.size() > MAX_PAGES) return std::unexpected(fmt::format("a print is limited to {} pages", MAX_PAGES));
    const PageRaster& first = pages.front();
    // The resolution is a divisor in points below, so zero, infinity and NaN have to be turned
    // away first.
    if (!(std::isfinite(first.ppi) && first.ppi > 0)) return std::unexpected(std::string("a page has no resolution"));
    auto job = print_color::PrintColorJob::create(color);
    if (!job) return std::unexpected(std::move(job.error()));
    const double ppi = first.ppi;
    // A point is 1/72 inch: 3000 pixels at 300 ppi are 10 inches, or 720 points.
    const auto points = [ppi](std::uint32_t pixels) { return static_cast<double>(pixels) / ppi * 72; };
    std::vector<print_pdf::PdfPage> out;
    out.reserve(pages.size());
    std::uint64_t total = 0;
    for (const PageRaster& page : pages) {
        if (page.width != first.width || page.height != first.height)
            return std::unexpected(std::string("all pages of a PDF must be the same size"));
        // inked_part and samples_of index by width and height without looking at the buffer's
        // size, so this check has to come before them.
        if (page.pixels.size() != std::size_t{page.width} * page.height * 3)
            return std::unexpected(fmt::format("a page of {} \u00d7 {} pixels can't be made from {} samples", page.width,
                                               page.height, page.pixels.size()));
        print_pdf::PdfPage pdf_page{points(first.width), points(first.height), {}};
        // A blank page gets no image but is still added below, which keeps the page count and
        // order.
        if (const auto part = inked_part(page)) {
            auto image = job->page_image(part->width, part->height, samples_of(page, *part));
            if (!image) return std::unexpected(std::move(image.error()));
            auto packed = std::move(*image).deflated();
            if (!packed) return std::unexpected(std::move(packed.error()));
            // Counts compressed bytes over all pages so far, so a print that grows too large stops
            // before its next page is converted.
            total += packed->data.size();
            if (total > image_bytes_cap)
                return std::unexpected(std::string(
                    "the PDF would exceed 256 MiB; lower the print resolution, use 8 bits or print fewer pages"));
            // PDF places from the lower left corner.
            const print_pdf::Placement at{points(part->x), points(page.height - part->y - part->height),
                                          points(part->width), points(part->height)};
            // On a page 3000 pixels high, ink from row 100 that is 500 rows high leaves 3000 - 100
            // - 500 = 2400 pixels beneath it, which become the placement's y.
            pdf_page.images.emplace_back(std::move(*packed), at);
        }
        out.push_back(std::move(pdf_page));
    }
    return std::move(*job).pdf(std::move(out), title);
}

}  // namespace zorva::engine::print::output
