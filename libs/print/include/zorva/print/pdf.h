#pragma once
// A PDF 1.4 writer whose every page shows one JPEG scaled to the whole page. Each page's
// objects go out when the page is added; the page tree, catalog, cross-reference table and
// trailer when the document is finished. Two sinks: memory, and a file descriptor behind an
// 8 KiB write buffer (so only one page's JPEG is held at a time).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/print/error.h"

namespace zorva::print::pdf {

// An open file descriptor, closed when destroyed unless released.
class File {
public:
    File() noexcept = default;
    explicit File(int fd) noexcept : fd_(fd) {}
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    int fd() const noexcept { return fd_; }
    int release() noexcept;

private:
    int fd_ = -1;
};

// The whole document in memory; writing cannot fail.
class MemorySink {
public:
    using Output = std::string;
    print::PrintResult<void> put(std::string_view bytes);
    print::PrintResult<Output> close();

private:
    std::string bytes_;
};

// A descriptor written through an 8,192-byte buffer; a failed write or flush reads
// "PDF: {system error}".
class FileSink {
public:
    using Output = File;
    static constexpr std::size_t BUFFER_BYTES = 8192;

    explicit FileSink(File file);
    print::PrintResult<void> put(std::string_view bytes);
    // Flushes the buffer and hands the file back.
    print::PrintResult<Output> close();

private:
    print::PrintResult<void> drain(std::string_view bytes);

    File file_;
    std::vector<char> buffer_;
};

template <class Sink>
class Pdf {
public:
    // Writes the 15-byte header.
    static print::PrintResult<Pdf> create(Sink sink);

    // One page of `page_width` × `page_height` points showing the JPEG (not inspected) of
    // `pixel_width` × `pixel_height`; `extra` goes into the page dictionary unchanged.
    print::PrintResult<void> image_page(std::span<const std::uint8_t> jpeg, std::uint64_t pixel_width,
                                                std::uint64_t pixel_height, std::string_view extra,
                                                double page_width, double page_height);
    // "PDF: no pages" without pages; `extra` goes into the catalog unchanged.
    print::PrintResult<typename Sink::Output> finish(std::string_view extra) &&;

    // Bytes written since the start of the document.
    std::uint64_t position() const noexcept { return position_; }
    std::size_t page_count() const noexcept { return pages_.size(); }

private:
    explicit Pdf(Sink sink) : sink_(std::move(sink)) {}
    print::PrintResult<void> put(std::string_view bytes);
    print::PrintResult<void> object(std::uint64_t number, std::string_view body);
    print::PrintResult<void> stream(std::uint64_t number, std::string_view dictionary,
                                            std::string_view data);

    Sink sink_;
    std::vector<std::uint64_t> offsets_{0, 0, 0};
    std::vector<std::uint64_t> pages_;
    std::uint64_t position_ = 0;
};

using MemoryPdf = Pdf<MemorySink>;
using FilePdf = Pdf<FileSink>;

extern template class Pdf<MemorySink>;
extern template class Pdf<FileSink>;

}  // namespace zorva::print::pdf
