#include "zorva/engine/print/output.h"

#include <cmath>

#include <fmt/format.h>

#include "zorva/engine/print/prepared.h"
#include "zorva/engine/print/print_color_job.h"

namespace zorva::engine::print::output {

std::expected<std::vector<std::uint8_t>, std::string> write(std::span<const PageRaster> pages,
                                                            const print_color::PrintColorSettings& color,
                                                            std::string_view title, std::uint64_t image_bytes_cap) {
    if (pages.empty()) return std::unexpected(std::string("nothing to print"));
    if (pages.size() > MAX_PAGES) return std::unexpected(fmt::format("a print is limited to {} pages", MAX_PAGES));
    const PageRaster& first = pages.front();
    if (!(std::isfinite(first.ppi) && first.ppi > 0)) return std::unexpected(std::string("a page has no resolution"));
    auto job = print_color::PrintColorJob::create(color);
    if (!job) return std::unexpected(std::move(job.error()));
    const double ppi = first.ppi;
    const std::pair<double, double> points{static_cast<double>(first.width) / ppi * 72,
                                           static_cast<double>(first.height) / ppi * 72};
    std::vector<print_color::PageOut> out;
    out.reserve(pages.size());
    std::uint64_t total = 0;
    for (const PageRaster& page : pages) {
        if (page.width != first.width || page.height != first.height)
            return std::unexpected(std::string("all pages of a PDF must be the same size"));
        auto image = job->page_image(page.width, page.height, page.pixels);
        if (!image) return std::unexpected(std::move(image.error()));
        auto packed = std::move(*image).deflated();
        if (!packed) return std::unexpected(std::move(packed.error()));
        total += packed->data.size();
        if (total > image_bytes_cap)
            return std::unexpected(std::string(
                "the PDF would exceed 256 MiB; lower the print resolution, use 8 bits or print fewer pages"));
        out.emplace_back(points, std::move(*packed));
    }
    return std::move(*job).pdf(std::move(out), title);
}

}  // namespace zorva::engine::print::output
