#pragma once
// A composed print as one PDF 1.6 document: each page converted through the print colour job,
// compressed, and checked against the limits of a print. A page's image holds what of it is
// not blank paper, placed where it lies; the paper around it is left white (a blank page holds
// no image). `PageWriter` takes the pages one at a time into a sink, so that only the page at
// hand is held; `write` makes the whole file in memory. Nothing here opens a file.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/print/error.h"
#include "zorva/print/pdf.h"
#include "zorva/print/print_color.h"
#include "zorva/print/print_color_job.h"
#include "zorva/print/print_pdf.h"

namespace zorva::print {
struct PageRaster;
}

namespace zorva::print::output {

inline constexpr std::size_t MAX_PAGES = 100;
inline constexpr std::uint64_t MAX_IMAGE_BYTES = 268'435'456;  // compressed, all pages together

// The first page's pixel size and resolution hold for the pages after it.
template <class Sink>
class PageWriter {
public:
    // The colour job is built, then the document's header and output intent go to the sink.
    static print::PrintResult<PageWriter> create(Sink sink, const print_color::PrintColorSettings& color,
                                                 std::string_view title,
                                                 std::uint64_t image_bytes_cap = MAX_IMAGE_BYTES);

    print::PrintResult<void> page(const PageRaster& page);
    // "nothing to print" without pages.
    print::PrintResult<typename Sink::Output> finish() &&;

    std::size_t pages() const noexcept { return document_.page_count(); }

private:
    PageWriter(print_color::PrintColorJob job, print_pdf::Document<Sink> document, std::uint64_t cap)
        : job_(std::move(job)), document_(std::move(document)), cap_(cap) {}

    print_color::PrintColorJob job_;
    print_pdf::Document<Sink> document_;
    std::uint64_t cap_;
    std::uint64_t image_bytes_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
    double ppi_ = 0;
};

extern template class PageWriter<pdf::MemorySink>;
extern template class PageWriter<pdf::FileSink>;

// `image_bytes_cap` is the limit on the compressed images; the default is the print's.
print::PrintResult<std::vector<std::uint8_t>> write(std::span<const PageRaster> pages,
                                                    const print_color::PrintColorSettings& color,
                                                    std::string_view title,
                                                    std::uint64_t image_bytes_cap = MAX_IMAGE_BYTES);

}  // namespace zorva::print::output
